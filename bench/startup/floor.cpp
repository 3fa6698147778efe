// The floor for the start-up benchmark: the least a Qt widgets program of the
// main window's size does to show itself and send the read command. With
// --text it also shows one line of Chinese text, so that it pays for the font
// set-up every window with text pays.

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("startup-floor"));
  window.setFixedSize(400, 394);
  if (QCoreApplication::arguments().contains(QStringLiteral("--text"))) {
    auto* label = new QLabel(QStringLiteral("Morvane电台参数设置软件"), &window);
    label->move(20, 20);
  }
  if (const char* port = std::getenv("MORVANE_COM1")) {
    const int fd = ::open(port, O_RDWR | O_NOCTTY);
    if (fd >= 0) {
      constexpr std::array<unsigned char, 3> kRead{0xF0, 0xCC, 0x0D};
      if (::write(fd, kRead.data(), kRead.size()) < 0) return 1;
      ::close(fd);
    }
  }
  window.show();
  return app.exec();
}

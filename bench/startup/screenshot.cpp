// Drives the real main window against the simulated radio on the offscreen
// platform: detection, then a read, answering each notice with OK, and saves
// the window as a PNG. Used by docs/make-screenshots.sh and by the demo when
// there is no display. The window speaks the environment's language, as the
// program's does.
// Usage: morvane-screenshot <output.png>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>

#include "link/texts.h"
#include "serial/qt_serial_link.h"
#include "sim/simulated_radio.h"
#include "ui/main_window.h"

namespace {

constexpr std::chrono::seconds kStepLimit{30};

// Presses OK on every notice as it appears and prints its text.
void AnswerNotices(QObject* owner) {
  auto* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::printf("  notice: %s\n", qPrintable(box->text()));
      std::fflush(stdout);
      box->accept();
    }
  });
  timer->start(std::chrono::milliseconds(20));
}

// Runs the event loop until `done` holds or the limit passes.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: morvane-screenshot <output.png>\n");
    return 2;
  }
  QTemporaryDir folder;
  morvane::sim::RadioConfig config;
  config.parameters = {433500, 434000, morvane::RateCode::R9600, morvane::RateCode::R4800,
                       morvane::ParityCode::Odd};
  config.linkPath = folder.filePath(QStringLiteral("radio")).toStdString();
  morvane::sim::SimulatedRadio radio(config);
  qputenv("MORVANE_COM1", QByteArray::fromStdString(radio.portPath()));

  morvane::QtSerialLink serial;
  morvane::Form1 form(serial, morvane::LanguageFromEnvironment());
  AnswerNotices(&form);
  form.Load();
  form.show();

  auto* detect = form.findChild<QPushButton*>(QStringLiteral("Command4"));
  auto* read = form.findChild<QPushButton*>(QStringLiteral("Command1"));
  auto* rate = form.findChild<QLineEdit*>(QStringLiteral("Text3"));
  if (detect == nullptr || read == nullptr || rate == nullptr) return 1;

  std::printf("press %s (detect device)\n", qPrintable(detect->text()));
  detect->click();
  if (!WaitFor([&] { return read->isEnabled() && !form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive(); })) {
    std::fprintf(stderr, "morvane-screenshot: the radio was not detected\n");
    return 1;
  }
  std::printf("press %s (read parameters)\n", qPrintable(read->text()));
  rate->clear();
  read->click();
  if (!WaitFor([&] { return !rate->text().isEmpty() && QApplication::activeModalWidget() == nullptr; })) {
    std::fprintf(stderr, "morvane-screenshot: no parameters were read\n");
    return 1;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  if (!form.grab().save(output, "PNG")) {
    std::fprintf(stderr, "morvane-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("saved %s\n", argv[1]);
  return 0;
}

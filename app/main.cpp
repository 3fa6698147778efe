// The program: the main window on the serial ports of this machine.

#include <QApplication>

#include "link/main_view.h"
#include "serial/qt_serial_link.h"
#include "ui/indicator_lamp.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("morvane-radio"));
  QApplication::setApplicationDisplayName(QString::fromUtf8(morvane::kWindowCaption));
  QApplication::setDesktopFileName(QStringLiteral("morvane-radio"));
  QApplication::setWindowIcon(morvane::ProgramIcon());

  morvane::QtSerialLink serial;
  morvane::Form1 form(serial);
  form.Load();
  form.show();
  return app.exec();
}

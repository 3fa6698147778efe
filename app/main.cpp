// The program: the main window on the serial ports of this machine.

#include <QApplication>

#include "link/texts.h"
#include "serial/port_link.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("morvane-radio"));
  // No display name: the toolkit would append it to every window's title, and
  // the notices' titles are exactly theirs.
  QApplication::setDesktopFileName(QStringLiteral("com.example.morvane.radio"));
  // Chosen once: the window, its notices and Qt's own texts (the notices' OK
  // button, the entries' context menus) all speak it. Qt's texts stay
  // English where its Chinese translation is missing.
  const morvane::Language language = morvane::LanguageFromEnvironment();
  morvane::InstallQtTranslation(app, language);

  morvane::PortLink serial;
  morvane::Form1 form(serial, language);
  // A device server's port opens after the controller has asked: its end
  // comes back here, and the window never waits for it.
  serial.SetOpeningHandlers([&form] { form.controller().OnPortOpened(); },
                            [&form](const morvane::SerialError& error) { form.controller().OnPortOpenFailed(error); });
  form.Load();
  form.show();
  // The window and its notices carry the program's icon themselves; the
  // window hands it to the window system once its first frame is up. The
  // application gets the icon only after that: while it has one, a window
  // being shown is handed every size of it, which would cost the first
  // showing the milliseconds that the window saves.
  QObject::connect(
      &form, &QWidget::windowIconChanged, &app, [](const QIcon& icon) { QApplication::setWindowIcon(icon); },
      Qt::SingleShotConnection);
  return app.exec();
}

#include "ui/help_page.h"

#include <QFileInfo>
#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QProcess>
#define MORVANE_XDG_OPEN 1
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace morvane {
namespace {

void ShowHelpError(MainView& view, Language language) { view.ShowNotice(MakeNotice(NoticeId::HelpError, language)); }

#ifdef MORVANE_XDG_OPEN
// The desktop's opener as a child process, so that its exit status is known.
// (Qt's own way to open a file starts it detached and reports success as
// soon as it runs.)
class Opener : public QProcess {
 public:
  using QProcess::QProcess;
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;
  // Ended and reaped when its owner goes, without a verdict: that end is
  // not the desktop's answer. The opener is a shell script; a browser it
  // started is a process of its own and stays open.
  ~Opener() override {
    if (state() != NotRunning) {
      blockSignals(true);
      kill();
      waitForFinished();
    }
  }
};

void StartOpener(MainView& view, QObject& owner, const QString& path, Language language) {
  auto* opener = new Opener(&owner);
  opener->setProgram(QStringLiteral("xdg-open"));
  opener->setArguments({path});
  // Its messages go where the program's own go; it reads nothing.
  opener->setProcessChannelMode(QProcess::ForwardedChannels);
  opener->setStandardInputFile(QProcess::nullDevice());
  const auto fail = [&view, opener, language] {
    opener->deleteLater();
    ShowHelpError(view, language);
  };
  QObject::connect(opener, &QProcess::errorOccurred, opener, [fail](QProcess::ProcessError error) {
    // Any other error is followed by finished.
    if (error == QProcess::FailedToStart) fail();
  });
  QObject::connect(opener, &QProcess::finished, opener,
                   [fail, opener](int exitCode, QProcess::ExitStatus status) {
                     if (status == QProcess::NormalExit && exitCode == 0) {
                       opener->deleteLater();
                     } else {
                       fail();
                     }
                   });
  opener->start();
}
#endif

}  // namespace

QString HelpPagePath(const QString& programFolder, Language language) {
  const QString name = QString::fromLatin1(language == Language::English ? kEnglishHelpFileName : kHelpFileName);
  if (programFolder.endsWith(u'/') || programFolder.endsWith(u'\\')) return programFolder + name;
  return programFolder + u'/' + name;
}

void ShowHelp(MainView& view, QObject& owner, const QString& programFolder, Language language) {
  QString path = HelpPagePath(programFolder, language);
  if (!QFileInfo(path).isFile()) path = HelpPagePath(programFolder);
  // Checked here so that a missing page is reported at once, whatever the
  // desktop's opener would make of it.
  if (!QFileInfo(path).isFile()) {
    ShowHelpError(view, language);
    return;
  }
#ifdef MORVANE_XDG_OPEN
  StartOpener(view, owner, path, language);
#else
  // Here the desktop's answer is the real one (on Windows, ShellExecute's).
  (void)owner;
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) ShowHelpError(view, language);
#endif
}

}  // namespace morvane

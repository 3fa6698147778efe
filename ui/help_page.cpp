#include "ui/help_page.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace morvane {

QString HelpPagePath(const QString& programFolder) {
  const QString name = QString::fromLatin1(kHelpFileName);
  if (programFolder.endsWith(u'/') || programFolder.endsWith(u'\\')) return programFolder + name;
  return programFolder + u'/' + name;
}

void ShowHelp(MainView& view, const QString& programFolder) {
  const QString path = HelpPagePath(programFolder);
  // The desktop's opener reports success even for a missing file when it runs
  // detached, so the file is checked here to keep the error notice honest.
  const bool opened =
      QFileInfo(path).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  if (!opened) view.ShowErrorNotice(kHelpErrorNotice, kHelpErrorTitle);
}

}  // namespace morvane

#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace morvane {

bool InstallQtChineseTranslation(QCoreApplication& app, const QString& folder) {
  const QDir dir(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder);
  // The exact file: given a bare name, the translator would fall back to
  // shorter names such as qtbase.qm.
  const QString file = dir.filePath(QString::fromLatin1(kQtChineseTranslation));
  if (!QFileInfo(file).isFile()) return false;
  auto* translator = new QTranslator(&app);
  if (!translator->load(file) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

bool InstallQtTranslation(QCoreApplication& app, Language language, const QString& folder) {
  return language == Language::Chinese && InstallQtChineseTranslation(app, folder);
}

}  // namespace morvane

#pragma once
// Qt's own texts in the window (the notices' button, the entries' context
// menus) in the program's language, like every other text of the program.

#include <QString>

#include "link/texts.h"

class QCoreApplication;

namespace morvane {

inline constexpr const char* kQtChineseTranslation = "qtbase_zh_CN.qm";

// Installs Qt's simplified Chinese translation of its own texts on `app`,
// whatever the system's locale. The file is read from `folder`, by default
// Qt's translations folder. A missing or unreadable file changes nothing and
// returns false: Qt's texts stay English. Only Qt's own texts change; the
// locale (numbers, dates) and the program's texts are left as they are.
bool InstallQtChineseTranslation(QCoreApplication& app, const QString& folder = {});

// Qt's own texts in `language`: the Chinese translation as above under
// Chinese; under English nothing is installed and Qt speaks its own English.
// Whether a translation was installed.
bool InstallQtTranslation(QCoreApplication& app, Language language, const QString& folder = {});

}  // namespace morvane

#pragma once
// Qt's own texts in the window (the notices' button, the entries' context
// menus) in Chinese, like every other text of the program.

#include <QString>

class QCoreApplication;

namespace morvane {

inline constexpr const char* kQtChineseTranslation = "qtbase_zh_CN.qm";

// Installs Qt's simplified Chinese translation of its own texts on `app`,
// whatever the system's locale. The file is read from `folder`, by default
// Qt's translations folder. A missing or unreadable file changes nothing and
// returns false: Qt's texts stay English. Only Qt's own texts change; the
// locale (numbers, dates) and the program's texts are left as they are.
bool InstallQtChineseTranslation(QCoreApplication& app, const QString& folder = {});

}  // namespace morvane

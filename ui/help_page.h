#pragma once
// The help page "help.htm" in the program's own folder, opened with the
// desktop's associated viewer.

#include <QString>

#include "link/main_view.h"

namespace morvane {

inline constexpr const char* kHelpFileName = "help.htm";
inline constexpr const char* kHelpErrorNotice = "调用浏览器错误！";
inline constexpr const char* kHelpErrorTitle = "错误：";

// The folder followed by "help.htm" with exactly one separator between them,
// also at a root folder such as "/" or "C:\".
[[nodiscard]] QString HelpPagePath(const QString& programFolder);

// Asks the desktop to open the help page; when the page is missing or the
// desktop cannot open it, shows the error notice on `view`.
void ShowHelp(MainView& view, const QString& programFolder);

}  // namespace morvane

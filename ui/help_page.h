#pragma once
// The help page in the program's own folder, opened with the desktop's
// associated viewer: "help.htm", and beside it the English "help.en.htm".

#include <QString>

#include "link/main_view.h"
#include "link/texts.h"

class QObject;

namespace morvane {

inline constexpr const char* kHelpFileName = "help.htm";
inline constexpr const char* kEnglishHelpFileName = "help.en.htm";

// The folder followed by the page's file name in `language` with exactly one
// separator between them, also at a root folder such as "/" or "C:\".
[[nodiscard]] QString HelpPagePath(const QString& programFolder, Language language = Language::Chinese);

// Asks the desktop to open the help page in `language` and returns at once;
// without an English page the English window opens "help.htm". A missing
// page, and a desktop that cannot open it, show the error notice on `view`,
// in `language`.
// On Linux the page goes to xdg-open, run as a child of `owner`; its exit
// status is the desktop's answer and may come late, since it can wait for
// the browser it started, so the notice comes when it ends unsuccessfully.
// An opener still running when `owner` goes is ended (a browser it started
// stays open). `view` must live as long as `owner` does.
void ShowHelp(MainView& view, QObject& owner, const QString& programFolder, Language language);

}  // namespace morvane

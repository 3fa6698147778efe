#pragma once
// The help page "help.htm" in the program's own folder, opened with the
// desktop's associated viewer.

#include <QString>

#include "link/main_view.h"
#include "link/texts.h"

class QObject;

namespace morvane {

inline constexpr const char* kHelpFileName = "help.htm";

// The folder followed by "help.htm" with exactly one separator between them,
// also at a root folder such as "/" or "C:\".
[[nodiscard]] QString HelpPagePath(const QString& programFolder);

// Asks the desktop to open the help page and returns at once. A missing page,
// and a desktop that cannot open it, show the error notice on `view`, in
// `language`.
// On Linux the page goes to xdg-open, run as a child of `owner`; its exit
// status is the desktop's answer and may come late, since it can wait for
// the browser it started, so the notice comes when it ends unsuccessfully.
// An opener still running when `owner` goes is ended (a browser it started
// stays open). `view` must live as long as `owner` does.
void ShowHelp(MainView& view, QObject& owner, const QString& programFolder, Language language);

}  // namespace morvane

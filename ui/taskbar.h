#pragma once
// What the program's windows ask of the window manager beyond what the
// toolkit says for them: staying out of the taskbar, and a blank title bar
// where a window's title is empty.

class QWidget;

namespace morvane {

// Asks the window manager to leave `window` out of the taskbar when it is
// shown; call it once, before the window is first shown. It acts on X11
// (_NET_WM_STATE_SKIP_TASKBAR); elsewhere the window stays a plain dialog,
// which is all that the toolkit offers without turning it into a tool window.
void KeepOutOfTaskbar(QWidget& window);

// Keeps the title bar of `window` blank when it is shown with an empty
// title; call it once, before the window is first shown. On X11 the toolkit
// never leaves a title empty and shows the program's name instead; this
// clears the window's name properties again. Elsewhere it does nothing.
void KeepEmptyTitleBlank(QWidget& window);

}  // namespace morvane

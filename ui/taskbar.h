#pragma once
// Keeping the program's windows out of the desktop's taskbar.

class QWidget;

namespace morvane {

// Asks the window manager to leave `window` out of the taskbar when it is
// shown; call it once, before the window is first shown. It acts on X11
// (_NET_WM_STATE_SKIP_TASKBAR); elsewhere the window stays a plain dialog,
// which is all that the toolkit offers without turning it into a tool window.
void KeepOutOfTaskbar(QWidget& window);

}  // namespace morvane

#include "ui/taskbar.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QtGui/qtguiglobal.h>

#if defined(MORVANE_WITH_XCB) && QT_CONFIG(xcb)
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#define MORVANE_X11_WINDOW 1
#endif

namespace morvane {
namespace {

#ifdef MORVANE_X11_WINDOW
// The connection to the X server; null on other platforms (Wayland,
// offscreen), where the offscreen one may still offer the X11 interface,
// without a connection.
xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Adds _NET_WM_STATE_SKIP_TASKBAR to the unmapped window; the toolkit adds
// its own states to this one when it maps the window.
void SkipTaskbar(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window.winId()), state,
                      XCB_ATOM_ATOM, 32, 1, &skip);
  xcb_flush(connection);
}

// Empties the names that the toolkit gave the unmapped window; it sets them
// only when the title changes.
void BlankTitle(QWidget& window) {
  if (!window.windowTitle().isEmpty()) return;
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const xcb_atom_t name = Atom(connection, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
  const auto id = static_cast<xcb_window_t>(window.winId());
  if (name != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, name, utf8, 8, 0, nullptr);
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(connection);
}

// Acts on the show event, which comes after the native window is made and
// before it is mapped; nothing is made early for it (at start-up the first
// read command goes out before the window exists on the display).
class ShowFilter : public QObject {
 public:
  ShowFilter(QObject* parent, void (*act)(QWidget&)) : QObject(parent), act_(act) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !event->spontaneous()) act_(*static_cast<QWidget*>(watched));
    return false;
  }

 private:
  void (*act_)(QWidget&);
};
#endif

}  // namespace

void KeepOutOfTaskbar(QWidget& window) {
#ifdef MORVANE_X11_WINDOW
  window.installEventFilter(new ShowFilter(&window, SkipTaskbar));
#else
  (void)window;
#endif
}

void KeepEmptyTitleBlank(QWidget& window) {
#ifdef MORVANE_X11_WINDOW
  window.installEventFilter(new ShowFilter(&window, BlankTitle));
#else
  (void)window;
#endif
}

}  // namespace morvane

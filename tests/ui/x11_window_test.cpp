// What only an X server shows: the names that the window and its notices
// carry on X11, which the window manager puts in their title bars. Runs on a
// private Xvfb (on-private-x-server.sh); on any other platform it skips.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "link/link_controller.h"
#include "test_main_window_fixture.h"
#include "ui/main_window.h"

namespace morvane {
namespace {

using test::FakeSerialLink;
using test::NoticeCloser;

// A text property of `window` as the window manager reads it; nullopt when
// the window has none.
std::optional<std::string> Property(QWidget& window, const char* name) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11->connection();
  const auto atomCookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
  if (atom == nullptr) return std::nullopt;
  const auto cookie = xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom->atom,
                                       XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
  std::free(atom);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::optional<std::string> value;
  if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
    value = std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return value;
}

struct Names {
  QString text;
  std::optional<std::string> netName;  // _NET_WM_NAME, UTF-8
  std::optional<std::string> name;     // WM_NAME
};

TEST(X11Titles, NoticesWithoutATitleLeaveTheTitleBarBlank) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  FakeSerialLink serial;
  serial.failOpenWith = kErrorPortNotOpen;  // nothing behind COM1
  Form1 form(serial);
  NoticeCloser closer;
  std::vector<Names> seen;
  closer.onShown = [&seen](const test::Notice& notice) {
    QWidget* box = QApplication::activeModalWidget();
    seen.push_back({notice.text, Property(*box, "_NET_WM_NAME"), Property(*box, "WM_NAME")});
  };

  form.Load();  // a notice of its own, before the window shows
  form.show();
  form.ShowNotice(MakeNotice(NoticeId::NoDevice, Language::Chinese));  // inside the window
  form.ShowNotice(MakeNotice(NoticeId::WriteFailed, Language::Chinese));
  form.ShowNotice(MakeNotice(NoticeId::HelpError, Language::Chinese));

  const std::vector<std::string> titles{"", "", "Morvane电台参数设置程序", "错误："};
  ASSERT_EQ(seen.size(), titles.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(seen[i].text.toStdString());
    EXPECT_EQ(seen[i].netName.value_or("(none)"), titles[i]);
    if (titles[i].empty()) {
      EXPECT_EQ(seen[i].name.value_or("(none)"), "");
    }
  }
  EXPECT_EQ(Property(form, "_NET_WM_NAME").value_or("(none)"), "Morvane电台参数设置软件");
}

// Handles events until `done` holds, for at most two seconds.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 2000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST(X11Icon, TheWindowSystemGetsTheWindowsIconOnceItsFirstFrameIsUp) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  FakeSerialLink serial;
  Form1 form(serial);
  NoticeCloser closer;
  form.Load();
  form.show();
  std::optional<std::string> icon;
  ASSERT_TRUE(WaitFor([&] {
    icon = Property(form, "_NET_WM_ICON");
    return icon.has_value();
  }));
  // The first picture, the largest: width and height, then its pixels.
  ASSERT_GE(icon->size(), 8u);
  std::uint32_t size[2];
  std::memcpy(size, icon->data(), sizeof size);
  EXPECT_EQ(size[0], 256u);
  EXPECT_EQ(size[1], 256u);
}

}  // namespace
}  // namespace morvane

// What only an X server shows: the names that the window and its notices
// carry on X11, which the window manager puts in their title bars, also those
// of the program itself, started as a user starts it. Runs on a private Xvfb
// (on-private-x-server.sh); on any other platform it skips.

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

#include <QProcess>
#include <QProcessEnvironment>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <utility>

#include "link/link_controller.h"
#include "test_main_window_fixture.h"
#include "ui/main_window.h"

namespace morvane {
namespace {

using test::FakeSerialLink;
using test::NoticeCloser;

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// A property of the X window `window` as the window manager reads it; nullopt
// when the window has none.
std::optional<std::string> Property(xcb_window_t window, const char* name) {
  xcb_connection_t* connection = Connection();
  const auto atomCookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
  if (atom == nullptr) return std::nullopt;
  const auto cookie =
      xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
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

std::optional<std::string> Property(QWidget& window, const char* name) {
  return Property(static_cast<xcb_window_t>(window.winId()), name);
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

// Handles events until `done` holds, for at most `bound` milliseconds.
bool WaitFor(const std::function<bool()>& done, int bound = 2000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > bound) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The title of the window that process `pid` shows on the screen, if any.
std::optional<std::string> ShownTitleOf(qint64 pid) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
  if (tree == nullptr) return std::nullopt;
  std::optional<std::string> title;
  const xcb_window_t* windows = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !title; ++i) {
    const auto owner = Property(windows[i], "_NET_WM_PID");
    std::uint32_t ownerPid = 0;
    if (!owner || owner->size() != sizeof ownerPid) continue;
    std::memcpy(&ownerPid, owner->data(), sizeof ownerPid);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, windows[i]), nullptr);
    const bool shown = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (ownerPid == pid && shown) title = Property(windows[i], "_NET_WM_NAME");
  }
  std::free(tree);
  return title;
}

// The program itself picks its language from the environment at start.
TEST(X11Program, TheProgramsWindowSpeaksTheLanguageOfItsLocale) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
#ifndef MORVANE_RADIO_PROGRAM
  GTEST_SKIP() << "the program is not built";
#else
  // A port that opens and never answers: start-up shows no notice.
  const int port = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(port, 0);
  ASSERT_EQ(::grantpt(port), 0);
  ASSERT_EQ(::unlockpt(port), 0);
  const QString portPath = QString::fromLocal8Bit(::ptsname(port));
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "Morvane Radio Setup"},
      {"C.UTF-8", "Morvane电台参数设置软件"},
  };
  for (const auto& [locale, title] : cases) {
    SCOPED_TRACE(locale);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "MORVANE_TRACE"}) environment.remove(name);
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
    environment.insert(QStringLiteral("MORVANE_COM1"), portPath);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(MORVANE_RADIO_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    std::optional<std::string> shown;
    const bool up = WaitFor(
        [&] {
          shown = ShownTitleOf(program.processId());
          return shown.has_value() || program.state() == QProcess::NotRunning;
        },
        20000);
    program.kill();
    program.waitForFinished(10000);
    ASSERT_TRUE(up) << "no window within 20 s";
    EXPECT_EQ(shown.value_or("(the program ended)"), title);
  }
  ::close(port);
#endif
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

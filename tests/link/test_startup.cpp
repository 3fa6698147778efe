/*
 * Checks the controller's StartUp against fake serial and view objects: the order of port opens
 * and closes recorded in the serial log, the flags it leaves in LinkState, and the notices raised
 * when opening fails. It also checks that the openOnce form of StartUp ends exactly as the
 * window's form does. Finally it checks that list selections made later reopen the port and report
 * each failure on its own.
 */
#include <gtest/gtest.h>

#include "fakes.h"

namespace morvane::testing {
namespace {

using Log = std::vector<std::string>;

TEST(StartUp, FreshStateIsClearAndMutedListsDoNothing) {
  Rig rig;
  const LinkState& s = rig.controller.state();
  EXPECT_FALSE(s.pollAllowed || s.awaitingReply || s.portEventsEnabled || s.blinkPhase);
  EXPECT_EQ(s.detectTicks, 0);
  EXPECT_TRUE(s.replyBuffer.empty());
  EXPECT_EQ(s.pendingOperation, PendingOperation::None);
  EXPECT_EQ(s.failedOperation, PendingOperation::None);
  // Before StartUp, a list selection reaches no serial call.
  rig.view.SelectListEntry(ListId::Combo4, 3);
  EXPECT_TRUE(rig.serial.log.empty());
}

TEST(StartUp, OpensThePortThreeTimesAndSendsOneRead) {
  Rig rig;
  rig.controller.StartUp();
  // The port is opened and closed twice at 9600 before the final open at 4800; only that last one
  // stays open, and it carries the read command.
  EXPECT_EQ(rig.serial.log, (Log{"open 1 9600,N,8,1", "close", "open 1 9600,N,8,1", "close",
                                 "open 1 4800,N,8,1", "out F0 CC 0D"}));
  EXPECT_TRUE(rig.serial.rts && rig.serial.dtr);
  EXPECT_EQ(rig.serial.inputLen, 0);
  const LinkState& s = rig.controller.state();
  EXPECT_EQ(s.pendingOperation, PendingOperation::Read);
  EXPECT_FALSE(s.pollAllowed);
  EXPECT_FALSE(s.awaitingReply);
  EXPECT_TRUE(s.portEventsEnabled);
  EXPECT_EQ(rig.view.lamps, std::vector<IndicatorLamp>{IndicatorLamp::Red});
  EXPECT_FALSE(rig.view.commandsEnabled);
  EXPECT_EQ(rig.view.selected, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(rig.view.notices.empty());
  EXPECT_FALSE(rig.view.timerRunning[0] || rig.view.timerRunning[1]);
}

TEST(StartUp, FailedOpeningSkipsTheReadAndReportsOnlyAPortInUse) {
  struct Case { int error; std::vector<std::string> notices; };
  // An in-use error names COM1 in its notice, a port-not-open error gives a single generic notice,
  // and error 8002 raises no notice.
  const Case cases[] = {
      {kErrorPortInUse, {"COM1已被占用，换其它端口号再试一次。"}},
      // The two reopenings of the list selections report a port that is not
      // there, once for both.
      {kErrorPortNotOpen, {"此串口已被占用，请换另一串口！"}},
      {8002, {}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.serial.openError = c.error;
    rig.controller.StartUp();
    std::vector<std::string> texts;
    for (const auto& n : rig.view.notices) texts.push_back(n.text);
    EXPECT_EQ(texts, c.notices) << c.error;
    if (c.error == kErrorPortInUse) {
      EXPECT_EQ(rig.view.notices.at(0).title, "Morvane电台参数设置程序");
    }
    EXPECT_TRUE(rig.serial.frames.empty());
    EXPECT_FALSE(rig.serial.open);
    EXPECT_EQ(rig.serial.port, 1);
    EXPECT_EQ(rig.serial.settings, "4800,N,8,1");
    const LinkState& s = rig.controller.state();
    EXPECT_EQ(s.pendingOperation, PendingOperation::None);
    // After a failed open both flags end true, the opposite of a successful start-up, while no
    // operation is left pending.
    EXPECT_TRUE(s.pollAllowed && s.awaitingReply);
    EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Red);
  }
}

// A front end without an operator has the port opened once, under the
// settings given; the notices and the state it ends in are the window's.
TEST(StartUp, OpeningOnceEndsAsTheWindowsStartUpEnds) {
  // Reduces a finished rig to lines of text covering notices, flags, port and list selections, so
  // two start-ups can be compared in one expectation that prints every difference.
  const auto ending = [](const Rig& rig) {
    std::vector<std::string> lines;
    for (const auto& n : rig.view.notices) lines.push_back(n.kind + " [" + n.title + "] " + n.text);
    const LinkState& s = rig.controller.state();
    lines.push_back("flags " + std::to_string(s.pollAllowed) + std::to_string(s.awaitingReply) +
                    std::to_string(s.portEventsEnabled) + " pending " + std::to_string(static_cast<int>(s.pendingOperation)));
    lines.push_back("port " + std::to_string(rig.serial.port) + " open " + std::to_string(rig.serial.open) +
                    " rts/dtr " + std::to_string(rig.serial.rts) + std::to_string(rig.serial.dtr) + " frames " +
                    std::to_string(rig.serial.frames.size()));
    for (const int entry : rig.view.selected) lines.push_back("list " + std::to_string(entry));
    return lines;
  };
  for (const int error : {0, kErrorPortInUse, kErrorPortNotOpen, 8002}) {
    SCOPED_TRACE(error);
    Rig window;
    window.serial.openError = error;
    window.controller.StartUp();
    Rig once;
    once.serial.openError = error;
    once.controller.StartUp(StartUpPlace{.settings = {9600, LineParity::Odd, 8, 1}, .openOnce = true});
    // With openOnce the log holds a single open under the given settings, odd parity included, and
    // nothing at all when opening fails.
    EXPECT_EQ(once.serial.log, error == 0 ? (Log{"open 1 9600,O,8,1", "out F0 CC 0D"}) : Log{});
    EXPECT_EQ(once.serial.settings, "9600,O,8,1");
    EXPECT_EQ(ending(once), ending(window));
  }
}

TEST(StartUp, OnlyStartUpFoldsItsPortNoticesIntoOne) {
  Rig rig;
  rig.serial.openError = kErrorPortNotOpen;
  rig.controller.StartUp();
  ASSERT_EQ(rig.view.notices.size(), 1u);
  // Every choice of the operator afterwards is reported again.
  rig.view.SelectListEntry(ListId::Combo4, 1);
  // Two selections after start-up add one notice each, for three in all.
  rig.view.SelectListEntry(ListId::Combo1, 2);
  EXPECT_EQ(rig.view.notices.size(), 3u);
}

TEST(StartUp, OperatorRecoversByChoosingAnotherPort) {
  Rig rig;
  rig.serial.openError = kErrorPortInUse;
  rig.controller.StartUp();
  rig.serial.openError = 0;
  // Entry 2 of the port list opens port 3: entry n selects port n+1, just as the start-up default
  // entry 0 opens port 1.
  rig.view.SelectListEntry(ListId::Combo4, 2);
  EXPECT_EQ(rig.serial.log.back(), "open 3 4800,N,8,1");
  EXPECT_TRUE(rig.controller.state().pollAllowed);
  EXPECT_FALSE(rig.controller.state().awaitingReply);
}

}  // namespace
}  // namespace morvane::testing

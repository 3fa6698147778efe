/*
 * Drives the link controller's user commands through the fake serial port and view from fakes.h,
 * and checks what each leaves behind: the frame logged as sent, the pending operation, the poll
 * and reply flags, and the notices shown. Each test builds a fresh Started rig, whose start-up
 * leaves a Read pending, so no state carries over between tests. The failure-notice tests use the
 * view's duringNextNotice hooks, which run while a notice is open, to deliver replies or timer
 * ticks at that moment and count how many notices result.
 */
#include <gtest/gtest.h>

#include "fakes.h"

namespace morvane::testing {
namespace {

// Read and Write leave pollAllowed false until their reply is handled, while Activate leaves it
// true; sending alone starts no timer, so no notice appears.
TEST(Commands, ReadWriteActivateSendTheirFrames) {
  Started rig;
  rig.controller.ReadParameters();
  EXPECT_EQ(rig.serial.log.back(), "out F0 CC 0D");
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Read);
  EXPECT_FALSE(rig.controller.state().pollAllowed);

  rig.controller.WriteParameters();
  EXPECT_EQ(rig.serial.log.back(), "out F0 AA C0 BE 87 0D C0 BE 87 0D C0 0D");
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Write);
  EXPECT_FALSE(rig.controller.state().pollAllowed);

  rig.controller.ActivateDevice();
  EXPECT_EQ(rig.serial.log.back(), "out F0 33 0D");
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Activate);
  EXPECT_TRUE(rig.controller.state().pollAllowed);
  EXPECT_TRUE(rig.view.notices.empty());  // no reply, no timeout, no notice
}

// The selection holds the indexes of Combo1 to Combo4 in order, and fields 0 and 1 are the
// transmit and receive frequencies; the bytes after F0 AA are exactly those of the reply parsed
// back to 227000 and 228500 in EverySendEmptiesTheReplyBufferFirst.
TEST(Commands, WriteTakesTheListSelections) {
  Started rig;
  rig.view.selected = {3, 2, 1, 0};
  rig.view.fields[0] = "227000";
  rig.view.fields[1] = "228500";
  rig.controller.WriteParameters();
  EXPECT_EQ(rig.serial.log.back(), "out F0 AA C0 BE 87 0D 20 A2 9E 0D EB 0D");
}

// Both frequencies must lie in 100000 to 999999 inclusive; exponent forms are read as numbers, so
// 2e6 is out of range with one notice, while 1e999, too large to read, is refused with no notice
// at all; spaces anywhere are ignored.
TEST(Commands, WriteRangeCheck) {
  struct Case { const char* tx; const char* rx; int notices; bool sent; };
  const Case cases[] = {
      {"", "227000", 1, false},        {"99999", "", 1, false},        {"100000", "99999", 1, false},
      {"100000", "100000", 0, true},   {"999999", "999999", 0, true},  {"2e6", "227000", 1, false},
      {"227000", "1000000", 1, false}, {"5e6", "227000", 1, false},    {"1e999", "227000", 0, false},
      {"227000 ", "2 2 7 0 0 0", 0, true},
  };
  for (const auto& c : cases) {
    Started rig;
    // Set beforehand so that a refused write can be seen to leave the flag, and the start-up Read,
    // untouched.
    rig.controller.state().pollAllowed = true;  // as after a handled reply
    rig.view.fields[0] = c.tx;
    rig.view.fields[1] = c.rx;
    rig.controller.WriteParameters();
    EXPECT_EQ(static_cast<int>(rig.view.notices.size()), c.notices) << c.tx << " / " << c.rx;
    for (const auto& n : rig.view.notices) {
      EXPECT_EQ(n.text, "频点的取值应在100000--999999之间！");
      EXPECT_EQ(n.kind, "plain");
    }
    EXPECT_EQ(!rig.serial.frames.empty(), c.sent) << c.tx << " / " << c.rx;
    if (!c.sent) {  // nothing changed
      EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Read);
      EXPECT_TRUE(rig.controller.state().pollAllowed);
    }
  }
}

// The operation and the flag are set before the send fails, so they stay; on the closed port
// Activate leaves pollAllowed false, unlike on an open one, and neither command writes a frame or
// shows a notice.
TEST(Commands, FailuresOnAClosedPortKeepEarlierWrites) {
  Started rig;
  rig.serial.open = false;
  rig.controller.ActivateDevice();
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Activate);
  EXPECT_FALSE(rig.controller.state().pollAllowed);
  rig.controller.WriteParameters();
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Write);
  EXPECT_TRUE(rig.view.notices.empty());
  EXPECT_TRUE(rig.serial.frames.empty());
}

// Without the clearing, the two stray bytes would sit in front of the reply and it would not parse
// from its first byte; here the 12-byte reply fills field 5 and field 6 with the frequencies and
// field 4 with the parity text.
TEST(Commands, EverySendEmptiesTheReplyBufferFirst) {
  Started rig;
  rig.serial.Receive(Bytes({0xF0, 0xAA}));  // an unanswered exchange leaves two bytes
  ASSERT_EQ(rig.controller.state().replyBuffer.length(), 2u);
  rig.controller.ReadParameters();
  EXPECT_TRUE(rig.controller.state().replyBuffer.empty());
  rig.serial.Receive(Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D}));
  EXPECT_EQ(rig.view.fields[5], "227000");
  EXPECT_EQ(rig.view.fields[6], "228500");
  EXPECT_EQ(rig.view.fields[4], "奇");
}

// Combo1, Combo3 and Combo4 each close the port and reopen it on port selected[3]+1, here 5, with
// the same 4800,N,8,1, clear the input count and reset the flags; Combo2 touches the port not at
// all.
TEST(ReopenPort, EachPortListSelectionReopensWithSettingsUnchanged) {
  for (ListId list : {ListId::Combo1, ListId::Combo3, ListId::Combo4}) {
    Started rig;
    rig.view.selected[3] = 4;
    rig.view.SelectListEntry(list, list == ListId::Combo4 ? 4 : 3);
    EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"close", "open 5 4800,N,8,1"}));
    EXPECT_EQ(rig.serial.inputLen, 0);
    EXPECT_TRUE(rig.controller.state().pollAllowed);
    EXPECT_FALSE(rig.controller.state().awaitingReply);
  }
  Started rig;
  rig.view.SelectListEntry(ListId::Combo2, 3);
  EXPECT_TRUE(rig.serial.log.empty());
}

// A failed reopening leaves the port closed and pollAllowed false, shows one plain notice and
// keeps the awaitingReply set beforehand.
TEST(ReopenPort, ReportsAMissingPortAndKeepsFlags) {
  Started rig;
  rig.controller.state().awaitingReply = true;
  rig.serial.openError = kErrorPortNotOpen;
  rig.view.SelectListEntry(ListId::Combo4, 1);
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "此串口已被占用，请换另一串口！");
  EXPECT_EQ(rig.view.notices[0].kind, "plain");
  EXPECT_FALSE(rig.serial.open);
  EXPECT_FALSE(rig.controller.state().pollAllowed);
  EXPECT_TRUE(rig.controller.state().awaitingReply);
}

// A wrong acknowledgement only starts timer 1; the notice waits for OnFailureTick, after which
// polling may go on and no reply is awaited.
TEST(FailureNotice, OneNoticePerWrongAckEvenWhileAnotherNoticeWaits) {
  Started rig;
  rig.controller.WriteParameters();
  rig.serial.Receive(Bytes({0xF0, 0xEE, 0x00}));
  EXPECT_TRUE(rig.view.timerRunning[1]);
  EXPECT_TRUE(rig.view.notices.empty());
  // The tick's notice waits; a second tick would be delivered meanwhile if
  // the timer were still running.
  rig.view.duringNextNotice.push_back([&] {
    // Re-enters the tick while its own notice is open, which must not add a second notice.
    if (rig.view.timerRunning[1]) rig.controller.OnFailureTick();
  });
  rig.controller.OnFailureTick();
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "写入不成功!");
  EXPECT_EQ(rig.view.notices[0].title, "Morvane电台参数设置程序");
  EXPECT_FALSE(rig.view.timerRunning[1]);
  EXPECT_TRUE(rig.controller.state().pollAllowed);
  EXPECT_FALSE(rig.controller.state().awaitingReply);
}

// A wrong acknowledgement arrives while "写入成功！" is still open, and both
// of Timer2's chances to tick come inside that notice: the failure notice
// opens inside it, once.
TEST(FailureNotice, OneNoticeWhenTheTickComesWhileAnotherNoticeIsOpen) {
  Started rig;
  rig.controller.WriteParameters();
  const auto tickIfRunning = [&] {
    if (rig.view.timerRunning[1]) rig.controller.OnFailureTick();
  };
  // The first hook runs inside the success notice: the wrong acknowledgement arrives there and two
  // ticks are tried; the second hook runs inside the failure notice that those ticks open.
  rig.view.duringNextNotice.push_back([&] {
    rig.serial.Receive(Bytes({0xF0, 0xEE, 0x00}));
    tickIfRunning();
    tickIfRunning();
  });
  rig.view.duringNextNotice.push_back(tickIfRunning);  // inside the failure notice
  rig.serial.Receive(Bytes({0xF0, 0xEE, 0x0D}));
  ASSERT_EQ(rig.view.notices.size(), 2u);
  EXPECT_EQ(rig.view.notices[0].text, "写入成功！");
  EXPECT_EQ(rig.view.notices[1].text, "写入不成功!");
  EXPECT_EQ(rig.view.notices[1].title, "Morvane电台参数设置程序");
  EXPECT_FALSE(rig.view.timerRunning[1]);
}

// The discarded read reply replaces the activation as the failed operation, so the single tick
// names the read.
TEST(FailureNotice, NamesTheFailedOperationWhenItsTickComes) {
  Started rig;
  rig.controller.ActivateDevice();
  rig.serial.Receive(Bytes({0xF0, 0xEE, 0x0D}));  // wrong ack for an activation
  rig.controller.ReadParameters();
  rig.serial.Receive(Bytes({0xF0, 0xCC, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0}));  // read discarded
  EXPECT_EQ(rig.controller.state().failedOperation, PendingOperation::Read);
  rig.controller.OnFailureTick();
  EXPECT_EQ(rig.view.notices.at(0).text, "读取不成功!");
}

}  // namespace
}  // namespace morvane::testing

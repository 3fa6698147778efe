#include <gtest/gtest.h>

#include <array>

#include "fakes.h"

namespace morvane::testing {
namespace {

const std::vector<std::uint8_t> kWriteAck = Bytes({0xF0, 0xEE, 0x0D});

std::string WriteFrameOf(const LinkController& controller) {
  return "out " + HexText(*EncodeWriteCommand(*controller.EnteredParameters()));
}

// Start-up leaves the port at 4800,N,8,1. Once "写入成功！" is closed the port
// follows the radio to the rate and parity written, and the next read goes
// out there; otherwise it stays where it is.
TEST(FollowWrite, ThePortMovesToTheWrittenRateAndParityAfterTheNotice) {
  struct Case {
    const char* name;
    std::array<int, 3> lists;  // Combo1, Combo2, Combo3
    std::vector<std::uint8_t> ack;
    const char* movedTo;  // nullptr: the port stays
  };
  const Case cases[] = {
      {"rate and parity", {3, 2, 1}, kWriteAck, "9600,O,8,1"},
      {"rate only", {3, 2, 0}, kWriteAck, "9600,N,8,1"},
      {"parity only", {2, 2, 2}, kWriteAck, "4800,E,8,1"},
      {"neither", {2, 2, 0}, kWriteAck, nullptr},
      {"channel rate only", {2, 3, 0}, kWriteAck, nullptr},
      {"refused", {3, 2, 1}, Bytes({0xF0, 0xEE, 0x00}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started rig;
    rig.view.selected = {c.lists[0], c.lists[1], c.lists[2], 0};
    const std::string write = WriteFrameOf(rig.controller);
    rig.controller.WriteParameters();
    std::vector<std::string> logWhileShown;
    rig.view.duringNextNotice.push_back([&] { logWhileShown = rig.serial.log; });
    rig.serial.Receive(c.ack);
    if (rig.view.timerRunning[1]) rig.controller.OnFailureTick();
    ASSERT_EQ(rig.view.notices.size(), 1u);
    EXPECT_EQ(rig.view.notices[0].text, c.ack == kWriteAck ? "写入成功！" : "写入不成功!");
    EXPECT_EQ(logWhileShown, std::vector<std::string>{write});

    rig.controller.ReadParameters();
    std::vector<std::string> expected{write};
    if (c.movedTo) {
      expected.push_back("close");
      expected.push_back(std::string("open 1 ") + c.movedTo);
    }
    expected.push_back("out F0 CC 0D");
    EXPECT_EQ(rig.serial.log, expected);
    EXPECT_EQ(rig.serial.settings, c.movedTo ? c.movedTo : "4800,N,8,1");
  }
}

// The lists may change while the acknowledgement is on its way; the radio
// took what the frame carried.
TEST(FollowWrite, FollowsTheFrameSentNotTheListsAtTheAcknowledgement) {
  Started rig;
  rig.view.selected = {3, 2, 1, 0};
  rig.controller.WriteParameters();
  rig.view.SelectListEntry(ListId::Combo1, 0);
  rig.view.SelectListEntry(ListId::Combo3, 2);
  rig.serial.log.clear();
  rig.serial.Receive(kWriteAck);
  EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"close", "open 1 9600,O,8,1"}));
}

TEST(FollowWrite, AnAcknowledgementJudgedForAnotherOperationLeavesThePort) {
  Started rig;
  rig.view.selected = {3, 2, 1, 0};
  rig.controller.WriteParameters();
  rig.controller.ActivateDevice();
  rig.serial.log.clear();
  rig.serial.Receive(Bytes({0xF0, 0xBB, 0x0D}));
  rig.serial.Receive(kWriteAck);  // the write's, late: a wrong activation acknowledgement
  EXPECT_EQ(rig.view.notices.at(0).text, "激活成功！");
  EXPECT_TRUE(rig.serial.log.empty());
  EXPECT_EQ(rig.serial.settings, "4800,N,8,1");
}

}  // namespace
}  // namespace morvane::testing

/*
 * Covers the detection run and the line-settings cycle it steps through. ParseLineSettings,
 * NextLineSettings and FormatLineSettings give the order of the cycle; StartDetection starts timer
 * 0, and OnDetectTick does one step per tick. A tick that finds the last poll answered turns the
 * lamp green, enables the commands and sends a Handshake unless a read is still outstanding.
 * Otherwise it counts in detectTicks, steps to the next settings, reopens the port and sends a
 * Read poll. A reply to the Handshake ends the run as found, the 36th unanswered tick ends it as
 * not found, and a port-list reopening makes the next tick answered.
 */
#include <gtest/gtest.h>

#include <optional>

#include "fakes.h"

namespace morvane::testing {
namespace {

const std::vector<std::uint8_t> kReply =
    Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D});

// The cycle is 1200, 2400, 4800 and 9600 each with N, O and E, 12 entries, wrapping from 9600,E to
// 1200,N; lower-case parity is accepted and 7,2 comes back as 8,1, while 19200, parity M, empty or
// cut-off text give no next entry.
TEST(NextLineSettings, Cycle) {
  struct Case { const char* from; std::optional<std::string> to; };
  const Case cases[] = {
      {"1200,N,8,1", "1200,O,8,1"}, {"1200,O,8,1", "1200,E,8,1"}, {"1200,E,8,1", "2400,N,8,1"},
      {"4800,N,8,1", "4800,O,8,1"}, {"9600,E,8,1", "1200,N,8,1"}, {"4800,n,8,1", "4800,O,8,1"},
      {"4800,o,7,2", "4800,E,8,1"}, {"19200,N,8,1", std::nullopt}, {"1200,M,8,1", std::nullopt},
      {"", std::nullopt},           {"9600,", std::nullopt},
  };
  for (const auto& c : cases) {
    const ParsedLineSettings parsed = ParseLineSettings(c.from);
    const auto* from = std::get_if<LineSettings>(&parsed);
    const auto next = from ? NextLineSettings(*from) : std::nullopt;
    EXPECT_EQ(next ? std::optional(FormatLineSettings(*next)) : std::nullopt, c.to) << c.from;
  }
}

// The 35 polls step from 4800,N through 35 entries; since 35 = 2 × 12 + 11, the run stops 11
// entries on, at 2400,E, with the port still open.
TEST(Detection, NoRadioGivesUpAtTheThirtySixthUnansweredTick) {
  Started rig;
  rig.controller.StartDetection();
  EXPECT_TRUE(rig.view.timerRunning[0]);
  // Start-up's reopenings left the run answered: the first tick turns green
  // and, with the start-up read still outstanding, sends nothing.
  rig.controller.OnDetectTick();
  EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Green);
  EXPECT_TRUE(rig.view.commandsEnabled);
  EXPECT_TRUE(rig.serial.frames.empty());

  std::vector<std::string> pollSettings;
  std::vector<IndicatorLamp> blink;
  for (int tick = 1; tick <= 36; ++tick) {
    const std::size_t framesBefore = rig.serial.frames.size();
    rig.controller.OnDetectTick();
    if (rig.serial.frames.size() > framesBefore) {
      EXPECT_EQ(rig.serial.frames.back(), Bytes({0xF0, 0xCC, 0x0D}));
      EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Read);
      pollSettings.push_back(rig.serial.settings);
    }
    // The 36th tick sends no poll and shows the notice, so its lamp and buttons are checked after
    // the loop instead.
    if (tick < 36) {
      blink.push_back(rig.view.lamps.back());
      EXPECT_FALSE(rig.view.commandsEnabled);
      EXPECT_TRUE(rig.view.notices.empty());
    }
  }
  ASSERT_EQ(pollSettings.size(), 35u);
  EXPECT_EQ(pollSettings[0], "4800,O,8,1");
  EXPECT_EQ(pollSettings[1], "4800,E,8,1");
  EXPECT_EQ(pollSettings[2], "9600,N,8,1");
  EXPECT_EQ(pollSettings[11], "4800,N,8,1");  // the starting entry comes round at the 12th
  EXPECT_EQ(blink[0], IndicatorLamp::Red);
  EXPECT_EQ(blink[1], IndicatorLamp::Amber);
  EXPECT_EQ(blink[2], IndicatorLamp::Red);

  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "检测不到设备！");
  EXPECT_EQ(rig.view.notices[0].kind, "plain");
  EXPECT_FALSE(rig.view.timerRunning[0]);
  EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Red);
  EXPECT_EQ(rig.serial.settings, "2400,E,8,1");
  EXPECT_TRUE(rig.serial.open);
  EXPECT_EQ(rig.controller.state().detectTicks, 0);
  EXPECT_FALSE(rig.view.commandsEnabled);
}

// The Read poll's reply fills the display; the next tick finds it answered, so the Handshake goes
// out at the same settings and detectTicks stays 1, and the Handshake's reply stops timer 0.
TEST(Detection, FindsTheRadioWithAReadThenAHandshake) {
  Started rig;
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();  // answered by start-up, nothing sent
  rig.controller.OnDetectTick();  // search: 4800,O and a Read poll
  ASSERT_EQ(rig.serial.settings, "4800,O,8,1");
  EXPECT_EQ(rig.controller.state().detectTicks, 1);

  rig.serial.Receive(kReply);
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "读取完毕！");
  EXPECT_EQ(rig.view.fields[5], "227000");

  rig.controller.OnDetectTick();  // answered: green, enabled, Handshake poll
  EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Green);
  EXPECT_TRUE(rig.view.commandsEnabled);
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Handshake);
  EXPECT_EQ(rig.serial.settings, "4800,O,8,1");
  EXPECT_EQ(rig.controller.state().detectTicks, 1);

  rig.serial.Receive(kReply);
  ASSERT_EQ(rig.view.notices.size(), 2u);
  EXPECT_EQ(rig.view.notices[1].text, "检测到设备。");
  EXPECT_FALSE(rig.view.timerRunning[0]);
  EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Green);
  EXPECT_TRUE(rig.view.commandsEnabled);
  EXPECT_TRUE(rig.serial.open);
}

TEST(Detection, AWrongAnswerToTheStartUpReadLetsTheFirstTickHandshake) {
  Started rig;
  // The probe echo's first 12 bytes are no parameter reply: dropped silently,
  // but the read is over and polling may go on.
  rig.serial.Receive(Bytes({0xF0, 0xCC, 0x0D, 0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E}));
  EXPECT_TRUE(rig.view.notices.empty());
  EXPECT_FALSE(rig.view.timerRunning[1]);
  rig.controller.StartDetection();
  // The Handshake goes out as the same frame as a read; only the pending operation tells them
  // apart.
  rig.controller.OnDetectTick();  // answered by start-up's reopenings
  EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"out F0 CC 0D"}));
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Handshake);
}

// After a run that found the radio, a new run's first tick is already answered, so it sends the
// Handshake where the radio was found, without stepping.
TEST(Detection, ASecondRunConfirmsTheRadioWhereTheFirstFoundIt) {
  Started rig;
  rig.serial.Receive(kReply);  // start-up read answered
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();
  rig.serial.Receive(kReply);
  ASSERT_EQ(rig.view.notices.size(), 2u);
  ASSERT_EQ(rig.view.notices[1].text, "检测到设备。");

  rig.serial.log.clear();
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();
  EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"out F0 CC 0D"}));  // no stepping
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Handshake);
  rig.serial.Receive(kReply);
  EXPECT_EQ(rig.view.notices.size(), 3u);
  EXPECT_EQ(rig.view.notices.back().text, "检测到设备。");
}

// StartDetection resets the count: had the 5 carried over, the second run would end at its 32nd
// tick, not its 37th.
TEST(Detection, ANewRunCountsItsUnansweredTicksFromThePress) {
  Started rig;
  rig.controller.StartDetection();
  for (int i = 0; i < 6; ++i) rig.controller.OnDetectTick();  // answered, then 5 unanswered
  rig.serial.Receive(kReply);
  rig.controller.OnDetectTick();
  rig.serial.Receive(kReply);  // found part-way, with 5 ticks counted
  ASSERT_FALSE(rig.view.timerRunning[0]);
  ASSERT_EQ(rig.controller.state().detectTicks, 5);

  rig.controller.StartDetection();
  for (int i = 0; i < 36; ++i) rig.controller.OnDetectTick();  // an unanswered handshake, then 35
  EXPECT_TRUE(rig.view.timerRunning[0]);
  rig.controller.OnDetectTick();
  EXPECT_FALSE(rig.view.timerRunning[0]);
  EXPECT_EQ(rig.view.notices.back().text, "检测不到设备！");
}

// The reopenings at i = 0, 5, …, 30 answer ticks 1, 6, …, 31, seven ticks, and start-up answers
// tick 0, so 27 are counted; answered ticks do not reset the count, and 8 more leave the run at 35
// with the 9th ending it.
TEST(Detection, UnansweredHandshakesCountTowardsTheLimitInTotal) {
  Started rig;
  rig.controller.StartDetection();
  for (int i = 0; i < 35; ++i) {
    rig.controller.OnDetectTick();
    if (i % 5 == 0) rig.view.SelectListEntry(ListId::Combo4, 0);  // reopening answers the next tick
  }
  EXPECT_TRUE(rig.view.timerRunning[0]);
  EXPECT_EQ(rig.controller.state().detectTicks, 27);  // 8 of the 35 ticks were answered
  for (int i = 0; i < 8; ++i) rig.controller.OnDetectTick();
  EXPECT_TRUE(rig.view.timerRunning[0]);
  rig.controller.OnDetectTick();
  EXPECT_FALSE(rig.view.timerRunning[0]);
  EXPECT_EQ(rig.view.notices.back().text, "检测不到设备！");
}

// The tick that ends the run does not touch the buttons, so those enabled by the answered tick
// before it stay enabled.
TEST(Detection, TheLimitTickLeavesTheButtonsAsTheTickBeforeLeftThem) {
  Started rig;
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();  // answered by start-up
  for (int i = 0; i < 35; ++i) rig.controller.OnDetectTick();
  ASSERT_EQ(rig.controller.state().detectTicks, 35);
  rig.view.SelectListEntry(ListId::Combo4, 0);  // the reopening answers the next tick
  rig.controller.OnDetectTick();
  ASSERT_TRUE(rig.view.commandsEnabled);
  rig.controller.OnDetectTick();  // the 36th unanswered
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "检测不到设备！");
  EXPECT_TRUE(rig.view.commandsEnabled);
  EXPECT_FALSE(rig.view.timerRunning[0]);
}

TEST(Detection, HandshakeAnswerArrivingWhileReadNoticeWaits) {
  Started rig;
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();
  rig.controller.OnDetectTick();  // Read poll under 4800,O
  // While "读取完毕！" waits, the next tick sends the handshake and its answer,
  // with other parameters, arrives.
  auto other = kReply;
  other[2] = 0x00;  // another transmit frequency
  // Runs while the read's notice is open, so the Handshake and its answer are handled before that
  // notice closes.
  rig.view.duringNextNotice.push_back([&] {
    rig.controller.OnDetectTick();
    rig.serial.Receive(other);
  });
  rig.serial.Receive(kReply);
  ASSERT_EQ(rig.view.notices.size(), 2u);
  EXPECT_EQ(rig.view.notices[0].text, "读取完毕！");
  EXPECT_EQ(rig.view.notices[1].text, "检测到设备。");
  EXPECT_FALSE(rig.view.timerRunning[0]);
  // The display shows the reply that was read, not the handshake's answer.
  EXPECT_EQ(rig.view.fields[5], "227000");
  EXPECT_EQ(rig.view.fields[2], "9600");
}

// The fake's output error makes the poll fail; the run goes on with timer 0 running and the next
// tick unanswered.
TEST(Detection, FailedTickSetsAwaitingReply) {
  Started rig;
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();
  rig.serial.outputError = 8020;
  rig.controller.OnDetectTick();  // the poll cannot be written
  EXPECT_TRUE(rig.controller.state().awaitingReply);
  EXPECT_TRUE(rig.controller.state().pollAllowed);
  EXPECT_TRUE(rig.view.timerRunning[0]);
}

// Because the failed write leaves awaitingReply set, each of the 35 ticks after it counts, and the
// next is the 36th.
TEST(Detection, AFailedAnsweredTickLetsTheSearchGoOnToTheLimit) {
  Started rig;
  rig.controller.StartDetection();
  rig.view.SelectListEntry(ListId::Combo4, 0);  // the reopening answers the next tick
  rig.serial.outputError = 8020;
  rig.controller.OnDetectTick();  // its Handshake poll cannot be written
  EXPECT_TRUE(rig.controller.state().awaitingReply);
  for (int i = 0; i < 35; ++i) rig.controller.OnDetectTick();
  EXPECT_EQ(rig.controller.state().detectTicks, 35);
  rig.controller.OnDetectTick();
  EXPECT_FALSE(rig.view.timerRunning[0]);
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "检测不到设备！");
}

// awaitingReply makes the first tick unanswered; 19200 has no next entry, so the port is reopened
// with the settings unchanged and a Read sent there.
TEST(Detection, SettingsOutsideTheCycleArePolledUnchanged) {
  Rig rig;
  rig.serial.settings = "19200,N,8,1";
  rig.serial.open = true;
  rig.serial.port = 1;
  rig.view.selected[3] = 0;
  rig.controller.state().awaitingReply = true;
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();
  EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"close", "open 1 19200,N,8,1", "out F0 CC 0D"}));
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Read);
}

}  // namespace
}  // namespace morvane::testing

#include <gtest/gtest.h>

#include "fakes.h"

namespace morvane::testing {
namespace {

// A front end that knows the radio's settings moves the port there; the next
// detection tick then confirms the radio with a handshake instead of stepping.
TEST(UseLineSettings, MovesThePortAndTheNextTickConfirms) {
  Started rig;
  rig.controller.UseLineSettings("9600,O,8,1");
  EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"close", "open 1 9600,O,8,1"}));
  EXPECT_TRUE(rig.controller.state().pollAllowed);
  EXPECT_FALSE(rig.controller.state().awaitingReply);

  rig.controller.OnDetectTick();
  EXPECT_EQ(rig.serial.log.back(), "out F0 CC 0D");
  EXPECT_EQ(rig.serial.settings, "9600,O,8,1");
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Handshake);
  EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Green);
  EXPECT_EQ(rig.controller.state().detectTicks, 0);
}

TEST(UseLineSettings, AFailedOpeningTellsAsAListSelectionDoes) {
  Started rig;
  rig.controller.state().pollAllowed = false;
  rig.controller.state().awaitingReply = true;
  rig.serial.openError = kErrorPortNotOpen;
  rig.controller.UseLineSettings("2400,E,8,1");
  EXPECT_FALSE(rig.serial.open);
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "此串口已被占用，请换另一串口！");
  EXPECT_FALSE(rig.controller.state().pollAllowed);
  EXPECT_TRUE(rig.controller.state().awaitingReply);
}

TEST(EnteredParameters, AreWhatTheWriteSends) {
  Started rig;
  rig.view.selected = {3, 2, 1, 0};
  rig.view.fields[0] = "433925.5";
  rig.view.fields[1] = "228500";
  const auto entered = rig.controller.EnteredParameters();
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->transmitKHz, 433925.5);
  EXPECT_EQ(entered->receiveKHz, 228500);
  EXPECT_EQ(entered->interfaceRate, RateCode::R9600);
  EXPECT_EQ(entered->channelRate, RateCode::R4800);
  EXPECT_EQ(entered->parity, ParityCode::Odd);
  rig.controller.WriteParameters();
  const auto frame = EncodeWriteCommand(*entered);
  ASSERT_TRUE(frame);
  EXPECT_EQ(rig.serial.frames.back(), std::vector<std::uint8_t>(frame->begin(), frame->end()));

  rig.view.fields[1] = "1e999";
  EXPECT_FALSE(rig.controller.EnteredParameters());
}

}  // namespace
}  // namespace morvane::testing

// Detection on a port that is closed, lost or cannot be opened: the run
// opens the port at each step, a run that could not open it at its last
// steps ends with the port's own notice, and a port lost while open shows
// the red lamp.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"

namespace morvane::testing {
namespace {

const std::vector<std::uint8_t> kReply =
    Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D});

void LosePort(FakeSerial& serial) {
  serial.open = false;
  serial.commEvent = kCommEventDeviceLost;
  serial.onComm();
}

TEST(ClosedPort, TheRunOpensThePortAtItsFirstStep) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> closePort;
    const char* opened;  // the first step's opening
  };
  const Case cases[] = {
      {"start-up could not open it",
       [](Rig& rig) {
         rig.serial.openErrors = {kErrorPortNotOpen, kErrorPortNotOpen, kErrorPortNotOpen};
         rig.controller.StartUp();
       },
       "open 1 4800,O,8,1"},
      {"lost while open",
       [](Rig& rig) {
         rig.controller.StartUp();
         LosePort(rig.serial);
       },
       "open 1 4800,O,8,1"},
      // The flags stay as start-up left them, answered: the tick must not
      // show green on a closed port.
      {"the port chosen could not be opened",
       [](Rig& rig) {
         rig.controller.StartUp();
         rig.serial.openErrors = {kErrorPortNotOpen};
         rig.view.SelectListEntry(ListId::Combo4, 2);
       },
       "open 3 4800,O,8,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.closePort(rig);
    ASSERT_FALSE(rig.serial.open);
    rig.serial.log.clear();
    rig.controller.StartDetection();
    rig.controller.OnDetectTick();
    EXPECT_EQ(rig.serial.log, (std::vector<std::string>{c.opened, "out F0 CC 0D"}));
    EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Read);
    EXPECT_EQ(rig.controller.state().detectTicks, 1);
    EXPECT_NE(rig.view.lamps.back(), IndicatorLamp::Green);
    EXPECT_FALSE(rig.view.commandsEnabled);
  }
}

// Steps 1 to 35 of a run from 4800,N, the 36th unanswered tick ends it. The
// steps from `first` to `last` fail to open the port, at once or after the tick.
TEST(ClosedPort, ARunThatCouldNotOpenThePortAtItsLastStepsEndsWithThePortsNotice) {
  const SerialError refused(kErrorPortNotOpen, "open failed");
  const SerialError serverGone(kErrorPortNotOpen, "connection refused", PortTrouble::Refused,
                               "rfc2217://127.0.0.1:4001");
  struct Case {
    const char* name;
    int first;
    int last;
    bool late;
    SerialError error;
    const char* notice;
    bool portLost;
  };
  const char* const busy = "此串口已被占用，请换另一串口！";
  const char* const noDevice = "检测不到设备！";
  const Case cases[] = {
      {"never opened", 1, 35, false, refused, busy, true},
      {"never opened, failing late", 1, 35, true, refused, busy, true},
      {"gone from the 20th step", 20, 35, false, refused, busy, true},
      {"gone at the last three steps", 33, 35, false, refused, busy, true},
      {"a device server gone", 33, 35, true, serverGone,
       "无法连接网络串口rfc2217://127.0.0.1:4001：连接被拒绝，该地址没有服务在监听。", true},
      {"refused at the last two steps only", 34, 35, false, refused, noDevice, false},
      {"refused once, then open again", 20, 20, false, refused, noDevice, false},
      {"open at every step", 0, -1, false, refused, noDevice, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started rig;
    rig.controller.StartDetection();
    rig.controller.OnDetectTick();  // answered: start-up's reopenings cleared the flag
    for (int step = 1; step <= 35; ++step) {
      const bool fails = step >= c.first && step <= c.last;
      if (fails && !c.late) rig.serial.openErrors.push_back(c.error.number());
      rig.controller.OnDetectTick();
      if (fails && c.late) {
        rig.serial.open = false;
        rig.controller.OnPortOpenFailed(c.error);
      }
      ASSERT_TRUE(rig.view.notices.empty()) << "step " << step;
    }
    EXPECT_EQ(rig.controller.searchRecord().portLost(), c.portLost);
    rig.controller.OnDetectTick();
    ASSERT_EQ(rig.view.notices.size(), 1u);
    EXPECT_EQ(rig.view.notices[0].text, c.notice);
    EXPECT_FALSE(rig.view.timerRunning[0]);
    EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Red);
    EXPECT_EQ(rig.controller.state().detectTicks, 0);
  }
}

// Each attempt to reach a silent server waits out the opening's bound: the
// run ends at the tick after the third in a row, not 36 ticks later.
TEST(ClosedPort, ARunEndsOnceADeviceServerWasOutOfReachThreeStepsInARow) {
  const SerialError silent(kErrorPortNotOpen, "no answer", PortTrouble::Silent, "rfc2217://127.0.0.1:4001");
  Started rig;
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();  // answered: start-up's reopenings cleared the flag
  for (int step = 1; step <= kLostPortSteps; ++step) {
    rig.controller.OnDetectTick();
    rig.serial.open = false;
    rig.controller.OnPortOpenFailed(silent);  // every step's opening fails, late
  }
  ASSERT_TRUE(rig.view.notices.empty());
  rig.controller.OnDetectTick();
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_NE(rig.view.notices[0].text, "检测不到设备！");
  EXPECT_FALSE(rig.view.timerRunning[0]);
  EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Red);
  EXPECT_EQ(rig.controller.state().detectTicks, 0);
}

TEST(ClosedPort, APortLostWhileOpenShowsRedAndDisablesTheCommands) {
  Started rig;
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();  // answered
  rig.controller.OnDetectTick();  // a Read poll under 4800,O
  rig.serial.Receive(kReply);     // answered: the next tick would confirm
  rig.controller.OnDetectTick();
  ASSERT_EQ(rig.view.lamps.back(), IndicatorLamp::Green);
  ASSERT_TRUE(rig.view.commandsEnabled);
  const std::size_t notices = rig.view.notices.size();

  LosePort(rig.serial);
  EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Red);
  EXPECT_FALSE(rig.view.commandsEnabled);
  EXPECT_EQ(rig.view.notices.size(), notices);

  // The run goes on by stepping and opening the port again, not by
  // confirming a radio on a closed port.
  rig.serial.log.clear();
  rig.controller.OnDetectTick();
  EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"open 1 4800,E,8,1", "out F0 CC 0D"}));
  EXPECT_NE(rig.view.lamps.back(), IndicatorLamp::Green);
  EXPECT_FALSE(rig.view.commandsEnabled);
}

}  // namespace
}  // namespace morvane::testing

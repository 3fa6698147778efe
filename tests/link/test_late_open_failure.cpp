// A port that opens asynchronously reports a failed opening after the call
// has returned. Each case runs the same steps twice: once on a port that
// fails at once, once on one that fails late; the operator must see the same
// notices and the controller must end in the same state.

#include <gtest/gtest.h>

#include <functional>

#include "fakes.h"

namespace morvane::testing {
namespace {

struct Outcome {
  std::vector<std::string> notices;  // "app: text" or "plain: text"
  bool pollAllowed;
  bool awaitingReply;
  PendingOperation pendingOperation;
  int detectTicks;
};

Outcome OutcomeOf(const Rig& rig) {
  Outcome outcome{{}, rig.controller.state().pollAllowed, rig.controller.state().awaitingReply,
                  rig.controller.state().pendingOperation, rig.controller.state().detectTicks};
  for (const Notice& notice : rig.view.notices) outcome.notices.push_back(notice.kind + ": " + notice.text);
  return outcome;
}

struct Case {
  const char* name;
  int error;
  std::function<void(Rig&)> before;  // runs on a port that opens
  std::function<void(Rig&)> step;    // the step whose opening fails
};

// The port fails every opening at once.
Outcome AtOnce(const Case& c) {
  Rig rig;
  c.before(rig);
  rig.serial.openError = c.error;
  c.step(rig);
  return OutcomeOf(rig);
}

// The port accepts every opening, then says the last one failed.
Outcome Late(const Case& c) {
  Rig rig;
  c.before(rig);
  c.step(rig);
  rig.serial.open = false;
  rig.controller.OnPortOpenFailed(SerialError(c.error, "Failed to open serial port."));
  return OutcomeOf(rig);
}

TEST(LateOpenFailure, IsHandledAsTheSameFailureAtOnce) {
  const auto nothing = [](Rig&) {};
  const auto startUp = [](Rig& rig) { rig.controller.StartUp(); };
  const auto startUpOpeningOnce = [](Rig& rig) { rig.controller.StartUp(StartUpPlace{.openOnce = true}); };
  const auto chooseThirdPort = [](Rig& rig) { rig.view.SelectListEntry(ListId::Combo4, 2); };
  const auto searchTick = [](Rig& rig) {
    rig.controller.StartDetection();
    rig.controller.OnDetectTick();  // answered: the start-up reopenings cleared the flag
    rig.controller.OnDetectTick();  // unanswered: steps the port, which fails to open
  };
  const Case cases[] = {
      {"start-up on a port held by another program", kErrorPortInUse, nothing, startUp},
      {"start-up on a port that cannot be opened", kErrorPortNotOpen, nothing, startUp},
      {"start-up opening once on a port held by another program", kErrorPortInUse, nothing, startUpOpeningOnce},
      {"start-up opening once on a port that cannot be opened", kErrorPortNotOpen, nothing, startUpOpeningOnce},
      {"choosing a port that cannot be opened", kErrorPortNotOpen, startUp, chooseThirdPort},
      {"choosing a port held by another program", kErrorPortInUse, startUp, chooseThirdPort},
      {"a search step", kErrorPortNotOpen, startUp, searchTick},
  };
  for (const Case& c : cases) {
    const Outcome atOnce = AtOnce(c);
    const Outcome late = Late(c);
    EXPECT_EQ(late.notices, atOnce.notices) << c.name;
    EXPECT_EQ(late.pollAllowed, atOnce.pollAllowed) << c.name;
    EXPECT_EQ(late.awaitingReply, atOnce.awaitingReply) << c.name;
    EXPECT_EQ(late.pendingOperation, atOnce.pendingOperation) << c.name;
    EXPECT_EQ(late.detectTicks, atOnce.detectTicks) << c.name;
  }
}

// The step's opening fails after the tick has ended: the port is closed, and
// the next tick is an unanswered one like any other.
TEST(LateOpenFailure, TheSearchGoesOnAfterAStepFailsToOpen) {
  Rig rig;
  rig.controller.StartUp();
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();  // answered: the start-up reopenings cleared the flag
  rig.controller.OnDetectTick();  // unanswered: steps the port
  const IndicatorLamp stepLamp = rig.view.lamps.back();
  const int ticks = rig.controller.state().detectTicks;
  rig.serial.open = false;
  rig.controller.OnPortOpenFailed(SerialError(kErrorPortNotOpen, "Failed to open serial port."));
  rig.serial.log.clear();

  rig.controller.OnDetectTick();
  EXPECT_EQ(rig.controller.state().detectTicks, ticks + 1);
  const IndicatorLamp blink = stepLamp == IndicatorLamp::Red ? IndicatorLamp::Amber : IndicatorLamp::Red;
  EXPECT_EQ(rig.view.lamps.back(), blink);
  EXPECT_FALSE(rig.view.commandsEnabled);
  EXPECT_TRUE(rig.serial.log.empty()) << "nothing sent, nothing opened on the closed port";
  EXPECT_TRUE(rig.view.notices.empty());
}

TEST(LateOpenFailure, StartUpOnABusyPortShowsTheWindowsNoticeOnce) {
  Rig rig;
  rig.controller.StartUp();
  rig.serial.open = false;
  rig.controller.OnPortOpenFailed(SerialError(kErrorPortInUse, "Failed to open serial port."));
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "COM1已被占用，换其它端口号再试一次。");
  EXPECT_EQ(rig.view.notices[0].title, "Morvane电台参数设置程序");
  // A second report for the same opening, or one with no opening asked for,
  // shows nothing more.
  rig.controller.OnPortOpenFailed(SerialError(kErrorPortInUse, "again"));
  EXPECT_EQ(rig.view.notices.size(), 1u);
}

TEST(StartUpPlace, StartsUpUnderTheGivenSettingsOnTheGivenEntry) {
  FakeView view;
  FakeSerial serial;
  LinkController controller{view, serial, StartUpPlace{"9600,O,8,1", 2}};
  controller.StartUp();
  EXPECT_EQ(view.selected[3], 2);
  ASSERT_FALSE(serial.log.empty());
  EXPECT_EQ(serial.log.back(), "out F0 CC 0D");
  EXPECT_EQ(serial.log[serial.log.size() - 2], "open 3 9600,O,8,1");
}

TEST(StartUpPlace, AFrontEndMayNameThePlaceOnlyAtStartUp) {
  Rig rig;
  rig.controller.StartUp(StartUpPlace{"4800,N,8,1", 1});
  EXPECT_EQ(rig.view.selected[3], 1);
  EXPECT_EQ(rig.serial.log[rig.serial.log.size() - 2], "open 2 4800,N,8,1");
}

}  // namespace
}  // namespace morvane::testing

// A port that opens asynchronously reports a failed opening after the call
// has returned. Each case runs the same steps twice: once on a port that
// fails at once, once on one that fails late; the operator must see the same
// notices and the controller must end in the same state.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// A search step whose opening fails, at once or after the tick, counts as a
// step that went unanswered: the next tick steps on to the next line
// settings and opens the port again, and the search finds a radio there.
TEST(SearchStep, AStepThatCannotOpenIsSteppedOverLikeASilentOne) {
  enum class Failure { AtOnce, Late };
  struct Case {
    const char* name;
    std::vector<Failure> failures;  // of the steps after the first tick, in turn
  };
  const Case cases[] = {
      {"failing at once", {Failure::AtOnce}},
      {"failing late", {Failure::Late}},
      {"failing twice in a row", {Failure::AtOnce, Failure::AtOnce}},
      {"failing late, then at once", {Failure::Late, Failure::AtOnce}},
  };
  // From start-up's 4800,N,8,1 the search steps to these in turn.
  const std::vector<std::string> steps{"4800,O,8,1", "4800,E,8,1", "9600,N,8,1"};
  const std::vector<std::uint8_t> reply =
      Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.controller.StartUp();
    rig.controller.StartDetection();
    rig.controller.OnDetectTick();  // answered: the start-up reopenings cleared the flag
    for (const Failure failure : c.failures) {
      if (failure == Failure::AtOnce) {
        rig.serial.openErrors.push_back(kErrorPortNotOpen);
        rig.controller.OnDetectTick();
      } else {
        rig.controller.OnDetectTick();
        rig.serial.open = false;
        rig.controller.OnPortOpenFailed(SerialError(kErrorPortNotOpen, "Failed to open serial port."));
      }
      EXPECT_FALSE(rig.serial.open);
    }
    rig.serial.log.clear();
    rig.controller.OnDetectTick();

    const std::string& next = steps[c.failures.size()];
    EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"open 1 " + next, "out F0 CC 0D"}));
    EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Read);
    EXPECT_EQ(rig.controller.state().detectTicks, static_cast<int>(c.failures.size()) + 1);
    EXPECT_FALSE(rig.view.commandsEnabled);
    EXPECT_TRUE(rig.view.notices.empty());
    const SearchRecord record = rig.controller.searchRecord();
    ASSERT_EQ(record.polled.size(), 1u);
    EXPECT_EQ(FormatLineSettings(record.polled[0]), next);
    ASSERT_EQ(record.unopened.size(), c.failures.size());
    for (std::size_t i = 0; i < c.failures.size(); ++i) EXPECT_EQ(FormatLineSettings(record.unopened[i]), steps[i]);

    // The radio answers there: confirmed and found as in any search.
    rig.serial.Receive(reply);
    rig.controller.OnDetectTick();
    rig.serial.Receive(reply);
    ASSERT_FALSE(rig.view.notices.empty());
    EXPECT_EQ(rig.view.notices.back().text, "检测到设备。");
    EXPECT_EQ(rig.serial.settings, next);
  }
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
  LinkController controller{view, serial, StartUpPlace{{9600, LineParity::Odd, 8, 1}, 2}};
  controller.StartUp();
  EXPECT_EQ(view.selected[3], 2);
  ASSERT_FALSE(serial.log.empty());
  EXPECT_EQ(serial.log.back(), "out F0 CC 0D");
  EXPECT_EQ(serial.log[serial.log.size() - 2], "open 3 9600,O,8,1");
}

TEST(StartUpPlace, AFrontEndMayNameThePlaceOnlyAtStartUp) {
  Rig rig;
  rig.controller.StartUp(StartUpPlace{kStartUpSettings, 1});
  EXPECT_EQ(rig.view.selected[3], 1);
  EXPECT_EQ(rig.serial.log[rig.serial.log.size() - 2], "open 2 4800,N,8,1");
}

}  // namespace
}  // namespace morvane::testing

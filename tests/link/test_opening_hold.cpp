// A detection tick that falls due while the port's opening is under way (a
// device server still connecting) is held: a step must not close a half-open
// connection. The end of the opening, success or failure, starts Timer1's
// period afresh, so the held tick comes one whole interval later.

#include <gtest/gtest.h>

#include "fakes.h"

namespace morvane::testing {
namespace {

class OpeningSerial : public FakeSerial {
 public:
  bool underWay = false;
  bool OpeningUnderWay() const override { return underWay; }
};

struct HoldRig {
  FakeView view;
  OpeningSerial serial;
  LinkController controller{view, serial};
  HoldRig() {
    controller.StartUp();
    controller.StartDetection();
    serial.log.clear();
    view.lamps.clear();
  }
  [[nodiscard]] int timer1Starts() const { return view.timerStarts[static_cast<std::size_t>(TimerId::Timer1)]; }
};

TEST(OpeningHold, ATickDuringAnOpeningDoesNothingAndTheOpeningsEndRestartsTheTimer) {
  const struct {
    const char* name;
    void (*end)(LinkController&);
  } ends[] = {
      {"opened", [](LinkController& controller) { controller.OnPortOpened(); }},
      {"failed",
       [](LinkController& controller) { controller.OnPortOpenFailed(SerialError(kErrorPortNotOpen, "refused")); }},
  };
  for (const auto& end : ends) {
    HoldRig rig;
    const LinkState before = rig.controller.state();
    const int starts = rig.timer1Starts();
    rig.serial.underWay = true;
    rig.controller.OnDetectTick();
    rig.controller.OnDetectTick();
    EXPECT_TRUE(rig.serial.log.empty()) << end.name;
    EXPECT_TRUE(rig.view.lamps.empty()) << end.name;
    EXPECT_EQ(rig.controller.state().detectTicks, before.detectTicks) << end.name;
    EXPECT_EQ(rig.controller.state().awaitingReply, before.awaitingReply) << end.name;

    rig.serial.underWay = false;
    end.end(rig.controller);
    EXPECT_EQ(rig.timer1Starts(), starts + 1) << end.name;
    // Once: a second end has no held tick to restart.
    end.end(rig.controller);
    EXPECT_EQ(rig.timer1Starts(), starts + 1) << end.name;

    // The next tick is an ordinary one again.
    rig.controller.OnDetectTick();
    EXPECT_EQ(rig.serial.log.back(), "out F0 CC 0D") << end.name;
  }
}

TEST(OpeningHold, AnOpeningThatEndsWithoutAHeldTickLeavesTheTimerAlone) {
  HoldRig rig;
  const int starts = rig.timer1Starts();
  rig.controller.OnPortOpened();
  EXPECT_EQ(rig.timer1Starts(), starts);
}

}  // namespace
}  // namespace morvane::testing

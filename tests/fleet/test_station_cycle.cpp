/*
 * Drives PortCycle through a fake host that records every session started, stop, wait, appended
 * record line and event. A cycle is expected to go as follows. Start opens a look session, and
 * TakeRow hands out a plan row's changes. Visited reports how the session ended and appends its
 * line, and Stored confirms whether that line was kept. Only a kept line marks the row done, after
 * which the cycle holds and Wake reads the radio again. Port failures, lost lines and a stop with
 * a line still pending each decide whether the row is done or open again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/station_cycle.h"

namespace morvane {
namespace {

// A port of a bench station without a port: each session's end, wait and
// record line is handed back by the test, as a front end would.
class Bench final : public PortCycle::Host {
 public:
  void StartSession(const std::optional<LineSettings>& settings) override {
    // Records "look" for a session with no settings and "read" plus the settings for a read at
    // known settings, so tests can tell the two apart.
    sessions.push_back(settings ? "read " + FormatLineSettings(*settings) : "look");
  }
  void StopSession() override { ++stops; }
  // Any non-negative wait counts as a wait having been asked for.
  void Later(std::chrono::milliseconds wait) override { waiting = wait.count() >= 0; }
  void Append(const RecordEntry& entry) override { lines.push_back(RecordLine(entry)); }
  void Tell(PortCycle::Event event, const PortCycle&) override { events.push_back(event); }
  // A fixed time keeps the appended lines predictable.
  std::string Now() override { return "2026-12-13T10:00:00+08:00"; }

  std::vector<std::string> sessions;
  std::vector<std::string> lines;
  std::vector<PortCycle::Event> events;
  bool waiting = false;
  int stops = 0;
};

using Event = PortCycle::Event;
constexpr LineSettings k9600Odd{9600, LineParity::Odd, 8, 1};

Plan TwoSites() {
  Plan plan;
  for (const char* name : {"Site 1", "Site 2"}) {
    PlanRow row;
    row.name = name;
    row.transmitKHz = "433000";
    plan.rows.push_back(row);
  }
  return plan;
}

// The values differ only in transmit text, so comparing transmit is what tells one radio from
// another in these tests.
ParameterTexts Radio(const std::string& tx) {
  return {.transmitText = tx, .receiveText = "434000", .interfaceRate = RateCode::R9600,
          .channelRate = RateCode::R9600, .parity = ParityCode::Odd};
}

// The look's session as it ends: the radio answered under 9600,O, was given
// a row, and ended with `result`.
RadioVisit Visit(RecordResult result, std::optional<ParameterTexts> readBack) {
  // The before values carry a transmit of 227000, which later stands for a radio other than the
  // one written.
  return {.result = result, .device = "/dev/ttyUSB0", .settings = k9600Odd, .parameters = std::move(readBack),
          .before = Radio("227000")};
}

// A read of the radio waited for, answered with `values`.
RadioVisit Answer(const ParameterTexts& values) {
  // A later read, so there are no before values.
  return {.result = RecordResult::Ok, .device = "/dev/ttyUSB0", .settings = k9600Odd, .parameters = values,
          .before = std::nullopt};
}

// Members initialise in declaration order, so plan and bench exist before the queue and the cycle
// are built from them.
struct Fixture {
  Plan plan = TwoSites();
  RowQueue rows{plan, RecordState{}};
  Bench bench;
  PortCycle cycle{bench, plan, rows, "COM1", true};
};

TEST(PortCycle, ARadioWrittenIsRecordedThenWaitedForUntilSomethingElseAnswers) {
  Fixture f;
  f.cycle.Start();
  ASSERT_EQ(f.bench.sessions, std::vector<std::string>{"look"});
  // The changes come from the first open row, whose transmit text is the plan's 433000.
  const auto changes = f.cycle.TakeRow();
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->transmitKHz, "433000");
  f.cycle.Visited(Visit(RecordResult::Ok, Radio("433000")));
  ASSERT_EQ(f.bench.lines.size(), 1u);
  EXPECT_NE(f.bench.lines[0].find("Site 1"), std::string::npos);
  EXPECT_FALSE(f.rows.IsDone(0)) << "done only once the line is kept";
  f.cycle.Stored(true);
  EXPECT_TRUE(f.rows.IsDone(0));
  EXPECT_TRUE(f.cycle.holding());

  // The same radio still answers where it did: waited for again.
  f.cycle.Wake();
  EXPECT_EQ(f.bench.sessions.back(), "read 9600,O,8,1");
  // The same transmit answers again, so the cycle only waits again: no new session is started and
  // the session count stays 2.
  f.cycle.Visited(Answer(Radio("433000")));
  EXPECT_TRUE(f.bench.waiting);
  EXPECT_EQ(f.bench.sessions.size(), 2u);
  // Another radio in its place: the next one is looked for.
  f.cycle.Wake();
  // A transmit of 227000 differs from the written 433000, so the cycle reports Gone and goes back
  // to looking.
  f.cycle.Visited(Answer(Radio("227000")));
  EXPECT_EQ(f.bench.sessions.back(), "look");
  EXPECT_EQ(f.bench.events, (std::vector<Event>{Event::Waiting, Event::Writing, Event::Recorded, Event::Gone,
                                                 Event::Waiting}));
}

TEST(PortCycle, APortThatFailsUnderItsRadioGivesTheRowBackAndIsLookedAtAgainNotWaitedFor) {
  Fixture f;
  f.cycle.Start();
  ASSERT_TRUE(f.cycle.TakeRow());
  // A Port result, once stored, releases the row instead of closing it.
  f.cycle.Visited(Visit(RecordResult::Port, std::nullopt));
  f.cycle.Stored(true);
  EXPECT_FALSE(f.rows.IsDone(0));
  EXPECT_FALSE(f.cycle.holding()) << "its values as they were are any new radio's";
  EXPECT_TRUE(f.bench.waiting);
  // The next radio on the port gets the same row.
  f.cycle.Wake();
  EXPECT_EQ(f.bench.sessions.back(), "look");
  const auto again = f.cycle.TakeRow();
  ASSERT_TRUE(again);
  // The released row 0 is the first open row again, so the next radio gets it.
  EXPECT_EQ(f.cycle.row(), 0u);
}

TEST(PortCycle, ALineThatCannotBeKeptStopsThePortAndItsRowStaysOpen) {
  Fixture f;
  f.cycle.Start();
  ASSERT_TRUE(f.cycle.TakeRow());
  f.cycle.Visited(Visit(RecordResult::Ok, Radio("433000")));
  // The line was not kept, so the row goes back to the queue and the port stops. A later Wake
  // starts no session.
  f.cycle.Stored(false);
  EXPECT_EQ(f.bench.events.back(), Event::RecordFailed);
  EXPECT_TRUE(f.cycle.stopped());
  EXPECT_EQ(f.rows.Take(), 0u) << "the row is open for another port";
  f.cycle.Wake();
  EXPECT_EQ(f.bench.sessions.size(), 1u);
}

TEST(PortCycle, StoppedWhileItsLineIsOnItsWayTheRowFollowsTheLine) {
  for (const bool kept : {true, false}) {
    Fixture f;
    f.cycle.Start();
    ASSERT_TRUE(f.cycle.TakeRow());
    f.cycle.Visited(Visit(RecordResult::Ok, Radio("433000")));
    f.cycle.Stop();
    // Only Site 2 is open while the line is pending. Row 0 stays taken.
    EXPECT_EQ(f.rows.Open(), 1u) << "not given back while its line may yet be kept";
    const std::size_t told = f.bench.events.size();
    f.cycle.Stored(kept);
    EXPECT_EQ(f.rows.IsDone(0), kept);
    // A kept line closes row 0, leaving one open; a lost line releases it, leaving both open.
    EXPECT_EQ(f.rows.Open(), kept ? 1u : 2u);
    EXPECT_EQ(f.bench.events.size(), told) << "nothing told once stopped";
  }
}

}  // namespace
}  // namespace morvane

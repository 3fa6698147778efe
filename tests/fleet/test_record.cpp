/*
 * Checks the CSV record of radio visits: the header and line text with quoting, local time with
 * its UTC offset, and reading a record back to resume. It also checks which records are refused
 * and how a line torn by a crash is closed off. The helpers build a three-row plan with two extra
 * columns and an entry with every field filled. Record joins the BOM, the header and the lines
 * into file bytes. Resumed turns a refusal into a test failure but still returns a state, so the
 * checks after it keep running.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "fleet/record.h"

namespace morvane {
namespace {

using namespace std::chrono;

Plan SitePlan() {
  Plan plan;
  plan.extraColumns = {"site", "note"};
  for (const char* name : {"Master", "Site 01", "中文, 站"}) {
    // Row numbers count from 2, giving 2, 3 and 4. The note value holds quotes so that quote
    // doubling is exercised on every line.
    plan.rows.push_back(PlanRow{plan.rows.size() + 2, name, "433925", {}, {}, {}, {}, {"Hill", "say \"hi\""}});
  }
  return plan;
}

RecordEntry Entry(std::string name, RecordResult result) {
  RecordEntry entry;
  entry.time = "2026-03-01T14:05:09+08:00";
  entry.name = std::move(name);
  entry.port = "COM1";
  entry.device = "/dev/ttyUSB0";
  entry.result = result;
  entry.settings = LineSettings{9600, LineParity::Odd, 8, 1};
  // The earlier values leave parity empty, so the was_parity field comes out blank while the
  // read-back parity prints as odd.
  entry.readBack = ParameterTexts{"433925", "434925.5", RateCode::R9600, RateCode::R4800, ParityCode::Odd};
  entry.was = ParameterTexts{"430000", "431000", RateCode::R1200, RateCode::R1200, std::nullopt};
  entry.extra = {"Hill", "say \"hi\""};
  return entry;
}

std::string Record(const Plan& plan, const std::vector<RecordEntry>& entries) {
  std::string bytes = std::string(kRecordBom) + RecordHeaderLine(plan);
  for (const RecordEntry& entry : entries) bytes += RecordLine(entry);
  return bytes;
}

// Returns a default state on refusal, so the expectations that follow fail on their own values
// instead of on a bad variant access.
RecordState Resumed(std::string_view bytes, const Plan& plan) {
  auto read = ReadRecord(bytes, plan);
  if (const auto* refusal = std::get_if<std::string>(&read)) ADD_FAILURE() << *refusal;
  return std::get_if<RecordState>(&read) ? std::get<RecordState>(read) : RecordState{};
}

TEST(Record, WritesOneCompleteCsvLinePerRadio) {
  EXPECT_EQ(RecordHeaderLine(SitePlan()),
            "time,name,port,device,result,settings,interface_rate,channel_rate,parity,tx_khz,rx_khz,"
            "was_interface_rate,was_channel_rate,was_parity,was_tx_khz,was_rx_khz,site,note\r\n");
  // The name and the settings contain commas, so both are quoted. The note's quotes are doubled:
  // say "hi" becomes "say ""hi""".
  EXPECT_EQ(RecordLine(Entry("中文, 站", RecordResult::Ok)),
            "2026-03-01T14:05:09+08:00,\"中文, 站\",COM1,/dev/ttyUSB0,ok,\"9600,O,8,1\",9600,4800,odd,433925,"
            "434925.5,1200,1200,,430000,431000,Hill,\"say \"\"hi\"\"\"\r\n");
  RecordEntry absent;
  absent.time = "t";
  absent.name = "Site 01";
  absent.port = "COM2";
  absent.result = RecordResult::NoDevice;
  absent.extra = {"", ""};
  // A visit with no device, settings or values still writes all 18 fields (17 commas), and its two
  // empty extras give the trailing empty fields.
  EXPECT_EQ(RecordLine(absent), "t,Site 01,COM2,,no-device,,,,,,,,,,,,,\r\n");
}

TEST(Record, TimeIsLocalWithItsOffset) {
  const sys_days day = 2026y / March / 1;
  struct Case {
    system_clock::time_point time;
    minutes offset;
    const char* text;
  };
  // The first case is the epoch at zero offset. The second is 06:05:09.999 UTC shifted by +8h,
  // printing 14:05:09+08:00 with the milliseconds dropped. The third is 03:00 UTC minus 5:30,
  // which rolls back to 21:30 the previous day.
  const Case cases[] = {
      {system_clock::time_point{}, minutes{0}, "1970-01-01T00:00:00+00:00"},
      {day + 6h + 5min + 9s + 999ms, minutes{8 * 60}, "2026-03-01T14:05:09+08:00"},
      {day + 3h, minutes{-(5 * 60 + 30)}, "2026-02-28T21:30:00-05:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRecordTime(c.time, c.offset), c.text);
}

TEST(Record, ResumesFromTheRadiosRecordedOk) {
  const Plan plan = SitePlan();
  // Master's later Port line does not undo its earlier ok, and Site 01's Differs is followed by an
  // ok, so both are done. The third name only refused, so it stays open. lines counts the five
  // entry lines, not the header.
  const RecordState state = Resumed(Record(plan, {Entry("Master", RecordResult::Ok), Entry("Site 01", RecordResult::Differs),
                                                  Entry("中文, 站", RecordResult::Refused), Entry("Site 01", RecordResult::Ok),
                                                  Entry("Master", RecordResult::Port)}),
                                    plan);
  EXPECT_EQ(state.done, (std::set<std::string>{"Master", "Site 01"}));
  EXPECT_EQ(state.names, (std::vector<std::string>{"Master", "Site 01", "中文, 站"}));
  EXPECT_EQ(state.lines, 5u);
  EXPECT_FALSE(state.needsHeader);
  EXPECT_TRUE(state.repair.empty());
  EXPECT_TRUE(state.tornLines.empty());
}

TEST(Record, ANewRecordNeedsItsHeader) {
  // Both an empty file and one holding only the BOM count as new and need the header written.
  for (const std::string_view bytes : {std::string_view(), kRecordBom}) {
    const RecordState state = Resumed(bytes, SitePlan());
    EXPECT_TRUE(state.needsHeader);
    EXPECT_TRUE(state.done.empty());
  }
}

TEST(Record, RefusesARecordItMustNotAppendTo) {
  const Plan plan = SitePlan();
  Plan other = plan;
  other.extraColumns = {"site"};
  const std::string header = std::string(kRecordBom) + RecordHeaderLine(plan);
  std::string unknownResult = RecordLine(Entry("Master", RecordResult::Ok));
  // The result field becomes "done", a value the reader does not know; the rest of the line stays
  // intact.
  unknownResult.replace(unknownResult.find(",ok,"), 4, ",done,");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"another plan's header", Record(other, {})},
      {"a header cut short", std::string(kRecordBom) + "time,name,port"},
      {"not a record at all", "name,tx_khz\r\nMaster,433925\r\n"},
      {"a radio this plan does not name", Record(plan, {Entry("Master", RecordResult::Ok), Entry("Site 99", RecordResult::Ok)})},
      {"an unknown result", header + unknownResult},
      {"more fields than the header", header + "a," + RecordLine(Entry("Master", RecordResult::Ok))},
      {"fewer fields than the header", header + "2026-03-01T14:05:09+08:00,Master,COM1,,ok\r\n"},
      {"line ends converted, so that torn lines look whole",
       [&] {
         std::string converted = Record(plan, {Entry("Master", RecordResult::Ok)});
         // Erases the CR of each CRLF, leaving bare LF ends. Searching from the start again is
         // enough because each CR found is removed.
         for (std::size_t at; (at = converted.find("\r\n")) != std::string::npos;) converted.erase(at, 1);
         return converted;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = ReadRecord(c.bytes, plan);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_FALSE(std::get<std::string>(read).empty());
  }
}

// A crash while a line was written leaves part of it; that radio was never
// labelled, so its row is open again, and the next line begins on a line of
// its own however the torn one ended.
TEST(Record, ALineTornByACrashIsLeftOutAndTheNextStandsWhole) {
  const Plan plan = SitePlan();
  const std::string whole = Record(plan, {Entry("Master", RecordResult::Ok)});
  // The first name is quoted and the settings are quoted, so cuts can fall inside either quote.
  const std::string torn = RecordLine(Entry("中文, 站", RecordResult::Ok));
  const struct {
    const char* what;
    std::size_t keep;  // bytes of the torn line on disk
    // The repair text is expected to end with a bare LF when the cut left no CR and with CRLF when
    // the cut fell between CR and LF. A quote comes first when the cut fell inside a quoted field.
    const char* repair;
  } cases[] = {
      {"cut after its result", torn.find(",ok,") + 4, "\n"},
      {"cut inside a quoted name", 30, "\"\n"},
      {"cut inside the quoted settings", torn.find("9600,O") + 2, "\"\n"},
      {"cut before its line end", torn.size() - 2, "\n"},
      {"cut between CR and LF", torn.size() - 1, "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // At keep 30, the 25-byte time, its comma and the opening quote take 27 bytes, so the cut
    // falls inside the quoted name.
    std::string bytes = whole + torn.substr(0, c.keep);
    const RecordState state = Resumed(bytes, plan);
    EXPECT_EQ(state.done, (std::set<std::string>{"Master"}));
    EXPECT_EQ(state.tornLines, (std::vector<std::size_t>{3}));
    EXPECT_EQ(state.repair, c.repair);

    bytes += state.repair + RecordLine(Entry("Site 01", RecordResult::Ok));
    const RecordState resumed = Resumed(bytes, plan);
    EXPECT_EQ(resumed.done, (std::set<std::string>{"Master", "Site 01"}));
    EXPECT_EQ(resumed.tornLines, (std::vector<std::size_t>{3}));
    EXPECT_TRUE(resumed.repair.empty());
  }
}

}  // namespace
}  // namespace morvane

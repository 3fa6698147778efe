/*
 * Checks ReadPlan, which turns a plan file's bytes into a Plan of extra column names and rows of
 * radio values, with NetworkWarnings, CheckNetwork and DescribeRow over such plans. ReadPlan is
 * given a decoder and a JSON line parser; here FakeGb18030 knows a single GB18030 word and
 * FakeJson answers from a fixed map of lines, so each outcome depends only on the bytes a case
 * gives. Good cases cover the forms spreadsheets and read --json save and compare the whole Plan;
 * bad cases compare each error's row, column and problem. Passing null for either means makes a
 * file that needs it fail with its own problem.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fleet/plan.h"

namespace morvane {
namespace {

using Members = std::vector<std::pair<std::string, ProfileValue>>;

// The second field is the bool value, set only in the Bool entries below.
ProfileValue Text(std::string text) { return {ProfileValue::Kind::Text, false, 0, std::move(text)}; }
ProfileValue Number(double number) { return {ProfileValue::Kind::Number, false, number, {}}; }
ProfileValue Null() { return {ProfileValue::Kind::Null, false, 0, {}}; }

// The JSON lines the tests use, and what a front end's parser reads in them.
const std::string kMasterLine =
    R"({"channel_rate":9600,"device":"/dev/ttyUSB0","interface_rate":9600,"name":"Master","ok":true,"parity":"odd","port":"COM1","rx_khz":434925,"settings":"9600,O,8,1","tx_khz":433925.5})";
const std::string kSiteLine = R"({"name":"Site 01","parity":null,"site":"Hill","tx_khz":434925})";
const std::string kBadLine = R"({"name":"Bad","tx_khz":12,"channel_rate":9601,"Parity":"odd"})";
const std::string kNamelessLine = R"({"tx_khz":433925})";
const std::string kNumbersLine = R"({"name":"N","id":7,"gain":-2.5,"spare":true,"none":null})";

// Keyed by exact line text; std::less<> lets find take a string_view without building a string.
const std::map<std::string, Members, std::less<>>& JsonLines() {
  static const std::map<std::string, Members, std::less<>> lines{
      {kMasterLine,
       {{"channel_rate", Number(9600)}, {"device", Text("/dev/ttyUSB0")}, {"interface_rate", Number(9600)},
        {"name", Text("Master")}, {"ok", ProfileValue{ProfileValue::Kind::Bool, true, 0, {}}},
        {"parity", Text("odd")}, {"port", Text("COM1")}, {"rx_khz", Number(434925)},
        {"settings", Text("9600,O,8,1")}, {"tx_khz", Number(433925.5)}}},
      {kSiteLine, {{"name", Text("Site 01")}, {"parity", Null()}, {"site", Text("Hill")}, {"tx_khz", Number(434925)}}},
      {kBadLine, {{"name", Text("Bad")}, {"tx_khz", Number(12)}, {"channel_rate", Number(9601)}, {"Parity", Text("odd")}}},
      {kNamelessLine, {{"tx_khz", Number(433925)}}},
      {kNumbersLine,
       {{"name", Text("N")}, {"id", Number(7)}, {"gain", Number(-2.5)},
        {"spare", ProfileValue{ProfileValue::Kind::Bool, true, 0, {}}}, {"none", Null()}}},
  };
  return lines;
}

// An unknown line gives nullopt, which ReadPlan reports as a line that is no JSON object.
std::optional<Members> FakeJson(std::string_view line) {
  const auto found = JsonLines().find(line);
  if (found == JsonLines().end()) return std::nullopt;
  return found->second;
}

// Stands for QStringDecoder or TextDecoder: 中文 in GB18030, nothing else.
std::optional<std::string> FakeGb18030(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.substr(i, 4) == "\xD6\xD0\xCE\xC4") {
      text += "中文";
      i += 3;
    } else if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
      return std::nullopt;
    } else {
      text += bytes[i];
    }
  }
  return text;
}

// Every case reads through both fakes, so GB18030 and JSON Lines plans can both succeed.
PlanReading Read(std::string_view bytes) { return ReadPlan(bytes, FakeGb18030, FakeJson); }

// Prefixes FF FE and pads each ASCII byte with a zero byte, which is little-endian UTF-16 for
// ASCII text only.
std::string Utf16Le(std::string_view ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// Arguments follow PlanRow's order: row number, name, tx and rx as text, the three codes, then the
// extra columns' cells; an absent value means the radio's own is kept.
PlanRow Row(std::size_t line, std::string name, std::optional<std::string> tx, std::optional<std::string> rx,
            std::optional<RateCode> interfaceRate, std::optional<RateCode> channelRate,
            std::optional<ParityCode> parity, std::vector<std::string> extra = {}) {
  return PlanRow{line, std::move(name), std::move(tx), std::move(rx), interfaceRate, channelRate, parity, std::move(extra)};
}

struct GoodCase {
  const char* what;
  std::string bytes;
  Plan plan;
};

TEST(Plan, ReadsPlansAsSpreadsheetsAndReadJsonWriteThem) {
  constexpr auto R9600 = RateCode::R9600;
  // Parity values match in any case, "Even" included, and a decimal comma becomes a point,
  // 433925,5 giving 433925.5. The all-empty row is dropped while C keeps its row number, 4; in the
  // JSON case the leading empty line still counts, so Master is row 2, and null, true and numbers
  // become cell text.
  const GoodCase cases[] = {
      {"Excel's comma, with its byte-order mark and CRLF",
       "\xEF\xBB\xBFname,tx_khz,rx_khz,interface_rate,channel_rate,parity,site\r\n"
       "Master,433925,434925,9600,9600,odd,Hill\r\n"
       "Site 01,434925,433925,,,,\"Farm, north\"\r\n",
       {{"site"},
        {Row(2, "Master", "433925", "434925", R9600, R9600, ParityCode::Odd, {"Hill"}),
         Row(3, "Site 01", "434925", "433925", {}, {}, {}, {"Farm, north"})}}},
      {"Excel's semicolon, with a decimal comma",
       "name;tx_khz;rx_khz;parity\r\nA;433925,5;434925;Even\r\n",
       {{}, {Row(2, "A", "433925.5", "434925", {}, {}, ParityCode::Even)}}},
      {"GB18030 from a Chinese Excel", "name,tx_khz,note\r\n\xD6\xD0\xCE\xC4,433925,\xD6\xD0\xCE\xC4\r\n",
       {{"note"}, {Row(2, "中文", "433925", {}, {}, {}, {}, {"中文"})}}},
      {"UTF-16, Excel's Unicode text, tab-separated", Utf16Le("name\tinterface_rate\r\nA\t4800\r\n"),
       {{}, {Row(2, "A", {}, {}, RateCode::R4800, {}, {})}}},
      {"quoted line breaks, CR line ends, blank rows and trailing empty columns",
       "name,tx_khz,note,,\r\"B\",\" 433925 \",\"two\nlines\",,\r,,,,\rC,,,,\r",
       {{"note"}, {Row(2, "B", "433925", {}, {}, {}, {}, {"two\nlines"}), Row(4, "C", {}, {}, {}, {}, {}, {""})}}},
      {"a read turned into CSV: where it was read is left out",
       "port,device,name,ok,settings,tx_khz\r\nCOM1,/dev/ttyUSB0,A,true,\"9600,O,8,1\",433925\r\n",
       {{}, {Row(2, "A", "433925", {}, {}, {}, {})}}},
      {"JSON Lines as read --json prints them",
       "\n" + kMasterLine + "\r\n" + kSiteLine + "\n",
       {{"site"},
        {Row(2, "Master", "433925.5", "434925", R9600, R9600, ParityCode::Odd, {""}),
         Row(3, "Site 01", "434925", {}, {}, {}, {}, {"Hill"})}}},
      {"JSON values of other columns as a spreadsheet would show them", kNumbersLine,
       {{"id", "gain", "spare", "none"}, {Row(1, "N", {}, {}, {}, {}, {}, {"7", "-2.5", "true", ""})}}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PlanReading reading = Read(c.bytes);
    for (const PlanError& error : reading.errors) ADD_FAILURE() << error.message;
    // Errors were printed above, so a missing plan shows why.
    ASSERT_TRUE(reading.plan);
    // The whole Plan must match, extra columns and row numbers included.
    EXPECT_EQ(*reading.plan, c.plan);
  }
}

TEST(Plan, NamesWhatItDoesNotWriteOnce) {
  // Each note is given once for the file, not once per row, in the order shown.
  EXPECT_EQ(Read("name,site,note\n\xD6\xD0\xCE\xC4,a,b\nB,c,d\n").notes,
            (std::vector<std::string>{
                "The plan is not UTF-8; it was read as GB18030, as a Chinese Excel saves CSV.",
                "The columns \"site\", \"note\" are not written to the radios; carried into the record as they stand."}));
  EXPECT_EQ(Read(kMasterLine + "\n" + kSiteLine + "\n").notes,
            (std::vector<std::string>{
                "The port, device, settings and ok say where a radio was read; they are not written and not carried "
                "into the record.",
                "The column \"site\" is not written to the radios; carried into the record as it stands."}));
}

using Where = std::tuple<std::size_t, std::string, PlanProblem>;

std::vector<Where> Errors(const PlanReading& reading) {
  std::vector<Where> where;
  for (const PlanError& error : reading.errors) where.emplace_back(error.row, error.column, error.problem);
  return where;
}

struct BadCase {
  const char* what;
  std::string bytes;
  std::vector<Where> errors;
};

TEST(Plan, ReportsEveryFaultWithItsRowAndColumn) {
  using P = PlanProblem;
  // Row 3's rx 999999 passes as the top of the range and " 4800 " passes with its blanks, while
  // 433925.0001 and "433925." are bad numbers. Only near misses of known columns fail; note and
  // date are extra columns. Whole-file problems carry row 0 and an empty column.
  const BadCase cases[] = {
      {"every bad cell, not only the first",
       "name,tx_khz,rx_khz,interface_rate,channel_rate,parity\n"
       "A,43392,abc,9601,1200,odd\n"
       "B,433925.0001,999999,9600,2400,Odd\n"
       "C,1000000,433925.,, 4800 ,evn\n",
       {{2, "tx_khz", P::FrequencyRange}, {2, "rx_khz", P::BadFrequency}, {2, "interface_rate", P::BadRate},
        {3, "tx_khz", P::BadFrequency}, {4, "tx_khz", P::FrequencyRange}, {4, "rx_khz", P::BadFrequency},
        {4, "parity", P::BadParity}}},
      {"near misses of known columns are errors, other columns are not",
       "Name,tx_hz,rx_khz ,Parity,tx-khz,channel rate,note,date\nA,1,2,3,4,5,6,7\n",
       {{1, "Name", P::NearMissColumn}, {1, "tx_hz", P::NearMissColumn}, {1, "rx_khz ", P::NearMissColumn},
        {1, "Parity", P::NearMissColumn}, {1, "tx-khz", P::NearMissColumn}, {1, "channel rate", P::NearMissColumn}}},
      {"duplicate, empty and two-line names", "name,tx_khz\nA,433925\nA,433925\n,433925\n\"B\nC\",433925\n",
       {{3, "name", P::DuplicateName}, {4, "name", P::EmptyName}, {5, "name", P::BadName}}},
      {"a column twice, a cell beyond the header, an unnamed column with values",
       "name,rx_khz,rx_khz,\nA,433925,433925,x\nB,,,,y\n",
       {{1, "rx_khz", P::DuplicateColumn}, {1, "", P::UnnamedColumn}, {3, "", P::TooManyCells}}},
      {"columns the record writes itself", "name,time,result,was_tx_khz\nA,1,2,3\n",
       {{1, "time", P::RecordColumn}, {1, "result", P::RecordColumn}, {1, "was_tx_khz", P::RecordColumn}}},
      {"a header and no rows", "name,tx_khz\r\n,\r\n", {{0, "", P::NoRows}}},
      {"an empty file", "", {{0, "", P::Empty}}},
      {"blanks only, after a byte-order mark", "\xEF\xBB\xBF \r\n\t\r\n", {{0, "", P::Empty}}},
      {"empty cells only", "\"\",\"\"\r\n", {{0, "", P::Empty}}},
      {"NUL bytes", std::string("name\r\nA\0B\r\n", 11), {{0, "", P::Binary}}},
      {"control bytes", "PK\x03\x04name", {{0, "", P::Binary}}},
      {"neither UTF-8 nor GB18030", "name\r\n\x89PNG\r\n", {{0, "", P::Undecodable}}},
      {"broken UTF-16", std::string("\xFF\xFE\x00\xD8", 4), {{0, "", P::Undecodable}}},
      {"a file that is not a plan", "hello world\nsecond line\n", {{0, "", P::NoNameColumn}}},
      {"too large", std::string(kMaxPlanBytes + 1, 'a'), {{0, "", P::TooLarge}}},
      {"JSON Lines: a line that is no object, bad values, a near miss, no name",
       "{\"name\":\"A\"\n" + kBadLine + "\n" + kNamelessLine,
       {{1, "", P::NotJsonObject}, {2, "tx_khz", P::FrequencyRange}, {2, "channel_rate", P::BadRate},
        {2, "Parity", P::NearMissColumn}, {3, "name", P::EmptyName}}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PlanReading reading = Read(c.bytes);
    // Any error, however small, refuses the whole plan.
    EXPECT_FALSE(reading.plan);
    EXPECT_EQ(Errors(reading), c.errors);
    for (const PlanError& error : reading.errors) {
      // Every message is a full sentence ending with a full stop.
      EXPECT_TRUE(error.message.ends_with('.')) << error.message;
    }
  }
}

TEST(Plan, SaysWhatIsWrongAndWhatIsAllowed) {
  // The header's near miss comes first, as row 1, then the cells of row 2 in column order.
  const PlanReading reading = Read("name,tx_khz,Parity,channel_rate\nA,43392,odd,9601\n");
  ASSERT_EQ(reading.errors.size(), 3u);
  EXPECT_EQ(reading.errors[0].message,
            "Row 1, column Parity: the column \"Parity\" is not one the plan knows, but close to \"parity\"; write "
            "\"parity\" exactly (the known columns are name, tx_khz, rx_khz, interface_rate, channel_rate, parity), "
            "or name it clearly apart.");
  EXPECT_EQ(reading.errors[1].message,
            "Row 2, column tx_khz: \"43392\" kHz is out of range; give a number of kHz from 100000 to 999999, such "
            "as 433925 or 433925.5, or leave the cell empty to keep the radio's own.");
  EXPECT_EQ(reading.errors[2].message,
            "Row 2, column channel_rate: \"9601\" is not a rate of the radio; give 1200, 2400, 4800 or 9600, or "
            "leave the cell empty to keep the radio's own.");
}

// With no parser a JSON line gives NoJsonParser; with no decoder a non-UTF-8 file is Undecodable
// rather than binary.
TEST(Plan, FilesThatNeedAMissingMeansAreRefusedSayingSo) {
  EXPECT_EQ(Errors(ReadPlan("{\"name\":\"A\"}\n", FakeGb18030, nullptr)),
            (std::vector<Where>{{0, "", PlanProblem::NoJsonParser}}));
  EXPECT_EQ(Errors(ReadPlan("name\r\n\xD6\xD0\xCE\xC4\r\n", nullptr, FakeJson)),
            (std::vector<Where>{{0, "", PlanProblem::Undecodable}}));
}

Plan PlanOf(std::vector<PlanRow> rows) { return Plan{{}, std::move(rows)}; }

TEST(Plan, WarnsOfAPlanThatCannotWorkAsANetwork) {
  const auto R1200 = RateCode::R1200;
  const auto R9600 = RateCode::R9600;
  // Master sends on 433925 and hears 434925, the remote the reverse, so each hears the other at
  // the same channel rate.
  const PlanRow master = Row(2, "Master", "433925", "434925", {}, R9600, {});
  const PlanRow remote = Row(3, "Site 01", "434925", "433925", {}, R9600, {});
  struct Case {
    const char* what;
    Plan plan;
    std::vector<std::string> warnings;
  };
  // Rows with no frequencies are not checked, even at different channel rates; a row whose tx is
  // its own rx still hears nobody.
  const Case cases[] = {
      {"a master and its remotes", PlanOf({master, remote, Row(4, "Site 02", "434925", "433925", {}, R9600, {})}), {}},
      {"kept values warn of nothing", PlanOf({Row(2, "A", {}, {}, {}, R1200, {}), Row(3, "B", {}, {}, {}, R9600, {})}), {}},
      {"a radio that hears nobody",
       PlanOf({master, remote, Row(4, "Site 02", "434925", "435000", {}, R9600, {})}),
       {"\"Site 02\" (row 4) receives on 435000 kHz, on which no other radio of the plan transmits: it would hear nobody."}},
      {"a radio that only hears itself", PlanOf({Row(2, "Alone", "433925", "433925", {}, {}, {})}),
       {"\"Alone\" (row 2) receives on 433925 kHz, on which no other radio of the plan transmits: it would hear nobody."}},
      {"different channel rates on one pair of frequencies",
       PlanOf({master, Row(3, "Site 01", "434925", "433925", {}, R1200, {})}),
       {"\"Master\" (row 2) and \"Site 01\" (row 3) share 433925 kHz and 434925 kHz with different channel rates "
        "(9600 and 1200): they cannot understand each other."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NetworkWarnings(c.plan), c.warnings);
  }
  using Kind = NetworkWarning::Kind;
  // Indices are positions in rows, from 0, unlike the row numbers in the text: Site 01 at index 1
  // hears nobody on 435000, and Master at 0 receives 434925 from it at another channel rate.
  EXPECT_EQ(CheckNetwork(PlanOf({master, Row(3, "Site 01", "434925", "435000", {}, R1200, {})})),
            (std::vector<NetworkWarning>{{Kind::HearsNobody, 1, std::nullopt, {"435000"}},
                                         {Kind::ChannelRates, 0, 1, {"434925"}}}));
}

TEST(Plan, DescribesWhatARowWrites) {
  // Set values come first in a fixed order, then the kept ones are named together; a row that sets
  // nothing says so.
  EXPECT_EQ(DescribeRow(Row(2, "A", "433925", "434925", RateCode::R9600, {}, ParityCode::Odd)),
            "tx 433925 kHz, rx 434925 kHz, interface rate 9600, parity odd; channel rate kept");
  EXPECT_EQ(DescribeRow(Row(2, "A", "433925.5", {}, {}, RateCode::R1200, {})),
            "tx 433925.5 kHz, channel rate 1200; rx, interface rate and parity kept");
  EXPECT_EQ(DescribeRow(Row(2, "A", {}, {}, {}, {}, {})), "nothing written; every value kept");
}

}  // namespace
}  // namespace morvane

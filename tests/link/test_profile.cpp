/*
 * Tests the radio profile file, one JSON object per line as `read --json` prints it. ProfileLine
 * takes the file's single line, CheckProfile looks up each key through a callback and turns the
 * values into list codes and entry texts or a ProfileError, ProfileNotice words that error, and
 * ProfileJsonLine and ProfileFileName write a profile back out. The helpers build a ProfileValue
 * of each kind and a key lookup over a map.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "link/profile.h"

namespace morvane::testing {
namespace {

using Kind = ProfileValue::Kind;

// Only the kind is set; the other members keep their defaults.
ProfileValue Value(Kind kind) {
  ProfileValue value;
  value.kind = kind;
  return value;
}
ProfileValue Number(double number) {
  ProfileValue value = Value(Kind::Number);
  value.number = number;
  return value;
}
ProfileValue Text(std::string text) {
  ProfileValue value = Value(Kind::Text);
  value.text = std::move(text);
  return value;
}
ProfileValue Bool(bool boolean) {
  ProfileValue value = Value(Kind::Bool);
  value.boolean = boolean;
  return value;
}
ProfileValue Null() { return Value(Kind::Null); }
ProfileValue Other() { return Value(Kind::Other); }
// A default ProfileValue, which is also what a missing key is looked up as.
ProfileValue Absent() { return {}; }

using Object = std::map<std::string, ProfileValue, std::less<>>;

// A radio at 9600,O, channel 2400, 433925.5 / 434000 kHz, as `read --json` prints it.
Object GoodObject() {
  // Keys unknown to CheckProfile, such as "port" and "device", are included to show that they do
  // no harm.
  return {{"port", Text("COM1")},         {"device", Null()},       {"ok", Bool(true)},
          {"settings", Text("9600,O,8,1")}, {"interface_rate", Number(9600)}, {"channel_rate", Number(2400)},
          {"parity", Text("odd")},        {"tx_khz", Number(433925.5)}, {"rx_khz", Number(434000)}};
}

// The map's transparent comparator lets find take the string_view key without building a string.
std::variant<ProfileValues, ProfileError> Check(const Object& object) {
  return CheckProfile([&](std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? ProfileValue{} : found->second;
  });
}

// Lines defaults to 0 and value to empty, since errors are compared whole.
ProfileError Fault(ProfileProblem problem, std::optional<ProfileField> field = std::nullopt, std::size_t lines = 0,
                   std::string value = {}) {
  ProfileError error;
  error.problem = problem;
  error.field = field;
  error.lines = lines;
  error.value = std::move(value);
  return error;
}

// A byte order mark, blank lines, surrounding spaces and CRLF endings are stripped; more than one
// non-blank line is counted, e.g. pretty-printed JSON over 3 lines.
TEST(ProfileLine, IsTheFilesOneLine) {
  // Spaces only, one byte over the limit: TooLarge, not Empty, so the size is judged before the
  // content.
  const std::string bigFile(kMaxProfileBytes + 1, ' ');
  struct Case {
    std::string text;
    std::variant<std::string_view, ProfileError> expected;
  };
  const Case cases[] = {
      {"{\"ok\":true}\n", std::string_view("{\"ok\":true}")},
      {"\n  {\"ok\":true}\r\n\r\n", std::string_view("{\"ok\":true}")},
      {"\xEF\xBB\xBF{\"ok\":true}\n", std::string_view("{\"ok\":true}")},
      {"", Fault(ProfileProblem::Empty)},
      {" \r\n\t\n", Fault(ProfileProblem::Empty)},
      {"\xEF\xBB\xBF", Fault(ProfileProblem::Empty)},
      {"{\"ok\":true}\n{\"ok\":true}\n", Fault(ProfileProblem::SeveralLines, {}, 2)},
      {"{\n \"ok\": true\n}\n", Fault(ProfileProblem::SeveralLines, {}, 3)},
      {bigFile, Fault(ProfileProblem::TooLarge)},
  };
  for (const Case& c : cases) {
    // The trace shows only the first 40 characters, keeping the large case readable.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(ProfileLine(c.text), c.expected);
  }
}

TEST(CheckProfile, TakesOnlyWhatTheListsAndEntriesCanHold) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* key;
    ProfileValue value;
    std::variant<ProfileValues, ProfileError> expected;
  };
  // Numbers become codes, and frequencies become the text the entries would show.
  const ProfileValues good{RateCode::R9600, RateCode::R2400, ParityCode::Odd, "433925.5", "434000"};
  // The good values with one field changed, for cases that are accepted.
  auto with = [&](auto change) {
    ProfileValues values = good;
    change(values);
    return values;
  };
  // Keys the check ignores may be absent or null; "ok" may be absent but otherwise must be true.
  const Case cases[] = {
      {"port", Absent(), good},
      {"settings", Null(), good},
      {"ok", Absent(), good},  // a profile written by hand
      {"ok", Bool(false), Fault(ProfileProblem::FailedRead, ProfileField::Ok)},
      {"ok", Null(), Fault(ProfileProblem::FailedRead, ProfileField::Ok)},
      {"ok", Text("true"), Fault(ProfileProblem::FailedRead, ProfileField::Ok)},
      {"interface_rate", Absent(), Fault(ProfileProblem::Missing, ProfileField::InterfaceRate)},
      {"interface_rate", Number(1200), with([](auto& v) { v.interfaceRate = RateCode::R1200; })},
      {"interface_rate", Number(3000), Fault(ProfileProblem::UnknownRate, ProfileField::InterfaceRate)},
      {"interface_rate", Number(9600.5), Fault(ProfileProblem::UnknownRate, ProfileField::InterfaceRate)},
      {"interface_rate", Text("9600"), Fault(ProfileProblem::UnknownRate, ProfileField::InterfaceRate)},
      {"channel_rate", Null(), Fault(ProfileProblem::Missing, ProfileField::ChannelRate)},
      {"channel_rate", Number(4800), with([](auto& v) { v.channelRate = RateCode::R4800; })},
      {"channel_rate", Other(), Fault(ProfileProblem::UnknownRate, ProfileField::ChannelRate)},
      {"parity", Text("none"), with([](auto& v) { v.parity = ParityCode::None; })},
      {"parity", Text("even"), with([](auto& v) { v.parity = ParityCode::Even; })},
      {"parity", Null(), Fault(ProfileProblem::Missing, ProfileField::Parity)},
      {"parity", Text("mark"), Fault(ProfileProblem::UnknownParity, ProfileField::Parity)},
      {"parity", Text("ODD"), Fault(ProfileProblem::UnknownParity, ProfileField::Parity)},
      {"parity", Text("奇"), Fault(ProfileProblem::UnknownParity, ProfileField::Parity)},
      {"parity", Number(2), Fault(ProfileProblem::UnknownParity, ProfileField::Parity)},
      {"tx_khz", Number(100000), with([](auto& v) { v.transmitKHz = "100000"; })},
      {"tx_khz", Number(999999), with([](auto& v) { v.transmitKHz = "999999"; })},
      // Whole hertz, as the write frame carries them.
      {"tx_khz", Number(433925.5004), good},
      {"tx_khz", Number(99999.999), Fault(ProfileProblem::OutOfRange, ProfileField::TransmitKHz)},
      {"tx_khz", Number(999999.001), Fault(ProfileProblem::OutOfRange, ProfileField::TransmitKHz)},
      {"tx_khz", Number(infinity), Fault(ProfileProblem::OutOfRange, ProfileField::TransmitKHz)},
      {"tx_khz", Text("433925.5"), Fault(ProfileProblem::NotANumber, ProfileField::TransmitKHz)},
      {"tx_khz", Absent(), Fault(ProfileProblem::Missing, ProfileField::TransmitKHz)},
      {"rx_khz", Null(), Fault(ProfileProblem::Missing, ProfileField::ReceiveKHz)},
      {"rx_khz", Number(1e6), Fault(ProfileProblem::OutOfRange, ProfileField::ReceiveKHz)},
      {"rx_khz", Bool(true), Fault(ProfileProblem::NotANumber, ProfileField::ReceiveKHz)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Object object = GoodObject();
    // An absent case removes the key, so the lookup returns the default value.
    if (c.value.kind == Kind::Absent) {
      object.erase(c.key);
    } else {
      object[c.key] = c.value;
    }
    EXPECT_EQ(Check(object), c.expected);
  }
  // A failed read has no values: that is what it is told as.
  EXPECT_EQ(Check({{"ok", Bool(false)}}), (std::variant<ProfileValues, ProfileError>(
                                              Fault(ProfileProblem::FailedRead, ProfileField::Ok))));
}

// Each notice names the field both by its window label and by its JSON key; counts and values
// carried in the error appear in the text.
TEST(ProfileNotice, NamesTheFieldAsTheWindowAndTheFileDo) {
  struct Case {
    ProfileError error;
    std::string text;
  };
  const Case cases[] = {
      {Fault(ProfileProblem::Missing, ProfileField::TransmitKHz), "配置文件缺少“发射频点”（tx_khz）！"},
      {Fault(ProfileProblem::OutOfRange, ProfileField::ReceiveKHz), "“接收频点”（rx_khz）的取值应在100000--999999之间！"},
      {Fault(ProfileProblem::UnknownRate, ProfileField::ChannelRate), "“信道速率”（channel_rate）应为1200、2400、4800或9600！"},
      {Fault(ProfileProblem::UnknownParity, ProfileField::Parity), "“校验格式”（parity）应为none（无）、odd（奇）或even（偶）！"},
      {Fault(ProfileProblem::Missing, ProfileField::Ok), "配置文件缺少“ok”！"},
      {Fault(ProfileProblem::SeveralLines, {}, 3), "配置文件只应有一台电台的一行参数，此文件有3行！"},
      {Fault(ProfileProblem::TooLongForEntry, ProfileField::TransmitKHz, 0, "433925.5"),
       "“发射频点”（tx_khz）为433925.5KHz，频点输入框只能填六位整数，无法载入！"},
      {Fault(ProfileProblem::Empty), "配置文件是空的！"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfileNotice(c.error, Language::Chinese), c.text);
}

// Keys come out in alphabetical order; quote, backslash and tab in the port are escaped, other
// characters are kept as they are, and the line ends in a newline.
TEST(ProfileJsonLine, IsTheLineReadJsonPrints) {
  const RadioProfile profile{.port = "模拟电台 \"A\\B\"\t",
                             .device = std::nullopt,
                             .settings = LineSettings{9600, LineParity::Odd, 8, 1},
                             .parameters = {"433925.5", "434000", RateCode::R9600, RateCode::R2400, ParityCode::Odd}};
  EXPECT_EQ(ProfileJsonLine(profile),
            "{\"channel_rate\":2400,\"device\":null,\"interface_rate\":9600,\"ok\":true,\"parity\":\"odd\","
            "\"port\":\"模拟电台 \\\"A\\\\B\\\"\\t\",\"rx_khz\":434000,\"settings\":\"9600,O,8,1\","
            "\"tx_khz\":433925.5}\n");
  // The name carries the interface rate, the parity letter and the transmit text.
  EXPECT_EQ(ProfileFileName(profile.parameters), "radio-9600-O-433925.5.json");
  // With no parity the parity part is left out, e.g. rate 1200 and 433500 give
  // "radio-1200-433500.json".
  EXPECT_EQ(ProfileFileName({"433500", "434000", RateCode::R1200, RateCode::R1200, std::nullopt}),
            "radio-1200-433500.json");
}

}  // namespace
}  // namespace morvane::testing

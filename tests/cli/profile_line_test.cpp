// The profile line the page saves is the line `read --json` prints for the
// same radio, so that each takes the other's files.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "cli/port_result.h"
#include "link/profile.h"

namespace morvane {
namespace {

TEST(ProfileJsonLine, IsByteForByteWhatReadJsonPrints) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // The int32 extremes and zero sit beside ordinary kHz values, so FormatKHz is fed numbers far
  // outside any radio's range and both writers must still agree on them.
  const std::int32_t hertz[] = {kMin, -1, 0, 1, 10, 120, 100'000'000, 433'925'500, 999'999'999, kMax};
  const std::optional<ParityCode> parities[] = {ParityCode::None, ParityCode::Odd, ParityCode::Even, std::nullopt};
  // Quotes, backslashes, control bytes, non-ASCII text and an empty name exercise JSON escaping,
  // where two writers of the same line would most easily differ.
  const std::string ports[] = {"COM1", "/dev/ttyUSB0", "模拟电台", "串口1 (1a86:7523)", "a\"b\\c/\x01\x1f\x7f\n\t", ""};
  const std::optional<std::string> devices[] = {std::nullopt, "/dev/pts/7"};
  const std::optional<LineSettings> settings[] = {LineSettings{9600, LineParity::Odd, 8, 1}, std::nullopt};
  for (std::size_t i = 0; i < std::size(hertz); ++i) {
    // Cycles each shorter list by index: i = 7 takes parities[3], the absent parity, and ports[1].
    const auto at = [i](const auto& values) { return values[i % std::size(values)]; };
    // rx takes the frequency three places on, wrapping: i = 8 gives tx 999999999 and rx hertz[1] =
    // -1. The rx rate code runs one ahead of the interface rate code.
    const ParameterTexts parameters{FormatKHz(hertz[i]), FormatKHz(hertz[(i + 3) % std::size(hertz)]),
                                    static_cast<RateCode>(i % 4), static_cast<RateCode>((i + 1) % 4), at(parities)};
    const RadioProfile profile{at(ports), at(devices), at(settings), parameters};
    PortResult result;
    result.port = profile.port;
    // read --json prints a PortResult whose device is a plain string, so an absent device must
    // give the same line as an empty one.
    result.device = profile.device.value_or("");
    result.settings = profile.settings;
    result.parameters = parameters;
    // Compact JSON plus a single newline is the exact form the saved line is compared against.
    const std::string printed = QJsonDocument(ToJson(result)).toJson(QJsonDocument::Compact).toStdString() + '\n';
    EXPECT_EQ(ProfileJsonLine(profile), printed);
  }
}

}  // namespace
}  // namespace morvane

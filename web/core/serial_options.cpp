/*
 * Converts line settings to and from Web Serial's open() option objects. One parity-name table
 * serves both directions. SerialOptions refuses settings that are invalid or that Web Serial
 * cannot express. LineSettingsOf accepts only options whose four members are all valid.
 */
#include "web/core/serial_options.h"

#include <string>
#include <string_view>

namespace morvane::web {
namespace {

using emscripten::val;

struct ParityName {
  LineParity parity;
  std::string_view name;
};
// Only three parities have names, so any other LineParity gets nullopt from NameOf and is refused.
constexpr ParityName kParityNames[] = {
    {LineParity::None, "none"}, {LineParity::Odd, "odd"}, {LineParity::Even, "even"}};

std::optional<std::string_view> NameOf(LineParity parity) {
  for (const ParityName& entry : kParityNames)
    if (entry.parity == parity) return entry.name;
  return std::nullopt;
}

std::optional<LineParity> ParityNamed(std::string_view name) {
  for (const ParityName& entry : kParityNames)
    if (entry.name == name) return entry.parity;
  return std::nullopt;
}

// A whole number from `lowest` to `highest`.
std::optional<int> Whole(const val& value, int lowest, int highest) {
  if (!value.isNumber()) return std::nullopt;
  const double number = value.as<double>();
  // The test is written negatively so that NaN fails both comparisons and is refused.
  if (!(number >= lowest && number <= highest)) return std::nullopt;
  const int whole = static_cast<int>(number);
  // Refuses fractions: 7.5 is within 7 to 8 but truncates to 7, which differs from 7.5.
  if (whole != number) return std::nullopt;
  return whole;
}

bool WebSerialTakes(const LineSettings& settings) {
  return NameOf(settings.parity) && (settings.dataBits == 7 || settings.dataBits == 8);
}

}  // namespace

val SerialOptions(const LineSettings& settings) {
  // A check result that tests true gives null, and so does a parity or data-bit count that Web
  // Serial lacks.
  if (CheckLineSettings(settings) || !WebSerialTakes(settings)) return val::null();
  val options = val::object();
  options.set("baudRate", settings.baudRate);
  options.set("dataBits", settings.dataBits);
  options.set("stopBits", settings.stopBits);
  // WebSerialTakes has already ensured that this parity has a name.
  options.set("parity", std::string(*NameOf(settings.parity)));
  return options;
}

std::optional<LineSettings> LineSettingsOf(const val& options) {
  // null needs its own test because typeof null is "object".
  if (options.isNull() || options.typeOf().as<std::string>() != "object") return std::nullopt;
  const auto baudRate = Whole(options["baudRate"], 1, kMaxBaudRate);
  const auto dataBits = Whole(options["dataBits"], 7, 8);
  const auto stopBits = Whole(options["stopBits"], 1, 2);
  const val parityName = options["parity"];
  const auto parity = parityName.isString() ? ParityNamed(parityName.as<std::string>()) : std::nullopt;
  // Any missing or bad member refuses the whole object; for example, {baudRate: 9600, dataBits: 8,
  // stopBits: 1} with no parity gives nullopt.
  if (!baudRate || !dataBits || !stopBits || !parity) return std::nullopt;
  return LineSettings{*baudRate, *parity, *dataBits, *stopBits};
}

}  // namespace morvane::web

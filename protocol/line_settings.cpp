/*
 * Reads and writes the settings text "baud,parity[,data,stop]" and maps between line parity and
 * radio parity. ParseLineSettings splits the text with NextField and parses every field before
 * checking any of them. The checks run in field order, so the first faulty field is the one
 * reported. CheckLineSettings reuses that check by formatting a value and parsing the text back.
 * kParityLetters ties each LineParity to its letter by position and serves both ParseParityLetter
 * and ParityLetter.
 */
#include "protocol/line_settings.h"

#include <algorithm>
#include <charconv>

namespace morvane {
namespace {

// A letter's position is its enum value, from N = None at 0 to S = Space at 4; reordering either
// one breaks both directions.
constexpr std::string_view kParityLetters = "NOEMS";  // in the order of LineParity

std::optional<int> ParseNumber(std::string_view text) {
  // At most seven characters are accepted, which keeps the int from overflowing. from_chars
  // accepts a leading '-', so "-5" parses and is left for the range checks to refuse. Trailing
  // characters are refused here.
  if (text.empty() || text.size() > 7) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at the next comma; the rest of the text follows in `text`.
std::string_view NextField(std::string_view& text) {
  const auto comma = text.find(',');
  const auto field = text.substr(0, comma);
  text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  return field;
}

}  // namespace

ParsedLineSettings ParseLineSettings(std::string_view text) {
  const auto commas = std::count(text.begin(), text.end(), ',');
  // One comma is the short form and three the long form; "19200,O,8" has two and fails as Form.
  // Empty fields such as "19200,,8,1" pass this count and fail in their own field.
  if (commas != 1 && commas != 3) return LineSettingsError::Form;
  const auto baud = ParseNumber(NextField(text));
  const auto parity = ParseParityLetter(NextField(text));
  const auto dataBits = commas == 1 ? std::optional<int>(8) : ParseNumber(NextField(text));
  const auto stopBits = commas == 1 ? std::optional<int>(1) : ParseNumber(NextField(text));
  // Example "0,X,9,3": every field is wrong, but BaudRate is reported because it is checked first.
  if (!baud || *baud <= 0 || *baud > kMaxBaudRate) return LineSettingsError::BaudRate;
  if (!parity) return LineSettingsError::Parity;
  if (!dataBits || *dataBits < 5 || *dataBits > 8) return LineSettingsError::DataBits;
  if (!stopBits || (*stopBits != 1 && *stopBits != 2)) return LineSettingsError::StopBits;
  return LineSettings{*baud, *parity, *dataBits, *stopBits};
}

std::optional<LineSettingsError> CheckLineSettings(const LineSettings& settings) {
  // A value that is out of range comes back as its text's error: a baud rate of 0 formats as
  // "0,N,8,1" and gives BaudRate. A parity outside the enum formats as '?' and gives Parity.
  const ParsedLineSettings parsed = ParseLineSettings(FormatLineSettings(settings));
  const auto* error = std::get_if<LineSettingsError>(&parsed);
  return error ? std::optional(*error) : std::nullopt;
}

std::string FormatLineSettings(const LineSettings& settings) {
  return std::to_string(settings.baudRate) + ',' + ParityLetter(settings.parity) + ',' +
         std::to_string(settings.dataBits) + ',' + std::to_string(settings.stopBits);
}

std::string_view Describe(LineSettingsError error) {
  switch (error) {
    case LineSettingsError::Form:
      return "expected baud rate and parity, or baud rate, parity, data bits and stop bits, separated by commas";
    case LineSettingsError::BaudRate: return "the baud rate is not 1 to 4000000";
    case LineSettingsError::Parity: return "the parity is not N, O, E, M or S";
    case LineSettingsError::DataBits: return "the data bits are not 5 to 8";
    case LineSettingsError::StopBits: return "the stop bits are not 1 or 2";
  }
  // Reached only for a value outside the enum; it gives an empty view.
  return {};
}

std::optional<LineParity> ParseParityLetter(std::string_view text) {
  if (text.size() != 1) return std::nullopt;
  // Only ASCII lower case is folded, so "e" becomes 'E', position 2, which is Even.
  const char letter = text[0] >= 'a' && text[0] <= 'z' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
  const auto index = kParityLetters.find(letter);
  if (index == std::string_view::npos) return std::nullopt;
  return static_cast<LineParity>(index);
}

char ParityLetter(LineParity parity) {
  const auto index = static_cast<std::size_t>(parity);
  // Gives '?' for a value outside the enum; ParseParityLetter refuses that letter.
  return index < kParityLetters.size() ? kParityLetters[index] : '?';
}

std::optional<ParityCode> ToParityCode(LineParity parity) {
  switch (parity) {
    case LineParity::None: return ParityCode::None;
    case LineParity::Odd: return ParityCode::Odd;
    case LineParity::Even: return ParityCode::Even;
    // Mark and Space have no radio code and give nullopt.
    case LineParity::Mark:
    case LineParity::Space: break;
  }
  return std::nullopt;
}

LineSettings LineSettingsFor(const RadioParameters& parameters) {
  // Example: R4800 with Even gives 4800,E,8,1. The data and stop bits are fixed whatever the
  // parameters hold.
  return LineSettings{RateBaud(parameters.interfaceRate), ToLineParity(parameters.parity), 8, 1};
}

}  // namespace morvane

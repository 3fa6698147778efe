/*
 * Parses a line settings text of four comma-separated fields into a LineFormat, or returns nullopt
 * when any field is missing, malformed or out of range. Each field is split off in turn, then
 * checked on its own.
 */
#include "serial/line_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace morvane {
namespace {

constexpr int kMaxBaudRate = 4'000'000;

std::optional<int> ParseNumber(std::string_view text) {
  // Seven characters at most keeps from_chars within int. The whole field must be consumed, so "96
  // 00" and "9600x" fail.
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

std::optional<LineFormat> ParseLineFormat(std::string_view text) {
  // Exactly three commas guarantees four fields and rejects a fifth or a trailing comma.
  // "9600,e,8,1" gives {9600, 'E', 8, 1}.
  if (std::count(text.begin(), text.end(), ',') != 3) return std::nullopt;
  const auto baud = ParseNumber(NextField(text));
  const auto parityField = NextField(text);
  const auto dataBits = ParseNumber(NextField(text));
  const auto stopBits = ParseNumber(NextField(text));
  if (!baud || *baud <= 0 || *baud > kMaxBaudRate) return std::nullopt;
  if (parityField.size() != 1) return std::nullopt;
  const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parityField[0])));
  // Upper-cased first, so "e" and "E" both pass.
  if (std::string_view("NOEMS").find(parity) == std::string_view::npos) return std::nullopt;
  if (!dataBits || *dataBits < 5 || *dataBits > 8) return std::nullopt;
  if (!stopBits || (*stopBits != 1 && *stopBits != 2)) return std::nullopt;
  return LineFormat{*baud, parity, *dataBits, *stopBits};
}

}  // namespace morvane

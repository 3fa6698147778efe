#include "protocol/frames.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace morvane {
namespace {

constexpr std::string_view kRateTexts[] = {"1200", "2400", "4800", "9600"};
constexpr std::string_view kParityTexts[] = {"无", "偶", "奇"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void PutInt32(Byte* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<Byte>(bits >> (8 * i));
}

std::int32_t GetInt32(std::span<const Byte> bytes) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
  return static_cast<std::int32_t>(bits);
}

// The number that `text` begins with, blanks removed, as a clean ASCII token
// ("12.5e3"), together with its decimal magnitude estimate for telling an
// overflow from an underflow.
struct NumberToken {
  std::string text;
  long magnitude = 0;  // roughly log10 of the value
  bool nonzero = false;
};

NumberToken ScanNumber(std::string_view input) {
  NumberToken token;
  std::size_t i = 0;
  auto next = [&]() -> char {  // next non-blank character, or 0 at the end
    while (i < input.size() && IsBlank(input[i])) ++i;
    return i < input.size() ? input[i] : '\0';
  };
  long integerDigits = 0, leadingFractionZeros = 0;
  bool seenDigit = false;
  for (char c = next(); IsDigit(c); c = next()) {
    token.text += c;
    ++i;
    seenDigit = true;
    if (token.nonzero || c != '0') {
      token.nonzero = true;
      ++integerDigits;
    }
  }
  if (next() == '.') {
    std::string fraction = ".";
    ++i;
    bool fractionDigit = false;
    for (char c = next(); IsDigit(c); c = next()) {
      fraction += c;
      ++i;
      fractionDigit = true;
      if (!token.nonzero) {
        if (c == '0') {
          ++leadingFractionZeros;
        } else {
          token.nonzero = true;
        }
      }
    }
    if (fractionDigit || seenDigit) token.text += fraction;
    seenDigit = seenDigit || fractionDigit;
  }
  if (!seenDigit) return {};
  long exponent = 0;
  const std::size_t beforeExponent = i;
  if (char e = next(); e == 'e' || e == 'E') {
    ++i;
    std::string part = "e";
    if (char sign = next(); sign == '+' || sign == '-') {
      part += sign;
      ++i;
    }
    bool exponentDigit = false;
    for (char c = next(); IsDigit(c); c = next()) {
      part += c;
      ++i;
      exponentDigit = true;
      if (exponent < 100000) exponent = exponent * 10 + (c - '0');
    }
    if (exponentDigit) {
      token.text += part;
      if (part[1] == '-') exponent = -exponent;
    } else {
      i = beforeExponent;
      exponent = 0;
    }
  }
  token.magnitude = (integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1)) + exponent;
  return token;
}

}  // namespace

RateCode RateCodeFromListIndex(int index) {
  return index >= 0 && index <= 3 ? static_cast<RateCode>(index) : RateCode::R1200;
}

ParityCode ParityCodeFromListIndex(int index) {
  switch (index) {
    case 1: return ParityCode::Odd;
    case 2: return ParityCode::Even;
    default: return ParityCode::None;
  }
}

std::string_view RateText(RateCode code) { return kRateTexts[static_cast<unsigned>(code) & 3]; }

std::optional<std::string_view> ParityText(unsigned code) {
  if (code > 2) return std::nullopt;
  return kParityTexts[code];
}

Byte ModeByte(RateCode interfaceRate, RateCode channelRate, ParityCode parity) {
  return static_cast<Byte>(static_cast<unsigned>(interfaceRate) + 4 * static_cast<unsigned>(channelRate) +
                           16 * static_cast<unsigned>(parity));
}

std::optional<double> ParseFrequencyEntry(std::string_view text) {
  const NumberToken token = ScanNumber(text);
  if (token.text.empty()) return 0.0;
  double value = 0;
  const char* first = token.text.data();
  const auto [end, error] = std::from_chars(first, first + token.text.size(), value);
  if (error == std::errc::result_out_of_range) {
    if (token.nonzero && token.magnitude > 0) return std::nullopt;  // too large
    return 0.0;                                                    // too small to matter
  }
  if (error != std::errc()) return 0.0;
  return value;
}

std::optional<std::int32_t> KHzToHz(double kHz) {
  // nearbyint rounds half to even under the default rounding mode.
  const double hz = std::nearbyint(kHz * 1000.0);
  if (!(hz >= std::numeric_limits<std::int32_t>::min() && hz <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(hz);
}

std::optional<WriteCommand> EncodeWriteCommand(const RadioParameters& parameters) {
  const auto transmitHz = KHzToHz(parameters.transmitKHz);
  if (!transmitHz) return std::nullopt;
  const auto receiveHz = KHzToHz(parameters.receiveKHz);
  if (!receiveHz) return std::nullopt;
  WriteCommand frame{};
  frame[0] = kStartByte;
  frame[1] = kParameterTag;
  PutInt32(&frame[2], *transmitHz);
  PutInt32(&frame[6], *receiveHz);
  frame[10] = static_cast<Byte>(
      ModeByte(parameters.interfaceRate, parameters.channelRate, parameters.parity) | kModeFixedBits);
  frame[11] = kEndByte;
  return frame;
}

std::string FormatKHz(std::int32_t hz) {
  const bool negative = hz < 0;
  const std::int64_t magnitude = negative ? -static_cast<std::int64_t>(hz) : hz;
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 1000);
  if (int rest = static_cast<int>(magnitude % 1000); rest != 0) {
    std::string fraction = std::to_string(1000 + rest).substr(1);  // three digits
    while (fraction.back() == '0') fraction.pop_back();
    text += '.' + fraction;
  }
  return text;
}

ParameterTexts DecodeParameterReply(std::span<const Byte> reply) {
  const Byte mode = reply[10];
  ParameterTexts texts;
  texts.transmitText = FormatKHz(GetInt32(reply.subspan(2, 4)));
  texts.receiveText = FormatKHz(GetInt32(reply.subspan(6, 4)));
  texts.interfaceRateText = RateText(static_cast<RateCode>(mode % 4));
  texts.channelRateText = RateText(static_cast<RateCode>((mode % 16) / 4));
  if (auto parity = ParityText((mode % 64) / 16)) texts.parityText = std::string(*parity);
  return texts;
}

std::string HexText(std::span<const Byte> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const Byte b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace morvane

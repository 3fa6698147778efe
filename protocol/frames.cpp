/*
 * Converts between the operator's parameters and the radio's fixed-length frames. Frequency text
 * goes through ScanNumber into a locale-free token and is read by strtod; KHzToHz turns kHz into
 * integer Hz. EncodeWriteCommand packs both frequencies low byte first around the mode byte, and
 * DecodeParameterReply reads the same offsets back and splits the mode byte into its codes. The
 * rate lookups rely on kRates being indexed by its code, which the static_assert checks at compile
 * time.
 */
#include "protocol/frames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace morvane {
namespace {

// Checked at compile time so that RateCodeFromListIndex and ListIndexOf(RateCode) can treat a list
// position and a rate code as the same number.
static_assert([] {
  for (std::size_t i = 0; i < kRates.size(); ++i)
    if (static_cast<std::size_t>(kRates[i].code) != i) return false;
  return true;
}(), "a rate's code is its place in the table");

// Only space, tab and line feed are skipped; a carriage return ends the number like any other
// character.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Low byte first: 1000 (0x000003E8) is written E8 03 00 00. A negative value goes through the
// unsigned cast, so its two's complement bytes are written.
void PutInt32(Byte* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<Byte>(bits >> (8 * i));
}

// Reads bytes[3] down to bytes[0], the reverse of PutInt32; the span must hold at least four
// bytes, which is not checked.
std::int32_t GetInt32(std::span<const Byte> bytes) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
  return static_cast<std::int32_t>(bits);
}

// The number that `text` begins with, blanks removed, as a clean ASCII token
// of digits and a decimal exponent without a decimal point ("12.5e3" gives
// "125e2"), together with its decimal magnitude estimate for telling an
// overflow from an underflow. Without a decimal point the token reads the
// same under every C locale, whatever its decimal point.
struct NumberToken {
  std::string text;
  long long magnitude = 0;  // roughly log10 of the value
  bool nonzero = false;
};

// Exponents beyond this overflow or underflow whatever the digits; the sums
// below stay far from the limits of long long.
constexpr long long kExponentCap = 1'000'000'000'000LL;

// Example "012.50e1": the leading zero is not counted, so integerDigits is 2. fractionDigits is 2
// and the exponent is 1. The text becomes "01250e-1" (125) and the magnitude is 2 - 1 + 1 = 2.
NumberToken ScanNumber(std::string_view input) {
  NumberToken token;
  std::size_t i = 0;
  auto next = [&]() -> char {  // next non-blank character, or 0 at the end
    while (i < input.size() && IsBlank(input[i])) ++i;
    return i < input.size() ? input[i] : '\0';
  };
  long long integerDigits = 0, leadingFractionZeros = 0, fractionDigits = 0;
  bool seenDigit = false;
  std::string digits;
  for (char c = next(); IsDigit(c); c = next()) {
    digits += c;
    ++i;
    seenDigit = true;
    // Zeros before the first nonzero digit go into the text but are not counted in integerDigits,
    // so they do not raise the magnitude.
    if (token.nonzero || c != '0') {
      token.nonzero = true;
      ++integerDigits;
    }
  }
  if (next() == '.') {
    ++i;
    for (char c = next(); IsDigit(c); c = next()) {
      digits += c;
      ++fractionDigits;
      ++i;
      seenDigit = true;
      if (!token.nonzero) {
        if (c == '0') {
          ++leadingFractionZeros;
        } else {
          token.nonzero = true;
        }
      }
    }
  }
  // A text with no digit before or after the point (".", "e5", "") gives an empty token, which
  // ParseFrequencyEntry reads as 0.
  if (!seenDigit) return {};
  long long exponent = 0;
  const std::size_t beforeExponent = i;
  // An 'e' with no digits after it, signed or not, is not part of the number. The position is
  // restored and the exponent stays 0, so "5e+" reads as 5.
  if (char e = next(); e == 'e' || e == 'E') {
    ++i;
    bool negative = false;
    if (char sign = next(); sign == '+' || sign == '-') {
      negative = sign == '-';
      ++i;
    }
    bool exponentDigit = false;
    for (char c = next(); IsDigit(c); c = next()) {
      ++i;
      exponentDigit = true;
      // Growth stops at the cap, so a very long exponent cannot overflow long long, yet it stays
      // large enough to drive strtod out of range.
      if (exponent < kExponentCap) exponent = exponent * 10 + (c - '0');
    }
    if (exponentDigit) {
      if (negative) exponent = -exponent;
    } else {
      i = beforeExponent;
      exponent = 0;
    }
  }
  // Subtracting fractionDigits moves the decimal point past the last digit, which removes the
  // point from the token.
  token.text = digits + 'e' + std::to_string(exponent - fractionDigits);
  // Example "0.003": two leading fraction zeros give -(2 + 1) = -3, which matches 3e-3. For an
  // all-zero number the magnitude is never consulted, because nonzero is false.
  token.magnitude = (integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1)) + exponent;
  return token;
}

}  // namespace

// Any index outside 0 to 3, including -1 for no selection, gives R1200.
RateCode RateCodeFromListIndex(int index) {
  return index >= 0 && static_cast<std::size_t>(index) < kRates.size() ? kRates[static_cast<std::size_t>(index)].code
                                                                          : kRates.front().code;
}

// The comparison is exact, so 1200.5 matches no rate.
std::optional<RateCode> RateCodeFromBaud(double baud) {
  for (const Rate& rate : kRates)
    if (rate.baud == baud) return rate.code;
  return std::nullopt;
}

std::optional<RateCode> RateCodeFromText(std::string_view text) {
  for (const Rate& rate : kRates)
    if (rate.text == text) return rate.code;
  return std::nullopt;
}

// Goes through kParities, so position 1 gives Odd (code 2) and position 2 gives Even (code 1).
ParityCode ParityCodeFromListIndex(int index) {
  return index >= 0 && static_cast<std::size_t>(index) < kParities.size() ? kParities[static_cast<std::size_t>(index)]
                                                                           : kParities.front();
}

int ListIndexOf(RateCode code) { return static_cast<int>(code); }

// A code that is not in kParities gives position 0.
int ListIndexOf(ParityCode code) {
  const auto at = std::find(kParities.begin(), kParities.end(), code);
  return at == kParities.end() ? 0 : static_cast<int>(at - kParities.begin());
}

std::optional<ParityCode> ParityCodeFromBits(unsigned code) {
  for (const ParityCode parity : kParities)
    if (static_cast<unsigned>(parity) == code) return parity;
  return std::nullopt;
}

// Example: interface R9600 (3), channel R2400 (1) and Odd (2) give 3 + 4 + 32 = 39. The largest
// sum, 47, fits in six bits, which leaves bits 6 and 7 for kModeFixedBits.
Byte ModeByte(RateCode interfaceRate, RateCode channelRate, ParityCode parity) {
  return static_cast<Byte>(static_cast<unsigned>(interfaceRate) + 4 * static_cast<unsigned>(channelRate) +
                           16 * static_cast<unsigned>(parity));
}

std::optional<double> ParseFrequencyEntry(std::string_view text) {
  const NumberToken token = ScanNumber(text);
  // A text without a number gives 0.0, not nullopt.
  if (token.text.empty()) return 0.0;
  // strtod is correctly rounded on glibc, musl (WebAssembly) and MinGW-w64,
  // and the token has no decimal point for the locale to disagree with.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(token.text.c_str(), &end);
  // If strtod stopped short of the token's end, the result is 0.0, as for no number at all.
  if (end != token.text.c_str() + token.text.size()) return 0.0;
  // ERANGE is set for both overflow and underflow, and the magnitude tells them apart: "1e400" has
  // magnitude 400 and gives nullopt, while "1e-400" has magnitude -400 and gives 0.0.
  if (errno == ERANGE) {
    if (token.nonzero && token.magnitude > 0) return std::nullopt;  // too large
    return 0.0;                                                    // too small to matter
  }
  return value;
}

std::optional<std::int32_t> KHzToHz(double kHz) {
  // nearbyint rounds half to even under the default rounding mode.
  const double hz = std::nearbyint(kHz * 1000.0);
  // Written as a negation so that a NaN, which fails every comparison, is refused as well.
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
  // Layout: byte 0 start, 1 tag, 2 to 5 transmit Hz, 6 to 9 receive Hz, 10 mode byte with the
  // fixed bits, 11 end.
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
  // Widened to 64 bits before negating, because negating the smallest int32 would overflow.
  const std::int64_t magnitude = negative ? -static_cast<std::int64_t>(hz) : hz;
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 1000);
  if (int rest = static_cast<int>(magnitude % 1000); rest != 0) {
    // Adding 1000 keeps the leading zeros of the remainder: a remainder of 5 gives "1005", then
    // "005" and ".005"; a remainder of 500 gives "5". So -1500 Hz becomes "-1.5".
    std::string fraction = std::to_string(1000 + rest).substr(1);  // three digits
    while (fraction.back() == '0') fraction.pop_back();
    text += '.' + fraction;
  }
  return text;
}

ParameterTexts DecodeParameterReply(std::span<const Byte> reply) {
  // Index 10 is read without a length check.
  const Byte mode = reply[10];
  ParameterTexts texts;
  texts.transmitText = FormatKHz(GetInt32(reply.subspan(2, 4)));
  texts.receiveText = FormatKHz(GetInt32(reply.subspan(6, 4)));
  // Bits 0 and 1 hold the interface rate, bits 2 and 3 the channel rate, and bits 4 and 5 the
  // parity. Taking the value modulo 64 drops fixed bits 6 and 7, and a parity value of 3 decodes
  // to nullopt.
  texts.interfaceRate = static_cast<RateCode>(mode % 4);
  texts.channelRate = static_cast<RateCode>((mode % 16) / 4);
  texts.parity = ParityCodeFromBits((mode % 64) / 16);
  return texts;
}

std::string HexText(std::span<const Byte> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Each byte takes two digits plus a blank; a blank goes only between bytes.
  text.reserve(bytes.size() * 3);
  for (const Byte b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace morvane

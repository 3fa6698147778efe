#pragma once
// The command and reply frames exchanged with the radio, the codes carried in
// the mode byte, and the conversions between the operator's parameters and
// frames. Frames have fixed lengths; they are never scanned for F0 or 0D,
// since both values occur inside frequency fields.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane {

using Byte = std::uint8_t;

inline constexpr Byte kStartByte = 0xF0;
inline constexpr Byte kEndByte = 0x0D;

inline constexpr std::array<Byte, 3> kReadCommand{0xF0, 0xCC, 0x0D};
inline constexpr std::array<Byte, 3> kActivateCommand{0xF0, 0x33, 0x0D};

// Second byte of each frame, which says what the frame is.
inline constexpr Byte kParameterTag = 0xAA;  // WriteCommand and ParameterReply
inline constexpr Byte kProbeTag = 0xCC;      // ReadCommand and ProbeEcho
inline constexpr Byte kWriteAckTag = 0xEE;
inline constexpr Byte kActivateAckTag = 0xBB;
inline constexpr Byte kActivateTag = 0x33;
// Third byte of an acknowledgement that means "done".
inline constexpr Byte kAckOk1 = 0x3F;
inline constexpr Byte kAckOk2 = 0x0D;

inline constexpr std::size_t kWriteCommandLength = 12;
inline constexpr std::size_t kParameterReplyLength = 12;
inline constexpr std::size_t kProbeEchoLength = 15;
inline constexpr std::size_t kAckLength = 3;
inline constexpr Byte kModeFixedBits = 0xC0;  // bits 6 and 7 of a written mode byte

using WriteCommand = std::array<Byte, kWriteCommandLength>;

// The rate code, used for both rates; the list positions of the rate lists.
enum class RateCode : std::uint8_t { R1200 = 0, R2400 = 1, R4800 = 2, R9600 = 3 };

// Radio parity code. Note that the parity list shows none, odd, even, so the
// list position and the code differ for odd and even.
enum class ParityCode : std::uint8_t { None = 0, Even = 1, Odd = 2 };

// A rate as the radio codes it, as the line runs at it, and as people read it.
struct Rate {
  RateCode code;
  int baud;
  std::string_view text;
};

// Every rate the radio knows, in the order of its code, which is also the
// order of the rate lists: a list position is the code itself.
inline constexpr std::array<Rate, 4> kRates{{
    {RateCode::R1200, 1200, "1200"},
    {RateCode::R2400, 2400, "2400"},
    {RateCode::R4800, 4800, "4800"},
    {RateCode::R9600, 9600, "9600"},
}};

// Every parity the radio knows, in the order of the parity list (none, odd,
// even), which is also the order the detection cycle tries them in.
inline constexpr std::array<ParityCode, 3> kParities{ParityCode::None, ParityCode::Odd, ParityCode::Even};

[[nodiscard]] constexpr const Rate& RateOf(RateCode code) {
  return kRates[static_cast<std::size_t>(code) % kRates.size()];
}
[[nodiscard]] constexpr int RateBaud(RateCode code) { return RateOf(code).baud; }
[[nodiscard]] constexpr std::string_view RateText(RateCode code) { return RateOf(code).text; }

// The five parameters as the operator sets them in the input group.
struct RadioParameters {
  double transmitKHz = 0;
  double receiveKHz = 0;
  RateCode interfaceRate = RateCode::R1200;
  RateCode channelRate = RateCode::R1200;
  ParityCode parity = ParityCode::None;
};

// The five display values decoded from a parameter reply: the frequencies as
// the display shows them, the rates and the parity as codes (the display
// writes a rate as its text, a parity in its language's word).
struct ParameterTexts {
  std::string transmitText;
  std::string receiveText;
  RateCode interfaceRate = RateCode::R1200;
  RateCode channelRate = RateCode::R1200;
  std::optional<ParityCode> parity;  // absent for parity code 3, which has no text

  friend bool operator==(const ParameterTexts&, const ParameterTexts&) = default;
};

// List position to rate code; anything else (no selection) gives the first.
[[nodiscard]] RateCode RateCodeFromListIndex(int index);
// The rate that is `baud` bit/s, or that is written `text`; nullopt for none.
[[nodiscard]] std::optional<RateCode> RateCodeFromBaud(double baud);
[[nodiscard]] std::optional<RateCode> RateCodeFromText(std::string_view text);

// Position in the parity list (none, odd, even) to parity code; anything
// else (no selection) gives none.
[[nodiscard]] ParityCode ParityCodeFromListIndex(int index);
// The position of `code` in its list.
[[nodiscard]] int ListIndexOf(RateCode code);
[[nodiscard]] int ListIndexOf(ParityCode code);

// The parity code of two mode byte bits: 0, 1 or 2; nullopt for 3.
[[nodiscard]] std::optional<ParityCode> ParityCodeFromBits(unsigned code);

// Code bits of the mode byte: interface + 4 * channel + 16 * parity.
[[nodiscard]] Byte ModeByte(RateCode interfaceRate, RateCode channelRate, ParityCode parity);

// The kHz value that a frequency entry's text begins with: digits, optionally
// a fraction and an exponent; blanks, tabs and line feeds are skipped wherever
// they stand; 0 when the text does not begin with a number. nullopt only when
// the number is too large to represent.
[[nodiscard]] std::optional<double> ParseFrequencyEntry(std::string_view text);

// Hz = kHz * 1000 rounded half to even; nullopt outside the signed 32-bit range.
[[nodiscard]] std::optional<std::int32_t> KHzToHz(double kHz);

// Builds the 12-byte write frame; nullopt when a frequency in Hz does not fit
// a signed 32-bit integer (the transmit frequency is converted first).
[[nodiscard]] std::optional<WriteCommand> EncodeWriteCommand(const RadioParameters& parameters);

// Hz as kHz in plain decimal: no separators, no trailing zeros, no point when
// whole, a leading minus when negative ("433925.5").
[[nodiscard]] std::string FormatKHz(std::int32_t hz);

// "F0 CC 0D": bytes in upper-case hexadecimal, separated by single blanks.
[[nodiscard]] std::string HexText(std::span<const Byte> bytes);

// Decodes bytes 3 to 11 of a parameter reply. The span holds the reply from
// its first byte and must hold at least 11 bytes.
[[nodiscard]] ParameterTexts DecodeParameterReply(std::span<const Byte> reply);

}  // namespace morvane

#pragma once
// A serial line setting: baud rate, parity, data bits and stop bits. The
// program passes it as this value; its text ("19200,O,8,1") is for people and
// files only: the command line's arguments, the frame trace, the JSON. Each
// serial port converts the value to its platform's shape (QSerialPort's
// enums, Web Serial's open() options, termios).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/frames.h"

namespace morvane {

// Written as its letter N, O, E, M or S.
enum class LineParity : std::uint8_t { None, Odd, Even, Mark, Space };

struct LineSettings {
  int baudRate = RateBaud(kRates.back().code);  // 1 to kMaxBaudRate
  LineParity parity = LineParity::None;
  int dataBits = 8;  // 5 to 8
  int stopBits = 1;  // 1 or 2

  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

inline constexpr int kMaxBaudRate = 4'000'000;

// The part of a settings text that is wrong.
enum class LineSettingsError : std::uint8_t {
  Form,  // not four fields separated by single commas
  BaudRate,
  Parity,
  DataBits,
  StopBits,
};

// The settings, or what is wrong with the text.
using ParsedLineSettings = std::variant<LineSettings, LineSettingsError>;

// Baud rate, parity letter in either case, data bits and stop bits, separated
// by single commas with no blanks: "19200,O,8,1", "600,e,7,2". The short form
// of baud rate and parity alone ("19200,O") means 8 data bits and 1 stop bit.
[[nodiscard]] ParsedLineSettings ParseLineSettings(std::string_view text);

// What is wrong with the value, as ParseLineSettings would say of its text.
[[nodiscard]] std::optional<LineSettingsError> CheckLineSettings(const LineSettings& settings);

// "19200,O,8,1": decimal numbers, the parity letter in upper case.
[[nodiscard]] std::string FormatLineSettings(const LineSettings& settings);

// What is wrong, in words for a diagnostic: "the parity is not N, O, E, M or S".
[[nodiscard]] std::string_view Describe(LineSettingsError error);

// One letter of N, O, E, M or S in either case.
[[nodiscard]] std::optional<LineParity> ParseParityLetter(std::string_view text);
[[nodiscard]] char ParityLetter(LineParity parity);

// The radio's parity on the line, and back (none for mark and space, which
// a radio cannot be set to).
[[nodiscard]] constexpr LineParity ToLineParity(ParityCode parity) {
  switch (parity) {
    case ParityCode::Odd: return LineParity::Odd;
    case ParityCode::Even: return LineParity::Even;
    case ParityCode::None: break;
  }
  return LineParity::None;
}
[[nodiscard]] std::optional<ParityCode> ToParityCode(LineParity parity);

// The line settings the radio talks under on its serial side: its interface
// rate and parity, 8 data bits, 1 stop bit.
[[nodiscard]] LineSettings LineSettingsFor(const RadioParameters& parameters);

}  // namespace morvane

#pragma once
// A serial line setting: baud rate, parity, data bits and stop bits, and its
// text as the serial port takes it, "9600,O,8,1". Front ends convert it to
// their platform's shape (QSerialPort's enums, Web Serial's open() options,
// termios); none of them reads or writes the text by hand.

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
  int baudRate = 9600;  // 1 to kMaxBaudRate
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
// by single commas with no blanks: "9600,O,8,1", "1200,e,7,2".
[[nodiscard]] ParsedLineSettings ParseLineSettings(std::string_view text);

// "9600,O,8,1": decimal numbers, the parity letter in upper case.
[[nodiscard]] std::string FormatLineSettings(const LineSettings& settings);

// What is wrong, in words for a diagnostic: "the parity is not N, O, E, M or S".
[[nodiscard]] std::string_view Describe(LineSettingsError error);

// One letter of N, O, E, M or S in either case.
[[nodiscard]] std::optional<LineParity> ParseParityLetter(std::string_view text);
[[nodiscard]] char ParityLetter(LineParity parity);

// The radio's parity on the line, and back (none for mark and space, which
// a radio cannot be set to).
[[nodiscard]] LineParity ToLineParity(ParityCode parity);
[[nodiscard]] std::optional<ParityCode> ToParityCode(LineParity parity);

// 1200, 2400, 4800 or 9600.
[[nodiscard]] int RateBaud(RateCode rate);

// The line settings the radio talks under on its serial side: its interface
// rate and parity, 8 data bits, 1 stop bit (9600,O,8,1).
[[nodiscard]] LineSettings LineSettingsFor(const RadioParameters& parameters);

}  // namespace morvane

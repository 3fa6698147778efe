#pragma once
// The parts of a line settings text such as "9600,E,8,1".

#include <optional>
#include <string_view>

namespace morvane {

struct LineFormat {
  int baudRate = 0;
  char parity = 'N';  // upper case: N, O, E, M (mark) or S (space)
  int dataBits = 8;   // 5 to 8
  int stopBits = 1;   // 1 or 2
};

// Baud rate, parity letter in either case, data bits and stop bits, separated
// by single commas with no blanks; nullopt for anything else.
[[nodiscard]] std::optional<LineFormat> ParseLineFormat(std::string_view text);

}  // namespace morvane

#pragma once
// The serial line settings that the program has put on the pty, as far as the
// kernel shows them from the master side. The pty driver forces 8 data bits
// and clears PARENB on every change but keeps the baud rate, PARODD and
// CSTOPB; so odd parity is visible, while none and even look the same.

#include <optional>
#include <string>

#include "protocol/frames.h"

namespace morvane::sim {

struct LineSettings {
  unsigned baud = 0;
  bool odd = false;  // PARODD set; clear means none or even
  bool twoStopBits = false;

  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Reads the slave's settings through the master fd; nullopt if the fd fails.
[[nodiscard]] std::optional<LineSettings> ReadLineSettings(int masterFd);

// "9600,O,8,1"; the parity letter is N for none or even.
[[nodiscard]] std::string ToString(const LineSettings& settings);

// The settings under which a radio with these parameters hears a frame.
[[nodiscard]] LineSettings ListeningSettings(const RadioParameters& parameters);

[[nodiscard]] unsigned RateBaud(RateCode code);

}  // namespace morvane::sim

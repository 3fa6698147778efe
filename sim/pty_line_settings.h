#pragma once
// The serial line settings that the program has put on the pty, as far as the
// kernel shows them from the master side. The pty driver forces 8 data bits
// and clears PARENB on every change but keeps the baud rate, PARODD and
// CSTOPB; so odd parity is visible, while none and even look the same: both
// show as none here.

#include <optional>

#include "protocol/line_settings.h"
#include "protocol/frames.h"

namespace morvane::sim {

// Reads the slave's settings through the master fd; nullopt if the fd fails.
[[nodiscard]] std::optional<LineSettings> ReadLineSettings(int masterFd);

// The settings, as the pty shows them, under which a radio with these
// parameters hears a frame.
[[nodiscard]] LineSettings ListeningSettings(const RadioParameters& parameters);

}  // namespace morvane::sim

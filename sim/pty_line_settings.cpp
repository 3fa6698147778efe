#include "sim/pty_line_settings.h"

// The kernel's termios2 gives the baud rate as a number, whichever way the
// program set it (Bxxxx constants or BOTHER), but clashes with <termios.h>,
// so this file includes neither that header nor anything that pulls it in.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace morvane::sim {

std::optional<LineSettings> ReadLineSettings(int masterFd) {
  termios2 t{};
  if (ioctl(masterFd, TCGETS2, &t) != 0) return std::nullopt;
  return LineSettings{static_cast<int>(t.c_ospeed), (t.c_cflag & PARODD) != 0 ? LineParity::Odd : LineParity::None, 8,
                      (t.c_cflag & CSTOPB) != 0 ? 2 : 1};
}

LineSettings ListeningSettings(const RadioParameters& parameters) {
  LineSettings settings = LineSettingsFor(parameters);
  if (settings.parity == LineParity::Even) settings.parity = LineParity::None;
  return settings;
}

}  // namespace morvane::sim

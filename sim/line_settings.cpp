#include "sim/line_settings.h"

// The kernel's termios2 gives the baud rate as a number, whichever way the
// program set it (Bxxxx constants or BOTHER), but clashes with <termios.h>,
// so this file includes neither that header nor anything that pulls it in.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace morvane::sim {

std::optional<LineSettings> ReadLineSettings(int masterFd) {
  termios2 t{};
  if (ioctl(masterFd, TCGETS2, &t) != 0) return std::nullopt;
  return LineSettings{t.c_ospeed, (t.c_cflag & PARODD) != 0, (t.c_cflag & CSTOPB) != 0};
}

std::string ToString(const LineSettings& settings) {
  return std::to_string(settings.baud) + (settings.odd ? ",O,8," : ",N,8,") +
         (settings.twoStopBits ? "2" : "1");
}

unsigned RateBaud(RateCode code) {
  switch (code) {
    case RateCode::R1200: return 1200;
    case RateCode::R2400: return 2400;
    case RateCode::R4800: return 4800;
    case RateCode::R9600: return 9600;
  }
  return 0;
}

LineSettings ListeningSettings(const RadioParameters& parameters) {
  return LineSettings{RateBaud(parameters.interfaceRate), parameters.parity == ParityCode::Odd, false};
}

}  // namespace morvane::sim

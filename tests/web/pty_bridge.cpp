// morvane-test-pty-bridge: one opening of a serial device for the web page's
// tests. Opens DEVICE under the given line settings (raw, CLOCAL, the baud
// rate and parity really set with termios, so that a simulated radio on the
// other end hears exactly what a real line would carry), then relays bytes:
// stdin to the device, the device to stdout. Status lines go to stderr:
//   "opened"           the settings are in force; bytes may be sent
//   "failed <reason>"  the device could not be opened or set up (exit 2)
//   "lost <reason>"    the device went away while open (exit 3)
// The opening ends when stdin closes: what was received on stdin is written
// out and drained first (exit 0).
//
// usage: morvane-test-pty-bridge DEVICE BAUD none|even|odd DATABITS STOPBITS

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Status(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, text.data(), text.size());
}

int Fail(const char* what) {
  Status(std::string("failed ") + what + ": " + std::strerror(errno));
  return 2;
}

std::optional<speed_t> Speed(std::string_view baud) {
  struct Entry {
    std::string_view text;
    speed_t speed;
  };
  static constexpr Entry kSpeeds[] = {
      {"300", B300},     {"600", B600},     {"1200", B1200},   {"2400", B2400},     {"4800", B4800},
      {"9600", B9600},   {"19200", B19200}, {"38400", B38400}, {"57600", B57600},   {"115200", B115200},
      {"230400", B230400},
  };
  for (const Entry& entry : kSpeeds)
    if (entry.text == baud) return entry.speed;
  return std::nullopt;
}

// Writes all of `bytes` to the non-blocking `fd`, waiting for room as needed.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Whether the speed, parity kind, stop bits and character size of `wanted`
// are those in force on `device`.
bool InForce(int device, const termios& wanted) {
  termios now{};
  constexpr tcflag_t kKept = PARODD | CSTOPB | CSIZE;
  return tcgetattr(device, &now) == 0 && cfgetospeed(&now) == cfgetospeed(&wanted) &&
         (now.c_cflag & kKept) == (wanted.c_cflag & kKept);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    Status("failed usage: morvane-test-pty-bridge DEVICE BAUD none|even|odd DATABITS STOPBITS");
    return 2;
  }
  const std::string_view parity = argv[3], dataBits = argv[4], stopBits = argv[5];
  const auto speed = Speed(argv[2]);
  if (!speed || (parity != "none" && parity != "even" && parity != "odd") || (dataBits != "7" && dataBits != "8") ||
      (stopBits != "1" && stopBits != "2")) {
    Status("failed unsupported line settings");
    return 2;
  }

  const int device = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (device < 0) return Fail("open");
  termios t{};
  if (tcgetattr(device, &t) != 0) return Fail("tcgetattr");
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD | (dataBits == "7" ? CS7 : CS8);
  if (parity != "none") t.c_cflag |= PARENB;
  if (parity == "odd") t.c_cflag |= PARODD;
  if (stopBits == "2") t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, *speed) != 0 || cfsetospeed(&t, *speed) != 0) return Fail("cfsetspeed");
  // A pseudo-terminal drops PARENB. Opened again under the settings of the
  // opening before, nothing else changes, and the C library reports EINVAL
  // for a change that was not carried out although everything the radio
  // reads is in force.
  if (tcsetattr(device, TCSANOW, &t) != 0) {
    const int error = errno;
    if (error != EINVAL || !InForce(device, t)) {
      errno = error;
      return Fail("tcsetattr");
    }
  }
  tcflush(device, TCIFLUSH);  // nothing received before this opening
  Status("opened");

  std::array<char, 4096> buffer{};
  std::array<pollfd, 2> fds{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{device, POLLIN, 0}};
  while (true) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return Fail("poll");
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(device, buffer.data(), buffer.size());
      if (n > 0) {
        if (!WriteAll(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(n))) return 0;  // nobody listens
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        Status(std::string("lost ") + (n == 0 ? "end of file" : std::strerror(errno)));
        return 3;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
      if (n > 0) {
        if (!WriteAll(device, buffer.data(), static_cast<std::size_t>(n))) {
          Status(std::string("lost ") + std::strerror(errno));
          return 3;
        }
      } else if (n == 0 || errno != EINTR) {
        tcdrain(device);
        close(device);
        return 0;
      }
    }
  }
}

#pragma once
// The program's side of the line, as plain termios: opens the port raw and
// sets its baud rate and parity the way the serial port does (PARODD clear
// for none and even).

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::sim::testing {

inline constexpr std::chrono::milliseconds kReplyWait{3000};

enum class Parity { None, Even, Odd };

class PtyClient {
 public:
  explicit PtyClient(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~PtyClient() {
    if (fd_ >= 0) close(fd_);
  }
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

  void SetLine(speed_t speed, Parity parity) {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) throw std::runtime_error("tcgetattr: " + std::to_string(errno));
    cfmakeraw(&t);
    cfsetspeed(&t, speed);
    t.c_cflag &= ~(PARENB | PARODD | CSTOPB);
    if (parity != Parity::None) t.c_cflag |= PARENB;
    if (parity == Parity::Odd) t.c_cflag |= PARODD;
    if (tcsetattr(fd_, TCSANOW, &t) == 0) return;
    // A pseudo-terminal never keeps PARENB, and glibc reports that as EINVAL
    // when the call changes nothing else; the line is set all the same when
    // the baud rate and PARODD read back as asked.
    const int error = errno;
    termios applied{};
    if (error == EINVAL && tcgetattr(fd_, &applied) == 0 && cfgetospeed(&applied) == speed &&
        (applied.c_cflag & PARODD) == (t.c_cflag & PARODD)) {
      return;
    }
    throw std::runtime_error("tcsetattr: " + std::to_string(error));
  }

  void Send(std::span<const std::uint8_t> bytes) {
    if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write");
  }

  // Reads until `count` bytes came, the line hangs up, or `timeout` passes.
  [[nodiscard]] std::vector<std::uint8_t> Receive(std::size_t count,
                                                  std::chrono::milliseconds timeout = kReplyWait) {
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buffer[64];
      const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) {
        hungUp_ = true;
        break;
      }
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  // Blocks up to `timeout` for a hang-up (read giving EOF or an error).
  [[nodiscard]] bool WaitForHangUp(std::chrono::milliseconds timeout = kReplyWait) {
    (void)Receive(SIZE_MAX, timeout);
    return hungUp_;
  }

 private:
  int fd_;
  bool hungUp_ = false;
};

}  // namespace morvane::sim::testing

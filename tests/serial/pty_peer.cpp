/*
 * Opens a pseudo-terminal pair and keeps only the master descriptor, so a test can act as the far
 * end of the line a serial link opens by `slavePath()`. The constructor sets the slave to raw mode
 * and then closes it. The device name stays usable while the code under test opens it itself.
 * Write and Read go through the master. ControlFlags and OutputSpeed read the master's termios,
 * which the tests compare with what the link applied. Close drops the master, and the destructor
 * calls it as well.
 */
#include "tests/serial/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace morvane::test {

PtyPeer::PtyPeer() {
  int slave = -1;
  char name[128] = {};
  // openpty writes the slave's device name into `name`; on failure errno is carried out in
  // std::system_error.
  if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  // Raw mode stops the line discipline from translating or echoing bytes such as 0x0D, so frames
  // pass unchanged.
  termios attributes{};
  ::tcgetattr(slave, &attributes);
  ::cfmakeraw(&attributes);
  ::tcsetattr(slave, TCSANOW, &attributes);
  ::close(slave);
  slavePath_ = name;
}

PtyPeer::~PtyPeer() { Close(); }

void PtyPeer::Close() {
  // The check and the reset to -1 make a second Close, or the destructor after Close, a no-op.
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyPeer::LeaveOddParity() {
  // The slave is opened again because the constructor closed its descriptor; O_NOCTTY keeps it
  // from becoming the test process's controlling terminal.
  const int slave = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) throw std::system_error(errno, std::generic_category(), "open");
  termios attributes{};
  ::tcgetattr(slave, &attributes);
  // Only sets bits, leaving every other flag as the last user left it.
  attributes.c_cflag |= PARENB | PARODD;
  ::tcsetattr(slave, TCSANOW, &attributes);
  ::close(slave);
}

void PtyPeer::Write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Partial writes advance `done`; EINTR and a zero return go round the loop again.
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "write");
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> PtyPeer::Read(std::size_t count, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole call: with timeoutMs 5000 and a first chunk after 1200 ms, poll
  // gets about 3800 ms next.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{master_, POLLIN, 0};
    // A timeout, poll error or wakeup without POLLIN ends the loop, so the result may be shorter
    // than `count`.
    if (::poll(&fd, 1, static_cast<int>(left)) <= 0 || (fd.revents & POLLIN) == 0) break;
    std::uint8_t buffer[256];
    // Each read takes up to 256 bytes, so the result can also exceed `count` when more was
    // waiting.
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

unsigned long PtyPeer::ControlFlags() const {
  termios attributes{};
  ::tcgetattr(master_, &attributes);
  return attributes.c_cflag;
}

unsigned long PtyPeer::OutputSpeed() const {
  termios attributes{};
  ::tcgetattr(master_, &attributes);
  // cfgetospeed gives the speed_t code such as B9600, not bits per second.
  return ::cfgetospeed(&attributes);
}

}  // namespace morvane::test

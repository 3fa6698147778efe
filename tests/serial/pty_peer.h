#pragma once
// The far end of a pseudo-terminal, for tests that talk to QtSerialLink
// without the simulated radio.

#include <string>
#include <vector>
#include <cstdint>

namespace morvane::test {

class PtyPeer {
 public:
  PtyPeer();  // throws std::system_error
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  [[nodiscard]] const std::string& slavePath() const { return slavePath_; }
  void Write(const std::vector<std::uint8_t>& bytes);
  // Reads until `count` bytes arrived or the bound passed.
  [[nodiscard]] std::vector<std::uint8_t> Read(std::size_t count, int timeoutMs = 5000);
  // The termios c_cflag the master sees (baud and PARODD are passed through).
  [[nodiscard]] unsigned long ControlFlags() const;
  [[nodiscard]] unsigned long OutputSpeed() const;
  // Leaves odd parity set on the line, as a program that used it before might.
  void LeaveOddParity();
  void Close();  // as when an adapter is pulled out

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace morvane::test

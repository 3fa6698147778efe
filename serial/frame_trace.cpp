/*
 * Writes one text line per frame to a log file opened for appending, timed in milliseconds since
 * the trace began. TracingSerialLink wraps a serial link so that each send, and each non-empty
 * receive, is recorded with the port name and line settings. It forwards every call to the inner
 * link and passes on its result or exception unchanged.
 */
#include "serial/frame_trace.h"

#include <array>
#include <cstdio>

#include "protocol/frames.h"

namespace morvane {

std::unique_ptr<FrameTrace> FrameTrace::Append(const std::string& path) {
  std::ofstream file(path, std::ios::out | std::ios::app);
  // nullptr when the file cannot be opened for appending.
  if (!file) return nullptr;
  return std::unique_ptr<FrameTrace>(new FrameTrace(std::move(file)));
}

void FrameTrace::Record(const std::string& port, Direction direction, const std::string& settings,
                        std::span<const std::uint8_t> bytes, const std::string& note) {
  // The line body is built before the lock, which keeps the locked section short.
  std::string rest = ' ' + port + (direction == Direction::Sent ? " -> " : " <- ") + settings + ' ' + HexText(bytes);
  if (!note.empty()) rest += " (" + note + ')';
  rest += '\n';
  const std::lock_guard lock(mutex_);
  // Taken under the lock, so that the lines stay in the order of their times.
  const std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - start_;
  std::array<char, 32> time{};
  // Right-aligned in ten columns with one decimal: 1234.56 ms prints as "    1234.6".
  std::snprintf(time.data(), time.size(), "%10.1f", since.count());
  file_ << time.data() << rest << std::flush;
}

TracingSerialLink::TracingSerialLink(SerialLink& inner, FrameTrace& trace, std::string port)
    : inner_(inner), trace_(trace), port_(std::move(port)) {}

std::string TracingSerialLink::PortName() const {
  // Without a given name, the inner link's port number is used: port 3 becomes "COM3".
  return port_.empty() ? "COM" + std::to_string(inner_.CommPort()) : port_;
}

void TracingSerialLink::Output(std::span<const std::uint8_t> bytes) {
  try {
    inner_.Output(bytes);
  } catch (const SerialError& error) {
    // A failed send is still traced, with the error as its note, and is then rethrown to the
    // caller.
    trace_.Record(PortName(), FrameTrace::Direction::Sent, inner_.Settings(), bytes,
                  std::string("not sent: ") + error.what());
    throw;
  }
  trace_.Record(PortName(), FrameTrace::Direction::Sent, inner_.Settings(), bytes);
}

std::vector<std::uint8_t> TracingSerialLink::Input() {
  std::vector<std::uint8_t> bytes = inner_.Input();
  if (!bytes.empty()) trace_.Record(PortName(), FrameTrace::Direction::Received, inner_.Settings(), bytes);
  return bytes;
}

}  // namespace morvane

/*
 * Builds one trace line per frame and hands it to a sink under a mutex. TracingSerialLink forwards
 * every call to the wrapped link. Written frames are recorded through the inner link's own frame
 * reports when it offers them, and otherwise by the wrapper itself after each write.
 */
#include "link/frame_trace.h"

#include <array>
#include <cstdio>

#include "protocol/frames.h"

namespace morvane {

void FrameTrace::Record(const std::string& port, Direction direction, const LineSettings& settings,
                        std::span<const std::uint8_t> bytes, const std::string& note) {
  std::string rest = ' ' + port + (direction == Direction::Sent ? " -> " : " <- ") + FormatLineSettings(settings) +
                     ' ' + HexText(bytes);
  if (!note.empty()) rest += " (" + note + ')';
  const std::lock_guard lock(mutex_);
  // Taken under the lock, so that the lines stay in the order of their times.
  const std::chrono::duration<double, std::milli> since = Clock::now() - start_;
  std::array<char, 32> time{};
  // E.g. 512.34 ms since the start prints as "     512.3", ten wide with one decimal.
  std::snprintf(time.data(), time.size(), "%10.1f", since.count());
  if (sink_) sink_(time.data() + rest);
}

TracingSerialLink::TracingSerialLink(SerialLink& inner, FrameTrace& trace, std::string port)
    : TracingSerialLink(inner, trace, [&inner, port = std::move(port)](int number) {
        // Without a given name, port 3 shows as "COM3", with " = " and the address added when the
        // link has one.
        if (!port.empty()) return port;
        const std::string address = inner.NetworkAddress();
        return "COM" + std::to_string(number) + (address.empty() ? std::string() : " = " + address);
      }) {}

TracingSerialLink::TracingSerialLink(SerialLink& inner, FrameTrace& trace, PortNamer portName)
    : inner_(inner), trace_(trace), portName_(std::move(portName)) {
  innerReports_ = inner_.ReportFrames(
      [this](std::span<const std::uint8_t> bytes, const LineSettings& settings, bool sent, const std::string& note) {
        // Frames the inner link held back are recorded as not sent, with "not sent: " before their
        // note.
        trace_.Record(PortName(), FrameTrace::Direction::Sent, settings, bytes, sent ? note : "not sent: " + note);
      });
}

TracingSerialLink::~TracingSerialLink() {
  // The registered callback captures this object, so it is cleared before the object is destroyed.
  if (innerReports_) inner_.ReportFrames({});
}

void TracingSerialLink::Output(std::span<const std::uint8_t> bytes) {
  try {
    inner_.Output(bytes);
  } catch (const SerialError& error) {
    trace_.Record(PortName(), FrameTrace::Direction::Sent, inner_.Settings(), bytes,
                  std::string("not sent: ") + error.what());
    throw;
  }
  // With inner reports on, the callback records successful frames; recording here too would log
  // each one twice.
  if (!innerReports_) trace_.Record(PortName(), FrameTrace::Direction::Sent, inner_.Settings(), bytes);
}

std::vector<std::uint8_t> TracingSerialLink::Input() {
  std::vector<std::uint8_t> bytes = inner_.Input();
  if (!bytes.empty()) trace_.Record(PortName(), FrameTrace::Direction::Received, inner_.Settings(), bytes);
  return bytes;
}

}  // namespace morvane

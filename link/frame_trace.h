#pragma once
// A record of every frame sent to the radio and every piece received from
// it, for people debugging a link: one line each, with the time since the
// trace began, the port, the direction, the line settings in force and the
// bytes in hexadecimal:
//
//      512.3 COM1 -> BAUD,O,8,1 F0 CC 0D
//      530.8 COM1 <- BAUD,O,8,1 F0 AA C0 BE 87 0D C0 BE 87 0D EB 00
//
// (BAUD standing for the baud rate's number). A port on a device server is
// named with its address, "COM1 = rfc2217://host:4001", so that a log says
// which server was used. A frame is recorded when it really leaves the
// link, once; one the link held back and then dropped is recorded as not
// sent, with why.
//
// Standard library only. The controller knows nothing of it: a
// TracingSerialLink wraps the port and records as the bytes pass. Where the
// lines go is the front end's business: a file (link/frame_trace_file.h),
// or the web page's frame log.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "link/serial_link.h"

namespace morvane {

class FrameTrace {
 public:
  enum class Direction : std::uint8_t { Sent, Received };
  using Clock = std::chrono::steady_clock;
  // Takes each finished line, without its line end; one call at a time.
  using Sink = std::function<void(const std::string& line)>;

  explicit FrameTrace(Sink sink, Clock::time_point start = Clock::now())
      : sink_(std::move(sink)), start_(start) {}

  // One line, handed to the sink at once. `note`, when given, ends the line
  // in brackets. Safe to call from several threads at once: the sink gets
  // each line whole, one at a time, and their times never go backwards.
  void Record(const std::string& port, Direction direction, const LineSettings& settings,
              std::span<const std::uint8_t> bytes, const std::string& note = {});

 private:
  std::mutex mutex_;  // one line at a time into the sink
  Sink sink_;
  const Clock::time_point start_;
};

// A SerialLink that passes everything on to `inner` and records each frame
// written (and each that could not be written) and each piece read.
class TracingSerialLink : public SerialLink {
 public:
  // Names the port of a frame from its port number, as it stands when the
  // frame passes.
  using PortNamer = std::function<std::string(int port)>;

  // `port` names the port in the trace; when empty, the port number is shown
  // as the window shows it ("COM1"), with the address of a device server's
  // port ("COM1 = rfc2217://host:4001").
  TracingSerialLink(SerialLink& inner, FrameTrace& trace, std::string port = {});
  TracingSerialLink(SerialLink& inner, FrameTrace& trace, PortNamer portName);
  ~TracingSerialLink() override;
  TracingSerialLink(const TracingSerialLink&) = delete;
  TracingSerialLink& operator=(const TracingSerialLink&) = delete;

  void SetCommPort(int port) override { inner_.SetCommPort(port); }
  [[nodiscard]] int CommPort() const override { return inner_.CommPort(); }
  void SetSettings(const LineSettings& settings) override { inner_.SetSettings(settings); }
  [[nodiscard]] LineSettings Settings() const override { return inner_.Settings(); }
  void SetRTSEnable(bool enable) override { inner_.SetRTSEnable(enable); }
  void SetDTREnable(bool enable) override { inner_.SetDTREnable(enable); }
  void SetInputLen(int length) override { inner_.SetInputLen(length); }
  [[nodiscard]] bool PortOpen() const override { return inner_.PortOpen(); }
  void SetPortOpen(bool open) override { inner_.SetPortOpen(open); }
  void Output(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] int CommEvent() const override { return inner_.CommEvent(); }
  [[nodiscard]] std::vector<std::uint8_t> Input() override;
  void SetOnComm(std::function<void()> handler) override { inner_.SetOnComm(std::move(handler)); }
  [[nodiscard]] bool OpeningUnderWay() const override { return inner_.OpeningUnderWay(); }
  [[nodiscard]] std::string NetworkAddress() const override { return inner_.NetworkAddress(); }

 private:
  [[nodiscard]] std::string PortName() const { return portName_(inner_.CommPort()); }

  SerialLink& inner_;
  FrameTrace& trace_;
  PortNamer portName_;
  bool innerReports_ = false;  // the inner link tells when its frames leave
};

}  // namespace morvane

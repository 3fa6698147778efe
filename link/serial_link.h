#pragma once
// What the link controller requires of the serial port component. The
// interface uses the standard library only; serial/qt_serial_link.h is the Qt
// implementation. Every member may fail with a SerialError that carries the
// component's error number.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "protocol/line_settings.h"

namespace morvane {

// Error numbers that callers test.
inline constexpr int kErrorPortInUse = 8005;   // the port is held by another program
inline constexpr int kErrorPortNotOpen = 8012;  // the device is missing or not open
// Other failures (bad settings text, failed write, ...).
inline constexpr int kErrorInvalidSettings = 380;
inline constexpr int kErrorIo = 8020;

// CommEvent codes. Only kCommEventReceive is acted on.
inline constexpr int kCommEventNone = 0;
inline constexpr int kCommEventReceive = 2;
inline constexpr int kCommEventDeviceLost = 1010;

// What stood in the way, for messages that tell the user what to try. The
// error number alone does not say: a missing device and one the user may not
// open are both kErrorPortNotOpen.
enum class PortTrouble : std::uint8_t {
  Other,
  Missing,       // no such device
  InUse,         // held by another program
  NoPermission,  // the user may not open it
  Gone,          // it went away while open
  // A port on a serial device server:
  Refused,        // nothing listens at the address
  Unresolved,     // the host name does not resolve
  Unreachable,    // no connection (no route, timed out)
  Silent,         // connected, but the server said nothing
  NoPortControl,  // the server does not take up RFC 2217 port control
  ServerFailure,  // the server answered with a failure of its own (its device missing)
  BadName,        // the port's name is not a valid address
  RawTcp,         // a raw TCP port where the line settings must be searched
};

// Whether `trouble` concerns reaching a device server rather than a device.
[[nodiscard]] constexpr bool IsNetworkTrouble(PortTrouble trouble) {
  return trouble >= PortTrouble::Refused && trouble <= PortTrouble::RawTcp;
}

class SerialError : public std::runtime_error {
 public:
  SerialError(int number, const std::string& detail, PortTrouble trouble = PortTrouble::Other,
              std::string port = {}, std::string said = {})
      : std::runtime_error(detail),
        number_(number),
        trouble_(trouble),
        port_(std::move(port)),
        said_(std::move(said)) {}
  [[nodiscard]] int number() const { return number_; }
  [[nodiscard]] PortTrouble trouble() const { return trouble_; }
  // The port's own name where the port number says too little (a device
  // server's address); empty otherwise.
  [[nodiscard]] const std::string& port() const { return port_; }
  // What a device server said as text when it refused the port, in its own
  // words ("Device open failure: ..."); empty otherwise.
  [[nodiscard]] const std::string& said() const { return said_; }

 private:
  int number_;
  PortTrouble trouble_;
  std::string port_;
  std::string said_;
};

class SerialLink {
 public:
  virtual ~SerialLink() = default;

  // Port number from 1: the port list's entry plus 1. Which device a number
  // stands for, and how many there are, is each link's own (the window's
  // COM1 to COM16, the page's granted ports, the command line's devices).
  // Changed only while the port is closed.
  virtual void SetCommPort(int port) = 0;
  [[nodiscard]] virtual int CommPort() const = 0;

  // The line settings; a read gives back the last ones set. Settings the
  // port cannot take fail with kErrorInvalidSettings and leave the last.
  virtual void SetSettings(const LineSettings& settings) = 0;
  [[nodiscard]] virtual LineSettings Settings() const = 0;

  // Raise RTS / DTR while the port is open.
  virtual void SetRTSEnable(bool enable) = 0;
  virtual void SetDTREnable(bool enable) = 0;

  // Always 0 here: a read of Input takes every waiting byte.
  virtual void SetInputLen(int length) = 0;

  [[nodiscard]] virtual bool PortOpen() const = 0;
  // true opens with the port number, settings and modem lines given; false closes.
  virtual void SetPortOpen(bool open) = 0;

  // Writes all bytes in order as one block. Fails with kErrorPortNotOpen on
  // a closed port, and with the port's own error when the write fails.
  virtual void Output(std::span<const std::uint8_t> bytes) = 0;

  // Why the last OnComm was raised; kCommEventReceive when bytes wait.
  [[nodiscard]] virtual int CommEvent() const = 0;
  // Every waiting byte, oldest first; reading removes them.
  [[nodiscard]] virtual std::vector<std::uint8_t> Input() = 0;

  // Called on the owner's thread whenever received bytes wait (and when the
  // device goes away), one call at a time, in order.
  virtual void SetOnComm(std::function<void()> handler) = 0;

  // Whether an opening asked for has not finished yet: a port that opens
  // after SetPortOpen(true) has returned (a device server's, over the
  // network) counts as open meanwhile, and frames written wait in the link.
  // Its end is told to the front end, which tells the controller
  // (OnPortOpened, OnPortOpenFailed).
  [[nodiscard]] virtual bool OpeningUnderWay() const { return false; }

  // How a frame given to Output fared: `sent`, with a note where something
  // about it is worth knowing, or never sent, the note saying why.
  using FrameReport = std::function<void(std::span<const std::uint8_t> bytes, const LineSettings& settings,
                                         bool sent, const std::string& note)>;
  // A link that may hold a frame back after Output has returned (a device
  // server's port, until the server has acknowledged the frame's line
  // settings) tells `report` of each frame once it really went out or was
  // dropped, and returns true. A link whose frames leave within Output
  // returns false, and a caller that records frames does so when Output
  // returns. A frame for which Output fails is never reported.
  virtual bool ReportFrames(FrameReport report) {
    (void)report;
    return false;
  }

  // Where the port is when it is not a device of this machine, for a
  // support log: a device server's address ("rfc2217://host:4001"); empty
  // for a local device.
  [[nodiscard]] virtual std::string NetworkAddress() const { return {}; }
};

}  // namespace morvane

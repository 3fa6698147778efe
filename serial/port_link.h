#pragma once
// The SerialLink of the window and the command line: the port number is
// looked up at every opening, and the name it stands for chooses the link.
// A device (/dev/ttyUSB0, COM3) opens through QSerialPort (QtSerialLink); a
// port on a serial device server (rfc2217://HOST:PORT, tcp://HOST:PORT)
// through the network (NetworkSerialLink).

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "serial/network_serial_link.h"
#include "serial/qt_serial_link.h"

namespace morvane {

class PortLink : public QObject, public SerialLink {
  Q_OBJECT

 public:
  explicit PortLink(QObject* parent = nullptr);
  ~PortLink() override;

  void SetCommPort(int port) override;
  [[nodiscard]] int CommPort() const override { return local_.CommPort(); }
  void SetSettings(const LineSettings& settings) override;
  [[nodiscard]] LineSettings Settings() const override { return local_.Settings(); }
  void SetRTSEnable(bool enable) override;
  void SetDTREnable(bool enable) override;
  void SetInputLen(int length) override;
  [[nodiscard]] bool PortOpen() const override { return active().PortOpen(); }
  void SetPortOpen(bool open) override;
  void Output(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] int CommEvent() const override { return active().CommEvent(); }
  [[nodiscard]] std::vector<std::uint8_t> Input() override { return active().Input(); }
  void SetOnComm(std::function<void()> handler) override { onComm_ = std::move(handler); }
  [[nodiscard]] bool OpeningUnderWay() const override { return active().OpeningUnderWay(); }
  bool ReportFrames(FrameReport report) override;
  [[nodiscard]] std::string NetworkAddress() const override;

  // Told, from the event loop, when an opening that finishes after
  // SetPortOpen(true) has returned (a device server's port) is done, or has
  // failed and why. The front end passes them on to the controller
  // (LinkController::OnPortOpened, OnPortOpenFailed). A local port opens or
  // fails within SetPortOpen and tells neither.
  void SetOpeningHandlers(std::function<void()> opened, std::function<void(const SerialError&)> failed) {
    network_.SetOpeningHandlers(std::move(opened), std::move(failed));
  }
  // The front end's detection tick (500 ms unless told): a device server's
  // port bounds its wait for an acknowledgement by it (AcknowledgeWait).
  void SetTick(std::chrono::milliseconds tick) { network_.SetTick(tick); }
  // The bound of a device server's opening (kOpenWait), for tests.
  void SetOpenWait(std::chrono::milliseconds wait) { network_.SetOpenWait(wait); }

  // The device or address the port was last opened on (empty before the
  // first opening).
  [[nodiscard]] QString devicePath() const;

  using PortResolver = QtSerialLink::PortResolver;
  // By default the window's mapping (ResolvePortDevice).
  void SetPortResolver(PortResolver resolver) { resolver_ = std::move(resolver); }

  // Raw TCP ports keep the line settings of their server, so nothing can
  // search on them: only a front end that names the server's settings
  // (the command line's --settings) takes them.
  void SetRawTcpAllowed(bool allowed) { rawTcpAllowed_ = allowed; }

  // Why the port last failed to open, or went away while open.
  [[nodiscard]] const std::optional<SerialError>& lastFailure() const;

 private:
  [[nodiscard]] SerialLink& active() { return networkActive_ ? static_cast<SerialLink&>(network_) : local_; }
  [[nodiscard]] const SerialLink& active() const {
    return networkActive_ ? static_cast<const SerialLink&>(network_) : local_;
  }
  void OnComm();

  QtSerialLink local_;
  NetworkSerialLink network_;
  bool networkActive_ = false;
  bool rawTcpAllowed_ = false;
  PortResolver resolver_;
  std::optional<std::string> name_;  // the name the port number stood for at the last opening
  std::optional<SerialError> nameFailure_;
  std::function<void()> onComm_;
  FrameReport report_;
};

}  // namespace morvane

#pragma once
// SerialLink on QSerialPort, living on the thread of the event loop that owns
// it (the UI thread).

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <functional>
#include <optional>
#include <string>

#include "protocol/line_settings.h"
#include "link/serial_link.h"
#include "serial/comm_events.h"

namespace morvane {

class QtSerialLink : public QObject, public SerialLink {
  Q_OBJECT

 public:
  explicit QtSerialLink(QObject* parent = nullptr);
  ~QtSerialLink() override;

  void SetCommPort(int port) override;
  [[nodiscard]] int CommPort() const override { return port_; }
  void SetSettings(const LineSettings& settings) override;
  [[nodiscard]] LineSettings Settings() const override { return settings_; }
  void SetRTSEnable(bool enable) override;
  void SetDTREnable(bool enable) override;
  void SetInputLen(int length) override;
  [[nodiscard]] bool PortOpen() const override { return serial_.isOpen(); }
  void SetPortOpen(bool open) override;
  void Output(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] int CommEvent() const override { return events_.current(); }
  [[nodiscard]] std::vector<std::uint8_t> Input() override;
  void SetOnComm(std::function<void()> handler) override { events_.SetHandler(std::move(handler)); }

  // The device the port was last opened on (empty before the first opening).
  [[nodiscard]] QString devicePath() const { return device_; }

  // Which device a port number stands for, looked up at every opening. By
  // default the window's mapping (ResolvePortDevice); a front end that is
  // given one device maps its port number to that device.
  using PortResolver = std::function<std::optional<std::string>(int port)>;
  void SetPortResolver(PortResolver resolver) { resolver_ = std::move(resolver); }

  // Why the port last failed to open, or went away while open; empty after
  // a successful opening.
  [[nodiscard]] const std::optional<SerialError>& lastFailure() const { return lastFailure_; }

 private:
  void Open();
  void OpenDevice();
  void Close();
  void StoreLineSettings();
  void ClearStaleOddParity();
  void ApplyModemLines();
  void OnReadyRead();
  void OnErrorOccurred(QSerialPort::SerialPortError error);

  QSerialPort serial_;
  int port_ = 1;
  LineSettings settings_;
  bool rts_ = false;
  bool dtr_ = false;
  QString device_;
  bool opening_ = false;        // errors raised while opening are handled by Open()
  QByteArray keptInput_;        // bytes read before the device went away
  // A receive event finds bytes kept from before the device went away, or
  // bytes still in the port.
  CommEvents events_{*this, [this] {
    return !keptInput_.isEmpty() || (serial_.isOpen() && serial_.bytesAvailable() > 0);
  }};
  PortResolver resolver_;
  std::optional<SerialError> lastFailure_;
};

}  // namespace morvane

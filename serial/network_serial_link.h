#pragma once
// SerialLink on a port of a serial device server, reached over TCP: with the
// Com Port Control option (rfc2217://HOST:PORT), where the line settings are
// set from here, or raw (tcp://HOST:PORT), where the server keeps them fixed.
//
// The controller steps the line settings by closing the port, setting and
// opening it again. Here a closing keeps the connection until the event loop
// next runs, and an opening of the same address before then takes it up
// again: a search step changes the settings on the open connection instead
// of connecting again. A frame written after new settings waits until the
// server has acknowledged them (kAcknowledgeWait at most).
//
// Opening connects, blocking the calling thread for kOpenWait at most; it
// ends at once when AbandonNetworkOpenings() is called from any thread.

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/line_settings.h"
#include "link/serial_link.h"
#include "serial/com_port_client.h"
#include "serial/comm_events.h"
#include "serial/network_port_name.h"

class QSocketNotifier;

namespace morvane {

// Connecting, and hearing the server take up the Com Port Control option.
inline constexpr std::chrono::milliseconds kOpenWait{4000};
// How long a frame waits for the server to acknowledge its line settings
// before it goes out regardless: less than a detection tick, so that a
// server that never acknowledges can still be searched (a frame still held
// when the next step changes the settings is dropped, never sent under the
// new ones).
inline constexpr std::chrono::milliseconds kAcknowledgeWait{400};

// Makes every opening of a network port under way, and every later one, fail
// at once (the command line's Ctrl-C). Safe from any thread; one-way.
void AbandonNetworkOpenings();

class NetworkSerialLink : public QObject, public SerialLink {
  Q_OBJECT

 public:
  explicit NetworkSerialLink(QObject* parent = nullptr);
  ~NetworkSerialLink() override;

  // Where the next opening goes; changed only while the port is closed.
  void SetAddress(const NetworkPortName& address) {
    if (address != address_) rawSettings_.reset();
    address_ = address;
  }
  [[nodiscard]] const NetworkPortName& address() const { return address_; }

  void SetCommPort(int port) override { port_ = port; }
  [[nodiscard]] int CommPort() const override { return port_; }
  void SetSettings(const LineSettings& settings) override { ApplySettings(settings); }
  [[nodiscard]] LineSettings Settings() const override { return settings_; }
  void SetRTSEnable(bool enable) override;
  void SetDTREnable(bool enable) override;
  void SetInputLen(int length) override;
  [[nodiscard]] bool PortOpen() const override { return open_; }
  void SetPortOpen(bool open) override;
  void Output(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] int CommEvent() const override { return events_.current(); }
  [[nodiscard]] std::vector<std::uint8_t> Input() override;
  void SetOnComm(std::function<void()> handler) override { events_.SetHandler(std::move(handler)); }

  // Why the port last failed to open, or went away while open; empty after
  // a successful opening.
  [[nodiscard]] const std::optional<SerialError>& lastFailure() const { return lastFailure_; }

  // Told of each frame that went out without the server's acknowledgement
  // of its line settings, with why (for the frame trace).
  std::function<void(std::span<const std::uint8_t> bytes, const std::string& why)> onUnacknowledged;

 private:
  void ApplySettings(const LineSettings& settings);
  void Open();
  void Connect();
  void Negotiate(std::chrono::steady_clock::time_point deadline, std::vector<std::uint8_t>& pending);
  void Park();
  void Disconnect();
  void SendSettings();
  void SendWire(const std::vector<std::uint8_t>& wire);
  void FlushHeld(const std::string& why);
  void OnReadable();
  void OnWritable();
  void Lose(const std::string& why);
  [[nodiscard]] SerialError Failure(int number, PortTrouble trouble, const std::string& why) const;

  NetworkPortName address_;
  int port_ = 1;
  LineSettings settings_;
  std::optional<LineSettings> rawSettings_;  // what a raw server was first opened under
  bool rts_ = false;
  bool dtr_ = false;

  int socket_ = -1;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  std::optional<NetworkPortName> connectedTo_;
  std::unique_ptr<ComPortClient> client_;
  bool open_ = false;
  QByteArray input_;
  QByteArray unsent_;                   // wire bytes the socket has not taken yet
  std::vector<std::uint8_t> held_;      // data waiting for the settings' acknowledgement
  QTimer acknowledgeTimer_;
  QTimer parkTimer_;
  // An opening that failed, until the event loop next runs: the window's
  // start-up opens its port three times in one go, and a server that did
  // not answer the first time is not waited for twice more.
  std::optional<std::pair<NetworkPortName, SerialError>> recentFailure_;

  CommEvents events_{*this, [this] { return !input_.isEmpty(); }};
  std::optional<SerialError> lastFailure_;
};

}  // namespace morvane

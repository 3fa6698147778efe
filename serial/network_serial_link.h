#pragma once
// SerialLink on a port of a serial device server, reached over TCP: with the
// Com Port Control option (rfc2217://HOST:PORT), where the line settings are
// set from here, or raw (tcp://HOST:PORT), where the server keeps them fixed.
// The connection is NetworkConnection's, the Telnet conversation
// ComPortClient's; this class puts them behind the controller's SerialLink.
//
// Opening never blocks. SetPortOpen(true) starts the connection and returns;
// the port counts as open from then on and frames written meanwhile wait
// here. The opening is done once the server has acknowledged the line
// settings (or the acknowledgement wait has passed); its end is told through
// the opening handlers, later, from the event loop. A failure of an opening
// that a later opening or closing has replaced is not told.
//
// The controller steps the line settings by closing the port, setting and
// opening it again. A closing keeps the connection, made or under way,
// until the event loop next runs, and an opening of the same address before
// then takes it up again: a search step changes the settings on the open
// connection, and start-up's three openings make one connection. A frame
// written after new settings waits until the server has acknowledged them,
// AcknowledgeWait() at most.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/link_controller.h"
#include "link/serial_link.h"
#include "protocol/line_settings.h"
#include "serial/com_port_client.h"
#include "serial/comm_events.h"
#include "serial/network_port_name.h"

namespace morvane {

class NetworkConnection;

// Connecting, name lookup included, and hearing the server take up the Com
// Port Control option.
inline constexpr std::chrono::milliseconds kOpenWait{4000};

// How long a frame written under `settings` waits for the server to
// acknowledge them before it goes out regardless: the tick, less the time a
// poll (3 bytes) and its reply (15 bytes) take on the wire at 10 bits a
// byte, less a twentieth of the tick that a coarse timer may fire early. A
// held frame therefore leaves before the next tick, which would change the
// settings and drop it; a server that never acknowledges can still be
// searched. Zero when nothing is left: the frame goes at once.
[[nodiscard]] std::chrono::milliseconds AcknowledgeWait(std::chrono::milliseconds tick,
                                                        const LineSettings& settings);

// Makes every opening of a network port under way fail at once, and every
// later one too (the command line's Ctrl-C). Safe from any thread; one-way.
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
  void SetSettings(const LineSettings& settings) override;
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
  // Until its end has been told, too: a tick in between must not step.
  [[nodiscard]] bool OpeningUnderWay() const override {
    return (open_ && phase_ != Phase::Ready) || endsToTell_ > 0;
  }
  bool ReportFrames(FrameReport report) override {
    report_ = std::move(report);
    return true;
  }
  [[nodiscard]] std::string NetworkAddress() const override { return address_.Text(); }

  // Told, from the event loop, when the opening asked for last is done, or
  // has failed and with what (the port is then closed).
  void SetOpeningHandlers(std::function<void()> opened, std::function<void(const SerialError&)> failed) {
    onOpened_ = std::move(opened);
    onOpenFailed_ = std::move(failed);
  }

  // The detection tick, which bounds the acknowledgement wait.
  void SetTick(std::chrono::milliseconds tick) { tick_ = tick; }
  // The bound of an opening (kOpenWait), and of the bytes waiting to go out
  // (kMaxUnsent): for tests that must not wait out the real ones.
  void SetOpenWait(std::chrono::milliseconds wait) { openWait_ = wait; }
  void SetMaxUnsent(qint64 bytes) { maxUnsent_ = bytes; }

  // Why the port last failed to open, or went away while open; empty while
  // an opening is under way and after a successful one.
  [[nodiscard]] const std::optional<SerialError>& lastFailure() const { return lastFailure_; }

  // Ends an opening under way as abandoned (AbandonNetworkOpenings).
  void Abandon();

 private:
  enum class Phase : std::uint8_t {
    Idle,         // no connection
    Connecting,   // name lookup and connection
    Negotiating,  // Telnet: waiting for port control and the settings' acknowledgement
    Ready,
  };
  struct Frame {
    std::vector<std::uint8_t> bytes;
    LineSettings settings;
  };

  void Connect();
  void OnConnected();
  void OnReceived(const QByteArray& bytes);
  void OnEnded(PortTrouble trouble, const std::string& why);
  void OnOpenTimeout();
  void OnAcknowledgeTimeout();
  void RequestPortSettings();
  void BecomeReady(const std::string& note);
  void FailOpening(const SerialError& error);
  [[nodiscard]] SerialError HungUp() const;
  void Lose(const std::string& why);
  void Discard();
  void SendSettings();
  void SendWire(const std::vector<std::uint8_t>& wire);
  void SendFrame(const Frame& frame, const std::string& note);
  void FlushHeld(const std::string& note);
  void DropHeld(const std::string& why);
  void TakeClientNotes();
  [[nodiscard]] std::string WaitedFor() const;
  [[nodiscard]] std::string Unacknowledged(std::chrono::milliseconds waited) const;
  void Tell(std::function<void()> what);
  [[nodiscard]] SerialError Failure(int number, PortTrouble trouble, const std::string& why,
                                    const std::string& said = {}) const;

  NetworkPortName address_;
  int port_ = 1;
  LineSettings settings_;
  std::optional<LineSettings> rawSettings_;  // what a raw server was first opened under
  bool rts_ = false;
  bool dtr_ = false;
  std::chrono::milliseconds tick_ = kTimerInterval;  // the window's; the command line sets its own
  std::chrono::milliseconds openWait_ = kOpenWait;
  qint64 maxUnsent_;

  bool open_ = false;        // asked for: open, or opening
  unsigned asked_ = 0;       // counts the openings and closings asked for
  int endsToTell_ = 0;       // openings' ends that wait to be told
  Phase phase_ = Phase::Idle;
  NetworkConnection* connection_ = nullptr;  // goes with deleteLater
  std::optional<NetworkPortName> connectedTo_;
  std::unique_ptr<ComPortClient> client_;
  bool requested_ = false;   // the port's settings asked for in this connection
  QElapsedTimer openClock_;  // since the connection was begun
  std::string said_;         // what the server said as text while the port opened
  std::string notes_;        // for the next frame's trace line

  QByteArray input_;
  std::vector<Frame> held_;  // waiting for the settings' acknowledgement
  QElapsedTimer heldClock_;
  QTimer openTimer_;
  QTimer acknowledgeTimer_;
  QTimer parkTimer_;

  CommEvents events_{*this, [this] { return !input_.isEmpty(); }};
  std::optional<SerialError> lastFailure_;
  std::function<void()> onOpened_;
  std::function<void(const SerialError&)> onOpenFailed_;
  FrameReport report_;
};

}  // namespace morvane

/*
 * Puts NetworkConnection and ComPortClient behind SerialLink, moving through the phases Idle,
 * Connecting, Negotiating and Ready. Connect starts a connection; its handlers come back as
 * OnConnected, OnReceived and OnEnded. The open and acknowledgement timers bound the waits, and
 * each path ends in BecomeReady, FailOpening or Lose. Frames written before the server has
 * acknowledged the current settings are held and later flushed or dropped, and each one is
 * reported. The outcome of an opening is told through the queued Tell, and asked_ filters out any
 * opening that a later call has replaced.
 */
#include "serial/network_serial_link.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "serial/network_connection.h"

namespace morvane {
namespace {

// More than any radio sends between two reads; the oldest bytes go first.
constexpr qsizetype kMaxInput = 64 * 1024;
// Of what a server says as text while the port opens, this much is kept.
constexpr std::size_t kMaxSaid = 160;
constexpr int kPollAndReplyBytes = 3 + 15;
constexpr int kBitsPerByte = 10;

// Set once and never cleared: SetPortOpen(true) checks it, so every opening after
// AbandonNetworkOpenings fails at once.
std::atomic<bool> abandoned{false};

// The links alive, for AbandonNetworkOpenings on another thread.
std::mutex& LinksMutex() {
  // Function-local statics are built on first use, so the registry exists before any link's
  // constructor needs it.
  static std::mutex mutex;
  return mutex;
}
std::set<NetworkSerialLink*>& Links() {
  static std::set<NetworkSerialLink*> links;
  return links;
}

// Takes `text` by value and lowers only that copy, so `part` must already be lower case ("in
// use").
bool Contains(std::string text, std::string_view part) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return text.find(part) != std::string::npos;
}

// A failure's reason without the address in front, for the trace, whose
// lines name the port already.
std::string Reason(const SerialError& error) {
  const std::string what = error.what();
  const std::string prefix = error.port() + ": ";
  return !error.port().empty() && what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
}

std::string Joined(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "; " + second;
}

}  // namespace

std::chrono::milliseconds AcknowledgeWait(std::chrono::milliseconds tick, const LineSettings& settings) {
  const int baud = std::max(settings.baudRate, 1);
  // Rounds up, and a baud rate of 0 or less counts as 1 to avoid dividing by zero. At 9600 baud:
  // 180000 / 9600 rounds up to 19 ms, so a 1000 ms tick gives 1000 − 50 − 19 = 931 ms. At 300 baud
  // the wire takes 600 ms and 350 ms are left.
  const auto wire = std::chrono::milliseconds((kPollAndReplyBytes * kBitsPerByte * 1000 + baud - 1) / baud);
  return std::max(std::chrono::milliseconds{0}, tick - tick / 20 - wire);
}

void AbandonNetworkOpenings() {
  abandoned = true;
  const std::lock_guard lock(LinksMutex());
  for (NetworkSerialLink* link : Links()) {
    // Queued, so Abandon runs on the link's own thread and not under this lock on the caller's.
    QMetaObject::invokeMethod(link, [link] { link->Abandon(); }, Qt::QueuedConnection);
  }
}

NetworkSerialLink::NetworkSerialLink(QObject* parent) : QObject(parent), maxUnsent_(kMaxUnsent) {
  openTimer_.setSingleShot(true);
  // The bound that the messages name: not up to a twentieth early.
  openTimer_.setTimerType(Qt::PreciseTimer);
  connect(&openTimer_, &QTimer::timeout, this, &NetworkSerialLink::OnOpenTimeout);
  acknowledgeTimer_.setSingleShot(true);
  // Its bound is measured against the next tick: it must not run late.
  acknowledgeTimer_.setTimerType(Qt::PreciseTimer);
  connect(&acknowledgeTimer_, &QTimer::timeout, this, &NetworkSerialLink::OnAcknowledgeTimeout);
  parkTimer_.setSingleShot(true);
  // Interval 0 fires on the next pass of the event loop, the window in which a closed port's
  // connection may be taken up again.
  parkTimer_.setInterval(0);
  connect(&parkTimer_, &QTimer::timeout, this, [this] {
    // An opening before the timer fires stops it; the test guards any case where it runs anyway.
    if (!open_) Discard();
  });
  const std::lock_guard lock(LinksMutex());
  Links().insert(this);
}

NetworkSerialLink::~NetworkSerialLink() {
  {
    const std::lock_guard lock(LinksMutex());
    Links().erase(this);
  }
  // Cleared before Discard, so frames still held are dropped without calling back into an owner
  // that is going away.
  report_ = nullptr;
  Discard();
}

SerialError NetworkSerialLink::Failure(int number, PortTrouble trouble, const std::string& why,
                                       const std::string& said) const {
  const std::string name = address_.Text();
  return SerialError(number, name + ": " + why, trouble, name, said);
}

void NetworkSerialLink::SetSettings(const LineSettings& settings) {
  settings_ = settings;
  // Before the settings have been requested, RequestPortSettings will send the current settings_,
  // so nothing goes out now. requested_ is set only where client_ exists.
  if (open_ && requested_) SendSettings();
}

void NetworkSerialLink::SetRTSEnable(bool enable) {
  rts_ = enable;
  if (open_ && requested_) {
    std::vector<std::uint8_t> wire;
    // Both lines are sent in one request, so SetDTREnable reuses this path with the unchanged RTS
    // value.
    ComPortClient::RequestModemLines(dtr_, rts_, wire);
    SendWire(wire);
  }
}

void NetworkSerialLink::SetDTREnable(bool enable) {
  dtr_ = enable;
  SetRTSEnable(rts_);
}

void NetworkSerialLink::SetInputLen(int length) {
  if (length != 0) {
    throw SerialError(kErrorInvalidSettings, "only an input length of 0 (every waiting byte) is supported");
  }
}

void NetworkSerialLink::SetPortOpen(bool open) {
  if (open == open_) return;
  // Any queued Tell from an earlier opening now sees a different count and stays silent.
  ++asked_;
  if (!open) {
    open_ = false;
    DropHeld(phase_ == Phase::Ready ? "the port was closed before the server acknowledged " +
                                          FormatLineSettings(settings_) + WaitedFor()
                                    : std::string("the port was closed while it was still opening"));
    // In Negotiating the timer keeps running, and its BecomeReady leaves a parked connection Ready
    // for a reopening.
    if (phase_ == Phase::Ready) acknowledgeTimer_.stop();
    input_.clear();
    parkTimer_.start();
    return;
  }
  if (abandoned) throw Failure(kErrorPortNotOpen, PortTrouble::Other, "the opening was abandoned");
  // A raw server cannot be asked for new settings, so an opening under settings other than those
  // first used is refused.
  if (address_.scheme == NetworkScheme::RawTcp && rawSettings_ && *rawSettings_ != settings_) {
    throw Failure(kErrorInvalidSettings, PortTrouble::Other,
                  "a raw TCP port keeps the line settings of its server (" + FormatLineSettings(*rawSettings_) +
                      "); set " + FormatLineSettings(settings_) + " on the server and name them with --settings");
  }
  parkTimer_.stop();
  input_.clear();
  lastFailure_.reset();
  open_ = true;
  // Same address and a live connection: it is taken up in whatever phase it is in, and the open
  // timer and clock keep running from the first Connect.
  if (connection_ == nullptr || connectedTo_ != address_) {
    Discard();
    Connect();
    return;
  }
  if (phase_ == Phase::Ready && address_.scheme == NetworkScheme::RawTcp) rawSettings_ = settings_;
  // The new settings are requested on the open connection; frames written until they are
  // acknowledged are held by Output.
  if (requested_ && client_->requestedSettings() != settings_) SendSettings();
}

void NetworkSerialLink::Connect() {
  phase_ = Phase::Connecting;
  requested_ = false;
  said_.clear();
  client_.reset();
  // Parented to this link and released only through deleteLater, because its own handlers may
  // still be running.
  connection_ = new NetworkConnection(this);
  connection_->SetMaxUnsent(maxUnsent_);
  connection_->onConnected = [this] { OnConnected(); };
  connection_->onReceived = [this](const QByteArray& bytes) { OnReceived(bytes); };
  connection_->onEnded = [this](PortTrouble trouble, const std::string& why) { OnEnded(trouble, why); };
  // Recorded at once, so an opening before the lookup finishes also counts as the same connection.
  connectedTo_ = address_;
  openClock_.start();
  // A single bound for lookup, connection and Telnet negotiation together.
  openTimer_.start(openWait_);
  connection_->Connect(address_);
}

void NetworkSerialLink::OnConnected() {
  // A raw connection has nothing to negotiate and is ready as soon as it is connected.
  if (connectedTo_->scheme == NetworkScheme::RawTcp) return BecomeReady({});
  phase_ = Phase::Negotiating;
  client_ = std::make_unique<ComPortClient>();
  SendWire(client_->Greeting());
}

// Waits for the server to take up port control, then asks for the line
// settings, the modem lines and no flow control, and waits for the settings
// to be acknowledged: a server that serves another client may take up the
// option and hang up only then.
void NetworkSerialLink::RequestPortSettings() {
  std::vector<std::uint8_t> wire;
  client_->RequestSettings(settings_, wire);
  ComPortClient::RequestModemLines(dtr_, rts_, wire);
  client_->RequestNoFlowControl(wire);
  requested_ = true;
  openTimer_.stop();
  // The acknowledgement wait may not outlast the opening: with 4000 ms allowed and 3700 ms gone,
  // at most 300 ms remain.
  const auto left = std::max(std::chrono::milliseconds{0}, openWait_ - std::chrono::milliseconds(openClock_.elapsed()));
  heldClock_.start();
  acknowledgeTimer_.start(std::min(AcknowledgeWait(tick_, settings_), left));
  SendWire(wire);
}

void NetworkSerialLink::OnReceived(const QByteArray& bytes) {
  const std::span<const std::uint8_t> received(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                               static_cast<std::size_t>(bytes.size()));
  std::vector<std::uint8_t> data;
  if (client_) {
    std::vector<std::uint8_t> reply;
    client_->Receive(received, data, reply);
    TakeClientNotes();
    SendWire(reply);
    // Sending the reply can overflow the unsent bytes and end the connection, and Discard then
    // resets client_.
    if (!client_) return;  // the connection ended
  } else {
    data.assign(received.begin(), received.end());
  }
  if (phase_ == Phase::Negotiating) {
    // Not the radio's: a server's words (ser2net's "Device open failure"),
    // or bytes from before the settings asked for.
    for (const std::uint8_t byte : data) {
      if (said_.size() >= kMaxSaid) break;
      // Only printable ASCII is kept; each CR or LF becomes one space, so "a\r\nb" reads "a b".
      if (byte >= 0x20 && byte < 0x7F) said_.push_back(static_cast<char>(byte));
      if ((byte == '\r' || byte == '\n') && !said_.empty() && said_.back() != ' ') said_.push_back(' ');
    }
    if (client_->portControl() == ComPortClient::PortControl::Refused) {
      return FailOpening(
          Failure(kErrorPortNotOpen, PortTrouble::NoPortControl, "the server refused RFC 2217 port control"));
    }
    if (client_->portControl() == ComPortClient::PortControl::Accepted && !requested_) RequestPortSettings();
    // A Telnet opening is ready only on an acknowledgement that follows a request, or when the
    // acknowledgement timer runs out.
    if (requested_ && client_->settingsAcknowledged()) BecomeReady({});
    return;
  }
  if (phase_ != Phase::Ready) return;
  // An acknowledgement that arrives while frames are held releases them now, before the timer runs
  // out.
  if (!held_.empty() && client_ && client_->settingsAcknowledged()) FlushHeld({});
  if (!open_ || data.empty()) return;
  input_.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  // Keeps the newest 64 KiB: with 100 bytes over, the oldest 100 are removed.
  if (input_.size() > kMaxInput) input_.remove(0, input_.size() - kMaxInput);
  events_.Post(kCommEventReceive);
}

void NetworkSerialLink::OnEnded(PortTrouble trouble, const std::string& why) {
  // Inside its own call: it goes once that has returned.
  std::exchange(connection_, nullptr)->deleteLater();
  if (phase_ == Phase::Ready) return Lose(why);
  // A hang-up during negotiation is read as the server's refusal, with any words it said.
  if (phase_ == Phase::Negotiating && trouble == PortTrouble::Gone) return FailOpening(HungUp());
  FailOpening(Failure(kErrorPortNotOpen, trouble, why));
}

// The server hung up before the port was open: with its own words, if it
// said any (a line of text, or HTTP from a proxy), which are its failure.
SerialError NetworkSerialLink::HungUp() const {
  if (said_.empty()) {
    return Failure(kErrorPortInUse, PortTrouble::InUse,
                   "the server closed the connection; it may be serving another client");
  }
  std::string words = said_;
  while (!words.empty() && words.back() == ' ') words.pop_back();
  if (words.rfind("HTTP/", 0) == 0) {
    return Failure(kErrorPortNotOpen, PortTrouble::ServerFailure,
                   "the server answered in HTTP (\"" + words + "\") and closed the connection; it is not a "
                   "device server's port",
                   words);
  }
  if (Contains(words, "in use")) {
    return Failure(kErrorPortInUse, PortTrouble::InUse, "the server said \"" + words + "\" and closed the connection",
                   words);
  }
  return Failure(kErrorPortNotOpen, PortTrouble::ServerFailure,
                 "the server said \"" + words + "\" and closed the connection", words);
}

void NetworkSerialLink::OnOpenTimeout() {
  const std::string waited = " within " + std::to_string(openClock_.elapsed()) + " ms";
  if (phase_ == Phase::Connecting) {
    // The connection's stage tells a name that never resolved from an address that never answered.
    const bool lookingUp = connection_ != nullptr && connection_->stage() == NetworkConnection::Stage::LookingUp;
    if (lookingUp) return FailOpening(Failure(kErrorPortNotOpen, PortTrouble::Unresolved, "the name did not resolve" + waited));
    return FailOpening(Failure(kErrorPortNotOpen, PortTrouble::Unreachable, "no connection" + waited));
  }
  // Ready and Idle have nothing left to time; the timer is stopped on both paths already.
  if (phase_ != Phase::Negotiating) return;
  if (client_ && client_->heardAnything()) {
    const std::string words = said_.empty() ? std::string() : " (\"" + said_ + "\")";
    return FailOpening(Failure(kErrorPortNotOpen, PortTrouble::NoPortControl,
                               "the server answered" + words + " but did not take up RFC 2217 port control" + waited,
                               said_));
  }
  FailOpening(
      Failure(kErrorPortNotOpen, PortTrouble::Silent, "the server accepted the connection but said nothing" + waited));
}

void NetworkSerialLink::OnAcknowledgeTimeout() {
  const std::string note = Unacknowledged(std::chrono::milliseconds(heldClock_.elapsed()));
  // A server that never acknowledges is still used: the opening completes, and the note travels
  // with the first frames.
  if (phase_ == Phase::Negotiating) return BecomeReady(note);
  FlushHeld(note);
}

std::string NetworkSerialLink::Unacknowledged(std::chrono::milliseconds waited) const {
  std::string note = "sent after " + std::to_string(waited.count()) +
                     " ms without the server's acknowledgement of " + FormatLineSettings(settings_);
  if (client_ && !client_->disagreement().empty()) note += " (" + client_->disagreement() + ")";
  return note;
}

std::string NetworkSerialLink::WaitedFor() const {
  // Empty when nothing is held, so the closing message names a hold time only when frames were
  // waiting.
  return held_.empty() ? std::string() : " (held " + std::to_string(heldClock_.elapsed()) + " ms)";
}

void NetworkSerialLink::BecomeReady(const std::string& note) {
  phase_ = Phase::Ready;
  openTimer_.stop();
  acknowledgeTimer_.stop();
  // Phase stays Ready with the connection parked, so a reopening of the same address is ready
  // without negotiating again.
  if (!open_) return;  // closed meanwhile: a later opening takes it up
  if (connectedTo_->scheme == NetworkScheme::RawTcp) rawSettings_ = settings_;
  FlushHeld(note);
  Tell([this] {
    // Checked again when the queued call runs, because the port may have been closed or
    // reconnected in between.
    if (open_ && phase_ == Phase::Ready && onOpened_) onOpened_();
  });
}

void NetworkSerialLink::FailOpening(const SerialError& error) {
  const bool wasOpen = std::exchange(open_, false);
  // Held frames are reported with the failure's reason before Discard drops the rest as "the
  // connection ended".
  if (wasOpen) DropHeld(Reason(error));
  Discard();
  if (!wasOpen) return;  // closed meanwhile: nobody waits for it
  lastFailure_ = error;
  input_.clear();
  Tell([this, error] {
    if (onOpenFailed_) onOpenFailed_(error);
  });
}

void NetworkSerialLink::Abandon() {
  // Only an opening still under way is ended; a ready port is left alone.
  if (open_ && phase_ != Phase::Ready) {
    FailOpening(Failure(kErrorPortNotOpen, PortTrouble::Other, "the opening was abandoned"));
  }
}

void NetworkSerialLink::Lose(const std::string& why) {
  const bool wasOpen = open_;
  open_ = false;
  DropHeld(why);
  Discard();
  if (!wasOpen) return;
  // A connection lost while open is not told through the opening handlers; the owner learns of it
  // through the device-lost comm event and lastFailure.
  lastFailure_ = Failure(kErrorPortNotOpen, PortTrouble::Gone, why);
  events_.Post(kCommEventDeviceLost);
}

void NetworkSerialLink::Discard() {
  if (connection_ != nullptr) {
    // Abort comes before deleteLater so that none of the connection's handlers run back into this
    // link.
    connection_->Abort();
    std::exchange(connection_, nullptr)->deleteLater();
  }
  connectedTo_.reset();
  client_.reset();
  requested_ = false;
  phase_ = Phase::Idle;
  openTimer_.stop();
  acknowledgeTimer_.stop();
  parkTimer_.stop();
  DropHeld("the connection ended");
}

void NetworkSerialLink::SendSettings() {
  std::vector<std::uint8_t> wire;
  client_->RequestSettings(settings_, wire);
  SendWire(wire);
}

void NetworkSerialLink::SendWire(const std::vector<std::uint8_t>& wire) {
  if (connection_ != nullptr && !wire.empty()) connection_->Send(wire);
}

void NetworkSerialLink::Output(std::span<const std::uint8_t> bytes) {
  if (!open_) throw Failure(kErrorPortNotOpen, PortTrouble::Other, "port not open");
  Frame frame{{bytes.begin(), bytes.end()}, settings_};
  // A frame goes out under the settings it was written under, and the server
  // takes them only once it has acknowledged them.
  const bool acknowledged = !client_ || client_->settingsAcknowledged();
  // Holding whenever anything is already held keeps the frames in their written order.
  if (phase_ == Phase::Ready && held_.empty() && acknowledged) return SendFrame(frame, {});
  // The hold is timed from the first frame held, not from the last.
  if (held_.empty()) heldClock_.start();
  held_.push_back(std::move(frame));
  if (phase_ == Phase::Ready && !acknowledgeTimer_.isActive()) {
    // Before Ready, the wait is bounded by RequestPortSettings or the open timer instead.
    acknowledgeTimer_.start(AcknowledgeWait(tick_, settings_));
  }
}

void NetworkSerialLink::SendFrame(const Frame& frame, const std::string& note) {
  std::vector<std::uint8_t> wire;
  if (client_) {
    ComPortClient::EncodeData(frame.bytes, wire);
  } else {
    wire = frame.bytes;
  }
  // Notes collected from the client go with this frame only and are cleared for the next one.
  const std::string notes = Joined(std::exchange(notes_, {}), note);
  SendWire(wire);
  // The send itself may have ended the connection; the frame is then reported as failed, with the
  // reason Lose recorded.
  if (connection_ == nullptr) {
    if (report_) report_(frame.bytes, frame.settings, false, lastFailure_ ? Reason(*lastFailure_) : "the connection ended");
    return;
  }
  if (report_) report_(frame.bytes, frame.settings, true, notes);
}

void NetworkSerialLink::FlushHeld(const std::string& note) {
  if (phase_ == Phase::Ready) acknowledgeTimer_.stop();
  // Taken out first, so frames written while this loop runs are held afresh rather than sent out
  // of order.
  std::vector<Frame> frames = std::exchange(held_, {});
  for (const Frame& frame : frames) {
    // An earlier frame's send may have ended the connection; the rest are reported as failed.
    if (connection_ == nullptr) {
      if (report_) report_(frame.bytes, frame.settings, false, "the connection ended");
      continue;
    }
    SendFrame(frame, note);
  }
}

void NetworkSerialLink::DropHeld(const std::string& why) {
  // Cleared even when nobody listens for reports.
  std::vector<Frame> frames = std::exchange(held_, {});
  if (!report_) return;
  for (const Frame& frame : frames) report_(frame.bytes, frame.settings, false, why);
}

void NetworkSerialLink::TakeClientNotes() {
  if (!client_) return;
  for (const std::string& note : client_->TakeNotes()) notes_ = Joined(notes_, note);
}

void NetworkSerialLink::Tell(std::function<void()> what) {
  // Keeps OpeningUnderWay true until the queued call has run, so a tick in between does not step.
  ++endsToTell_;
  QMetaObject::invokeMethod(
      this, [this, asked = asked_, what = std::move(what)] {
        --endsToTell_;
        // Example: an opening queues its failure with asked 1, then a closing makes asked 2; the
        // failure runs but is not told.
        if (asked == asked_) what();
      },
      Qt::QueuedConnection);
}

std::vector<std::uint8_t> NetworkSerialLink::Input() {
  // Hands over every waiting byte and leaves the input empty, as SetInputLen(0) promises.
  const QByteArray bytes = std::exchange(input_, QByteArray());
  return {bytes.begin(), bytes.end()};
}

}  // namespace morvane

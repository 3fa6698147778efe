#include "serial/network_serial_link.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QtGlobal>
#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

// More than any radio sends between two reads; the oldest bytes go first.
constexpr qsizetype kMaxInput = 64 * 1024;

}  // namespace

#ifdef Q_OS_UNIX
namespace {

// A pipe that becomes readable, for good, once openings are abandoned; every
// wait of an opening watches it beside its socket.
int AbandonPipe(int end) {
  static int ends[2] = {-1, -1};
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
  });
  return ends[end];
}

// What a server sends comes in small pieces (acknowledgements, a reply).
// A server that waits for the TCP acknowledgement of one piece before it
// sends the next (Nagle's algorithm) would otherwise wait out the delayed
// acknowledgement, 40 ms, before each reply. Linux turns this off again by
// itself, so it is asked for after every read.
void AcknowledgeAtOnce(int fd) {
#ifdef TCP_QUICKACK
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  (void)fd;
#endif
}

enum class Waited : std::uint8_t { Ready, TimedOut, Abandoned };

// Waits for `events` on `fd` until `deadline`.
Waited Wait(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Waited::TimedOut;
    pollfd fds[2] = {{fd, events, 0}, {AbandonPipe(0), POLLIN, 0}};
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Waited::TimedOut;
    if (fds[1].revents != 0) return Waited::Abandoned;
    if (fds[0].revents != 0) return Waited::Ready;
  }
}

// A name looked up on a thread of its own, so that the opening can give up on
// a resolver that takes long (its thread then finishes alone).
struct Lookup {
  std::mutex mutex;
  addrinfo* result = nullptr;
  int status = 0;
  int done[2] = {-1, -1};
  ~Lookup() {
    if (result != nullptr) ::freeaddrinfo(result);
    for (const int fd : done) {
      if (fd >= 0) ::close(fd);
    }
  }
};

struct Resolved {
  std::shared_ptr<Lookup> lookup;
  std::string error;  // empty when lookup->result holds the addresses
  bool abandoned = false;
  bool timedOut = false;
};

Resolved Resolve(const NetworkPortName& address, Clock::time_point deadline) {
  auto lookup = std::make_shared<Lookup>();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  const std::string service = std::to_string(address.port);
  // An address needs no resolver.
  if (::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &lookup->result) == 0) return {lookup, {}};
  lookup->result = nullptr;
  if (::pipe2(lookup->done, O_CLOEXEC | O_NONBLOCK) != 0) return {lookup, std::strerror(errno)};
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  try {
    std::thread([lookup, host = address.host, service, hints] {
      addrinfo* result = nullptr;
      const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
      {
        const std::lock_guard lock(lookup->mutex);
        lookup->result = result;
        lookup->status = status;
      }
      const char byte = 1;
      [[maybe_unused]] const auto written = ::write(lookup->done[1], &byte, 1);
    }).detach();
  } catch (const std::exception& error) {
    return {lookup, error.what()};
  }
  switch (Wait(lookup->done[0], POLLIN, deadline)) {
    case Waited::Abandoned: return {lookup, "abandoned", true};
    case Waited::TimedOut: return {lookup, "the name did not resolve in time", false, true};
    case Waited::Ready: break;
  }
  const std::lock_guard lock(lookup->mutex);
  if (lookup->status != 0) return {lookup, ::gai_strerror(lookup->status)};
  return {lookup, {}};
}

}  // namespace

void AbandonNetworkOpenings() {
  const int fd = AbandonPipe(1);
  const char byte = 1;
  if (fd >= 0) [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
}

#else

void AbandonNetworkOpenings() {}

#endif

NetworkSerialLink::NetworkSerialLink(QObject* parent) : QObject(parent) {
  acknowledgeTimer_.setSingleShot(true);
  acknowledgeTimer_.setInterval(kAcknowledgeWait);
  connect(&acknowledgeTimer_, &QTimer::timeout, this, [this] {
    const std::string settings = FormatLineSettings(settings_);
    std::string why = "held " + std::to_string(kAcknowledgeWait.count()) +
                      " ms for the server to acknowledge " + settings + "; sent without it";
    if (client_ && !client_->disagreement().empty()) why += " (" + client_->disagreement() + ")";
    FlushHeld(why);
  });
  parkTimer_.setSingleShot(true);
  parkTimer_.setInterval(0);
  connect(&parkTimer_, &QTimer::timeout, this, [this] {
    if (!open_) Disconnect();
  });
}

NetworkSerialLink::~NetworkSerialLink() {
  readNotifier_.reset();
  writeNotifier_.reset();
  Disconnect();
}

SerialError NetworkSerialLink::Failure(int number, PortTrouble trouble, const std::string& why) const {
  const std::string name = address_.Text();
  return SerialError(number, name + ": " + why, trouble, name);
}

// The one way line settings reach the server.
void NetworkSerialLink::ApplySettings(const LineSettings& settings) {
  settings_ = settings;
  if (open_ && client_) SendSettings();
}

void NetworkSerialLink::SetRTSEnable(bool enable) {
  rts_ = enable;
  if (open_ && client_) {
    std::vector<std::uint8_t> wire;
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
  if (!open) {
    open_ = false;
    held_.clear();
    acknowledgeTimer_.stop();
    input_.clear();
    Park();
    return;
  }
  if (recentFailure_ && recentFailure_->first == address_) {
    lastFailure_ = recentFailure_->second;
    throw recentFailure_->second;
  }
  try {
    Open();
    lastFailure_.reset();
  } catch (const SerialError& error) {
    lastFailure_ = error;
    if (error.number() != kErrorInvalidSettings) {
      recentFailure_.emplace(address_, error);
      QMetaObject::invokeMethod(this, [this] { recentFailure_.reset(); }, Qt::QueuedConnection);
    }
    throw;
  }
}

void NetworkSerialLink::Open() {
  const bool raw = address_.scheme == NetworkScheme::RawTcp;
  if (raw && rawSettings_ && *rawSettings_ != settings_) {
    throw Failure(kErrorInvalidSettings, PortTrouble::Other,
                  "a raw TCP port keeps the line settings of its server (" + FormatLineSettings(*rawSettings_) +
                      "); set " + FormatLineSettings(settings_) + " on the server and name them with --settings");
  }
  if (socket_ < 0 || connectedTo_ != address_) {
    Disconnect();
    Connect();
  }
  if (raw) rawSettings_ = settings_;
  parkTimer_.stop();
  input_.clear();
  open_ = true;
  if (!raw && client_->requestedSettings() != settings_) SendSettings();
}

void NetworkSerialLink::Park() { parkTimer_.start(); }

#ifdef Q_OS_UNIX

void NetworkSerialLink::Connect() {
  const Clock::time_point deadline = Clock::now() + kOpenWait;
  const Resolved resolved = Resolve(address_, deadline);
  if (resolved.abandoned) throw Failure(kErrorPortNotOpen, PortTrouble::Other, "the opening was abandoned");
  if (resolved.timedOut) throw Failure(kErrorPortNotOpen, PortTrouble::Unresolved, resolved.error);
  if (!resolved.error.empty()) {
    throw Failure(kErrorPortNotOpen, PortTrouble::Unresolved, "the host name does not resolve (" + resolved.error + ")");
  }
  int lastError = 0;
  bool timedOut = false;
  int fd = -1;
  for (const addrinfo* each = resolved.lookup->result; each != nullptr && fd < 0; each = each->ai_next) {
    fd = ::socket(each->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    if (::connect(fd, each->ai_addr, each->ai_addrlen) != 0) {
      int error = errno;
      if (error == EINPROGRESS) {
        const Waited waited = Wait(fd, POLLOUT, deadline);
        if (waited == Waited::Abandoned) {
          ::close(fd);
          throw Failure(kErrorPortNotOpen, PortTrouble::Other, "the opening was abandoned");
        }
        socklen_t length = sizeof error;
        if (waited == Waited::TimedOut) {
          timedOut = true;
        } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
          error = errno;
        }
      }
      if (timedOut || error != 0) {
        lastError = error;
        ::close(fd);
        fd = -1;
        if (timedOut) break;
      }
    }
  }
  if (fd < 0) {
    if (timedOut) {
      throw Failure(kErrorPortNotOpen, PortTrouble::Unreachable,
                    "no connection within " + std::to_string(kOpenWait.count()) + " ms");
    }
    if (lastError == ECONNREFUSED) {
      throw Failure(kErrorPortNotOpen, PortTrouble::Refused, "connection refused; nothing listens there");
    }
    throw Failure(kErrorPortNotOpen, PortTrouble::Unreachable, std::strerror(lastError));
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  AcknowledgeAtOnce(fd);
  socket_ = fd;
  connectedTo_ = address_;

  std::vector<std::uint8_t> pending;
  if (address_.scheme == NetworkScheme::Rfc2217) Negotiate(deadline, pending);
  readNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(readNotifier_.get(), &QSocketNotifier::activated, this, &NetworkSerialLink::OnReadable);
  writeNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
  writeNotifier_->setEnabled(false);
  connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &NetworkSerialLink::OnWritable);
  SendWire(pending);
}

// Waits until the server has taken up port control, then asks for the line
// settings and modem lines and waits (kAcknowledgeWait at most) for the
// settings to be acknowledged: a server that serves another client may take
// up the option and hang up only then. Leaves in `pending` what is left to
// send.
void NetworkSerialLink::Negotiate(Clock::time_point deadline, std::vector<std::uint8_t>& pending) {
  const int fd = socket_;
  client_ = std::make_unique<ComPortClient>();
  pending = client_->Greeting();
  std::string said;  // what the server sent as data, for a refusal's message
  bool requested = false;
  Clock::time_point until = deadline;
  const auto hungUp = [&](const std::string& how) {
    Disconnect();
    std::erase_if(said, [](char c) { return c == '\r' || c == '\n'; });
    return Failure(kErrorPortInUse, PortTrouble::InUse,
                   "the server " + how + (said.empty() ? std::string() : " (\"" + said + "\")") +
                       "; it may be serving another client");
  };
  for (;;) {
    const auto control = client_->portControl();
    if (control == ComPortClient::PortControl::Refused) {
      Disconnect();
      throw Failure(kErrorPortNotOpen, PortTrouble::NoPortControl, "the server refused RFC 2217 port control");
    }
    if (control == ComPortClient::PortControl::Accepted && !requested) {
      client_->RequestSettings(settings_, pending);
      ComPortClient::RequestModemLines(dtr_, rts_, pending);
      requested = true;
      until = std::min(deadline, Clock::now() + kAcknowledgeWait);
    }
    if (requested && client_->settingsAcknowledged()) return;
    if (!pending.empty()) {
      const auto sent = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw hungUp("closed the connection");
      pending.erase(pending.begin(), pending.begin() + std::max<std::ptrdiff_t>(sent, 0));
    }
    const Waited waited = Wait(fd, pending.empty() ? POLLIN : POLLIN | POLLOUT, until);
    if (waited == Waited::Abandoned) {
      Disconnect();
      throw Failure(kErrorPortNotOpen, PortTrouble::Other, "the opening was abandoned");
    }
    if (waited == Waited::TimedOut) {
      // Settings never acknowledged: the frames wait for them, bounded.
      if (requested) return;
      const bool heard = client_->heardAnything();
      Disconnect();
      if (heard) {
        throw Failure(kErrorPortNotOpen, PortTrouble::NoPortControl,
                      "the server answered but did not take up RFC 2217 port control");
      }
      throw Failure(kErrorPortNotOpen, PortTrouble::Silent,
                    "the server accepted the connection but said nothing within " +
                        std::to_string(kOpenWait.count()) + " ms");
    }
    std::uint8_t buffer[512];
    const auto got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    AcknowledgeAtOnce(fd);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (got <= 0) throw hungUp("closed the connection");
    std::vector<std::uint8_t> data;
    client_->Receive(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)), data, pending);
    for (const std::uint8_t byte : data) {
      if (said.size() < 80 && byte >= 0x20 && byte < 0x7F) said.push_back(static_cast<char>(byte));
    }
  }
}

void NetworkSerialLink::Disconnect() {
  // Disconnect may run inside a notifier's own signal (the server hung up):
  // the notifiers go once it has returned.
  for (QSocketNotifier* notifier : {readNotifier_.release(), writeNotifier_.release()}) {
    if (notifier == nullptr) continue;
    notifier->setEnabled(false);
    notifier->disconnect(this);
    notifier->deleteLater();
  }
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  connectedTo_.reset();
  client_.reset();
  unsent_.clear();
  held_.clear();
  acknowledgeTimer_.stop();
  parkTimer_.stop();
}

void NetworkSerialLink::SendWire(const std::vector<std::uint8_t>& wire) {
  if (wire.empty() || socket_ < 0) return;
  if (unsent_.isEmpty()) {
    const auto sent = ::send(socket_, wire.data(), wire.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const std::string why = std::strerror(errno);
      Lose("the connection broke (" + why + ")");
      throw Failure(kErrorPortNotOpen, PortTrouble::Gone, "the connection broke (" + why + ")");
    }
    const auto taken = static_cast<std::size_t>(std::max<ssize_t>(sent, 0));
    if (taken == wire.size()) return;
    unsent_.append(reinterpret_cast<const char*>(wire.data()) + taken, static_cast<qsizetype>(wire.size() - taken));
  } else {
    unsent_.append(reinterpret_cast<const char*>(wire.data()), static_cast<qsizetype>(wire.size()));
  }
  if (writeNotifier_) writeNotifier_->setEnabled(true);
}

void NetworkSerialLink::OnWritable() {
  if (socket_ < 0) return;
  const auto sent = ::send(socket_, unsent_.constData(), static_cast<std::size_t>(unsent_.size()),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    return Lose(std::string("the connection broke (") + std::strerror(errno) + ")");
  }
  unsent_.remove(0, std::max<qsizetype>(sent, 0));
  if (unsent_.isEmpty() && writeNotifier_) writeNotifier_->setEnabled(false);
}

void NetworkSerialLink::OnReadable() {
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> reply;
  std::uint8_t buffer[4096];
  const auto got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
  AcknowledgeAtOnce(socket_);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (got <= 0) {
    const std::string why = got == 0 ? std::string("the server closed the connection")
                                     : std::string("the connection broke (") + std::strerror(errno) + ")";
    if (open_) return Lose(why);
    return Disconnect();
  }
  const std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(got));
  if (client_) {
    client_->Receive(bytes, data, reply);
    try {
      SendWire(reply);
    } catch (const SerialError&) {
      return;  // already lost
    }
  } else {
    data.assign(bytes.begin(), bytes.end());
  }
  if (client_ && !held_.empty() && client_->settingsAcknowledged()) FlushHeld({});
  if (!open_ || data.empty()) return;
  input_.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  if (input_.size() > kMaxInput) input_.remove(0, input_.size() - kMaxInput);
  events_.Post(kCommEventReceive);
}

#else

void NetworkSerialLink::Connect() {
  throw Failure(kErrorPortNotOpen, PortTrouble::Other, "network ports are not supported on this system");
}
void NetworkSerialLink::Negotiate(Clock::time_point, std::vector<std::uint8_t>&) {}
void NetworkSerialLink::Disconnect() {}
void NetworkSerialLink::SendWire(const std::vector<std::uint8_t>&) {}
void NetworkSerialLink::OnWritable() {}
void NetworkSerialLink::OnReadable() {}

#endif

void NetworkSerialLink::SendSettings() {
  std::vector<std::uint8_t> wire;
  client_->RequestSettings(settings_, wire);
  SendWire(wire);
}

void NetworkSerialLink::Output(std::span<const std::uint8_t> bytes) {
  if (!open_) throw Failure(kErrorPortNotOpen, PortTrouble::Other, "port not open");
  if (!client_) {
    SendWire({bytes.begin(), bytes.end()});
    return;
  }
  // A frame goes out under the settings it was written under, and the server
  // takes them only once it has acknowledged them.
  if (held_.empty() && client_->settingsAcknowledged()) {
    std::vector<std::uint8_t> wire;
    ComPortClient::EncodeData(bytes, wire);
    SendWire(wire);
    return;
  }
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  if (!acknowledgeTimer_.isActive()) acknowledgeTimer_.start();
}

void NetworkSerialLink::FlushHeld(const std::string& why) {
  acknowledgeTimer_.stop();
  if (held_.empty()) return;
  const std::vector<std::uint8_t> held = std::exchange(held_, {});
  if (!why.empty() && onUnacknowledged) onUnacknowledged(held, why);
  std::vector<std::uint8_t> wire;
  ComPortClient::EncodeData(held, wire);
  try {
    SendWire(wire);
  } catch (const SerialError&) {
    // Lost: the handler hears of it.
  }
}

std::vector<std::uint8_t> NetworkSerialLink::Input() {
  const QByteArray bytes = std::exchange(input_, QByteArray());
  return {bytes.begin(), bytes.end()};
}

void NetworkSerialLink::Lose(const std::string& why) {
  lastFailure_ = Failure(kErrorPortNotOpen, PortTrouble::Gone, why);
  open_ = false;
  Disconnect();
  events_.Post(kCommEventDeviceLost);
}

}  // namespace morvane

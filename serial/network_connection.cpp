#include "serial/network_connection.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace morvane {
namespace {

// What a server sends comes in small pieces (acknowledgements, a reply). A
// server that waits for the TCP acknowledgement of one piece before it sends
// the next (Nagle's algorithm) would otherwise wait out the delayed
// acknowledgement, 40 ms, before each reply. Linux turns this off again by
// itself, so it is asked for after every read.
void AcknowledgeAtOnce(QTcpSocket& socket) {
#if defined(Q_OS_LINUX) && defined(TCP_QUICKACK)
  const int on = 1;
  ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  Q_UNUSED(socket);
#endif
}

}  // namespace

NetworkConnection::NetworkConnection(QObject* parent) : QObject(parent) {
  nextAddress_.setSingleShot(true);
  nextAddress_.setInterval(kNextAddressDelay);
  connect(&nextAddress_, &QTimer::timeout, this, &NetworkConnection::TryNext);
}

NetworkConnection::~NetworkConnection() { Abort(); }

void NetworkConnection::Connect(const NetworkPortName& address) {
  port_ = address.port;
  QHostAddress literal;
  if (literal.setAddress(QString::fromStdString(address.host))) return ConnectTo({literal}, address.port);
  stage_ = Stage::LookingUp;
  lookupId_ = QHostInfo::lookupHost(QString::fromStdString(address.host), this, [this](const QHostInfo& info) {
    lookupId_ = -1;
    OnLookedUp(info.addresses(), info.error() == QHostInfo::NoError ? QString() : info.errorString());
  });
}

void NetworkConnection::Abort() {
  onConnected = nullptr;
  onReceived = nullptr;
  onEnded = nullptr;
  if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
  lookupId_ = -1;
  nextAddress_.stop();
  for (QTcpSocket* attempt : std::exchange(attempts_, {})) Drop(attempt);
  if (socket_ != nullptr) Drop(std::exchange(socket_, nullptr));
  addresses_.clear();
  stage_ = Stage::Ended;
}

// A socket may be dropped inside one of its own signals: it goes once that
// has returned.
void NetworkConnection::Drop(QTcpSocket* socket) {
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void NetworkConnection::OnLookedUp(const QList<QHostAddress>& addresses, const QString& error) {
  if (stage_ != Stage::LookingUp) return;
  if (!error.isEmpty() || addresses.isEmpty()) {
    return End(PortTrouble::Unresolved,
               "the host name does not resolve" + (error.isEmpty() ? std::string() : " (" + error.toStdString() + ")"));
  }
  ConnectTo(addresses, port_);
}

void NetworkConnection::ConnectTo(const QList<QHostAddress>& addresses, std::uint16_t port) {
  port_ = port;
  stage_ = Stage::Connecting;
  addresses_ = addresses;
  TryNext();
}

void NetworkConnection::TryNext() {
  if (stage_ != Stage::Connecting) return;
  if (addresses_.isEmpty()) {
    if (!attempts_.empty()) return;
    if (refused_) return End(PortTrouble::Refused, "connection refused; nothing listens there");
    return End(PortTrouble::Unreachable, lastError_.empty() ? std::string("no address to connect to") : lastError_);
  }
  auto* socket = new QTcpSocket(this);
  attempts_.push_back(socket);
  connect(socket, &QTcpSocket::connected, this, [this, socket] { OnSocketConnected(socket); });
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { OnAttemptFailed(socket); });
  socket->connectToHost(addresses_.takeFirst(), port_);
  if (!addresses_.isEmpty()) nextAddress_.start();
}

void NetworkConnection::OnAttemptFailed(QTcpSocket* socket) {
  if (socket->error() == QAbstractSocket::ConnectionRefusedError) refused_ = true;
  lastError_ = socket->errorString().toStdString();
  std::erase(attempts_, socket);
  Drop(socket);
  // The next address at once: this one has had its answer.
  nextAddress_.stop();
  TryNext();
}

void NetworkConnection::OnSocketConnected(QTcpSocket* socket) {
  nextAddress_.stop();
  addresses_.clear();
  std::erase(attempts_, socket);
  for (QTcpSocket* other : std::exchange(attempts_, {})) Drop(other);
  socket->disconnect(this);
  socket_ = socket;
  stage_ = Stage::Connected;
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  AcknowledgeAtOnce(*socket_);
  connect(socket_, &QTcpSocket::readyRead, this, &NetworkConnection::OnReadyRead);
  connect(socket_, &QTcpSocket::errorOccurred, this, &NetworkConnection::OnBroken);
  if (onConnected) onConnected();
}

void NetworkConnection::Send(std::span<const std::uint8_t> bytes) {
  if (socket_ == nullptr || bytes.empty()) return;
  socket_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  // Out now rather than at the event loop's next turn: a frame's time on
  // the way counts against the tick.
  socket_->flush();
  if (socket_ == nullptr) return;  // the write found the connection broken
  if (socket_->bytesToWrite() > maxUnsent_) {
    End(PortTrouble::Gone, "the server has not taken the last " + std::to_string(socket_->bytesToWrite()) +
                               " bytes sent to it; it reads nothing");
  }
}

void NetworkConnection::OnReadyRead() {
  if (socket_ == nullptr) return;
  const QByteArray bytes = socket_->readAll();
  AcknowledgeAtOnce(*socket_);
  if (!bytes.isEmpty() && onReceived) onReceived(bytes);
}

void NetworkConnection::OnBroken() {
  if (socket_ == nullptr) return;
  // What the server sent before it closed is still read.
  OnReadyRead();
  if (socket_ == nullptr) return;
  End(PortTrouble::Gone, socket_->error() == QAbstractSocket::RemoteHostClosedError
                             ? std::string("the server closed the connection")
                             : "the connection broke (" + socket_->errorString().toStdString() + ")");
}

void NetworkConnection::End(PortTrouble trouble, const std::string& why) {
  const auto ended = std::move(onEnded);
  Abort();
  if (ended) ended(trouble, why);
}

}  // namespace morvane

#pragma once
// One TCP connection to a device server, made without blocking the thread:
// the host name is looked up (QHostInfo), and every address it resolves to
// gets its chance. The first address is tried at once; one that has neither
// connected nor failed within kNextAddressDelay has the next tried beside it,
// and the first connection made is kept (an unreachable IPv6 address that
// swallows its packets must not cost a reachable IPv4 one its turn). Once
// connected, bytes go both ways; the bytes waiting to go out are capped, so
// that a server that reads nothing ends the connection instead of growing
// the buffer without end.
//
// Nothing here bounds the whole attempt: the link above counts its own time.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/serial_link.h"
#include "serial/network_port_name.h"

class QTcpSocket;

namespace morvane {

inline constexpr std::chrono::milliseconds kNextAddressDelay{250};
// More than any radio's frames could ever fill while the server reads.
inline constexpr qint64 kMaxUnsent = 64 * 1024;

class NetworkConnection : public QObject {
  Q_OBJECT

 public:
  enum class Stage : std::uint8_t { Idle, LookingUp, Connecting, Connected, Ended };

  explicit NetworkConnection(QObject* parent = nullptr);
  ~NetworkConnection() override;

  // Starts the lookup and connection; the handlers below tell how it went.
  void Connect(const NetworkPortName& address);
  // Connects to the first of `addresses` (in their order, as a lookup gives
  // them) that answers on `port`.
  void ConnectTo(const QList<QHostAddress>& addresses, std::uint16_t port);
  // Ends everything at once; no handler runs any more.
  void Abort();

  [[nodiscard]] Stage stage() const { return stage_; }

  // Queues `bytes` to go out; over kMaxUnsent waiting, the connection ends
  // (onEnded).
  void Send(std::span<const std::uint8_t> bytes);
  void SetMaxUnsent(qint64 bytes) { maxUnsent_ = bytes; }

  std::function<void()> onConnected;
  std::function<void(const QByteArray& bytes)> onReceived;
  // The attempt failed (before onConnected), or the connection ended (after
  // it): what stood in the way and why, in words.
  std::function<void(PortTrouble trouble, const std::string& why)> onEnded;

 private:
  void OnLookedUp(const QList<QHostAddress>& addresses, const QString& error);
  void TryNext();
  void OnAttemptFailed(QTcpSocket* socket);
  void OnSocketConnected(QTcpSocket* socket);
  void OnReadyRead();
  void OnBroken();
  void End(PortTrouble trouble, const std::string& why);
  void Drop(QTcpSocket* socket);

  Stage stage_ = Stage::Idle;
  std::uint16_t port_ = 0;
  int lookupId_ = -1;
  QList<QHostAddress> addresses_;  // not yet tried
  std::vector<QTcpSocket*> attempts_;
  QTcpSocket* socket_ = nullptr;  // the connection made
  QTimer nextAddress_;
  bool refused_ = false;  // an address refused the connection
  std::string lastError_;
  qint64 maxUnsent_ = kMaxUnsent;
};

}  // namespace morvane

/*
 * Presents one serial link built from two: every setter goes to both a QtSerialLink and a
 * NetworkSerialLink, and each opening looks the port number up again to choose which of them is
 * active. networkActive_ decides which link answers opening, closing and every query.
 * Notifications from both links meet in OnComm and reach the single handler set on this link. A
 * malformed or refused network name is kept in nameFailure_, which outranks the links' own
 * failures until the next opening clears it.
 */
#include "serial/port_link.h"

#include <variant>

#include "serial/port_names.h"

namespace morvane {

PortLink::PortLink(QObject* parent) : QObject(parent), resolver_(ResolvePortDevice) {
  // The local link opens the name this link has looked up.
  local_.SetPortResolver([this](int) { return name_; });
  local_.SetOnComm([this] { OnComm(); });
  network_.SetOnComm([this] { OnComm(); });
}

// The links' handlers capture this; clearing them keeps a notification from reaching this object
// while its members are being destroyed.
PortLink::~PortLink() {
  local_.SetOnComm({});
  network_.SetOnComm({});
}

void PortLink::OnComm() {
  if (onComm_) onComm_();
}

void PortLink::SetCommPort(int port) {
  local_.SetCommPort(port);
  network_.SetCommPort(port);
}

void PortLink::SetSettings(const LineSettings& settings) {
  local_.SetSettings(settings);
  network_.SetSettings(settings);
}

void PortLink::SetRTSEnable(bool enable) {
  local_.SetRTSEnable(enable);
  network_.SetRTSEnable(enable);
}

void PortLink::SetDTREnable(bool enable) {
  local_.SetDTREnable(enable);
  network_.SetDTREnable(enable);
}

void PortLink::SetInputLen(int length) {
  local_.SetInputLen(length);
  network_.SetInputLen(length);
}

void PortLink::SetPortOpen(bool open) {
  // Closing goes only to the active link.
  if (!open) return active().SetPortOpen(false);
  if (active().PortOpen()) return;
  nameFailure_.reset();
  // name_ must be set before local_ opens, because the local link's resolver returns name_ rather
  // than looking the number up itself.
  name_ = resolver_(local_.CommPort());
  const bool network = name_ && IsNetworkPortName(*name_);
  if (network != networkActive_ && active().PortOpen()) active().SetPortOpen(false);
  networkActive_ = network;
  if (!network) return local_.SetPortOpen(true);
  const ParsedNetworkPortName parsed = ParseNetworkPortName(*name_);
  // A malformed network name is thrown and also kept, so that lastFailure and devicePath report
  // it.
  if (const auto* fault = std::get_if<NetworkPortNameError>(&parsed)) {
    nameFailure_ = SerialError(kErrorPortNotOpen, *name_ + ": " + fault->why, PortTrouble::BadName, *name_);
    throw *nameFailure_;
  }
  const NetworkPortName& address = std::get<NetworkPortName>(parsed);
  if (address.scheme == NetworkScheme::RawTcp && !rawTcpAllowed_) {
    nameFailure_ = SerialError(kErrorPortNotOpen,
                               address.Text() + ": a raw TCP port keeps its server's line settings, so nothing can "
                                                "search on it; the command line takes it with --settings",
                               PortTrouble::RawTcp, address.Text());
    throw *nameFailure_;
  }
  network_.SetAddress(address);
  network_.SetPortOpen(true);
}

void PortLink::Output(std::span<const std::uint8_t> bytes) {
  if (networkActive_) return network_.Output(bytes);
  local_.Output(bytes);
  // Only local output is reported here, with the local line settings; the network link receives
  // the report through ReportFrames.
  if (report_) report_(bytes, local_.Settings(), true, {});
}

bool PortLink::ReportFrames(FrameReport report) {
  // Kept for local output and passed on to the network link; the report is always accepted.
  report_ = report;
  network_.ReportFrames(std::move(report));
  return true;
}

std::string PortLink::NetworkAddress() const {
  return networkActive_ ? devicePath().toStdString() : std::string();
}

QString PortLink::devicePath() const {
  if (networkActive_ && nameFailure_) return QString::fromStdString(nameFailure_->port());
  if (networkActive_) return QString::fromStdString(network_.address().Text());
  return local_.devicePath();
}

const std::optional<SerialError>& PortLink::lastFailure() const {
  if (nameFailure_) return nameFailure_;
  return networkActive_ ? network_.lastFailure() : local_.lastFailure();
}

}  // namespace morvane

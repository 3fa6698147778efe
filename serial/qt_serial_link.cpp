#include "serial/qt_serial_link.h"

#include <QFileInfo>
#include <exception>
#include <utility>
#include <variant>

#include "serial/port_names.h"
#include "serial/serial_errors.h"

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

namespace morvane {
namespace {

QSerialPort::Parity ToQtParity(LineParity parity) {
  switch (parity) {
    case LineParity::Odd: return QSerialPort::OddParity;
    case LineParity::Even: return QSerialPort::EvenParity;
    case LineParity::Mark: return QSerialPort::MarkParity;
    case LineParity::Space: return QSerialPort::SpaceParity;
    case LineParity::None: break;
  }
  return QSerialPort::NoParity;
}

// The device file itself: the lock file that keeps two programs off one port
// is named after the path opened, so a link must not give a second name.
QString DeviceFile(const std::string& name) {
  QString path = QString::fromStdString(name);
#ifdef Q_OS_UNIX
  if (!path.contains(QLatin1Char('/'))) path.prepend(QStringLiteral("/dev/"));
  const QString target = QFileInfo(path).canonicalFilePath();
  if (target.isEmpty()) {
    throw ToSerialError(QSerialPort::DeviceNotFoundError, QStringLiteral("No such file or directory"),
                        path);
  }
  return target;
#else
  return path;
#endif
}

}  // namespace

QtSerialLink::QtSerialLink(QObject* parent) : QObject(parent), resolver_(ResolvePortDevice) {
  connect(&serial_, &QSerialPort::readyRead, this, &QtSerialLink::OnReadyRead);
  connect(&serial_, &QSerialPort::errorOccurred, this, &QtSerialLink::OnErrorOccurred);
}

QtSerialLink::~QtSerialLink() {
  disconnect(&serial_, nullptr, this, nullptr);
  if (serial_.isOpen()) serial_.close();
}

void QtSerialLink::SetCommPort(int port) {
  if (port < kFirstPortNumber || port > kLastPortNumber) {
    throw SerialError(kErrorInvalidSettings, "port number " + std::to_string(port) + " is not 1 to 16");
  }
  port_ = port;
}

void QtSerialLink::SetSettings(const LineSettings& settings) {
  if (const auto error = CheckLineSettings(settings)) {
    throw SerialError(kErrorInvalidSettings, "invalid line settings " + FormatLineSettings(settings) + ": " +
                                                 std::string(Describe(*error)));
  }
  settings_ = settings;
  // QSerialPort applies the line format as it opens. Setting parity on an
  // open pseudo-terminal fails (the driver clears PARENB and QSerialPort
  // reads that back as a refusal), so an open port is opened afresh.
  if (serial_.isOpen()) {
    Close();
    Open();
  }
}

void QtSerialLink::SetRTSEnable(bool enable) {
  rts_ = enable;
  if (serial_.isOpen()) ApplyModemLines();
}

void QtSerialLink::SetDTREnable(bool enable) {
  dtr_ = enable;
  if (serial_.isOpen()) ApplyModemLines();
}

void QtSerialLink::SetInputLen(int length) {
  if (length != 0) {
    throw SerialError(kErrorInvalidSettings, "only an input length of 0 (every waiting byte) is supported");
  }
}

void QtSerialLink::SetPortOpen(bool open) {
  if (open == serial_.isOpen()) return;
  if (open) {
    Open();
  } else {
    Close();
  }
}

void QtSerialLink::Open() {
  try {
    OpenDevice();
    lastFailure_.reset();
  } catch (const SerialError& error) {
    lastFailure_ = error;
    throw;
  }
}

void QtSerialLink::OpenDevice() {
  const auto name = resolver_(port_);
  if (!name) {
    throw SerialError(kErrorPortNotOpen, "COM" + std::to_string(port_) + ": no such serial port",
                      PortTrouble::Missing);
  }
  device_ = DeviceFile(*name);
  keptInput_.clear();
  serial_.setPortName(device_);
  StoreLineSettings();
  if (!serial_.open(QIODevice::ReadWrite)) {
    const SerialError error = ToOpenError(serial_.error(), serial_.errorString(), device_);
    serial_.clearError();
    throw error;
  }
  try {
    ClearStaleOddParity();
  } catch (...) {
    Close();
    throw;
  }
  ApplyModemLines();
}

void QtSerialLink::Close() {
  serial_.close();
  serial_.clearError();
  keptInput_.clear();
}

void QtSerialLink::StoreLineSettings() {
  const LineSettings& line = settings_;
  const bool applied = serial_.setBaudRate(line.baudRate) &&
                       serial_.setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits)) &&
                       serial_.setParity(ToQtParity(line.parity)) &&
                       serial_.setStopBits(line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
                       serial_.setFlowControl(QSerialPort::NoFlowControl);
  if (!applied) {
    const SerialError error = ToSerialError(serial_.error(), serial_.errorString(), device_);
    serial_.clearError();
    throw error;
  }
}

void QtSerialLink::ClearStaleOddParity() {
#ifdef Q_OS_UNIX
  // Switching from odd parity to none clears only PARENB and leaves PARODD
  // set; the other end of a pseudo-terminal sees just that flag, so it would
  // take the line for odd parity.
  if (settings_.parity == LineParity::None || settings_.parity == LineParity::Even) {
    termios attributes{};
    const int handle = static_cast<int>(serial_.handle());
    if (::tcgetattr(handle, &attributes) == 0 && (attributes.c_cflag & PARODD) != 0) {
      attributes.c_cflag &= ~static_cast<tcflag_t>(PARODD);
      if (::tcsetattr(handle, TCSANOW, &attributes) != 0) {
        throw ToOpenError(QSerialPort::UnknownError, qt_error_string(), device_);
      }
    }
  }
#endif
}

void QtSerialLink::ApplyModemLines() {
  // A pseudo-terminal has no modem lines; the port works without them.
  serial_.setRequestToSend(rts_);
  serial_.setDataTerminalReady(dtr_);
  serial_.clearError();
}

void QtSerialLink::Output(std::span<const std::uint8_t> bytes) {
  if (!serial_.isOpen()) throw SerialError(kErrorPortNotOpen, "COM" + std::to_string(port_) + ": port not open");
  const auto size = static_cast<qint64>(bytes.size());
  const qint64 written = serial_.write(reinterpret_cast<const char*>(bytes.data()), size);
  if (written != size) {
    const SerialError error = ToSerialError(serial_.error(), serial_.errorString(), device_);
    serial_.clearError();
    throw error;
  }
  // Hand the bytes to the device now rather than on the next pass of the
  // event loop: a reply can then never overtake its command.
  serial_.flush();
}

std::vector<std::uint8_t> QtSerialLink::Input() {
  QByteArray bytes = std::exchange(keptInput_, QByteArray());
  if (serial_.isOpen()) bytes.append(serial_.readAll());
  return {bytes.begin(), bytes.end()};
}

void QtSerialLink::OnReadyRead() { events_.Post(kCommEventReceive); }

void QtSerialLink::OnErrorOccurred(QSerialPort::SerialPortError error) {
  if (!IsDeviceLost(error) || !serial_.isOpen()) return;
  // Keep what arrived before the device went away; its receive event is
  // already on its way.
  keptInput_.append(serial_.readAll());
  lastFailure_ = SerialError(kErrorPortNotOpen, (device_ + QStringLiteral(": the device went away")).toStdString(),
                             PortTrouble::Gone);
  serial_.close();
  serial_.clearError();
  events_.Post(kCommEventDeviceLost);
}

}  // namespace morvane

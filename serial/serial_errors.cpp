#include "serial/serial_errors.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace morvane {
namespace {

// QSerialPort reports a lock file held by someone else, a device in
// exclusive mode (EBUSY) and a denied access (EACCES) all as PermissionError;
// only the last means the program itself may not use the device.
bool AccessDenied(const QString& device) {
#ifdef Q_OS_UNIX
  return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0;
#else
  Q_UNUSED(device);
  return false;
#endif
}

}  // namespace

SerialError ToSerialError(QSerialPort::SerialPortError error, const QString& detail,
                          const QString& device) {
  const std::string text = (device + QStringLiteral(": ") + detail).toStdString();
  switch (error) {
    case QSerialPort::PermissionError:
      if (AccessDenied(device)) return SerialError(kErrorPortNotOpen, text, PortTrouble::NoPermission);
      return SerialError(kErrorPortInUse, text, PortTrouble::InUse);
    case QSerialPort::OpenError:  // already open in this program
      return SerialError(kErrorPortInUse, text, PortTrouble::InUse);
    case QSerialPort::DeviceNotFoundError:
      return SerialError(kErrorPortNotOpen, text, PortTrouble::Missing);
    case QSerialPort::NotOpenError:
      return SerialError(kErrorPortNotOpen, text);
    case QSerialPort::ResourceError:
      return SerialError(kErrorPortNotOpen, text, PortTrouble::Gone);
    case QSerialPort::UnsupportedOperationError:
      return SerialError(kErrorInvalidSettings, text);
    default:
      return SerialError(kErrorIo, text);
  }
}

SerialError ToOpenError(QSerialPort::SerialPortError error, const QString& detail, const QString& device) {
  SerialError mapped = ToSerialError(error, detail, device);
  if (mapped.number() == kErrorPortInUse) return mapped;
  return SerialError(kErrorPortNotOpen, mapped.what(), mapped.trouble());
}

bool IsDeviceLost(QSerialPort::SerialPortError error) {
  return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

}  // namespace morvane

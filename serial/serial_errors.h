#pragma once
// The one place where the serial port's failures become error numbers.

#include <QSerialPort>
#include <QString>

#include "link/serial_link.h"

namespace morvane {

// The error for `error` of QSerialPort on `device`, carrying the operating
// system's message `detail`. A port held by another program (its lock file
// or exclusive mode) is kErrorPortInUse; a missing device, or one that
// cannot be opened for any other reason, is kErrorPortNotOpen.
[[nodiscard]] SerialError ToSerialError(QSerialPort::SerialPortError error, const QString& detail,
                                        const QString& device);

// The error for an opening of `device` that failed with `error`: the port is
// held by another program (kErrorPortInUse), or it cannot be opened at all,
// whatever the reason (kErrorPortNotOpen): missing, no permission, not a
// serial device, a folder.
[[nodiscard]] SerialError ToOpenError(QSerialPort::SerialPortError error, const QString& detail,
                                      const QString& device);

// Whether `error`, raised while the port is open, means the device is gone
// (an adapter pulled out, the far end of a pseudo-terminal closed). A
// pseudo-terminal whose master has closed reads end-of-file, which
// QSerialPort reports as a read error.
[[nodiscard]] bool IsDeviceLost(QSerialPort::SerialPortError error);

}  // namespace morvane

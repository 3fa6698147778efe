// The floor for a radio's provisioning cycle: the least a QCoreApplication
// with a QSerialPort does to make the same exchanges as the tool. It opens
// the port under the given line settings and sends each frame in turn,
// waiting for its reply before the next (12 bytes for a read, 3 for a write's
// or activation's acknowledgement), then ends; no parsing, no checks beyond
// the length, and no port reopened between frames.
//
// usage: cli-cycle-floor DEVICE BAUD PARITY HEX-FRAME...
//        (e.g. cli-cycle-floor /tmp/radio 9600 O F0CC0D F0AA...0D F0CC0D)
// Exit status 0 once every reply has arrived, 1 on a failure, 4 after 2 s
// without one.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QSerialPort>
#include <QTimer>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc < 5) return 1;
  QSerialPort port(QString::fromLocal8Bit(argv[1]));
  port.setBaudRate(QString::fromLatin1(argv[2]).toInt());
  switch (argv[3][0]) {
    case 'O': port.setParity(QSerialPort::OddParity); break;
    case 'E': port.setParity(QSerialPort::EvenParity); break;
    default: port.setParity(QSerialPort::NoParity); break;
  }
  QList<QByteArray> frames;
  for (int i = 4; i < argc; ++i) frames << QByteArray::fromHex(argv[i]);
  if (!port.open(QIODevice::ReadWrite)) return 1;
  qsizetype next = 0;
  qint64 awaited = 0;
  const auto send = [&] {
    const QByteArray& frame = frames[next++];
    awaited = frame.size() > 1 && static_cast<unsigned char>(frame[1]) == 0xCC ? 12 : 3;
    port.write(frame);
  };
  QObject::connect(&port, &QSerialPort::readyRead, &app, [&] {
    if (port.bytesAvailable() < awaited) return;
    port.read(awaited);
    if (next == frames.size()) return QCoreApplication::exit(0);
    send();
  });
  QTimer::singleShot(2000, &app, [] { QCoreApplication::exit(4); });
  send();
  return QCoreApplication::exec();
}

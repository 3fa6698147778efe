// The floor for the command-line benchmark: the least a QCoreApplication
// with a QSerialPort does to read one radio. It opens the port under the
// given line settings, sends the read command F0 CC 0D and waits for the 12
// bytes of the parameter reply, then ends; no parsing, no checks beyond the
// length.
//
// usage: cli-floor DEVICE BAUD PARITY   (e.g. cli-floor /tmp/radio 9600 O)
// Exit status 0 once 12 bytes have arrived, 1 on a failure, 4 after 2 s
// without them.

#include <QCoreApplication>
#include <QSerialPort>
#include <QTimer>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 1;
  QSerialPort port(QString::fromLocal8Bit(argv[1]));
  port.setBaudRate(QString::fromLatin1(argv[2]).toInt());
  switch (argv[3][0]) {
    case 'O': port.setParity(QSerialPort::OddParity); break;
    case 'E': port.setParity(QSerialPort::EvenParity); break;
    default: port.setParity(QSerialPort::NoParity); break;
  }
  if (!port.open(QIODevice::ReadWrite)) return 1;
  QObject::connect(&port, &QSerialPort::readyRead, &app, [&port] {
    if (port.bytesAvailable() >= 12) QCoreApplication::exit(0);
  });
  QTimer::singleShot(2000, &app, [] { QCoreApplication::exit(4); });
  port.write("\xF0\xCC\x0D", 3);
  return QCoreApplication::exec();
}

// QtSerialLink on real pseudo-terminals.

#include "serial/qt_serial_link.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>

#include "serial/port_names.h"
#include "tests/serial/pty_peer.h"

namespace morvane {
namespace {

using test::PtyPeer;
using Bytes = std::vector<std::uint8_t>;
// Upper bound for each wait below; waits return early once their condition holds.
constexpr int kWaitMs = 5000;

// Records every event the link raises, with the bytes of receive events.
struct Recorder {
  // The handler captures `this` and reads the event through the `link` field, replacing any
  // handler set before.
  explicit Recorder(QtSerialLink& link) : link(link) {
    link.SetOnComm([this] {
      events.push_back(this->link.CommEvent());
      // Only receive events have their bytes collected, appended in arrival order.
      if (this->link.CommEvent() == kCommEventReceive) {
        const Bytes piece = this->link.Input();
        received.insert(received.end(), piece.begin(), piece.end());
      }
    });
  }
  QtSerialLink& link;
  std::vector<int> events;
  Bytes received;
};

// Yields the number of a thrown SerialError, or 0 when the action completes; other exceptions
// propagate.
int ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const SerialError& error) {
    return error.number();
  }
  return 0;
}

// std::get throws if the text does not parse, so a mistyped settings string fails the test.
LineSettings Settings(const char* text) { return std::get<LineSettings>(ParseLineSettings(text)); }

// MORVANE_COM1 is set before port 1 is chosen so that it resolves to `path`; settings go in before
// the port opens.
void OpenOn(QtSerialLink& link, const std::string& path, const char* settings = "9600,N,8,1") {
  qputenv("MORVANE_COM1", QByteArray::fromStdString(path));
  link.SetCommPort(1);
  link.SetSettings(Settings(settings));
  link.SetPortOpen(true);
}

TEST(QtSerialLink, SettingsReadBackAsSetAndBadOnesFailWithTheirOwnNumber) {
  QtSerialLink link;
  // The lower-case 'o' is parsed too; each read-back is compared with a fresh parse of the same
  // text.
  for (const char* text : {"4800,N,8,1", "9600,o,8,1", "1200,E,7,2"}) {
    link.SetSettings(Settings(text));
    EXPECT_EQ(link.Settings(), Settings(text));
  }
  // Each entry breaks one field: zero baud, a parity value outside the enum, nine data bits, zero
  // stop bits.
  const LineSettings bad[] = {{0, LineParity::None, 8, 1},
                              {9600, static_cast<LineParity>(9), 8, 1},
                              {9600, LineParity::None, 9, 1},
                              {9600, LineParity::None, 8, 0}};
  for (const LineSettings& settings : bad) {
    const int number = ErrorNumberOf([&] { link.SetSettings(settings); });
    EXPECT_EQ(number, kErrorInvalidSettings) << FormatLineSettings(settings);
    EXPECT_EQ(link.Settings(), Settings("1200,E,7,2")) << "rejected settings leave the last good ones";
  }
}

TEST(PortNames, UsbAdaptersComeFirstThenNaturalOrder) {
  // Expected: ttyUSB first, then ttyACM, ttyAMA, ttyS, with numbers compared as numbers so 2
  // precedes 10.
  const std::vector<std::string> names{"ttyS10", "ttyACM0", "ttyS2", "ttyUSB10", "ttyS0",
                                       "ttyUSB2", "ttyAMA0", "ttyUSB0"};
  const std::vector<std::string> expected{"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0",
                                          "ttyAMA0", "ttyS0",   "ttyS2",    "ttyS10"};
  EXPECT_EQ(OrderPortNames(names), expected);
}

TEST(QtSerialLink, PortNumberFollowsItsEnvironmentVariable) {
  qputenv("MORVANE_COM7", "/dev/pts/999");
  EXPECT_EQ(ResolvePortDevice(7), "/dev/pts/999");
  // Port numbers 0 and 17 give no device here.
  EXPECT_EQ(ResolvePortDevice(0), std::nullopt);
  qputenv("MORVANE_COM7", "");  // empty counts as not set
  EXPECT_NE(ResolvePortDevice(7), std::optional<std::string>(""));
  EXPECT_EQ(ResolvePortDevice(17), std::nullopt);
}

// The far end of a pseudo-terminal sees the baud rate and PARODD only; a
// line set to none or even must not show PARODD left over from odd.
TEST(QtSerialLink, FarEndSeesTheChosenParityAfterSwitchingFromOdd) {
  PtyPeer peer;
  QtSerialLink link;
  OpenOn(link, peer.slavePath(), "9600,O,8,1");
  // PARODD on the master shows the odd parity the link set; the speed is compared as the B9600
  // code.
  EXPECT_NE(peer.ControlFlags() & PARODD, 0u);
  EXPECT_EQ(peer.OutputSpeed(), static_cast<unsigned long>(B9600));

  // Settings changed on an open port must reach the device at once.
  link.SetSettings(Settings("9600,N,8,1"));  // on the open port
  EXPECT_EQ(peer.ControlFlags() & PARODD, 0u);

  link.SetPortOpen(false);

  for (const char* settings : {"4800,N,8,1", "4800,E,8,1"}) {
    SCOPED_TRACE(settings);
    // Odd parity is put back from outside before each open, so the link must clear PARODD itself
    // rather than rely on the state it left.
    peer.LeaveOddParity();
    ASSERT_NE(peer.ControlFlags() & PARODD, 0u);
    OpenOn(link, peer.slavePath(), settings);
    EXPECT_EQ(peer.ControlFlags() & PARODD, 0u);
    EXPECT_EQ(peer.OutputSpeed(), static_cast<unsigned long>(B4800));
    link.SetPortOpen(false);
  }
}

TEST(QtSerialLink, MissingDeviceAndClosedPortFailWith8012) {
  QtSerialLink link;
  const Bytes command{0xF0, 0xCC, 0x0D};
  // Output on a link that was never opened fails with kErrorPortNotOpen.
  EXPECT_EQ(ErrorNumberOf([&] { link.Output(command); }), kErrorPortNotOpen);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString dangling = dir.filePath(QStringLiteral("radio"));
  // A symlink whose target does not exist.
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dangling));
  // Missing, or there but not a serial port: all "cannot be opened".
  for (const std::string& path : {std::string("/dev/ttyMissing42"), dangling.toStdString(),
                                  std::string("/dev/null"), dir.path().toStdString()}) {
    // The paths cover a missing device, a dangling link, a character device that is not a
    // terminal, and a directory.
    EXPECT_EQ(ErrorNumberOf([&] { OpenOn(link, path); }), kErrorPortNotOpen) << path;
    EXPECT_FALSE(link.PortOpen());
  }
}

TEST(QtSerialLink, PortHeldByAnotherProgramFailsWith8005EvenThroughALink) {
  PtyPeer peer;
  QProcess holder;
  // MORVANE_PORT_HOLDER is a macro giving the helper's path; the helper opens the slave and prints
  // "held".
  holder.start(QStringLiteral(MORVANE_PORT_HOLDER), {QString::fromStdString(peer.slavePath())});
  // Waiting for "held" ensures the helper owns the port before the link tries it.
  ASSERT_TRUE(holder.waitForReadyRead(kWaitMs));
  ASSERT_EQ(holder.readLine().trimmed(), "held");

  QTemporaryDir dir;
  const QString link_path = dir.filePath(QStringLiteral("radio"));
  // Through the symlink the link must still detect the same busy device.
  ASSERT_TRUE(QFile::link(QString::fromStdString(peer.slavePath()), link_path));
  QtSerialLink link;
  for (const std::string& path : {peer.slavePath(), link_path.toStdString()}) {
    EXPECT_EQ(ErrorNumberOf([&] { OpenOn(link, path); }), kErrorPortInUse) << path;
    EXPECT_FALSE(link.PortOpen());
  }

  // Closing the helper's stdin ends its read loop, so it exits and releases the port; the same
  // open then succeeds.
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(kWaitMs));
  EXPECT_EQ(ErrorNumberOf([&] { OpenOn(link, peer.slavePath()); }), 0);
}

TEST(QtSerialLink, OutputGoesOutUnchanged) {
  PtyPeer peer;
  QtSerialLink link;
  OpenOn(link, peer.slavePath());
  // Includes 0x0D, 0x0A, 0x11, 0x13 and 0x7F, bytes that a cooked terminal or software flow
  // control could alter or swallow.
  const Bytes frame{0xF0, 0xAA, 0x00, 0x0D, 0x0A, 0xFF, 0x11, 0x13, 0x7F, 0xF0, 0x0D, 0x03};
  link.Output(frame);
  EXPECT_EQ(peer.Read(frame.size()), frame);
}

TEST(QtSerialLink, ReceivedBytesArriveInOrderAsReceiveEvents) {
  PtyPeer peer;
  QtSerialLink link;
  Recorder recorder(link);
  OpenOn(link, peer.slavePath());
  Bytes sent;
  // 60 bytes in 20 writes; receive events may merge them, so only the joined bytes and event kinds
  // are checked.
  for (std::uint8_t piece = 0; piece < 20; ++piece) {
    const Bytes bytes{piece, 0xF0, static_cast<std::uint8_t>(0xFF - piece)};
    peer.Write(bytes);
    sent.insert(sent.end(), bytes.begin(), bytes.end());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.received.size() >= sent.size(); }, kWaitMs));
  EXPECT_EQ(recorder.received, sent);
  for (int event : recorder.events) EXPECT_EQ(event, kCommEventReceive);
}

// The window removes its handler when it goes, which may happen inside the
// handler (a notice it shows closes the program).
TEST(QtSerialLink, AHandlerMayRemoveItselfWhileItRuns) {
  PtyPeer peer;
  QtSerialLink link;
  OpenOn(link, peer.slavePath());
  // The count is shared with the handler's captured copy.
  auto calls = std::make_shared<int>(0);
  link.SetOnComm([&link, calls] {
    link.SetOnComm({});
    ++*calls;  // the handler's own state is still there
  });
  peer.Write({0xF0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return *calls > 0; }, kWaitMs));
  // A use_count of 1 means the link released its copy of the handler once the call returned.
  EXPECT_EQ(calls.use_count(), 1);
}

// A handler that waits in a modal notice keeps the event loop running: bytes
// that arrive meanwhile are handled inside that wait, after the bytes of the
// waiting handler and before anything later, and none stay behind.
TEST(QtSerialLink, ArrivalsDuringANestedEventLoopAreHandledInOrder) {
  PtyPeer peer;
  QtSerialLink link;
  std::vector<Bytes> pieces;
  int depth = 0;
  int maxDepth = 0;
  link.SetOnComm([&] {
    pieces.push_back(link.Input());
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // Only the first call writes 0x02 and waits; 0x03 is written after the wait, so it should
    // arrive third.
    if (pieces.size() == 1) {
      peer.Write({0x02});
      QEventLoop notice;  // as a modal message box would run
      QTimer closer;
      // Checks every millisecond and quits once a second piece arrived or the port closed; the
      // singleShot quits after kWaitMs regardless.
      QObject::connect(&closer, &QTimer::timeout, &notice, [&] {
        if (pieces.size() >= 2 || !link.PortOpen()) notice.quit();
      });
      closer.start(1);
      QTimer::singleShot(kWaitMs, &notice, &QEventLoop::quit);
      notice.exec();
      peer.Write({0x03});
    }
    --depth;
  });
  OpenOn(link, peer.slavePath());
  peer.Write({0x01});
  ASSERT_TRUE(QTest::qWaitFor([&] { return pieces.size() >= 3; }, kWaitMs));
  EXPECT_EQ(pieces, (std::vector<Bytes>{{0x01}, {0x02}, {0x03}}));
  // Depth 2 means the second arrival ran inside the first handler's nested loop.
  EXPECT_EQ(maxDepth, 2) << "the second arrival is handled inside the first one's wait";
}

TEST(QtSerialLink, DeviceGoneClosesThePortOnceAndReopensWhenBack) {
  // Held by pointer so that a new pseudo-terminal can replace it later.
  auto peer = std::make_unique<PtyPeer>();
  QtSerialLink link;
  Recorder recorder(link);
  OpenOn(link, peer->slavePath());
  peer->Write({0xF0, 0xAA});
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.received.size() == 2; }, kWaitMs));

  // Closing the master hangs up the slave, which the link sees as the device going away.
  peer->Close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !link.PortOpen(); }, kWaitMs));
  // Let everything already queued run; a flood would show up here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty() && recorder.events.back() == kCommEventDeviceLost; }, kWaitMs));
  // Extra passes of the event loop let any repeated device-lost events arrive before they are
  // counted.
  for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), kCommEventDeviceLost), 1);
  // The two expected events are one receive carrying both bytes and one device-lost.
  EXPECT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(ErrorNumberOf([&] { link.Output(Bytes{0xF0, 0xCC, 0x0D}); }), kErrorPortNotOpen);

  peer = std::make_unique<PtyPeer>();  // the adapter is back, perhaps under another name
  OpenOn(link, peer->slavePath());
  EXPECT_TRUE(link.PortOpen());
  peer->Write({0xF0});
  // The same Recorder stays attached across reopening, so the total grows from 2 to 3.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.received.size() == 3; }, kWaitMs));
}

}  // namespace
}  // namespace morvane

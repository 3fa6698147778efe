// NetworkSerialLink against a device server inside the test: a QTcpServer
// that speaks Telnet and the Com Port Control option as a script says, on
// 127.0.0.1. The link's waits are shortened so that no test waits out the
// real bounds.

#include "serial/network_serial_link.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "link/frame_trace.h"
#include "serial/com_port_client.h"
#include "serial/network_connection.h"

namespace morvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
constexpr int kWaitMs = 5000;
constexpr std::uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr std::uint8_t kBinary = 0, kComPort = 44;

LineSettings Settings(const char* text) { return std::get<LineSettings>(ParseLineSettings(text)); }

// A device server of one client: what it does is set before the client
// connects.
class Server {
 public:
  bool speak = true;             // false: accepts and never says anything
  bool acknowledge = true;       // answers the line settings
  bool refuseBinary = false;
  bool refuseFlowControl = false;
  bool read = true;              // false: never reads what it is sent
  bool hangUpAfterPortControl = false;
  QByteArray saysAndCloses;     // a line of text, then it hangs up

  Server() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
  }
  [[nodiscard]] NetworkPortName address() const {
    return {NetworkScheme::Rfc2217, "127.0.0.1", server_.serverPort()};
  }

  int connections = 0;
  Bytes data;                            // data bytes received, Telnet removed
  std::vector<Bytes> settingsRequests;   // each SET-BAUDRATE .. SET-STOPSIZE value
  QTcpSocket* client = nullptr;

  void Send(const Bytes& bytes) {
    client->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  void AcknowledgeAll() {
    for (const auto& request : std::exchange(unanswered_, {})) Answer(request);
  }

 private:
  void Accept() {
    client = server_.nextPendingConnection();
    ++connections;
    if (!saysAndCloses.isEmpty()) {
      client->write(saysAndCloses);
      client->disconnectFromHost();
      return;
    }
    if (!read) {
      client->setReadBufferSize(1);
      return;
    }
    QObject::connect(client, &QTcpSocket::readyRead, [this] { Read(); });
  }
  void Read() {
    const QByteArray bytes = client->readAll();
    TelnetDecoder::Output out;
    decoder_.Feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                static_cast<std::size_t>(bytes.size())),
                  out);
    data.insert(data.end(), out.data.begin(), out.data.end());
    if (!speak) return;
    for (const auto& command : out.commands) {
      if (command.option == kComPort && command.verb == WILL) {
        Send({IAC, DO, kComPort});
        if (hangUpAfterPortControl) return client->disconnectFromHost();
      } else if (command.option == kBinary && (command.verb == WILL || command.verb == DO)) {
        const std::uint8_t answer = command.verb == WILL ? (refuseBinary ? DONT : DO) : (refuseBinary ? WONT : WILL);
        Send({IAC, answer, kBinary});
      }
    }
    for (const auto& sub : out.subnegotiations) {
      if (sub.size() < 3 || sub[0] != kComPort) continue;
      if (sub[1] >= 1 && sub[1] <= 4) settingsRequests.push_back(sub);
      if (sub[1] == 5 && sub[2] <= 3 && refuseFlowControl) {
        Answer({kComPort, 5, 3});
      } else if (acknowledge || sub[1] == 5) {
        Answer(sub);
      } else {
        unanswered_.push_back(sub);
      }
    }
  }
  void Answer(Bytes sub) {
    sub[1] = static_cast<std::uint8_t>(sub[1] + 100);
    Bytes wire{IAC, SB};
    ComPortClient::EncodeData(sub, wire);
    wire.insert(wire.end(), {IAC, SE});
    Send(wire);
  }

  QTcpServer server_;
  TelnetDecoder decoder_;
  std::vector<Bytes> unanswered_;
};

struct Report {
  Bytes bytes;
  bool sent;
  std::string note;
};

// The link as the window uses it, with its opening's end, frames and events
// recorded.
class NetworkLink : public ::testing::Test {
 protected:
  NetworkLink() {
    link_.SetOpenWait(1500ms);
    link_.SetSettings(Settings("9600,N,8,1"));
    link_.SetOpeningHandlers([this] { ++opened_; }, [this](const SerialError& error) { failures_.push_back(error); });
    link_.ReportFrames([this](std::span<const std::uint8_t> bytes, const LineSettings&, bool sent,
                              const std::string& note) { reports_.push_back({{bytes.begin(), bytes.end()}, sent, note}); });
    link_.SetOnComm([this] { events_.push_back(link_.CommEvent()); });
  }
  void Open() {
    link_.SetAddress(server_.address());
    link_.SetPortOpen(true);
  }
  bool WaitOpened() {
    return QTest::qWaitFor([&] { return opened_ > 0 || !failures_.empty(); }, kWaitMs) && opened_ > 0;
  }
  bool WaitFailed() {
    return QTest::qWaitFor([&] { return !failures_.empty(); }, kWaitMs);
  }

  Server server_;
  NetworkSerialLink link_;
  int opened_ = 0;
  std::vector<SerialError> failures_;
  std::vector<Report> reports_;
  std::vector<int> events_;
};

const Bytes kPoll{0xF0, 0xCC, 0x0D};

TEST(AcknowledgeWait, LeavesTheTickRoomForAPollAndItsReply) {
  const struct {
    std::chrono::milliseconds tick;
    const char* settings;
    std::chrono::milliseconds wait;
  } cases[] = {
      {500ms, "1200,N,8,1", 325ms},  // 500 - 25 - 150
      {500ms, "9600,E,8,1", 456ms},  // 500 - 25 - 19
      {125ms, "9600,N,8,1", 100ms},
      {125ms, "1200,O,8,1", 0ms},    // nothing left: a frame goes at once
  };
  for (const auto& each : cases) {
    EXPECT_EQ(AcknowledgeWait(each.tick, Settings(each.settings)), each.wait) << each.settings;
  }
}

// A name may resolve to an address that cannot be reached (IPv6 without a
// route, or one that swallows its packets) before one that can: the later
// address still gets its chance.
TEST(NetworkConnection, EachAddressGetsItsChance) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  // An address that swallows connections: a listening socket on 127.0.0.2,
  // the same port, whose queue of connections nobody takes is full, so
  // that the next SYN is dropped and the connection hangs.
  const int swallowing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(server.serverPort());
  at.sin_addr.s_addr = htonl(0x7F000002);
  ASSERT_EQ(::bind(swallowing, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(swallowing, 0), 0);
  std::vector<int> fillers;
  for (int n = 0; n < 3; ++n) {
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    (void)::connect(fillers.back(), reinterpret_cast<sockaddr*>(&at), sizeof at);
  }
  const QHostAddress unreachable[] = {QHostAddress("127.0.0.2"), QHostAddress("::1"), QHostAddress("192.0.2.1")};
  for (const QHostAddress& first : unreachable) {
    NetworkConnection connection;
    bool connected = false;
    std::string failure;
    connection.onConnected = [&] { connected = true; };
    connection.onEnded = [&](PortTrouble, const std::string& why) { failure = why; };
    connection.ConnectTo({first, QHostAddress(QHostAddress::LocalHost)}, server.serverPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return connected || !failure.empty(); }, kWaitMs));
    EXPECT_TRUE(connected) << first.toString().toStdString() << ": " << failure;
  }
  for (const int fd : fillers) ::close(fd);
  ::close(swallowing);
}

TEST_F(NetworkLink, OpensAtOnceAndHoldsFramesUntilTheSettingsAreAcknowledgedThenSendsThemOnce) {
  server_.acknowledge = false;
  link_.SetTick(5000ms);  // the acknowledgement is waited for, not given up
  Open();
  EXPECT_TRUE(link_.PortOpen());
  EXPECT_TRUE(link_.OpeningUnderWay());
  link_.Output(kPoll);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.settingsRequests.size() == 5; }, kWaitMs));
  QTest::qWait(50);
  EXPECT_TRUE(server_.data.empty());
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(opened_, 0);

  server_.AcknowledgeAll();
  ASSERT_TRUE(WaitOpened());
  EXPECT_FALSE(link_.OpeningUnderWay());
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.data.size() >= kPoll.size(); }, kWaitMs));
  EXPECT_EQ(server_.data, kPoll);
  ASSERT_EQ(reports_.size(), 1U);
  EXPECT_TRUE(reports_[0].sent);
  EXPECT_EQ(reports_[0].note, "");
}

TEST_F(NetworkLink, ASearchStepChangesTheSettingsOnTheSameConnection) {
  Open();
  ASSERT_TRUE(WaitOpened());
  std::size_t expected = 0;
  for (const char* next : {"9600,O,8,1", "9600,E,8,1"}) {
    link_.SetPortOpen(false);
    link_.SetSettings(Settings(next));
    link_.SetPortOpen(true);
    EXPECT_FALSE(link_.OpeningUnderWay());
    link_.Output(kPoll);
    expected += kPoll.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.data.size() == expected; }, kWaitMs)) << next;
  }
  EXPECT_EQ(server_.connections, 1);
  // 9600,N asked with even parity on the way, then two more settings.
  EXPECT_EQ(server_.settingsRequests.size(), 5U + 4U + 4U);
  EXPECT_EQ(opened_, 1);
  ASSERT_EQ(reports_.size(), 2U);
  EXPECT_TRUE(reports_[0].sent && reports_[1].sent);
}

// Each frame is traced once, when it really leaves, under the server's
// address: one held for an acknowledgement that never comes goes out within
// the tick, noted; one that the next step overtakes is dropped, and said so.
TEST_F(NetworkLink, AServerThatNeverAcknowledgesGetsEachFrameOnceWithinTheTick) {
  std::vector<std::string> lines;
  FrameTrace trace([&](const std::string& line) { lines.push_back(line); });
  {
    TracingSerialLink tracing(link_, trace);
    server_.acknowledge = false;
    link_.SetTick(200ms);
    link_.SetCommPort(1);
    Open();
    tracing.Output(kPoll);
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(WaitOpened());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.data.size() == kPoll.size(); }, kWaitMs));
    ASSERT_EQ(lines.size(), 1U);
    const std::string port = "COM1 = " + server_.address().Text();
    EXPECT_NE(lines[0].find(port + " -> 9600,N,8,1 F0 CC 0D (sent after "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("without the server's acknowledgement of 9600,N,8,1"), std::string::npos) << lines[0];

    tracing.SetPortOpen(false);
    tracing.SetSettings(Settings("9600,O,8,1"));
    tracing.SetPortOpen(true);
    tracing.Output(kPoll);
    tracing.SetPortOpen(false);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[1].find(port + " -> 9600,O,8,1 F0 CC 0D (not sent: the port was closed before the server "
                                   "acknowledged 9600,O,8,1"),
              std::string::npos)
        << lines[1];
    QTest::qWait(300);
    EXPECT_EQ(server_.data.size(), kPoll.size());
    EXPECT_EQ(lines.size(), 2U);
  }
  // Gone with the tracing link: the link reports to nobody now.
  link_.SetPortOpen(true);
  link_.Output(kPoll);
  QTest::qWait(300);
  EXPECT_EQ(lines.size(), 2U);
}

TEST_F(NetworkLink, RefusedBinaryAndFlowControlAreNotedAndTheFrameArrivesWhole) {
  server_.refuseBinary = true;
  server_.refuseFlowControl = true;
  Open();
  ASSERT_TRUE(WaitOpened());
  // A write frame's 0D 00 and an FF: Telnet data both, passed unchanged.
  const Bytes frame{0xF0, 0x11, 0x0D, 0x00, 0xFF, 0x0D};
  QTest::qWait(50);  // the flow control's answer comes after the settings'
  link_.Output(frame);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.data.size() == frame.size(); }, kWaitMs));
  EXPECT_EQ(server_.data, frame);
  ASSERT_EQ(reports_.size(), 1U);
  EXPECT_TRUE(reports_[0].sent);
  for (const char* part : {"DONT BINARY", "WONT BINARY", "kept its flow control"}) {
    EXPECT_NE(reports_[0].note.find(part), std::string::npos) << reports_[0].note;
  }
}

TEST_F(NetworkLink, AFailedOpeningIsToldLaterWithTheServersOwnWords) {
  const struct {
    const char* name;
    QByteArray says;
    bool hangUp;
    int number;
    PortTrouble trouble;
    const char* words;
  } cases[] = {
      {"ser2net's missing device", "Device open failure: No such file or directory\r\n", false, kErrorPortNotOpen,
       PortTrouble::ServerFailure, "Device open failure: No such file or directory"},
      {"a proxy", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false, kErrorPortNotOpen,
       PortTrouble::ServerFailure, "HTTP/1.1 400 Bad Request Content-Length: 0"},
      {"a hang-up during negotiation", {}, true, kErrorPortInUse, PortTrouble::InUse, ""},
  };
  for (const auto& each : cases) {
    Server server;
    server.saysAndCloses = each.says;
    server.hangUpAfterPortControl = each.hangUp;
    std::vector<SerialError> failures;
    std::vector<Report> reports;
    NetworkSerialLink link;
    link.SetOpeningHandlers([] {}, [&](const SerialError& error) { failures.push_back(error); });
    link.ReportFrames([&](std::span<const std::uint8_t> bytes, const LineSettings&, bool sent, const std::string& note) {
      reports.push_back({{bytes.begin(), bytes.end()}, sent, note});
    });
    link.SetAddress(server.address());
    link.SetPortOpen(true);
    link.Output(kPoll);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, kWaitMs)) << each.name;
    EXPECT_FALSE(link.PortOpen()) << each.name;
    EXPECT_EQ(failures[0].number(), each.number) << each.name;
    EXPECT_EQ(failures[0].trouble(), each.trouble) << each.name;
    EXPECT_EQ(failures[0].said(), each.words) << each.name;
    ASSERT_EQ(reports.size(), 1U) << each.name;
    EXPECT_FALSE(reports[0].sent) << each.name;
    QTest::qWait(20);
    EXPECT_EQ(failures.size(), 1U) << each.name;
  }
}

TEST_F(NetworkLink, ASilentServerFailsAfterTheBoundWithTheTimeWaited) {
  server_.speak = false;
  link_.SetOpenWait(200ms);
  Open();
  ASSERT_TRUE(WaitFailed());
  EXPECT_EQ(failures_[0].trouble(), PortTrouble::Silent);
  EXPECT_NE(std::string(failures_[0].what()).find("said nothing within "), std::string::npos) << failures_[0].what();
  EXPECT_FALSE(link_.PortOpen());
  EXPECT_FALSE(link_.OpeningUnderWay());
}

TEST_F(NetworkLink, AnOpeningClosedBeforeItsEndIsNeverTold) {
  server_.speak = false;
  link_.SetOpenWait(100ms);
  Open();
  link_.SetPortOpen(false);
  QTest::qWait(300);
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(opened_, 0);
}

TEST_F(NetworkLink, AServerThatNeverReadsEndsTheConnectionAsALostPort) {
  server_.read = false;
  link_.SetMaxUnsent(16 * 1024);
  // Raw: its opening needs nothing read by the server.
  link_.SetAddress({NetworkScheme::RawTcp, "127.0.0.1", server_.address().port});
  link_.SetPortOpen(true);
  ASSERT_TRUE(WaitOpened());
  const Bytes block(64 * 1024, 0x55);
  for (int n = 0; n < 1000 && link_.PortOpen(); ++n) {
    link_.Output(block);
    QTest::qWait(1);
  }
  EXPECT_FALSE(link_.PortOpen());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events_.empty(); }, kWaitMs));
  EXPECT_EQ(events_.back(), kCommEventDeviceLost);
  ASSERT_TRUE(link_.lastFailure().has_value());
  EXPECT_EQ(link_.lastFailure()->trouble(), PortTrouble::Gone);
  EXPECT_NE(std::string(link_.lastFailure()->what()).find("reads nothing"), std::string::npos);
}

TEST_F(NetworkLink, KeepsTheNewest64KiBOfInput) {
  Open();
  ASSERT_TRUE(WaitOpened());
  Bytes sent(100 * 1024);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i % 251);
  Bytes wire;
  ComPortClient::EncodeData(sent, wire);
  server_.Send(wire);
  // On loopback the bytes are in the link's socket once the server has
  // written them all; a few turns of the event loop read them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.client->bytesToWrite() == 0 && !events_.empty(); }, kWaitMs));
  QTest::qWait(100);
  const Bytes input = link_.Input();
  ASSERT_EQ(input.size(), 64U * 1024U);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), sent.end() - static_cast<std::ptrdiff_t>(input.size())));
}

}  // namespace
}  // namespace morvane

// morvane-radio-cli on ports of a serial device server: the real ser2net in
// front of a simulated radio, each test with its own server on a port of
// 127.0.0.1 it chose, and a configuration file it wrote.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "cli_process.h"
#include "tests/serial/loopback_ports.h"

namespace morvane {
namespace {

using test::Cli;
using test::FreePort;
using test::kRunWaitMs;
using test::kStartWaitMs;
using test::Listening;
using test::Outcome;
using test::Radio;
using test::RunCli;

// ser2net serving each of `devices` on a port of its own: in RFC 2217 mode,
// or raw with the line fixed at `line` (ser2net's form, "9600o81"). In RFC
// 2217 mode the line starts at 1200 baud without parity, where no radio here
// listens: a frame sent before the server has taken its settings is not heard.
class Server {
 public:
  enum class Mode { Rfc2217, Raw };
  Server(const QString& folder, const QStringList& devices, Mode mode = Mode::Rfc2217,
         const QString& line = "1200n81")
      : mode_(mode) {
    const QString program = QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    EXPECT_FALSE(program.isEmpty()) << "ser2net is not installed (./run test installs it)";
    QByteArray yaml = "%YAML 1.1\n---\n";
    const QString accepter = mode == Mode::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
    for (const QString& device : devices) {
      // Each probe's port is free again once it returns, and may come back
      // for the next device: every device gets a port of its own.
      quint16 port = FreePort();
      while (ports_.contains(port)) port = FreePort();
      ports_ << port;
      yaml += QStringLiteral("connection: &radio%1\n"
                             "  accepter: %2,127.0.0.1,%1\n"
                             "  connector: serialdev,%3,%4,local\n"
                             "  options:\n"
                             "    mdns: false\n")
                  .arg(ports_.back()).arg(accepter, device, line).toUtf8();
    }
    const QString config = folder + QStringLiteral("/ser2net-%1.yaml").arg(ports_.front());
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(yaml);
    file.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, {"-n", "-c", config});
    EXPECT_TRUE(process_.waitForStarted(kStartWaitMs));
    for (const quint16 port : ports_) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return Listening(port); }, kStartWaitMs)) << "ser2net did not listen";
    }
  }
  ~Server() { Kill(); }
  // Ends the server the way a system ends it (SIGTERM): it hangs up on its
  // client and removes its lock file.
  void Kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(kStartWaitMs)) process_.kill();
    process_.waitForFinished(kStartWaitMs);
  }
  [[nodiscard]] quint16 port(int device = 0) const { return ports_.at(device); }
  [[nodiscard]] QString Address(int device = 0) const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(mode_ == Mode::Rfc2217 ? "rfc2217" : "tcp").arg(port(device));
  }

 private:
  QList<quint16> ports_;
  Mode mode_;
  QProcess process_;
};

// The line settings of each frame, in order: as the trace says they were
// sent, and as the radio heard them (or ignored them). A pseudo-terminal
// shows no even parity, so the radio logs E as N.
QStringList SentSettings(const QString& tracePath) {
  QFile file(tracePath);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << tracePath.toStdString();
  static const QRegularExpression sent(QStringLiteral("-> (\\d+),([NOE]),8,1 "));
  QStringList settings;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const auto match = sent.match(QString::fromUtf8(line));
    if (match.hasMatch()) settings << match.captured(1) + u',' + (match.captured(2) == "O" ? "O" : "N");
  }
  return settings;
}

QStringList HeardSettings(const QString& log) {
  static const QRegularExpression frame(QStringLiteral("(?:heard|ignored) F0 [0-9A-F ]+ at (\\d+),([NO]),8,1"));
  QStringList settings;
  for (auto it = frame.globalMatch(log); it.hasNext();) {
    const auto match = it.next();
    settings << match.captured(1) + u',' + match.captured(2);
  }
  return settings;
}

class NetworkPort : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  [[nodiscard]] QString Path(const QString& name) const { return dir_.filePath(name); }
  std::unique_ptr<Radio> StartRadio(QStringList arguments = {}, const QString& name = "radio") {
    return std::make_unique<Radio>(Path(name), arguments);
  }
  std::unique_ptr<Server> StartServer(const Radio& radio, Server::Mode mode = Server::Mode::Rfc2217,
                                      const QString& line = "1200n81") {
    return std::make_unique<Server>(dir_.path(), QStringList{radio.path()}, mode, line);
  }
  // The radio heard every frame under the line settings it was sent under.
  void ExpectHeardAsSent(Radio& radio, const QString& trace, int frames) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return HeardSettings(radio.Log()).size() >= frames; }, kStartWaitMs));
    EXPECT_EQ(HeardSettings(radio.Log()), SentSettings(trace)) << radio.Log().toStdString();
  }

  QTemporaryDir dir_;
};

TEST_F(NetworkPort, DetectionFindsTheRadioAt9600OddThroughTheServer) {
  auto radio = StartRadio();
  auto server = StartServer(*radio);
  const QString trace = Path("trace.txt");
  const Outcome run = RunCli({"detect", "--port", server->Address(), "--tick", "125", "--json", "--trace", trace});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonObject result = run.Object();
  EXPECT_EQ(result["settings"].toString(), "9600,O,8,1");
  EXPECT_EQ(result["port"].toString(), server->Address());
  EXPECT_EQ(result["device"].toString(), server->Address());
  // Each search step went out under its own settings, on one connection.
  const QStringList sent = SentSettings(trace);
  EXPECT_GE(sent.size(), 5) << sent.join(u' ').toStdString();
  ExpectHeardAsSent(*radio, trace, static_cast<int>(sent.size()));
}

TEST_F(NetworkPort, ReadWriteAndActivateThroughTheServer) {
  auto radio = StartRadio({"--tx", "433925.5", "--rx", "434000", "--channel", "4800"});
  auto server = StartServer(*radio);
  const QString trace = Path("trace.txt");
  const QStringList port{"--port", server->Address(), "--settings", "9600,O", "--json", "--trace", trace};

  Outcome run = RunCli(QStringList{"read"} + port);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QJsonObject result = run.Object();
  EXPECT_EQ(result["tx_khz"].toDouble(), 433925.5);
  EXPECT_EQ(result["channel_rate"].toInt(), 4800);

  run = RunCli(QStringList{"write", "--tx", "433000"} + port);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.Object()["tx_khz"].toDouble(), 433000);

  run = RunCli(QStringList{"activate"} + port);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Not one frame went out before the server had taken 9600,O.
  ExpectHeardAsSent(*radio, trace, 5);
  EXPECT_FALSE(radio->Log().contains("ignored")) << radio->Log().toStdString();
}

TEST_F(NetworkPort, AWriteThatChangesTheInterfaceRateIsFollowedByAnAnsweredRead) {
  auto radio = StartRadio();
  auto server = StartServer(*radio);
  const QString trace = Path("trace.txt");
  Outcome run = RunCli({"write", "--port", server->Address(), "--settings", "9600,O", "--rate", "2400", "--parity",
                     "none", "--json", "--trace", trace});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.Object()["settings"].toString(), "2400,N,8,1");
  // Start-up read, write, read-back under the new settings.
  ExpectHeardAsSent(*radio, trace, 3);

  run = RunCli({"read", "--port", server->Address(), "--settings", "2400,N", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.Object()["interface_rate"].toInt(), 2400);
  EXPECT_FALSE(radio->Log().contains("ignored")) << radio->Log().toStdString();
}

TEST_F(NetworkPort, ARawServerIsUsedUnderTheSettingsGiven) {
  auto radio = StartRadio();
  auto server = StartServer(*radio, Server::Mode::Raw, "9600o81");
  const QString trace = Path("trace.txt");
  const Outcome run = RunCli({"read", "--port", server->Address(), "--settings", "9600,O", "--json", "--trace", trace});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.Object()["settings"].toString(), "9600,O,8,1");
  EXPECT_EQ(SentSettings(trace), QStringList{"9600,O"});
}

// Through a raw server the radio must stay at the server's line settings: a
// write that would change its interface rate or parity is refused before a
// write frame goes out, settings given that are not the radio's own are
// warned of, and a radio the server's line does not reach gets advice about
// that line.
TEST_F(NetworkPort, ARawServerKeepsTheRadioAtTheServersLine) {
  struct Case {
    const char* name;
    const char* line;  // the server's; the radio is at 9600,O
    QStringList arguments;
    int exitCode;
    const char* err;  // part of stderr
  };
  const char* const refused = "a raw TCP server keeps its own line settings, so a radio set to another";
  const Case cases[] = {
      {"a new interface rate", "9600o81", {"write", "--settings", "9600,O", "--rate", "4800"}, 2, refused},
      {"a new parity", "9600o81", {"write", "--settings", "9600,O", "--parity", "none"}, 2, refused},
      // Matches the settings given, which are not the radio's: found once read.
      {"the rate given, not the radio's", "9600o81",
       {"write", "--settings", "4800,N", "--rate", "4800", "--parity", "none"}, 2, refused},
      {"settings given that are not the radio's", "9600o81", {"read", "--settings", "4800,N"}, 0,
       "warning: the radio says its interface is at 9600,O,8,1, not at 4800,N,8,1"},
      {"a server line the radio does not hear", "4800n81", {"read", "--settings", "4800,N"}, 4,
       "check that the server's line is at the radio's settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto radio = StartRadio();
    auto server = StartServer(*radio, Server::Mode::Raw, c.line);
    const Outcome run = RunCli(c.arguments + QStringList{"--port", server->Address(), "--json"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
    if (c.exitCode == 2) {
      EXPECT_EQ(run.Object()["error"].toString(), "usage");
    }
    EXPECT_FALSE(radio->Log().contains("F0 AA")) << radio->Log().toStdString();
  }
}

// A transmit frequency of 227000 kHz encodes with 0D, a receive frequency of
// 228864 kHz starts with 00: the write frame holds CR NUL, which Telnet's
// text mode turns into a bare CR. It reaches the radio byte for byte.
TEST_F(NetworkPort, AWriteFrameWithCrNulReachesTheRadioByteForByte) {
  auto radio = StartRadio({"--tx", "433000", "--rx", "434000"});
  auto server = StartServer(*radio);
  const QString trace = Path("trace.txt");
  const Outcome run = RunCli({"write", "--port", server->Address(), "--settings", "9600,O", "--tx", "227000", "--rx",
                              "228864", "--json", "--trace", trace});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.Object()["rx_khz"].toDouble(), 228864);
  QFile file(trace);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  static const QRegularExpression written(QStringLiteral("-> 9600,O,8,1 (F0 AA( [0-9A-F]{2}){10})"));
  const auto match = written.match(QString::fromUtf8(file.readAll()));
  ASSERT_TRUE(match.hasMatch());
  const QString frame = match.captured(1);
  EXPECT_TRUE(frame.startsWith("F0 AA C0 BE 87 0D 00")) << frame.toStdString();
  EXPECT_TRUE(radio->WaitForLog("heard " + frame + " at 9600,O,8,1")) << radio->Log().toStdString();
}

// Sixteen radios behind one server, each on a port of its own, in one run:
// every port reports its own radio.
TEST_F(NetworkPort, SixteenPortsOfOneServerInOneRun) {
  constexpr int kCount = 16;
  std::vector<std::unique_ptr<Radio>> radios;
  QStringList devices;
  for (int i = 0; i < kCount; ++i) {
    radios.push_back(StartRadio({"--quiet", "--rx", QString::number(430000 + i)}, QStringLiteral("radio%1").arg(i)));
    devices << radios.back()->path();
  }
  Server server(dir_.path(), devices);
  QStringList arguments{"read", "--json"};
  QMap<QString, int> index;
  for (int i = 0; i < kCount; ++i) {
    arguments << "--port" << server.Address(i);
    index[server.Address(i)] = i;
  }
  const Outcome run = RunCli(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const auto objects = run.Objects();
  ASSERT_EQ(objects.size(), kCount) << run.out.toStdString();
  QSet<int> seen;
  for (const QJsonObject& o : objects) {
    const int i = index.value(o["port"].toString(), -1);
    ASSERT_GE(i, 0) << o["port"].toString().toStdString();
    seen << i;
    EXPECT_EQ(o["settings"].toString(), "9600,O,8,1");
    EXPECT_EQ(o["rx_khz"].toDouble(), 430000 + i) << o["port"].toString().toStdString();
  }
  EXPECT_EQ(seen.size(), kCount);
}

// The radio behind the server goes away for good during a search: the run
// ended because the port went away, not for want of a radio.
TEST_F(NetworkPort, ARadioGoneFromBehindTheServerDuringASearchIsAPortFailure) {
  auto radio = StartRadio({"--silent"});
  auto server = StartServer(*radio);
  Cli cli;
  cli.Start({"detect", "--port", server->Address(), "--json", "--tick", "125"});
  ASSERT_TRUE(radio->WaitForLog("heard F0 CC 0D"));
  radio->Vanish();
  const Outcome run = cli.Finish();
  EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
  EXPECT_EQ(run.Object()["error"].toString(), "port");
  EXPECT_FALSE(run.err.contains("no radio answered")) << run.err.toStdString();
}

TEST_F(NetworkPort, AServerKilledMidSessionEndsTheRunAsAPortThatWentAway) {
  auto radio = StartRadio({"--silent"});
  auto server = StartServer(*radio);
  Cli cli;
  cli.Start({"detect", "--port", server->Address(), "--json"});
  ASSERT_TRUE(radio->WaitForLog("heard F0 CC 0D"));
  server->Kill();
  const Outcome run = cli.Finish();
  EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
  EXPECT_EQ(run.Object()["error"].toString(), "port");
  EXPECT_TRUE(run.err.contains("connection to the device server ended")) << run.err.toStdString();
}

TEST_F(NetworkPort, ASecondClientIsRefusedAsAPortInUse) {
  auto radio = StartRadio();
  auto server = StartServer(*radio);
  QTcpSocket first;
  first.connectToHost(QHostAddress::LocalHost, server->port());
  ASSERT_TRUE(first.waitForConnected(kStartWaitMs));
  ASSERT_TRUE(first.waitForReadyRead(kStartWaitMs));  // the server has taken it up
  const Outcome run = RunCli({"read", "--port", server->Address(), "--json"});
  EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
  const QJsonObject result = run.Object();
  EXPECT_EQ(result["error"].toString(), "port");
  EXPECT_EQ(result["notice"].toString(), server->Address() + "已被占用，换其它端口号再试一次。");
}

// A device server that cannot be reached: the address and the reason, exit 3.
TEST_F(NetworkPort, AServerThatCannotBeReachedIsNamedWithTheReason) {
  QTcpServer silent;  // listens, and never says a word: nothing here accepts
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  const QString nobody = QStringLiteral("rfc2217://127.0.0.1:%1").arg(FreePort());
  const QString quiet = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
  const QString unknown = QStringLiteral("rfc2217://no-such-host.invalid:4001");
  const struct {
    QString address;
    QString reason;
  } cases[] = {
      {nobody, "连接被拒绝，该地址没有服务在监听"},
      {quiet, "服务器没有应答"},
      {unknown, "主机名无法解析"},
  };
  for (const auto& each : cases) {
    const Outcome run = RunCli({"read", "--port", each.address, "--json"});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    const QJsonObject result = run.Object();
    EXPECT_EQ(result["error"].toString(), "port");
    EXPECT_EQ(result["device"].toString(), each.address);
    EXPECT_EQ(result["notice"].toString(), "无法连接网络串口" + each.address + "：" + each.reason + "。");
    EXPECT_TRUE(run.err.contains(each.address)) << run.err.toStdString();
  }
}

// A server that takes up port control but never acknowledges a setting: the
// read waits for it a bounded time, goes out, and the trace says so.
TEST_F(NetworkPort, AFrameTheServerNeverAcknowledgedIsSentLateAndTracedSo) {
  QTcpServer fake;
  ASSERT_TRUE(fake.listen(QHostAddress::LocalHost, 0));
  const QString trace = Path("trace.txt");
  Cli cli;
  cli.Start({"read", "--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(fake.serverPort()), "--settings",
             "9600,O", "--json", "--trace", trace});
  ASSERT_TRUE(fake.waitForNewConnection(kStartWaitMs));
  QTcpSocket* peer = fake.nextPendingConnection();
  peer->write(QByteArray::fromHex("fffd2c"));  // DO COM-PORT-OPTION, and nothing more
  ASSERT_TRUE(peer->waitForBytesWritten(kStartWaitMs));
  QByteArray heard;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        peer->waitForReadyRead(50);
        heard += peer->readAll();
        return heard.contains(QByteArray::fromHex("f0cc0d"));
      },
      kStartWaitMs));
  peer->write(QByteArray::fromHex("f0aac0be870dc0be870def0d"));
  ASSERT_TRUE(peer->waitForBytesWritten(kStartWaitMs));
  const Outcome run = cli.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  QFile file(trace);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray lines = file.readAll();
  EXPECT_TRUE(lines.contains("F0 CC 0D (sent after")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("ms without the server's acknowledgement of 9600,O,8,1")) << lines.toStdString();
  EXPECT_EQ(lines.count("F0 CC 0D"), 1) << "one line per frame: " << lines.toStdString();
}

// A search through a server (here one that acknowledges every setting and
// has no radio behind it): each step asks for its settings on the one
// connection, and never connects again.
TEST_F(NetworkPort, ASearchStepChangesTheSettingsOnTheOpenConnection) {
  QTcpServer fake;
  ASSERT_TRUE(fake.listen(QHostAddress::LocalHost, 0));
  Cli cli;
  cli.Start({"detect", "--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(fake.serverPort()), "--tick", "125"});
  ASSERT_TRUE(fake.waitForNewConnection(kStartWaitMs));
  QTcpSocket* peer = fake.nextPendingConnection();
  peer->write(QByteArray::fromHex("fffd2c"));
  // IAC SB COM-PORT-OPTION code value IAC SE, answered with code + 100.
  static const QRegularExpression request(QStringLiteral("\xff\xfa,([\x01-\x04])(.*?)\xff\xf0"),
                                          QRegularExpression::DotMatchesEverythingOption);
  QString heard;  // as Latin-1, one character a byte
  QStringList bauds;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        peer->waitForReadyRead(20);
        heard += QString::fromLatin1(peer->readAll());
        for (auto match = request.match(heard); match.hasMatch(); match = request.match(heard)) {
          const QString code = match.captured(1);
          if (code == "\x01") bauds << match.captured(2);
          peer->write((QStringLiteral("\xff\xfa,") + QChar(code[0].unicode() + 100) + match.captured(2) +
                       QStringLiteral("\xff\xf0")).toLatin1());
          heard.remove(0, match.capturedEnd());
        }
        return bauds.size() >= 4;
      },
      kRunWaitMs));
  ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
  EXPECT_EQ(cli.Finish().exitCode, 130);
  EXPECT_GE(QSet<QString>(bauds.begin(), bauds.end()).size(), 2) << "every step at one rate?";
  EXPECT_FALSE(fake.waitForNewConnection(0) || fake.hasPendingConnections()) << "a search step connected again";
}

TEST_F(NetworkPort, CtrlCWhileConnectingEndsAtOnce) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  Cli cli;
  cli.Start({"read", "--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort())});
  ASSERT_TRUE(silent.waitForNewConnection(kStartWaitMs));  // it waits for the server to speak
  ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
  const Outcome run = cli.Finish();
  EXPECT_EQ(run.exitCode, 130) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("interrupted")) << run.err.toStdString();
}

TEST_F(NetworkPort, BadNamesAreRefusedBeforeAnythingIsSent) {
  const struct {
    QStringList arguments;
    QString fault;
  } cases[] = {
      {{"--port", "rfc2217://"}, "no host and port"},
      {{"--port", "rfc2217://host"}, "no port number"},
      {{"--port", "rfc2217://host:0"}, "must be 1 to 65535"},
      {{"--port", "rfc2217://host:65536"}, "must be 1 to 65535"},
      {{"--port", "rfc2217://host:4001/ttyS0"}, "takes no path"},
      {{"--port", "ssh://host:22"}, "unknown scheme"},
      {{"--port", "tcp://host:4001"}, "cannot search"},
      {{"--port", "rfc2217://Host:4001", "--port", "rfc2217://host:4001"}, "name the same port"},
  };
  for (const auto& each : cases) {
    const Outcome run = RunCli(QStringList{"read", "--json"} + each.arguments);
    EXPECT_EQ(run.exitCode, 2) << each.arguments.join(u' ').toStdString();
    EXPECT_TRUE(run.err.contains(each.fault)) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out.split(u'\n').front().toUtf8()).object()["error"].toString(), "usage");
  }
}

}  // namespace
}  // namespace morvane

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

// ser2net serving `device` on a port of its own: in RFC 2217 mode, or raw
// with the line fixed at `line` (ser2net's form, "9600o81"). In RFC 2217 mode
// the line starts at 1200 baud without parity, where no radio here listens: a
// frame sent before the server has taken its settings is not heard.
class Server {
 public:
  enum class Mode { Rfc2217, Raw };
  Server(const QString& folder, const QString& device, Mode mode = Mode::Rfc2217, const QString& line = "1200n81")
      : port_(FreePort()), mode_(mode) {
    const QString program = QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    EXPECT_FALSE(program.isEmpty()) << "ser2net is not installed (./run test installs it)";
    const QString config = folder + QStringLiteral("/ser2net-%1.yaml").arg(port_);
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    const QString accepter = mode == Mode::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
    file.write(QStringLiteral("%YAML 1.1\n---\n"
                              "connection: &radio\n"
                              "  accepter: %1,127.0.0.1,%2\n"
                              "  connector: serialdev,%3,%4,local\n"
                              "  options:\n"
                              "    mdns: false\n")
                   .arg(accepter).arg(port_).arg(device, line).toUtf8());
    file.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, {"-n", "-c", config});
    EXPECT_TRUE(process_.waitForStarted(kStartWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listening(port_); }, kStartWaitMs)) << "ser2net did not listen";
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
  [[nodiscard]] quint16 port() const { return port_; }
  [[nodiscard]] QString Address() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(mode_ == Mode::Rfc2217 ? "rfc2217" : "tcp").arg(port_);
  }

 private:
  quint16 port_;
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
  std::unique_ptr<Radio> StartRadio(QStringList arguments = {}) {
    return std::make_unique<Radio>(Path("radio"), arguments);
  }
  std::unique_ptr<Server> StartServer(const Radio& radio, Server::Mode mode = Server::Mode::Rfc2217,
                                      const QString& line = "1200n81") {
    return std::make_unique<Server>(dir_.path(), radio.path(), mode, line);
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
  EXPECT_TRUE(file.readAll().contains("to acknowledge 9600,O,8,1; sent without it"));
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

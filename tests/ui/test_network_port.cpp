// The window on a port of a serial device server: MORVANE_COM1 names the
// real ser2net, which serves the simulated radio's pseudo-terminal. The
// window is real (offscreen), its notices real message boxes closed with OK.

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "serial/port_link.h"
#include "sim/simulated_radio.h"
#include "test_main_window_fixture.h"
#include "tests/serial/loopback_ports.h"
#include "ui/main_window.h"

namespace morvane {
namespace {

using test::NoticeCloser;

constexpr int kStartWaitMs = 5000;
constexpr int kDetectionWaitMs = 20000;

using test::FreePort;
using test::Listening;

class NetworkWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override {
    form_.reset();
    qunsetenv("MORVANE_COM1");
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();  // so that it removes its lock file
      if (!server_.waitForFinished(kStartWaitMs)) server_.kill();
      server_.waitForFinished(kStartWaitMs);
    }
  }
  // ser2net in RFC 2217 mode in front of `device`, its line at first where
  // the radio does not listen.
  QString StartServer(const std::string& device) {
    const QString program = QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    EXPECT_FALSE(program.isEmpty()) << "ser2net is not installed (./run test installs it)";
    const quint16 port = FreePort();
    QFile config(dir_.filePath("ser2net.yaml"));
    EXPECT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("%YAML 1.1\n---\nconnection: &radio\n"
                                "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                "  connector: serialdev,%2,1200n81,local\n"
                                "  options:\n    mdns: false\n")
                     .arg(port).arg(QString::fromStdString(device)).toUtf8());
    config.close();
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.start(program, {"-n", "-c", config.fileName()});
    EXPECT_TRUE(server_.waitForStarted(kStartWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listening(port); }, kStartWaitMs)) << "ser2net did not listen";
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
  }
  void OpenWindow(const QString& port) {
    qputenv("MORVANE_COM1", port.toUtf8());
    form_ = std::make_unique<Form1>(serial_);
    serial_.SetOpeningHandlers([this] { form_->controller().OnPortOpened(); },
                               [this](const SerialError& error) { form_->controller().OnPortOpenFailed(error); });
    form_->Load();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  [[nodiscard]] int Count(const QString& text) const {
    int n = 0;
    for (const auto& notice : closer_.notices) n += notice.text == text ? 1 : 0;
    return n;
  }
  [[nodiscard]] bool WaitForNotice(const QString& text, int bound) {
    return QTest::qWaitFor([&] { return Count(text) >= 1 && closer_.idle(); }, bound);
  }
  void Click(const char* button) {
    auto* widget = form_->findChild<QPushButton*>(button);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isEnabled()) << button;
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  QString Text(const char* field) { return form_->findChild<QLineEdit*>(field)->text(); }

  QTemporaryDir dir_;
  QProcess server_;
  PortLink serial_;
  std::unique_ptr<Form1> form_;
  NoticeCloser closer_;
};

TEST_F(NetworkWindow, DetectsAndReadsARadioBehindTheServer) {
  sim::RadioConfig config;
  config.parameters = {433925.5, 434000, RateCode::R9600, RateCode::R4800, ParityCode::Odd};
  config.linkPath = dir_.filePath("radio").toStdString();
  sim::SimulatedRadio radio(config);
  OpenWindow(StartServer(radio.portPath()));

  Click("Command4");
  ASSERT_TRUE(WaitForNotice("检测到设备。", kDetectionWaitMs));
  EXPECT_EQ(FormatLineSettings(serial_.Settings()), "9600,O,8,1");
  Click("Command1");
  ASSERT_TRUE(WaitForNotice("读取完毕！", kStartWaitMs));
  EXPECT_EQ(Text("Text3"), "9600");
  EXPECT_EQ(Text("Text5"), "奇");
  EXPECT_EQ(Text("Text6"), "433925.5");
  // Every frame the radio heard, it heard under its own settings and answered.
  for (const auto& frame : radio.heardFrames()) {
    EXPECT_EQ(frame.lineSettings, "9600,O,8,1");
    EXPECT_TRUE(frame.answered);
  }
}

TEST_F(NetworkWindow, AServerThatCannotBeReachedIsNamedInANoticeOfItsOwn) {
  const QString nobody = QStringLiteral("rfc2217://127.0.0.1:%1").arg(FreePort());
  OpenWindow(nobody);
  const QString notice = "无法连接网络串口" + nobody + "：连接被拒绝，该地址没有服务在监听。";
  ASSERT_TRUE(WaitForNotice(notice, kStartWaitMs));
  // Start-up (done by now: its notices are modal) opened the port three
  // times; the operator is told once.
  EXPECT_EQ(Count(notice), 1);
  EXPECT_EQ(Count("此串口已被占用，请换另一串口！"), 0);
}

// A server that accepts and never says a word: the window is drawn and takes
// clicks while it connects, and says so once, after the bound.
TEST_F(NetworkWindow, StaysResponsiveWhileItConnectsToASilentServer) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  int connections = 0;
  std::vector<std::unique_ptr<QTcpSocket>> accepted;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    ++connections;
    accepted.emplace_back(silent.nextPendingConnection());
  });
  serial_.SetOpenWait(std::chrono::milliseconds{1500});
  int ticks = 0;
  QTimer ticking;
  QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
  ticking.start(10);

  const QString port = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
  OpenWindow(port);
  ASSERT_TRUE(serial_.OpeningUnderWay());
  const int before = ticks;
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 5; }, kStartWaitMs));
  Click("Command6");
  EXPECT_EQ(closer_.dialogs.size(), 1U);
  EXPECT_TRUE(serial_.OpeningUnderWay()) << "the click landed while the window was connecting";

  const QString notice = "无法连接网络串口" + port + "：服务器没有应答。";
  ASSERT_TRUE(WaitForNotice(notice, kStartWaitMs));
  EXPECT_EQ(Count(notice), 1);
  // Start-up opened the port three times: one connection, one notice.
  EXPECT_EQ(connections, 1);
  EXPECT_EQ(closer_.notices.size(), 1U);
  EXPECT_FALSE(serial_.PortOpen());
}

}  // namespace
}  // namespace morvane

// The link controller with the real QtSerialLink on a pseudo-terminal,
// against the simulated radio, driven by the Qt event loop.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "link/link_controller.h"
#include "serial/qt_serial_link.h"
#include "sim/simulated_radio.h"
#include "tests/serial/headless_view.h"

namespace morvane {
namespace {

using test::HeadlessView;
using test::NoticeKind;
using test::WaitUntil;
using namespace std::chrono_literals;

// The default bound in WaitForNotice, for a notice that needs only one exchange with the radio.
constexpr auto kReplyWait = 5s;
// A detection run walks at most the twelve settings at 500 ms a tick.
constexpr auto kDetectionWait = 20s;
// Entry indexes handed to SelectListEntry for the port, rate and parity lists.
constexpr int kCom1 = 0;
constexpr int kRate9600 = 3;
constexpr int kRate2400 = 1;
constexpr int kParityOdd = 1;
constexpr int kParityNone = 0;

// CountNotices compares whole texts, so these must match the controller's notices exactly, or
// every wait on them runs out its bound.
constexpr const char* kReadDoneNotice = "读取完毕！";
constexpr const char* kWriteDoneNotice = "写入成功！";
constexpr const char* kActivateDoneNotice = "激活成功！";
constexpr const char* kDeviceFoundNotice = "检测到设备。";
constexpr const char* kPortBusyNotice = "此串口已被占用，请换另一串口！";

// A radio that answers at the settings the link starts with, so StartUp's read succeeds with no
// detection.
const RadioParameters kRadioAtStartUpSettings{227000, 227000, RateCode::R4800, RateCode::R9600,
                                              ParityCode::None};

class LinkOverPty : public testing::Test {
 protected:
  // Each test calls this first: the radio's port is published through MORVANE_COM1, every serial
  // event is routed to the controller, and the view is bound before any controller call.
  void StartRadio(const RadioParameters& parameters) {
    ASSERT_TRUE(dir_.isValid());
    sim::RadioConfig config;
    config.parameters = parameters;
    config.linkPath = dir_.filePath(QStringLiteral("radio")).toStdString();
    radio_ = std::make_unique<sim::SimulatedRadio>(config);
    qputenv("MORVANE_COM1", QByteArray::fromStdString(radio_->portPath()));
    link_.SetOnComm([this] { controller_.OnSerialEvent(); });
    view_.Bind(controller_);
  }

  // Runs the event loop until text has been shown at least count times; a second read therefore
  // waits with count 2. Returns false once bound passes.
  [[nodiscard]] bool WaitForNotice(const std::string& text, std::size_t count = 1,
                                   std::chrono::milliseconds bound = kReplyWait) {
    return WaitUntil([&] { return view_.CountNotices(text) >= count; }, bound);
  }

  // controller_ is built from view_ and link_, so those two are declared before it.
  QTemporaryDir dir_;
  std::unique_ptr<sim::SimulatedRadio> radio_;
  HeadlessView view_;
  QtSerialLink link_;
  LinkController controller_{view_, link_};
};

TEST_F(LinkOverPty, StartUpReadFillsTheDisplay) {
  StartRadio({433925.5, 434000, RateCode::R4800, RateCode::R2400, ParityCode::None});
  controller_.StartUp();
  EXPECT_TRUE(link_.PortOpen());
  EXPECT_EQ(link_.Settings(), kStartUpSettings);

  ASSERT_TRUE(WaitForNotice(kReadDoneNotice));
  EXPECT_EQ(view_.FieldText(FieldId::Text6), "433925.5");
  EXPECT_EQ(view_.FieldText(FieldId::Text7), "434000");
  EXPECT_EQ(view_.FieldText(FieldId::Text3), "4800");
  EXPECT_EQ(view_.FieldText(FieldId::Text4), "2400");
  EXPECT_EQ(view_.FieldText(FieldId::Text5), "无");
  // Only the read's notice was shown: opening the port and reading raised nothing else.
  EXPECT_EQ(view_.notices().size(), 1u);
}

TEST_F(LinkOverPty, WriteReadBackActivateAndOneNoticeForAWrongAcknowledgement) {
  StartRadio(kRadioAtStartUpSettings);
  controller_.StartUp();
  ASSERT_TRUE(WaitForNotice(kReadDoneNotice));

  // Interface rate and parity stay those the line runs at; the rest changes.
  view_.SelectListEntry(ListId::Combo1, 2);  // 4800, and reopens the port
  view_.SelectListEntry(ListId::Combo2, kRate2400);
  view_.SelectListEntry(ListId::Combo3, kParityNone);
  view_.SetFieldText(FieldId::Text1, "433500");
  view_.SetFieldText(FieldId::Text2, "434500");
  controller_.WriteParameters();
  ASSERT_TRUE(WaitForNotice(kWriteDoneNotice));
  EXPECT_EQ(radio_->parameters().transmitKHz, 433500);
  EXPECT_EQ(radio_->parameters().channelRate, RateCode::R2400);

  controller_.ReadParameters();
  ASSERT_TRUE(WaitForNotice(kReadDoneNotice, 2));
  EXPECT_EQ(view_.FieldText(FieldId::Text6), "433500");
  EXPECT_EQ(view_.FieldText(FieldId::Text7), "434500");
  EXPECT_EQ(view_.FieldText(FieldId::Text4), "2400");

  controller_.ActivateDevice();
  ASSERT_TRUE(WaitForNotice(kActivateDoneNotice));

  // From here every acknowledgement the radio sends is wrong: the write must fail with a single
  // App notice and leave Timer2 stopped.
  radio_->setFaults({.wrongAcks = true});
  controller_.WriteParameters();
  const std::string failure = "写入不成功!";
  ASSERT_TRUE(WaitForNotice(failure));
  EXPECT_EQ(view_.notices().back().kind, NoticeKind::App);
  EXPECT_FALSE(view_.timerActive(TimerId::Timer2)) << "no second failure tick can follow";
  EXPECT_EQ(view_.CountNotices(failure), 1u);
  EXPECT_EQ(view_.CountNotices(kWriteDoneNotice), 1u);
}

// The operator keeps "读取完毕！" open while detection goes on: the handshake
// answer is handled inside that wait and ends the run.
TEST_F(LinkOverPty, DetectionFromStartUpSettingsFindsARadioAtNineSixHundredOdd) {
  StartRadio({227000, 227000, RateCode::R9600, RateCode::R9600, ParityCode::Odd});
  // The read notice stays open until the device-found notice exists, so detection's handshake is
  // handled inside that nested wait; the depth check below proves it.
  view_.holdNotice = [this](const std::string& text) {
    return text == kReadDoneNotice && view_.CountNotices(kDeviceFoundNotice) == 0;
  };
  controller_.StartUp();
  controller_.StartDetection();
  ASSERT_TRUE(WaitForNotice(kDeviceFoundNotice, 1, kDetectionWait));

  const auto& notices = view_.notices();
  ASSERT_GE(notices.size(), 2u);
  EXPECT_EQ(notices[notices.size() - 2].text, kReadDoneNotice);
  EXPECT_EQ(notices.back().depth, 2) << "found while the read notice was still open";
  EXPECT_EQ(FormatLineSettings(link_.Settings()), "9600,O,8,1");
  EXPECT_TRUE(link_.PortOpen());
  EXPECT_FALSE(view_.timerActive(TimerId::Timer1));
  EXPECT_EQ(view_.lamp(), IndicatorLamp::Green);
  EXPECT_TRUE(view_.commandsEnabled());
  EXPECT_EQ(view_.FieldText(FieldId::Text3), "9600");
  EXPECT_EQ(view_.FieldText(FieldId::Text5), "奇");
  // Everything the radio answered was sent under its own settings.
  for (const auto& frame : radio_->heardFrames()) {
    if (frame.answered) {
      EXPECT_EQ(frame.lineSettings, "9600,O,8,1");
    }
  }
}

TEST_F(LinkOverPty, RadioVanishingAndReturningIsRecoveredByReselectingThePort) {
  StartRadio(kRadioAtStartUpSettings);
  controller_.StartUp();
  ASSERT_TRUE(WaitForNotice(kReadDoneNotice));

  // The wait polls PortOpen, not a notice: losing the port shows none, which the final count of
  // three notices confirms.
  radio_->Vanish();
  ASSERT_TRUE(WaitUntil([&] { return !link_.PortOpen(); }, kReplyWait));
  controller_.ReadParameters();  // fails silently on the closed port
  // With the radio gone, reselecting COM1 fails and shows kPortBusyNotice once.
  view_.SelectListEntry(ListId::Combo4, kCom1);
  EXPECT_EQ(view_.CountNotices(kPortBusyNotice), 1u);
  EXPECT_FALSE(link_.PortOpen());

  radio_->Return();
  // After Return the same reselection opens the port at once, so PortOpen is asserted with no
  // wait.
  view_.SelectListEntry(ListId::Combo4, kCom1);
  ASSERT_TRUE(link_.PortOpen());
  controller_.ReadParameters();
  ASSERT_TRUE(WaitForNotice(kReadDoneNotice, 2));
  EXPECT_EQ(view_.notices().size(), 3u) << "read, port notice, read: nothing else";
}

TEST_F(LinkOverPty, PortHeldByAnotherProgramIsReportedAtStartUp) {
  StartRadio(kRadioAtStartUpSettings);
  // The helper holds the radio's slave side and prints held once it does; waiting for that line
  // means the open below always finds the port taken.
  QProcess holder;
  holder.start(QStringLiteral(MORVANE_PORT_HOLDER), {QString::fromStdString(radio_->slavePath())});
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  ASSERT_EQ(holder.readLine().trimmed(), "held");

  // The open must throw SerialError with kErrorPortInUse; reaching FAIL means the open succeeded.
  try {
    link_.SetPortOpen(true);
    FAIL() << "opened a port another program holds";
  } catch (const SerialError& error) {
    EXPECT_EQ(error.number(), kErrorPortInUse);
  }
  // StartUp reports the same trouble as one App notice naming COM1, leaves the port closed and no
  // operation pending.
  controller_.StartUp();
  ASSERT_EQ(view_.notices().size(), 1u);
  EXPECT_EQ(view_.notices()[0].kind, NoticeKind::App);
  EXPECT_EQ(view_.notices()[0].text, "COM1已被占用，换其它端口号再试一次。");
  EXPECT_FALSE(link_.PortOpen());
  EXPECT_EQ(controller_.state().pendingOperation, PendingOperation::None);

  // The holder is expected to end once its input closes; waiting for it lets the port go before
  // the fixture is torn down.
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(5000));
}

}  // namespace
}  // namespace morvane

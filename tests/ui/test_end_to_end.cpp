// The whole program as an operator meets it: the real window on the offscreen
// platform, the real serial port on a pseudo-terminal, and the simulated
// radio behind it. Buttons are clicked, entries typed into and every notice
// is a real message box closed with OK.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "serial/qt_serial_link.h"
#include "sim/simulated_radio.h"
#include "test_main_window_fixture.h"
#include "ui/main_window.h"

namespace morvane {
namespace {

using test::NoticeCloser;

constexpr int kReplyWaitMs = 5000;
// A detection run walks the twelve line settings at 500 ms a tick.
constexpr int kDetectionWaitMs = 20000;

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    sim::RadioConfig config;
    // The radio listens at the settings the program opens the port with.
    config.parameters = {433925.5, 434000, RateCode::R4800, RateCode::R2400, ParityCode::None};
    config.linkPath = dir_.filePath(QStringLiteral("radio")).toStdString();
    radio_ = std::make_unique<sim::SimulatedRadio>(config);
    qputenv("MORVANE_COM1", QByteArray::fromStdString(radio_->portPath()));
    form_ = std::make_unique<Form1>(serial_);
  }
  void TearDown() override { qunsetenv("MORVANE_COM1"); }

  template <typename T = QWidget>
  T* Child(const char* name) {
    auto* widget = form_->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString Text(const char* field) { return Child<QLineEdit>(field)->text(); }
  QStringList Display() {
    return {Text("Text3"), Text("Text4"), Text("Text5"), Text("Text6"), Text("Text7")};
  }
  [[nodiscard]] int Count(const QString& text) const {
    int n = 0;
    for (const auto& notice : closer_.notices) n += notice.text == text ? 1 : 0;
    return n;
  }
  [[nodiscard]] bool WaitForNotice(const QString& text, int count, int bound = kReplyWaitMs) {
    return QTest::qWaitFor([&] { return Count(text) >= count && closer_.idle(); }, bound);
  }
  void Choose(const char* list, int entry) {
    auto* combo = Child<QComboBox>(list);
    combo->setFocus();
    while (combo->currentIndex() < entry) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > entry) QTest::keyClick(combo, Qt::Key_Up);
  }
  void Type(const char* entry, const QString& text) {
    auto* edit = Child<QLineEdit>(entry);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void Click(const char* button) {
    ASSERT_TRUE(Child<QPushButton>(button)->isEnabled()) << button;
    QTest::mouseClick(Child(button), Qt::LeftButton);
  }
  void DetectAndWaitForTheRadio(int foundNotices) {
    Click("Command4");
    ASSERT_TRUE(WaitForNotice("检测到设备。", foundNotices, kDetectionWaitMs));
    EXPECT_FALSE(Child<QTimer>("Timer1")->isActive());
    EXPECT_EQ(Child<QLabel>("Image1")->accessibleName(), "绿灯");
    for (const char* name : {"Command1", "Command2", "Command3"}) {
      EXPECT_TRUE(Child(name)->isEnabled()) << name;
    }
  }

  QTemporaryDir dir_;
  std::unique_ptr<sim::SimulatedRadio> radio_;
  QtSerialLink serial_;
  std::unique_ptr<Form1> form_;
  NoticeCloser closer_;
};

TEST_F(EndToEnd, StartUpReadDetectionWriteAndReadUnderTheNewLineSettings) {
  form_->Load();
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));

  // The read sent at start-up fills the display while the buttons stay off.
  ASSERT_TRUE(WaitForNotice("读取完毕！", 1));
  EXPECT_EQ(Display(), (QStringList{"4800", "2400", "无", "433925.5", "434000"}));
  EXPECT_FALSE(Child("Command1")->isEnabled());

  // The start-up answer makes the first tick an answered one: the handshake
  // under the same settings finds the radio at once.
  DetectAndWaitForTheRadio(1);

  // New parameters, with the radio's own line moved to 9600 baud, odd parity.
  Type("Text1", "435125");
  Type("Text2", "436250");
  EXPECT_EQ(Text("Text1"), "435125");
  Choose("Combo1", 3);  // 9600
  Choose("Combo2", 2);  // 4800
  Choose("Combo3", 1);  // 奇
  Click("Command2");
  ASSERT_TRUE(WaitForNotice("写入成功！", 1));
  const RadioParameters written = radio_->parameters();
  EXPECT_EQ(written.transmitKHz, 435125);
  EXPECT_EQ(written.receiveKHz, 436250);
  EXPECT_EQ(written.interfaceRate, RateCode::R9600);
  EXPECT_EQ(written.channelRate, RateCode::R4800);
  EXPECT_EQ(written.parity, ParityCode::Odd);

  // The radio now hears only 9600,O,8,1, and the port followed it there when
  // the notice was closed: the read is answered without a new search.
  EXPECT_EQ(FormatLineSettings(serial_.Settings()), "9600,O,8,1");
  Click("Command1");
  ASSERT_TRUE(WaitForNotice("读取完毕！", 2));
  EXPECT_EQ(Display(), (QStringList{"9600", "4800", "奇", "435125", "436250"}));
  EXPECT_EQ(Count("检测到设备。"), 1);
  EXPECT_EQ(Count("检测不到设备！"), 0);
}

// Two stray bytes in front of every reply, in the same piece, as an RS-485
// converter's turnaround glitch gives them: the radio is still read and found.
TEST_F(EndToEnd, ARadioBehindLineNoiseIsReadAndFound) {
  sim::RadioFaults faults;
  faults.noiseBeforeReply = {0x55, 0x00};
  radio_->setFaults(faults);
  form_->Load();
  form_->show();
  ASSERT_TRUE(WaitForNotice("读取完毕！", 1));
  EXPECT_EQ(Display(), (QStringList{"4800", "2400", "无", "433925.5", "434000"}));
  DetectAndWaitForTheRadio(1);
  Click("Command1");
  ASSERT_TRUE(WaitForNotice("读取完毕！", 2));
  EXPECT_EQ(Count("检测不到设备！"), 0);
}

// Under English the same run speaks English: the notices, the lamp's name and
// the parity the display shows.
TEST_F(EndToEnd, AnEnglishWindowDetectsAndReadsInEnglish) {
  form_.reset();  // the port serves one window at a time
  form_ = std::make_unique<Form1>(serial_, Language::English);
  form_->Load();
  form_->show();
  ASSERT_TRUE(WaitForNotice("Parameters read.", 1));
  EXPECT_EQ(Display(), (QStringList{"4800", "2400", "None", "433925.5", "434000"}));
  Click("Command4");
  ASSERT_TRUE(WaitForNotice("Radio detected.", 1, kDetectionWaitMs));
  EXPECT_EQ(Child<QLabel>("Image1")->accessibleName(), "Green light");
  Choose("Combo3", 2);  // Even
  Click("Command2");
  ASSERT_TRUE(WaitForNotice("Parameters written.", 1));
  Click("Command1");
  ASSERT_TRUE(WaitForNotice("Parameters read.", 2));
  EXPECT_EQ(Text("Text5"), "Even");
  QStringList texts;
  for (const auto& notice : closer_.notices) texts << notice.title + u'|' + notice.text;
  EXPECT_EQ(texts, (QStringList{"|Parameters read.", "|Radio detected.", "|Parameters written.", "|Parameters read."}));
}

// MORVANE_TRACE records what went over the line; the window does the same.
TEST_F(EndToEnd, TheFrameTraceRecordsTheWindowsExchanges) {
  const QString trace = dir_.filePath(QStringLiteral("trace.txt"));
  const QByteArray outer = qgetenv("MORVANE_TRACE");
  qputenv("MORVANE_TRACE", QFile::encodeName(trace));
  form_.reset();  // the port serves one window at a time
  form_ = std::make_unique<Form1>(serial_);
  qputenv("MORVANE_TRACE", outer);
  form_->Load();
  form_->show();
  ASSERT_TRUE(WaitForNotice("读取完毕！", 1));
  DetectAndWaitForTheRadio(1);
  EXPECT_EQ(Display(), (QStringList{"4800", "2400", "无", "433925.5", "434000"}));

  QFile file(trace);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QStringList frames;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.isEmpty()) frames << QString::fromUtf8(line).section(u' ', 1, -1, QString::SectionSkipEmpty);
  }
  // The start-up read and its answer, then the handshake and its answer.
  const QString reply = QStringLiteral("F0 AA 7C 2D DD 19 80 50 DE 19 C6 0D");
  const QStringList expected{"COM1 -> 4800,N,8,1 F0 CC 0D", "COM1 <- 4800,N,8,1 " + reply,
                             "COM1 -> 4800,N,8,1 F0 CC 0D", "COM1 <- 4800,N,8,1 " + reply};
  EXPECT_EQ(frames.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

}  // namespace
}  // namespace morvane

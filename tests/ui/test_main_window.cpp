// The main window as a real Qt window on the offscreen platform, with a
// recording serial port: its controls, the event rules the controller relies
// on, the notices and the lamp.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/link_controller.h"
#include "test_main_window_fixture.h"
#include "ui/indicator_lamp.h"
#include "ui/main_window.h"

namespace morvane {

// Stands in for the desktop when a file is to be opened.
class UrlSink : public QObject {
  Q_OBJECT
 public:
  // Every URL the desktop was asked to open, in call order.
  QList<QUrl> urls;
 public slots:
  // Target slot for QDesktopServices::setUrlHandler: it records the URL and opens nothing.
  void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

using test::FakeSerialLink;
using test::NoticeCloser;
using namespace std::chrono_literals;

// The ground of the editable fields and lists, and the text colour expected of every field.
const QColor kBlack(0, 0, 0);
const QColor kCyan(0, 255, 255);

// Each test gets a fresh recording port, a window built on that port, and a NoticeCloser. Members
// are destroyed in reverse order, so the window goes before the port it was built on.
class WindowTest : public ::testing::Test {
 protected:
  // Finds a descendant of the window by object name. If none is found, it records a non-fatal
  // failure naming it and returns null, so callers can ASSERT on the result.
  template <typename T = QWidget>
  T* Child(const char* name) {
    auto* widget = form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Everything logged from now on.
  void ClearLog() { serial.log.clear(); }
  // The window shown, its radio buttons enabled, and a radio holding
  // `parameters` read: "读取完毕！" closed and "当前参数" filled.
  bool ReadRadio(const RadioParameters& parameters) {
    // Enabling the device commands directly means no detect has to run before the read.
    form->Load();
    form->show();
    form->SetDeviceCommandsEnabled(true);
    // A parameter reply has the write frame's form.
    const auto reply = *EncodeWriteCommand(parameters);
    // The read is started before the reply is fed in, so the controller is already waiting when
    // the bytes arrive.
    form->controller().ReadParameters();
    serial.Receive({reply.begin(), reply.end()});
    // Polls for up to five seconds until the notice has been dismissed and the current-parameters
    // fields are filled; false means the read never completed.
    return QTest::qWaitFor([&] { return closer.idle() && !Child<QLineEdit>("Text3")->text().isEmpty(); }, 5000);
  }

  FakeSerialLink serial;
  // Built from serial, so it must stay declared after it.
  std::unique_ptr<Form1> form = std::make_unique<Form1>(serial);
  // Records the notices, questions and dialogs the window raises; tests read its lists and its
  // idle state.
  NoticeCloser closer;
};

// Reduces a control to the one string a user sees: a frame's title; the text of a label, entry or
// button; or a list's entries joined with '|'. Any other widget, such as the status bar, gives an
// empty string.
QString ShownText(QWidget* widget) {
  if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  if (auto* list = qobject_cast<QComboBox*>(widget)) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries.join('|');
  }
  return {};
}

TEST_F(WindowTest, ControlsStandAsDesigned) {
  // The port list is expected to hold COM1 to COM16 in order.
  const QString ports = [] {
    QStringList names;
    for (int n = 1; n <= 16; ++n) names << QStringLiteral("COM%1").arg(n);
    return names.join('|');
  }();
  // One row per control: object name, class, parent name, shown text, geometry in the parent's
  // coordinates, and enabled state before any detect.
  struct Row {
    const char* name;
    const char* kind;
    const char* parent;
    QString text;
    QRect place;
    bool enabled;
  };
  // Only Command1 to Command3 start disabled.
  const Row rows[] = {
      {"Frame1", "QGroupBox", "Form1", "设置参数", {16, 10, 249, 177}, true},
      {"Label5", "QLabel", "Frame1", "串行端口：", {16, 25, 65, 17}, true},
      {"Combo4", "QComboBox", "Frame1", ports, {88, 22, 145, 23}, true},
      {"Label1", "QLabel", "Frame1", "接口速率：", {16, 49, 65, 17}, true},
      {"Combo1", "QComboBox", "Frame1", "1200|2400|4800|9600", {88, 45, 145, 23}, true},
      {"Label2", "QLabel", "Frame1", "信道速率：", {16, 73, 65, 17}, true},
      {"Combo2", "QComboBox", "Frame1", "1200|2400|4800|9600", {88, 70, 145, 23}, true},
      {"Label3", "QLabel", "Frame1", "校验格式：", {16, 97, 65, 17}, true},
      {"Combo3", "QComboBox", "Frame1", "无|奇|偶", {88, 94, 145, 23}, true},
      {"Label4", "QLabel", "Frame1", "发射频点：", {16, 121, 65, 17}, true},
      {"Text1", "QLineEdit", "Frame1", "227000", {88, 118, 120, 23}, true},
      {"Label7", "QLabel", "Frame1", "KHz", {208, 120, 25, 25}, true},
      {"Label6", "QLabel", "Frame1", "接收频点：", {16, 145, 65, 17}, true},
      {"Text2", "QLineEdit", "Frame1", "227000", {88, 142, 120, 23}, true},
      {"Label8", "QLabel", "Frame1", "KHz", {207, 143, 25, 25}, true},
      {"Frame2", "QGroupBox", "Form1", "当前参数", {16, 200, 249, 161}, true},
      {"Label11", "QLabel", "Frame2", "接口速率：", {18, 27, 65, 17}, true},
      {"Text3", "QLineEdit", "Frame2", "", {88, 22, 145, 23}, true},
      {"Label10", "QLabel", "Frame2", "信道速率：", {18, 52, 65, 17}, true},
      {"Text4", "QLineEdit", "Frame2", "", {88, 47, 145, 23}, true},
      {"Label12", "QLabel", "Frame2", "校验格式：", {18, 76, 65, 17}, true},
      {"Text5", "QLineEdit", "Frame2", "", {88, 72, 145, 23}, true},
      {"Label13", "QLabel", "Frame2", "发射频点：", {18, 100, 65, 17}, true},
      {"Text6", "QLineEdit", "Frame2", "", {88, 97, 120, 23}, true},
      {"Label15", "QLabel", "Frame2", "KHz", {210, 99, 25, 25}, true},
      {"Label9", "QLabel", "Frame2", "接收频点：", {18, 124, 65, 17}, true},
      {"Text7", "QLineEdit", "Frame2", "", {88, 123, 120, 23}, true},
      {"Label14", "QLabel", "Frame2", "KHz", {209, 122, 25, 25}, true},
      {"Command4", "QPushButton", "Form1", "检测设备", {288, 17, 89, 25}, true},
      {"Command1", "QPushButton", "Form1", "读取参数", {288, 48, 89, 25}, false},
      {"Command2", "QPushButton", "Form1", "写入参数", {288, 80, 89, 25}, false},
      {"Command3", "QPushButton", "Form1", "激    活", {288, 112, 89, 25}, false},
      {"Command5", "QPushButton", "Form1", "帮    助", {288, 304, 89, 25}, true},
      {"Command6", "QPushButton", "Form1", "关    于", {288, 336, 89, 25}, true},
      {"Image1", "QLabel", "Form1", "", {313, 204, 36, 37}, true},
      {"StatusBar1", "QStatusBar", "Form1", "", {0, 369, 400, 25}, true},
  };
  // Each row is checked for class via inherits, parent by object name, shown text, exact geometry,
  // and enabled state.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* widget = Child(row.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(row.kind));
    EXPECT_EQ(widget->parentWidget()->objectName(), row.parent);
    EXPECT_EQ(ShownText(widget), row.text);
    EXPECT_EQ(widget->geometry(), row.place);
    EXPECT_EQ(widget->isEnabled(), row.enabled);
    // Lists start with no selection and cannot be typed into.
    if (auto* list = qobject_cast<QComboBox*>(widget)) {
      EXPECT_EQ(list->currentIndex(), -1);
      EXPECT_FALSE(list->isEditable());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      // Only the two frequency entries, which start at 227000, accept typing; the
      // current-parameters fields are read-only.
      const bool entry = row.text == "227000";
      EXPECT_EQ(edit->isReadOnly(), !entry);
    }
  }
  // The lamp label holds no picture until Load.
  EXPECT_TRUE(Child<QLabel>("Image1")->pixmap().isNull());
}

// The lowest row of `image` within `area` (device pixels) that holds ink: a
// pixel that differs from the area's top right pixel, its ground, by more
// than half; -1 for none.
int LowestInkRow(const QImage& image, QRect area) {
  // The ground comes from the area's top right corner, so that pixel must be background. Ink needs
  // a summed RGB difference above 384: cyan text (0, 255, 255) on black gives 510 and counts,
  // while a half-strength edge (0, 128, 128) gives 256 and does not.
  const QColor ground = image.pixelColor(area.topRight());
  // Rows are scanned from the bottom up, so the first hit is the lowest.
  for (int y = area.bottom(); y >= area.top(); --y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int difference = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                             std::abs(c.blue() - ground.blue());
      if (difference > 3 * 128) return y;
    }
  }
  return -1;
}

TEST_F(WindowTest, UnitLabelsStandOnTheLineOfTheirEntries) {
  // The lower frame's entries start empty, so they are given digits to measure.
  form->SetFieldText(FieldId::Text6, "433500");
  form->SetFieldText(FieldId::Text7, "434000");
  form->show();
  Child("Command5")->setFocus();  // no caret in the entries
  const std::pair<const char*, const char*> pairs[] = {
      {"Text1", "Label7"}, {"Text2", "Label8"}, {"Text6", "Label15"}, {"Text7", "Label14"}};
  // Rendering at 1.0 and 2.0 checks that the alignment holds at device-pixel resolution too.
  for (const qreal scale : {1.0, 2.0}) {
    QImage image(form->size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    form->render(&image);
    // A rectangle of the frame in device pixels of the image.
    const auto device = [&](QWidget* frame, const QRect& r) {
      // Adds the frame's offset in the form, then scales both corner and size. For example,
      // Text1's inside (91, 121, 114 x 17) in Frame1 at (16, 10) becomes (107, 131) in the form,
      // and (214, 262, 228 x 34) at scale 2.
      return QRect(frame->mapTo(form.get(), r.topLeft()) * scale, r.size() * scale);
    };
    for (const auto& [entry, unit] : pairs) {
      SCOPED_TRACE(std::string(unit) + " at scale " + std::to_string(scale));
      QWidget* field = Child(entry);
      QWidget* frame = field->parentWidget();
      // Shrinking by 3 pixels on every side keeps the entry's border out of the search, so only
      // its text counts.
      const QRect inside = field->geometry().adjusted(3, 3, -3, -3);
      // Where the label overlaps the entry's border, the border is left out.
      QRect beside = Child(unit)->geometry();
      // Text1 ends at column 207 (88 + 120 - 1), so Label7 at 208 is unchanged. Label8 starts at
      // 207, so its left edge moves to 208, dropping the column it shares with Text2.
      beside.setLeft(std::max(beside.left(), field->geometry().right() + 1));
      // Digits and "KHz" have no descenders: their lowest rows are the baselines.
      const int textBaseline = LowestInkRow(image, device(frame, inside));
      const int labelBaseline = LowestInkRow(image, device(frame, beside));
      ASSERT_GE(textBaseline, 0);
      // The label's baseline must land on exactly the same device row as the entry's, with no
      // tolerance.
      EXPECT_EQ(labelBaseline, textBaseline);
    }
  }
}

TEST_F(WindowTest, IsAFixedCentredDialogWithAnEmptyStatusBar) {
  EXPECT_EQ(form->windowTitle(), "Morvane电台参数设置软件");
  // Equal minimum and maximum sizes fix the window at 400 x 394.
  EXPECT_EQ(form->minimumSize(), QSize(400, 394));
  EXPECT_EQ(form->maximumSize(), QSize(400, 394));
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(form->windowIcon().isNull());

  form->Load();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QPoint screenCentre = form->screen()->availableGeometry().center();
  // Allows up to 2 pixels of rounding between the frame's centre and the centre of the screen's
  // available area.
  EXPECT_LE((form->frameGeometry().center() - screenCentre).manhattanLength(), 2);

  // Use the window a little; nothing may write into the status bar.
  QTest::mouseMove(Child("Combo1"));
  // After a hover over a list and a detect click, both the bar's message and any labels inside it
  // must still be empty.
  QTest::mouseClick(Child("Command4"), Qt::LeftButton);
  auto* bar = Child<QStatusBar>("StatusBar1");
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  for (auto* label : bar->findChildren<QLabel*>()) EXPECT_TRUE(label->text().isEmpty());
}

TEST_F(WindowTest, HandsItsIconToTheWindowSystemOnceItsFirstFrameIsUp) {
  std::vector<qint64> handedOver;
  // Records the cache key of every icon the window reports, so the last one can be compared with
  // ProgramIcon's.
  QObject::connect(form.get(), &QWidget::windowIconChanged,
                   [&handedOver](const QIcon& icon) { handedOver.push_back(icon.cacheKey()); });
  form->Load();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The icon can arrive some time after exposure, so this polls for up to two seconds.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !form->windowIcon().isNull(); }, 2000));
  // Equal cache keys mean the same icon data, not merely an equal-looking picture.
  EXPECT_EQ(form->windowIcon().cacheKey(), ProgramIcon().cacheKey());
  ASSERT_FALSE(handedOver.empty());
  EXPECT_EQ(handedOver.back(), ProgramIcon().cacheKey());

  // Shown again later, it keeps its icon throughout.
  form->hide();
  form->show();
  // Checked straight after show, with no wait in between.
  EXPECT_EQ(form->windowIcon().cacheKey(), ProgramIcon().cacheKey());
}

TEST_F(WindowTest, AWindowHiddenBeforeItsFirstFrameKeepsItsIcon) {
  // Hiding before any frame is drawn must still leave the program icon set.
  form->show();
  form->hide();
  EXPECT_EQ(form->windowIcon().cacheKey(), ProgramIcon().cacheKey());
}

TEST_F(WindowTest, ListsBuildTheirDropDownsWhenFirstOpenedAndInTheirFont) {
  form->Load();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (const char* name : {"Combo1", "Combo2", "Combo3", "Combo4"}) {
    SCOPED_TRACE(name);
    auto* list = Child<QComboBox>(name);
    // No item view may exist as a child before the popup is first shown.
    EXPECT_EQ(list->findChild<QAbstractItemView*>(), nullptr) << "built before it was opened";
    // Opening the popup builds the view, whose font and text colour must match the list's.
    list->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->view()->isVisible(); }, 2000));
    EXPECT_EQ(list->view()->font().families().value(0), "Arial");
    EXPECT_EQ(list->view()->font().pointSize(), 9);
    EXPECT_EQ(list->view()->palette().color(QPalette::Text), kCyan);
    list->hidePopup();
  }
}

TEST_F(WindowTest, FieldsUseArialInCyanAndAreNamedByTheirLabels) {
  // The read-only fields keep the application's window-text colour as their base, while the
  // editable entries and lists use black.
  const QColor windowText = QApplication::palette().color(QPalette::WindowText);
  struct Row {
    const char* field;
    const char* label;
    QColor ground;
  };
  const Row rows[] = {
      {"Combo4", "Label5", kBlack},      {"Combo1", "Label1", kBlack},      {"Combo2", "Label2", kBlack},
      {"Combo3", "Label3", kBlack},      {"Text1", "Label4", kBlack},       {"Text2", "Label6", kBlack},
      {"Text3", "Label11", windowText}, {"Text4", "Label10", windowText}, {"Text5", "Label12", windowText},
      {"Text6", "Label13", windowText}, {"Text7", "Label9", windowText},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.field);
    auto* field = Child(row.field);
    auto* label = Child<QLabel>(row.label);
    ASSERT_TRUE(field && label);
    EXPECT_EQ(field->font().families().value(0), "Arial");
    EXPECT_EQ(field->font().pointSize(), 9);
    EXPECT_FALSE(field->font().bold());
    EXPECT_EQ(field->palette().color(QPalette::Base), row.ground);
    EXPECT_EQ(field->palette().color(QPalette::Text), kCyan);
    // Each field is tied to its label twice: as the label's buddy, and by taking the label's text
    // as its accessible name.
    EXPECT_EQ(label->buddy(), field);
    EXPECT_EQ(field->accessibleName(), label->text());
  }
  for (const char* list : {"Combo1", "Combo2", "Combo3", "Combo4"}) {
    // Closed lists must also paint their button area black with cyan text.
    EXPECT_EQ(Child(list)->palette().color(QPalette::Button), kBlack) << list;
    EXPECT_EQ(Child(list)->palette().color(QPalette::ButtonText), kCyan) << list;
  }
}

TEST_F(WindowTest, TabMovesThroughTheControlsInDesignOrder) {
  struct Row {
    bool deviceCommandsEnabled;
    QStringList order;
  };
  // Disabled buttons are skipped when device commands are off. When they are on, Command2 and
  // Command3 follow Text1 and Command1 follows Text2. Each order ends on Combo1 again, which
  // proves the cycle wraps.
  const Row rows[] = {
      {false,
       {"Combo1", "Combo2", "Combo3", "Text1", "Text2", "Command4", "Combo4", "Text3", "Text4", "Text5", "Text6",
        "Text7", "Command5", "Command6", "Combo1"}},
      {true,
       {"Combo1", "Combo2", "Combo3", "Text1", "Command2", "Command3", "Text2", "Command1", "Command4", "Combo4",
        "Text3", "Text4", "Text5", "Text6", "Text7", "Command5", "Command6", "Combo1"}},
  };
  form->show();
  // The window is made active and awaited, so that the Tab clicks move focus within it.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  for (const auto& row : rows) {
    form->SetDeviceCommandsEnabled(row.deviceCommandsEnabled);
    // Focus restarts on Combo1 for each row, and visited begins with it.
    Child("Combo1")->setFocus(Qt::TabFocusReason);
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < row.order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, row.order);
  }
}

TEST_F(WindowTest, SelectingAnEntryFromCodeReopensThePortBeforeReturning) {
  form->Load();
  struct Row {
    ListId list;
    int index;
    std::vector<std::string> log;  // what the port saw by the time the call returned
  };
  // Combo1 and Combo3 reopen the same port, and Combo4 reopens on the chosen one: index 2 is COM3,
  // so the port opens as 3. The settings string is 4800,N,8,1 in each case. Combo2 logs nothing.
  const Row rows[] = {
      {ListId::Combo1, 3, {"close", "open 1 4800,N,8,1"}},
      {ListId::Combo3, 0, {"close", "open 1 4800,N,8,1"}},
      {ListId::Combo4, 2, {"close", "open 3 4800,N,8,1"}},
      {ListId::Combo2, 1, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.list));
    ClearLog();
    form->SelectListEntry(row.list, row.index);
    // The log is compared as soon as the call returns, so any reopening must already have
    // happened.
    EXPECT_EQ(serial.log, row.log);
    EXPECT_EQ(form->SelectedListEntry(row.list), row.index);
  }
  EXPECT_EQ(form->SelectedListText(ListId::Combo4), "COM3");
}

TEST_F(WindowTest, AnOperatorsChoiceReopensThePortOnceEvenForTheSameEntry) {
  form->Load();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // Down on a closed list moves the selection one entry on; Return in the open popup re-picks the
  // entry already selected.
  const auto chooseNext = [](QComboBox* list) { QTest::keyClick(list, Qt::Key_Down); };
  const auto chooseSameInPopup = [](QComboBox* list) {
    list->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->view()->isVisible(); }, 2000));
    QTest::keyClick(list->view(), Qt::Key_Return);
  };
  struct Row {
    const char* list;
    std::function<void(QComboBox*)> choose;
    int expectedEntry;
    int reopenings;
  };
  // Each list is tried with a change and then with re-picking the same entry. Both must reopen the
  // port exactly once, except Combo2, which never reopens it.
  const Row rows[] = {
      {"Combo4", chooseNext, 1, 1}, {"Combo4", chooseSameInPopup, 1, 1}, {"Combo1", chooseNext, 1, 1},
      {"Combo1", chooseSameInPopup, 1, 1}, {"Combo3", chooseSameInPopup, 0, 1}, {"Combo2", chooseNext, 1, 0},
      {"Combo2", chooseSameInPopup, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    auto* list = Child<QComboBox>(row.list);
    ClearLog();
    row.choose(list);
    EXPECT_EQ(list->currentIndex(), row.expectedEntry);
    EXPECT_EQ(serial.Count("open"), row.reopenings);
    // The port is reopened on the one that Combo4 shows.
    if (row.reopenings > 0) {
      // Once Combo4 has moved to entry 1 (COM2), every reopening uses port 2, including those
      // triggered from Combo1 and Combo3.
      EXPECT_EQ(serial.log.back(), "open 2 4800,N,8,1");
    }
  }
}

TEST_F(WindowTest, ReplacingAnEntrysTextRunsTheFilterInsideWithTheCaretAtTheStart) {
  struct Row {
    FieldId entry;
    std::string remembered;  // the entry's last accepted text before the call
    std::string text;
    std::string shown;  // the entry's text afterwards, also remembered
  };
  const Row rows[] = {
      // Accepted only because the filter sees the caret at 0, not after the letter.
      {FieldId::Text1, "227000", "12a", "12a"},
      // Unchanged text: the filter still runs and remembers it.
      {FieldId::Text1, "1", "12a", "12a"},
      {FieldId::Text2, "5", "227000", "227000"},
      // Too long: the remembered text is put back.
      {FieldId::Text1, "4321", "1234567", "4321"},
      {FieldId::Text2, "", "", ""},
  };
  // The controller's remembered texts are set directly before each call, so each row starts from a
  // known last accepted value.
  LinkState& state = form->controller().state();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // Text1 is tied to the transmit text, Text2 to the receive text.
    std::string& remembered = row.entry == FieldId::Text1 ? state.lastTxText : state.lastRxText;
    remembered = row.remembered;
    form->SetFieldText(row.entry, row.text);
    EXPECT_EQ(form->FieldText(row.entry), row.shown);
    EXPECT_EQ(remembered, row.shown);
    // Every replacement leaves the caret at 0.
    EXPECT_EQ(form->CaretPosition(row.entry), 0);
  }
  // Text5 shows the parity text exactly as given.
  form->SetFieldText(FieldId::Text5, "偶");
  EXPECT_EQ(form->FieldText(FieldId::Text5), "偶");
}

TEST_F(WindowTest, CaretPositionsCountCharacters) {
  form->SetFieldText(FieldId::Text1, "a\xF0\x9F\x93\xA1" "b");  // a, one character outside the BMP, b
  form->SetCaretPosition(FieldId::Text1, 2);
  // Positions count characters, while QLineEdit counts UTF-16 units. Position 2 sits after the
  // character outside the BMP, which takes a surrogate pair, so the widget reports unit 3.
  EXPECT_EQ(form->CaretPosition(FieldId::Text1), 2);
  EXPECT_EQ(Child<QLineEdit>("Text1")->cursorPosition(), 3);
  form->SetCaretPosition(FieldId::Text1, 99);
  // 99 is clamped to the end of the text, which is 3 characters long.
  EXPECT_EQ(form->CaretPosition(FieldId::Text1), 3);
}

TEST_F(WindowTest, NoticesCarryTheirTitleAndIcon) {
  UrlSink desktop;
  // File URLs go to the sink for the duration of the clicks; the handler is removed afterwards.
  QDesktopServices::setUrlHandler("file", &desktop, "open");
  form->Load();
  form->show();
  form->SetDeviceCommandsEnabled(true);
  // An empty transmit frequency makes the write click fail validation, which gives the first
  // notice and sends nothing.
  form->SetFieldText(FieldId::Text1, "");
  ClearLog();

  QTest::mouseClick(Child("Command2"), Qt::LeftButton);
  // The second notice is raised directly through ShowNotice.
  form->ShowNotice(MakeNotice(NoticeId::WriteFailed, Language::Chinese));
  QTest::mouseClick(Child("Command5"), Qt::LeftButton);  // no help page beside the test program
  // The About box is recorded as a dialog rather than a notice, so three notices are expected.
  QTest::mouseClick(Child("Command6"), Qt::LeftButton);
  QDesktopServices::unsetUrlHandler("file");

  ASSERT_EQ(closer.notices.size(), 3u);
  const test::Notice expected[] = {
      {"", "频点的取值应在100000--999999之间！", QMessageBox::NoIcon},
      {"Morvane电台参数设置程序", "写入不成功!", QMessageBox::NoIcon},
      {"错误：", "调用浏览器错误！", QMessageBox::Critical},
  };
  for (std::size_t i = 0; i < closer.notices.size(); ++i) {
    EXPECT_EQ(closer.notices[i].title, expected[i].title) << i;
    EXPECT_EQ(closer.notices[i].text, expected[i].text) << i;
    EXPECT_EQ(closer.notices[i].icon, expected[i].icon) << i;
  }
  EXPECT_EQ(closer.dialogs, std::vector<QString>{"关于"});
  // None of these actions may send bytes to the port.
  EXPECT_EQ(serial.Count("out"), 0);
}

// The radio read at 9600 / 9600 / odd while the form still shows start-up's
// 1200 / 1200 / none: a write of a new frequency alone would change how the
// radio talks to the equipment wired to it, so the window asks first.
TEST_F(WindowTest, AWriteThatChangesTheRadiosLineIsAskedForFirst) {
  ASSERT_TRUE(ReadRadio({433500, 433500, RateCode::R9600, RateCode::R9600, ParityCode::Odd}));
  // Only the transmit frequency is changed by hand.
  Child<QLineEdit>("Text1")->setText("434000");

  struct Case {
    bool accept;
    int writes;
  };
  // The question is first refused, and nothing may go out; then it is accepted, and exactly one
  // frame must go out.
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    SCOPED_TRACE(c.accept ? "确定" : "取消");
    closer.acceptQuestions = c.accept;
    closer.questions.clear();
    ClearLog();
    QTest::mouseClick(Child("Command2"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.idle(); }, 5000));
    ASSERT_EQ(closer.questions.size(), 1u);
    EXPECT_EQ(closer.questions[0].title, "Morvane电台参数设置程序");
    EXPECT_EQ(closer.questions[0].text,
              "写入将改变以下参数：\n接口速率 9600 → 1200\n信道速率 9600 → 1200\n校验格式 奇 → 无\n确定要写入吗？");
    // The question's default button must be the refusing one.
    EXPECT_EQ(closer.questionDefaults.back(), "取消");
    EXPECT_EQ(serial.Count("out"), c.writes);
    // A refused write leaves the pending operation from the read; an accepted one switches it to
    // Write.
    EXPECT_EQ(form->controller().state().pendingOperation,
              c.accept ? PendingOperation::Write : PendingOperation::Read);
  }
  // What the form shows is what goes out.
  EXPECT_EQ(serial.log.back(), "out F0 AA 80 50 DE 19 C0 BE 87 0D C0 0D");
}

// A write that keeps the radio's interface rate, channel rate and parity
// goes out at once.
TEST_F(WindowTest, AWriteThatKeepsTheLineGoesOutWithoutAQuestion) {
  // The rates and parity read here equal the form's start-up values, so the line does not change.
  ASSERT_TRUE(ReadRadio({433500, 433500, RateCode::R1200, RateCode::R1200, ParityCode::None}));
  ClearLog();
  QTest::mouseClick(Child("Command2"), Qt::LeftButton);
  // Checked straight after the click, with no waiting.
  EXPECT_TRUE(closer.questions.empty());
  EXPECT_EQ(serial.Count("out"), 1);
}

TEST(WindowStartUp, ABusyFirstPortIsReportedBeforeTheWindowShows) {
  FakeSerialLink serial;
  // The fake is set to fail opening with the port-in-use error.
  serial.failOpenWith = kErrorPortInUse;
  Form1 form(serial);
  NoticeCloser closer;
  // Called as each notice is shown; the window must not be visible yet.
  closer.onShown = [&form](const test::Notice&) { EXPECT_FALSE(form.isVisible()); };
  form.Load();
  // A second Load must not repeat start-up, so only one notice is expected.
  form.Load();  // runs start-up once only
  ASSERT_EQ(closer.notices.size(), 1u);
  EXPECT_EQ(closer.notices[0].title, "Morvane电台参数设置程序");
  EXPECT_EQ(closer.notices[0].text, "COM1已被占用，换其它端口号再试一次。");
  EXPECT_EQ(closer.notices[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(serial.Count("out"), 0);
}

TEST(WindowStartUp, AMissingFirstPortIsReportedOnceBeforeTheWindowShows) {
  FakeSerialLink serial;
  // This time the failure is port-not-open, whose notice has different text and no title.
  serial.failOpenWith = kErrorPortNotOpen;
  Form1 form(serial);
  NoticeCloser closer;
  closer.onShown = [&form](const test::Notice&) { EXPECT_FALSE(form.isVisible()); };
  form.Load();
  ASSERT_EQ(closer.notices.size(), 1u);
  EXPECT_EQ(closer.notices[0].title, "");
  EXPECT_EQ(closer.notices[0].text, "此串口已被占用，请换另一串口！");
  EXPECT_EQ(serial.Count("out"), 0);
}

TEST_F(WindowTest, AWrongAcknowledgementGivesOneFailureNoticeFromTimer2) {
  // Keep the notice open for more than two timer intervals: no second tick may come.
  closer.setHold(3 * kTimerInterval);
  form->Load();
  form->SetDeviceCommandsEnabled(true);
  ClearLog();
  // With device commands enabled and the default frequencies, the click sends exactly one frame.
  QTest::mouseClick(Child("Command2"), Qt::LeftButton);
  ASSERT_EQ(serial.Count("out"), 1);
  // A reply that is not the acknowledgement; Timer2 is expected to be running afterwards to report
  // the failure.
  serial.Receive({0xF0, 0xEE, 0x00});
  auto* timer2 = Child<QTimer>("Timer2");
  EXPECT_TRUE(timer2->isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.notices.empty(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return closer.idle(); }, 5000));
  EXPECT_EQ(closer.notices[0].text, "写入不成功!");
  EXPECT_EQ(closer.notices[0].title, "Morvane电台参数设置程序");
  // After the notice, Timer2 must be stopped, and despite the long hold only one notice may
  // appear.
  EXPECT_FALSE(timer2->isActive());
  EXPECT_EQ(closer.notices.size(), 1u);
}

TEST_F(WindowTest, TheLampIsNamedAfterTheLitLight) {
  auto* image = Child<QLabel>("Image1");
  // The lamp has no accessible name before Load.
  EXPECT_TRUE(image->accessibleName().isEmpty());
  form->Load();
  EXPECT_EQ(image->accessibleName(), "红灯");
  EXPECT_FALSE(image->pixmap().isNull());

  // A run with a port that never answers: the first tick finds the start-up
  // reopening as an answer (green, buttons enabled), the next ones blink.
  QTest::mouseClick(Child("Command4"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([image] { return image->accessibleName() == "绿灯"; }, 3000));
  EXPECT_TRUE(Child("Command1")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([image] { return image->accessibleName() == "红灯"; }, 3000));
  EXPECT_FALSE(Child("Command1")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([image] { return image->accessibleName() == "黄灯"; }, 3000));
  // Timer1 is stopped so that the blinking does not outlast the test.
  form->StopTimer(TimerId::Timer1);
}

// What an accessibility client reads off the window, by design name: each
// control's name, the name of the label that labels it, and its value.
struct Accessible {
  // Keyed by object name; controls without an object name are left out.
  std::map<std::string, std::string> names;
  std::map<std::string, std::string> labels;
  std::map<std::string, std::string> values;
};

// Walks the accessibility tree depth first. For each node with a named object, it records the Name
// and Value texts and, if the node has a Label relation, the Name of the first labelling
// interface. A later node with the same object name overwrites an earlier one.
void Gather(QAccessibleInterface* node, Accessible& into) {
  if (node == nullptr) return;
  if (const QObject* object = node->object(); object != nullptr && !object->objectName().isEmpty()) {
    const std::string control = object->objectName().toStdString();
    into.names[control] = node->text(QAccessible::Name).toStdString();
    into.values[control] = node->text(QAccessible::Value).toStdString();
    const auto labelledBy = node->relations(QAccessible::Label);
    if (!labelledBy.isEmpty()) into.labels[control] = labelledBy.front().first->text(QAccessible::Name).toStdString();
  }
  for (int i = 0; i < node->childCount(); ++i) Gather(node->child(i), into);
}

// True when any character of the UTF-8 text is in the Han script.
bool HasHan(const std::string& text) {
  const QString characters = QString::fromStdString(text);
  return std::any_of(characters.begin(), characters.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

TEST(WindowLanguage, AnAccessibilityClientReadsTheWindowInItsLanguage) {
  struct Row {
    const char* control;
    bool byLabel;  // named by the label that labels it, as the lists are
    const char* chinese;
    const char* english;
  };
  // Lists are checked through the label that labels them; every other control is checked by its
  // own name.
  const Row rows[] = {
      {"Form1", false, "Morvane电台参数设置软件", "Morvane Radio Setup"},
      {"Frame1", false, "设置参数", "New parameters"},
      {"Frame2", false, "当前参数", "Current parameters"},
      {"Label5", false, "串行端口：", "Port:"},
      {"Combo4", true, "串行端口：", "Port:"},
      {"Label1", false, "接口速率：", "Baud rate:"},
      {"Combo1", true, "接口速率：", "Baud rate:"},
      {"Label2", false, "信道速率：", "Air rate:"},
      {"Combo2", true, "信道速率：", "Air rate:"},
      {"Label3", false, "校验格式：", "Parity:"},
      {"Combo3", true, "校验格式：", "Parity:"},
      {"Label4", false, "发射频点：", "TX freq.:"},
      {"Text1", false, "发射频点：", "TX freq.:"},
      {"Label7", false, "KHz", "kHz"},
      {"Label6", false, "接收频点：", "RX freq.:"},
      {"Text2", false, "接收频点：", "RX freq.:"},
      {"Label11", false, "接口速率：", "Baud rate:"},
      {"Text4", false, "信道速率：", "Air rate:"},
      {"Text5", false, "校验格式：", "Parity:"},
      {"Text6", false, "发射频点：", "TX freq.:"},
      {"Label14", false, "KHz", "kHz"},
      {"Text7", false, "接收频点：", "RX freq.:"},
      {"Command4", false, "检测设备", "Detect"},
      {"Command1", false, "读取参数", "Read"},
      {"Command2", false, "写入参数", "Write"},
      {"Command3", false, "激    活", "Activate"},
      {"Command5", false, "帮    助", "Help"},
      {"Command6", false, "关    于", "About"},
      {"Image1", false, "红灯", "Red light"},
  };
  // Each language gets its own port and window, so nothing carries over between passes.
  for (const Language language : {Language::Chinese, Language::English}) {
    SCOPED_TRACE(LanguageCode(language));
    const bool english = language == Language::English;
    FakeSerialLink serial;
    Form1 form(serial, language);
    form.Load();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Accessible seen;
    Gather(QAccessible::queryAccessibleInterface(&form), seen);
    for (const auto& row : rows) {
      EXPECT_EQ((row.byLabel ? seen.labels : seen.names)[row.control], english ? row.english : row.chinese)
          << row.control;
    }
    // After Load the parity list shows its first entry.
    EXPECT_EQ(seen.values["Combo3"], english ? "None" : "无");
    QStringList parities;
    for (int i = 0; i < 3; ++i) parities << form.findChild<QComboBox*>("Combo3")->itemText(i);
    EXPECT_EQ(parities.join('|'), english ? "None|Odd|Even" : "无|奇|偶");
    if (english) {
      // In English, no control's name may contain a Han character.
      for (const auto& [control, name] : seen.names) EXPECT_FALSE(HasHan(name)) << control;
    }

    // The help error (no help page beside the test program) and the About box.
    NoticeCloser closer;
    QTest::mouseClick(form.findChild<QPushButton*>("Command5"), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QPushButton*>("Command6"), Qt::LeftButton);
    // The help click gives one error notice; About appears only as a dialog.
    ASSERT_EQ(closer.notices.size(), 1u);
    EXPECT_EQ(closer.notices[0].title, english ? "Error" : "错误：");
    EXPECT_EQ(closer.notices[0].text, english ? "Could not open the help page." : "调用浏览器错误！");
    EXPECT_EQ(closer.dialogs, std::vector<QString>{english ? "About" : "关于"});
  }
}

TEST_F(WindowTest, TimersStartStoppedAtHalfASecond) {
  for (const char* name : {"Timer1", "Timer2"}) {
    auto* timer = form->findChild<QTimer*>(name);
    ASSERT_NE(timer, nullptr) << name;
    EXPECT_FALSE(timer->isActive()) << name;
    // Both timers start stopped with the same interval, and StartTimer and StopTimer switch them
    // by id.
    EXPECT_EQ(timer->intervalAsDuration(), kTimerInterval) << name;
  }
  form->StartTimer(TimerId::Timer2);
  EXPECT_TRUE(form->findChild<QTimer*>("Timer2")->isActive());
  form->StopTimer(TimerId::Timer2);
  EXPECT_FALSE(form->findChild<QTimer*>("Timer2")->isActive());
}

}  // namespace
}  // namespace morvane

#include "test_main_window.moc"

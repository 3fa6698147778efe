// The controls of the main window as designed: names, captions, entries,
// places (in twips, 15 to a device-independent pixel), colours, fonts and the
// keyboard focus order.

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "link/texts.h"
#include "ui/indicator_lamp.h"
#include "ui/main_window.h"

namespace morvane {
namespace {

constexpr int kTwipsPerPixel = 15;

struct TwipsRect {
  int left, top, width, height;
};

QRect ToPixels(TwipsRect r) {
  const auto px = [](int twips) { return (twips * 2 + kTwipsPerPixel) / (2 * kTwipsPerPixel); };
  return {px(r.left), px(r.top), px(r.width), px(r.height)};
}

constexpr TwipsRect kClientArea{0, 0, 6000, 5910};

struct FrameSpec {
  const char* name;
  TextKey caption;
  TwipsRect place;
};
constexpr FrameSpec kFrames[] = {
    {"Frame1", TextKey::NewParametersGroup, {240, 150, 3735, 2655}},
    {"Frame2", TextKey::CurrentParametersGroup, {240, 3000, 3735, 2415}},
};

struct LabelSpec {
  const char* name;
  const char* frame;
  TextKey caption;
  TwipsRect place;
  const char* buddy;   // the field it names; nullptr for a unit label
  const char* unitOf;  // for a unit label, the field it follows
};
constexpr LabelSpec kLabels[] = {
    {"Label5", "Frame1", TextKey::PortLabel, {240, 375, 975, 255}, "Combo4", nullptr},
    {"Label1", "Frame1", TextKey::InterfaceRateLabel, {240, 735, 975, 255}, "Combo1", nullptr},
    {"Label2", "Frame1", TextKey::ChannelRateLabel, {240, 1095, 975, 255}, "Combo2", nullptr},
    {"Label3", "Frame1", TextKey::ParityLabel, {240, 1455, 975, 255}, "Combo3", nullptr},
    {"Label4", "Frame1", TextKey::TransmitLabel, {240, 1815, 975, 255}, "Text1", nullptr},
    {"Label7", "Frame1", TextKey::KHzUnit, {3120, 1800, 375, 375}, nullptr, "Text1"},
    {"Label6", "Frame1", TextKey::ReceiveLabel, {240, 2175, 975, 255}, "Text2", nullptr},
    {"Label8", "Frame1", TextKey::KHzUnit, {3105, 2150, 375, 375}, nullptr, "Text2"},
    {"Label11", "Frame2", TextKey::InterfaceRateLabel, {270, 405, 975, 255}, "Text3", nullptr},
    {"Label10", "Frame2", TextKey::ChannelRateLabel, {270, 780, 975, 255}, "Text4", nullptr},
    {"Label12", "Frame2", TextKey::ParityLabel, {270, 1140, 975, 255}, "Text5", nullptr},
    {"Label13", "Frame2", TextKey::TransmitLabel, {270, 1500, 975, 255}, "Text6", nullptr},
    {"Label15", "Frame2", TextKey::KHzUnit, {3150, 1485, 375, 375}, nullptr, "Text6"},
    {"Label9", "Frame2", TextKey::ReceiveLabel, {270, 1860, 975, 255}, "Text7", nullptr},
    {"Label14", "Frame2", TextKey::KHzUnit, {3135, 1830, 375, 375}, nullptr, "Text7"},
};

struct ListSpec {
  ListId id;
  const char* name;
  TwipsRect place;
};
constexpr ListSpec kLists[] = {
    {ListId::Combo4, "Combo4", {1320, 330, 2175, 345}},
    {ListId::Combo1, "Combo1", {1320, 675, 2175, 345}},
    {ListId::Combo2, "Combo2", {1320, 1050, 2175, 345}},
    {ListId::Combo3, "Combo3", {1320, 1410, 2175, 345}},
};
constexpr int kPortCount = 16;

struct FieldSpec {
  FieldId id;
  const char* name;
  const char* frame;
  TwipsRect place;
};
constexpr FieldSpec kFields[] = {
    {FieldId::Text1, "Text1", "Frame1", {1320, 1770, 1800, 345}},
    {FieldId::Text2, "Text2", "Frame1", {1320, 2130, 1800, 345}},
    {FieldId::Text3, "Text3", "Frame2", {1320, 330, 2175, 345}},
    {FieldId::Text4, "Text4", "Frame2", {1320, 705, 2175, 345}},
    {FieldId::Text5, "Text5", "Frame2", {1320, 1080, 2175, 345}},
    {FieldId::Text6, "Text6", "Frame2", {1320, 1455, 1800, 345}},
    {FieldId::Text7, "Text7", "Frame2", {1320, 1845, 1800, 345}},
};

struct ButtonSpec {
  const char* name;
  TextKey caption;
  int top;
  bool deviceCommand;  // read, write, activate: disabled until a detection run hears the radio
};
constexpr int kButtonLeft = 4320, kButtonWidth = 1335, kButtonHeight = 375;
constexpr ButtonSpec kButtons[] = {
    {"Command4", TextKey::DetectButton, 255, false},   {"Command1", TextKey::ReadButton, 720, true},
    {"Command2", TextKey::WriteButton, 1200, true},    {"Command3", TextKey::ActivateButton, 1680, true},
    {"Command5", TextKey::HelpButton, 4560, false},    {"Command6", TextKey::AboutButton, 5040, false},
};

constexpr TwipsRect kImagePlace{4695, 3060, 540, 555};
constexpr TwipsRect kStatusBarPlace{0, 5535, 6000, 375};

constexpr const char* kTabOrder[] = {
    "Combo1", "Combo2", "Combo3", "Text1", "Command2", "Command3", "Text2", "Command1", "Command4",
    "Combo4", "Text3",  "Text4",  "Text5", "Text6",    "Text7",    "Command5", "Command6",
};

QFont EntryFont() {
  QFont font(QStringList{"Arial", "Liberation Sans", "sans-serif"}, 9);
  font.setWeight(QFont::Normal);
  return font;
}

// Gives a drop-down list its font without building its drop-down. A list
// told of a new font hands it to its drop-down, a hidden popup window with a
// view of its own, and so builds it long before it is opened; built when it
// is first opened, the drop-down takes the list's font then.
void SetListFont(QComboBox& list, const QFont& font) {
  class KeepDropDownUnbuilt final : public QObject {
   public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override { return event->type() == QEvent::FontChange; }
  } unbuilt;
  list.installEventFilter(&unbuilt);
  list.setFont(font);
  list.removeEventFilter(&unbuilt);
}

// Black ground, cyan text: the look of the editable lists and entries.
QPalette CyanOn(QPalette palette, const QColor& ground) {
  for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window}) palette.setColor(role, ground);
  for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) palette.setColor(role, Qt::cyan);
  return palette;
}

// Puts the text of a unit label on the line of its entry's text. A label
// centres its text in its box, which is taller than the entry and not level
// with it; an entry centres its line of text in the entry. The label's text
// is therefore drawn from the top, lowered until the baselines meet.
void StandOnTheLineOf(const QLineEdit& entry, QLabel& label) {
  const QFontMetrics entryMetrics = entry.fontMetrics();
  const int baseline = entry.y() + (entry.height() - entryMetrics.height() + 1) / 2 + entryMetrics.ascent();
  const int drop = baseline - label.y() - label.fontMetrics().ascent();
  label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label.setContentsMargins(0, std::max(drop, 0), 0, 0);
}

}  // namespace

void Form1::BuildControls() {
  const Language language = controller_.language();
  const auto text = [language](TextKey key) { return QString::fromUtf8(Text(key, language)); };
  setObjectName("Form1");
  setWindowTitle(text(TextKey::WindowCaption));
  setWindowIcon(ProgramIcon());
  setFixedSize(ToPixels(kClientArea).size());

  const QColor systemWindowText = QApplication::palette().color(QPalette::WindowText);

  for (const auto& spec : kFrames) {
    auto* frame = new QGroupBox(text(spec.caption), this);
    frame->setObjectName(spec.name);
    frame->setGeometry(ToPixels(spec.place));
  }
  const auto frame = [this](const char* name) { return findChild<QGroupBox*>(name); };
  {
    QPalette palette = frame("Frame2")->palette();
    palette.setColor(QPalette::WindowText, systemWindowText);
    frame("Frame2")->setPalette(palette);
  }

  for (const auto& spec : kLists) {
    auto* list = new QComboBox(frame("Frame1"));
    list->setObjectName(spec.name);
    list->setGeometry(ToPixels(spec.place));
    SetListFont(*list, EntryFont());
    list->setPalette(CyanOn(list->palette(), Qt::black));
    lists_[static_cast<std::size_t>(spec.id)] = list;
  }
  for (int port = 1; port <= kPortCount; ++port) List(ListId::Combo4)->addItem(QStringLiteral("COM%1").arg(port));
  for (const ListId id : {ListId::Combo1, ListId::Combo2, ListId::Combo3}) {
    for (const auto& entry : ListEntries(id, language)) List(id)->addItem(QString::fromStdString(entry));
  }
  // The lists start with nothing selected; StartUp selects their first entries.
  for (auto* list : lists_) list->setCurrentIndex(-1);

  for (const auto& spec : kFields) {
    auto* field = new QLineEdit(frame(spec.frame));
    field->setObjectName(spec.name);
    field->setGeometry(ToPixels(spec.place));
    field->setFont(EntryFont());
    const bool entry = spec.id == FieldId::Text1 || spec.id == FieldId::Text2;
    field->setPalette(CyanOn(field->palette(), entry ? QColor(Qt::black) : systemWindowText));
    if (entry) {
      field->setText(QString::fromUtf8(kInitialFrequencyText));
    } else {
      field->setReadOnly(true);
    }
    fields_[static_cast<std::size_t>(spec.id)] = field;
  }

  for (const auto& spec : kLabels) {
    auto* label = new QLabel(text(spec.caption), frame(spec.frame));
    label->setObjectName(spec.name);
    label->setGeometry(ToPixels(spec.place));
    if (spec.buddy != nullptr) {
      auto* named = findChild<QWidget*>(spec.buddy);
      label->setBuddy(named);
      named->setAccessibleName(label->text());
    }
    if (spec.unitOf != nullptr) StandOnTheLineOf(*findChild<QLineEdit*>(spec.unitOf), *label);
  }

  std::size_t deviceCommand = 0;
  for (const auto& spec : kButtons) {
    auto* button = new QPushButton(text(spec.caption), this);
    button->setObjectName(spec.name);
    button->setGeometry(ToPixels({kButtonLeft, spec.top, kButtonWidth, kButtonHeight}));
    // No button is the dialog's default: Enter in an entry must not send a command.
    button->setAutoDefault(false);
    if (spec.deviceCommand) {
      button->setEnabled(false);
      deviceCommands_.at(deviceCommand++) = button;
    }
  }

  image_ = new QLabel(this);
  image_->setObjectName("Image1");
  image_->setGeometry(ToPixels(kImagePlace));
  image_->setScaledContents(true);

  auto* statusBar = new QStatusBar(this);
  statusBar->setObjectName("StatusBar1");
  statusBar->setSizeGripEnabled(false);
  statusBar->setGeometry(ToPixels(kStatusBarPlace));
  auto* panel = new QLabel(statusBar);
  panel->setObjectName("StatusPanel");
  statusBar->addWidget(panel, 1);

  const char* timerNames[] = {"Timer1", "Timer2"};
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    auto* timer = new QTimer(this);
    timer->setObjectName(timerNames[i]);
    timer->setInterval(kTimerInterval);
    timers_[i] = timer;
  }

  QWidget* previous = nullptr;
  for (const char* name : kTabOrder) {
    auto* widget = findChild<QWidget*>(name);
    if (previous != nullptr) setTabOrder(previous, widget);
    previous = widget;
  }
}

}  // namespace morvane

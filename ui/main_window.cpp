#include "ui/main_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <exception>
#include <utility>

#include "link/frame_trace_file.h"
#include "ui/about_dialog.h"
#include "link/frequency_entry_filter.h"
#include "ui/help_page.h"
#include "ui/indicator_lamp.h"
#include "ui/taskbar.h"

namespace morvane {
namespace {

// The controller counts caret positions in characters (code points); the
// entries count UTF-16 units.
int CharactersBefore(const QString& text, int units) {
  return static_cast<int>(QStringView(text).left(units).toUcs4().size());
}

int UnitsBefore(const QString& text, int characters) {
  qsizetype units = 0;
  for (int n = 0; n < characters && units < text.size(); ++n) {
    const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
    units += pair ? 2 : 1;
  }
  return static_cast<int>(units);
}

TextKey LampName(IndicatorLamp lamp) {
  switch (lamp) {
    case IndicatorLamp::Green: return TextKey::GreenLamp;
    case IndicatorLamp::Amber: return TextKey::AmberLamp;
    case IndicatorLamp::Red: break;
  }
  return TextKey::RedLamp;
}

bool IsFrequencyEntry(FieldId field) { return field == FieldId::Text1 || field == FieldId::Text2; }

std::unique_ptr<FrameTrace> TraceAskedFor() {
  const QString path = qEnvironmentVariable("MORVANE_TRACE");
  if (path.isEmpty()) return nullptr;
  auto trace = AppendFrameTrace(QFile::encodeName(path).toStdString());
  if (!trace) qWarning("MORVANE_TRACE: cannot append to %s; no frames are traced", qPrintable(path));
  return trace;
}

}  // namespace

Form1::Form1(SerialLink& serial, Language language, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                  Qt::MSWindowsFixedSizeDialogHint),
      trace_(TraceAskedFor()),
      tracing_(trace_ ? std::make_unique<TracingSerialLink>(serial, *trace_) : nullptr),
      serial_(tracing_ ? static_cast<SerialLink&>(*tracing_) : serial),
      controller_(*this, serial_, {}, language) {
  BuildControls();
  ConnectEvents();
  KeepOutOfTaskbar(*this);
}

Form1::~Form1() {
  for (auto* timer : timers_) timer->stop();
  serial_.SetOnComm({});
  // The port is released with the window.
  try {
    if (serial_.PortOpen()) serial_.SetPortOpen(false);
  } catch (const std::exception&) {
    // Nothing is left to tell the operator while the window goes.
  }
}

void Form1::ConnectEvents() {
  const auto button = [this](const char* name) { return findChild<QPushButton*>(name); };
  connect(button("Command1"), &QPushButton::clicked, this, [this] { controller_.ReadParameters(); });
  connect(button("Command2"), &QPushButton::clicked, this, [this] { WriteAfterAsking(); });
  connect(button("Command3"), &QPushButton::clicked, this, [this] { controller_.ActivateDevice(); });
  connect(button("Command4"), &QPushButton::clicked, this, [this] { controller_.StartDetection(); });
  connect(button("Command5"), &QPushButton::clicked, this,
          [this] { ShowHelp(*this, *this, QCoreApplication::applicationDirPath(), controller_.language()); });
  connect(button("Command6"), &QPushButton::clicked, this, [this] { ShowAbout(controller_.language()); });

  // activated is the operator's choice, raised also when the same entry is
  // chosen again; selections made by the program run the handler in
  // SelectListEntry instead.
  for (auto list : {ListId::Combo1, ListId::Combo2, ListId::Combo3, ListId::Combo4}) {
    connect(List(list), &QComboBox::activated, this, [this, list] { controller_.OnListChosen(list); });
  }
  for (auto entry : {FieldId::Text1, FieldId::Text2}) {
    connect(Field(entry), &QLineEdit::textChanged, this, [this, entry] { OnEntryChanged(entry); });
  }

  connect(Timer(TimerId::Timer1), &QTimer::timeout, this, [this] { controller_.OnDetectTick(); });
  connect(Timer(TimerId::Timer2), &QTimer::timeout, this, [this] { controller_.OnFailureTick(); });
  serial_.SetOnComm([this] { controller_.OnSerialEvent(); });
}

void Form1::Load() {
  if (loaded_) return;
  loaded_ = true;
  controller_.StartUp();
}

void Form1::OnEntryChanged(FieldId entry) { FilterFrequencyEntry(*this, entry, controller_.state()); }

QComboBox* Form1::List(ListId list) const { return lists_.at(static_cast<std::size_t>(list)); }
QLineEdit* Form1::Field(FieldId field) const { return fields_.at(static_cast<std::size_t>(field)); }
QTimer* Form1::Timer(TimerId timer) const { return timers_.at(static_cast<std::size_t>(timer)); }

void Form1::SelectListEntry(ListId list, int index) {
  QComboBox* combo = List(list);
  if (index < 0 || index >= combo->count()) return;
  combo->setCurrentIndex(index);
  controller_.OnListChosen(list);
}

int Form1::SelectedListEntry(ListId list) const { return List(list)->currentIndex(); }

std::string Form1::SelectedListText(ListId list) const { return List(list)->currentText().toStdString(); }

std::string Form1::FieldText(FieldId field) const { return Field(field)->text().toStdString(); }

void Form1::SetFieldText(FieldId field, const std::string& text) {
  QLineEdit* edit = Field(field);
  {
    // The change handler is run below, after the caret is at 0 and also when
    // the text stays the same, which textChanged would not report.
    const QSignalBlocker quiet(edit);
    edit->setText(QString::fromStdString(text));
    edit->setCursorPosition(0);
  }
  if (IsFrequencyEntry(field)) OnEntryChanged(field);
}

int Form1::CaretPosition(FieldId field) const {
  const QLineEdit* edit = Field(field);
  return CharactersBefore(edit->text(), edit->cursorPosition());
}

void Form1::SetCaretPosition(FieldId field, int position) {
  QLineEdit* edit = Field(field);
  edit->setCursorPosition(UnitsBefore(edit->text(), position));
}

void Form1::ShowLamp(IndicatorLamp lamp) {
  image_->setPixmap(LampPixmap(lamp, image_->size(), devicePixelRatioF()));
  image_->setAccessibleName(QString::fromUtf8(Text(LampName(lamp), controller_.language())));
}

void Form1::SetDeviceCommandsEnabled(bool enabled) {
  for (auto* button : deviceCommands_) button->setEnabled(enabled);
}

void Form1::StartTimer(TimerId timer) { Timer(timer)->start(); }

void Form1::StopTimer(TimerId timer) { Timer(timer)->stop(); }

void Form1::ShowNotice(const Notice& notice) {
  const QMessageBox::Icon icon = notice.kind == NoticeKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
  // A notice inside a window whose first frame is not up yet takes the
  // window's icon like any other: the window hands it over first.
  GiveHeldIcon();
  // Before the window is shown (a start-up notice) the box stands on its own,
  // centred on the screen; afterwards it belongs to the window.
  QMessageBox box(icon, QString::fromStdString(notice.title), QString::fromStdString(notice.text), QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.setObjectName("notice");
  KeepEmptyTitleBlank(box);
  // A box of its own does not inherit the window's icon; it carries it itself.
  if (!isVisible()) box.setWindowIcon(windowIcon());
  box.exec();
}

// A write that would change how the radio talks to the equipment wired to
// it (its interface rate, channel rate or parity) goes out only once the
// operator has agreed to the change; any other write goes out at once.
void Form1::WriteAfterAsking() {
  if (const auto question = controller_.WriteQuestion()) {
    if (!Ask(*question)) return;
  }
  controller_.WriteParameters();
}

bool Form1::Ask(const std::string& question) {
  const Language language = controller_.language();
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(Text(TextKey::AppTitle, language)),
                  QString::fromStdString(question), QMessageBox::NoButton, this);
  box.setObjectName("question");
  QPushButton* yes = box.addButton(QString::fromUtf8(Text(TextKey::NoticeOkButton, language)), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(QString::fromUtf8(Text(TextKey::NoticeCancelButton, language)), QMessageBox::RejectRole);
  // Enter on its own must not change the radio's line.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void Form1::setVisible(bool visible) {
  if (visible && !shownOnce_) {
    shownOnce_ = true;
    if (testAttribute(Qt::WA_SetWindowIcon)) {
      heldIcon_ = windowIcon();
      setWindowIcon(QIcon());
    }
  } else if (!visible) {
    GiveHeldIcon();  // hidden before its first frame: nothing to wait for
  }
  QDialog::setVisible(visible);
}

void Form1::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // Queued: it runs once this frame is painted and flushed.
  if (!heldIcon_.isNull()) QMetaObject::invokeMethod(this, &Form1::GiveHeldIcon, Qt::QueuedConnection);
}

void Form1::GiveHeldIcon() {
  if (heldIcon_.isNull()) return;
  setWindowIcon(std::exchange(heldIcon_, QIcon()));
}

void Form1::keyPressEvent(QKeyEvent* event) {
  // The window has no default and no cancel button: Enter clicks only the
  // button that has the focus, and Escape does not close the program.
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button != nullptr && button->isEnabled()) {
        button->click();
      }
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace morvane

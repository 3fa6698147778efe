// Every caption of the window and of the About box fits its control in the
// fixed layout, in each language, at 96 dpi and at 192 dpi (scale factor 2):
// the text's width in the control's own font against the room the control's
// style leaves for it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <string>
#include <vector>

#include "link/texts.h"
#include "test_main_window_fixture.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"

namespace morvane {
namespace {

using test::FakeSerialLink;

constexpr Language kLanguages[] = {Language::Chinese, Language::English};
constexpr qreal kScales[] = {1.0, 2.0};

// The width of `text` in logical pixels as `widget`'s font lays it out at
// `scale`: at scale 2 the glyphs come from the font at twice the size, whose
// hinted advances need not be twice those at scale 1.
qreal TextWidth(const QWidget& widget, const QString& text, qreal scale) {
  QFont font = widget.font();
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * scale);
  } else {
    font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * scale)));
  }
  return QFontMetricsF(font, &widget).horizontalAdvance(text) / scale;
}

struct Misfit {
  std::string control;
  std::string text;
  qreal width;
  int room;
};

std::string Describe(const std::vector<Misfit>& misfits) {
  std::string described;
  for (const auto& m : misfits) {
    described += "\n  " + m.control + " \"" + m.text + "\": " + std::to_string(m.width) + " px in " +
                 std::to_string(m.room) + " px";
  }
  return described;
}

// Checks every caption of `window` at `scale`: labels, group titles, buttons
// and list entries. A button needs its style's margins around the text; a
// list's entries have only its edit field beside the arrow; a group's title
// is indented from the frame's edge, with as much left on the other side.
std::vector<Misfit> Misfits(const QWidget& window, qreal scale) {
  std::vector<Misfit> misfits;
  const auto check = [&](const QWidget& control, const QString& text, int room) {
    const qreal width = TextWidth(control, text, scale);
    if (width > room) misfits.push_back({control.objectName().toStdString(), text.toStdString(), width, room});
  };
  for (const auto* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
    // A word-wrapped line of the About box is one line high: it must not wrap.
    check(*label, label->text(), label->contentsRect().width() - 2 * label->margin());
  }
  for (const auto* button : window.findChildren<QPushButton*>()) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QSize text(static_cast<int>(std::ceil(TextWidth(*button, button->text(), scale))),
                     button->fontMetrics().height());
    const int needed = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width();
    if (needed > button->width()) {
      misfits.push_back({button->objectName().toStdString(), button->text().toStdString(),
                         static_cast<qreal>(needed), button->width()});
    }
  }
  for (const auto* list : window.findChildren<QComboBox*>()) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.frame = list->hasFrame();
    const int room =
        list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width();
    for (int i = 0; i < list->count(); ++i) check(*list, list->itemText(i), room);
  }
  for (const auto* group : window.findChildren<QGroupBox*>()) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const int indent =
        group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group).left();
    check(*group, group->title(), group->width() - 2 * indent);
  }
  return misfits;
}

TEST(CaptionFit, EveryCaptionOfTheWindowFitsItsControl) {
  for (const Language language : kLanguages) {
    FakeSerialLink serial;
    Form1 form(serial, language);
    form.Load();  // the lists' first entries selected, the lamp lit
    for (const qreal scale : kScales) {
      SCOPED_TRACE(std::string(LanguageCode(language)) + " at scale " + std::to_string(scale));
      const auto misfits = Misfits(form, scale);
      EXPECT_TRUE(misfits.empty()) << Describe(misfits);
    }
  }
}

TEST(CaptionFit, EveryLineOfTheAboutBoxFitsItsPlace) {
  for (const Language language : kLanguages) {
    Form2 about(language);
    // The title sizes itself to its text; it must stay inside the box.
    const auto* title = about.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->geometry().right(), about.width() - 1) << LanguageCode(language);
    for (const qreal scale : kScales) {
      SCOPED_TRACE(std::string(LanguageCode(language)) + " at scale " + std::to_string(scale));
      const auto misfits = Misfits(about, scale);
      EXPECT_TRUE(misfits.empty()) << Describe(misfits);
    }
  }
}

// English captions change no place or size: the layout is the designed one.
TEST(CaptionFit, TheEnglishWindowHasTheChineseWindowsLayout) {
  FakeSerialLink chineseSerial, englishSerial;
  Form1 chinese(chineseSerial, Language::Chinese);
  Form1 english(englishSerial, Language::English);
  EXPECT_EQ(english.size(), chinese.size());
  for (const auto* control : chinese.findChildren<QWidget*>()) {
    if (control->objectName().isEmpty()) continue;
    SCOPED_TRACE(control->objectName().toStdString());
    const auto* counterpart = english.findChild<QWidget*>(control->objectName());
    ASSERT_NE(counterpart, nullptr);
    EXPECT_EQ(counterpart->geometry(), control->geometry());
  }
}

}  // namespace
}  // namespace morvane

/*
 * Builds the fixed-size About dialog from a layout given in twips. Each position and size is
 * rounded to whole pixels by Px, and every label and the OK button sit at absolute coordinates
 * with no layout manager. All texts come from Text in the chosen language. The OK button accepts
 * the dialog, and ShowAbout runs a fresh dialog modally on the stack.
 */
#include "ui/about_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <cmath>
#include <string_view>

#include "link/texts.h"
#include "ui/indicator_lamp.h"
#include "ui/taskbar.h"

namespace morvane {
namespace {

// The layout is given in twips; 15 twips make one pixel at 96 dots per inch.
constexpr double kTwipsPerPixel = 15.0;

// Rounds to the nearest pixel, halves away from zero: 623 twips are 41.53 pixels and become 42,
// and the dialog's 5595 x 3825 twips become 373 x 255.
int Px(int twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

QRect TwipRect(int left, int top, int width, int height) {
  return {Px(left), Px(top), Px(width), Px(height)};
}

constexpr qreal kTitlePointSize = 14.25;

QLabel* AddLine(QWidget* parent, const char* name, std::string_view text, QRect place, bool wrap) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->setWordWrap(wrap);
  return label;
}

}  // namespace

Form2::Form2(Language language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("Form2"));
  const auto text = [language](TextKey key) { return Text(key, language); };
  setWindowTitle(QString::fromUtf8(text(TextKey::AboutCaption)));
  setWindowIcon(ProgramIcon());
  setFixedSize(Px(5595), Px(3825));

  const QRect iconPlace = TwipRect(555, 345, 480, 480);
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setGeometry(iconPlace);
  image->setScaledContents(true);
  // The icon is drawn at the box's size times the device pixel ratio, so it is not upscaled on
  // high-density screens.
  image->setPixmap(ProgramIcon().pixmap(iconPlace.size(), devicePixelRatioF()));

  auto* title = AddLine(this, "Label1", text(TextKey::WindowCaption), TwipRect(1170, 450, 3900, 285),
                        false);
  QFont titleFont = title->font();
  // Families are tried in order, with generic sans-serif as the last resort when none of the
  // others is installed.
  titleFont.setFamilies({QStringLiteral("黑体"), QStringLiteral("SimHei"),
                         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                         QStringLiteral("sans-serif")});
  titleFont.setPointSizeF(kTitlePointSize);
  titleFont.setBold(true);
  title->setFont(titleFont);
  // Resizes the title to fit its bold text, so only the left and top given above still hold.
  title->adjustSize();

  AddLine(this, "Label2", text(TextKey::AboutOwnership), TwipRect(623, 1065, 4335, 270), false);
  AddLine(this, "Label3", text(TextKey::AboutAddress), TwipRect(375, 1500, 4845, 240), true);
  AddLine(this, "Label4", text(TextKey::AboutTelephone), TwipRect(375, 1750, 4845, 240), true);
  AddLine(this, "Label5", text(TextKey::AboutFax), TwipRect(375, 2000, 4845, 240), true);
  AddLine(this, "Label7", text(TextKey::AboutMail), TwipRect(360, 2280, 4845, 240), true);
  AddLine(this, "Label8", text(TextKey::AboutWeb), TwipRect(375, 2520, 4845, 240), true);

  auto* ok = new QPushButton(QString::fromUtf8(text(TextKey::AboutOk)), this);
  ok->setObjectName(QStringLiteral("Command3"));
  ok->setGeometry(TwipRect(3870, 2880, 1335, 375));
  // As the default button, OK is clicked by Enter, so Enter closes the dialog.
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  KeepOutOfTaskbar(*this);
}

void ShowAbout(Language language) {
  Form2 dialog(language);
  dialog.exec();
}

}  // namespace morvane

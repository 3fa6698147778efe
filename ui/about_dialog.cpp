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

int Px(int twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

QRect TwipRect(int left, int top, int width, int height) {
  return {Px(left), Px(top), Px(width), Px(height)};
}

constexpr const char* kCaption = "关于";
constexpr const char* kOkCaption = "确    定";
constexpr qreal kTitlePointSize = 14.25;

// The contact lines are fictitious.
constexpr const char* kOwnershipLine = "版权所有 © 2006-2026 Morvane 无线通信有限公司";
constexpr const char* kAddressLine = "地址：示范市高新区创新大道 555 号  邮编：555000";
constexpr const char* kTelephoneLine = "电话：+86 555 0100 2000";
constexpr const char* kFaxLine = "传真：+86 555 0100 2001";
constexpr const char* kMailLine = "电子邮件：support@morvane.example.com";
constexpr const char* kWebLine = "网址：https://www.morvane.example.com";

QLabel* AddLine(QWidget* parent, const char* name, std::string_view text, QRect place, bool wrap) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->setWordWrap(wrap);
  return label;
}

}  // namespace

Form2::Form2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(ProgramIcon());
  setFixedSize(Px(5595), Px(3825));

  const QRect iconPlace = TwipRect(555, 345, 480, 480);
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setGeometry(iconPlace);
  image->setScaledContents(true);
  image->setPixmap(ProgramIcon().pixmap(iconPlace.size(), devicePixelRatioF()));

  auto* title = AddLine(this, "Label1", Text(TextKey::WindowCaption, Language::Chinese), TwipRect(1170, 450, 3900, 285),
                        false);
  QFont titleFont = title->font();
  titleFont.setFamilies({QStringLiteral("黑体"), QStringLiteral("SimHei"),
                         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                         QStringLiteral("sans-serif")});
  titleFont.setPointSizeF(kTitlePointSize);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->adjustSize();

  AddLine(this, "Label2", kOwnershipLine, TwipRect(623, 1065, 4335, 270), false);
  AddLine(this, "Label3", kAddressLine, TwipRect(375, 1500, 4845, 240), true);
  AddLine(this, "Label4", kTelephoneLine, TwipRect(375, 1750, 4845, 240), true);
  AddLine(this, "Label5", kFaxLine, TwipRect(375, 2000, 4845, 240), true);
  AddLine(this, "Label7", kMailLine, TwipRect(360, 2280, 4845, 240), true);
  AddLine(this, "Label8", kWebLine, TwipRect(375, 2520, 4845, 240), true);

  auto* ok = new QPushButton(QString::fromUtf8(kOkCaption), this);
  ok->setObjectName(QStringLiteral("Command3"));
  ok->setGeometry(TwipRect(3870, 2880, 1335, 375));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  KeepOutOfTaskbar(*this);
}

void ShowAbout() {
  Form2 dialog;
  dialog.exec();
}

}  // namespace morvane

// Qt's own texts of the window in Chinese: the notices' OK button and the
// entries' context menus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "ui/qt_translation.h"

namespace morvane {
namespace {

QString OkText() {
  QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("读取完毕！"), QMessageBox::Ok);
  return box.button(QMessageBox::Ok)->text();
}

// The entries' menu texts without their accelerator marks and shortcuts.
QStringList ContextMenuTexts() {
  QLineEdit edit(QStringLiteral("227000"));
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0).remove(u'&');
  }
  return texts;
}

bool SystemHasTheTranslation() {
  return QFileInfo(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u'/' +
                   QString::fromLatin1(kQtChineseTranslation))
      .isFile();
}

TEST(QtTranslation, AMissingFileLeavesQtsTextsAsTheyAre) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  EXPECT_FALSE(InstallQtChineseTranslation(*qApp, empty.path()));
  EXPECT_EQ(OkText(), QStringLiteral("OK"));
}

TEST(QtTranslation, NoticeButtonAndEntryMenusAreChinese) {
  if (!SystemHasTheTranslation()) {
    GTEST_SKIP() << kQtChineseTranslation << " is not installed (Debian: qt6-translations-l10n)";
  }
  ASSERT_TRUE(InstallQtChineseTranslation(*qApp));
  EXPECT_EQ(OkText(), QString::fromUtf8("确定"));
  const QStringList menu = ContextMenuTexts();
  for (const char* text : {"撤消(U)", "复制(C)", "全选"}) {
    EXPECT_TRUE(menu.contains(QString::fromUtf8(text))) << text << " in " << menu.join(", ").toStdString();
  }
}

}  // namespace
}  // namespace morvane

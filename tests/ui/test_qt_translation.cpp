// Qt's own texts of the window in the program's language: the notices' OK
// button and the entries' context menus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <memory>
#include <vector>

#include "ui/qt_translation.h"

namespace morvane {
namespace {

// Builds a throwaway box with only an OK button and returns that button's text, so the result
// shows whichever Qt translators are installed at the moment of the call.
QString OkText() {
  QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("读取完毕！"), QMessageBox::Ok);
  return box.button(QMessageBox::Ok)->text();
}

// The entries' menu texts without their accelerator marks and shortcuts.
QStringList ContextMenuTexts() {
  QLineEdit edit(QStringLiteral("227000"));
  // createStandardContextMenu hands ownership of the menu to the caller, so the unique_ptr deletes
  // it when the function returns.
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    // Keeps only the part before the tab and drops '&', so "&Copy\tCtrl+C" becomes "Copy" and
    // "复制(&C)" becomes "复制(C)".
    if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0).remove(u'&');
  }
  return texts;
}

// Looks for the file named by kQtChineseTranslation in Qt's translations directory; without it the
// Chinese row could not pass, so the test skips.
bool SystemHasTheTranslation() {
  return QFileInfo(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u'/' +
                   QString::fromLatin1(kQtChineseTranslation))
      .isFile();
}

// Each test starts and ends with Qt's own English.
class QtTranslation : public testing::Test {
 protected:
  void SetUp() override { RemoveTranslations(); }
  void TearDown() override { RemoveTranslations(); }
  static void RemoveTranslations() {
    // Removes and deletes every translator parented to the application, so none from an earlier
    // test or row affects the next.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
};

TEST_F(QtTranslation, AMissingFileLeavesQtsTextsAsTheyAre) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  // An empty directory holds no translation file, so installing reports false and the button keeps
  // Qt's English.
  EXPECT_FALSE(InstallQtChineseTranslation(*qApp, empty.path()));
  EXPECT_EQ(OkText(), QStringLiteral("OK"));
}

TEST_F(QtTranslation, NoticeButtonAndEntryMenusFollowTheProgramsLanguage) {
  if (!SystemHasTheTranslation()) {
    GTEST_SKIP() << kQtChineseTranslation << " is not installed (Debian: qt6-translations-l10n)";
  }
  struct Row {
    Language language;
    bool installed;
    const char* ok;
    std::vector<const char*> menu;
  };
  const Row rows[] = {
      {Language::English, false, "OK", {"Undo", "Copy", "Select All"}},
      {Language::Chinese, true, "确定", {"撤消(U)", "复制(C)", "全选"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(LanguageCode(row.language));
    // Clears translators before each row, so the English row is not read under the Chinese
    // translation left by an earlier row.
    RemoveTranslations();
    EXPECT_EQ(InstallQtTranslation(*qApp, row.language), row.installed);
    EXPECT_EQ(OkText().toStdString(), row.ok);
    const QStringList menu = ContextMenuTexts();
    // Checks membership only: the menu may hold more entries than the row lists.
    for (const char* text : row.menu) {
      EXPECT_TRUE(menu.contains(QString::fromUtf8(text))) << text << " in " << menu.join(", ").toStdString();
    }
  }
}

}  // namespace
}  // namespace morvane

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "link/main_view.h"
#include "ui/about_dialog.h"
#include "ui/help_page.h"

namespace morvane {

// Receives the URLs the desktop would be asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

struct Notice {
  std::string text;
  std::string title;
};

// Records the notices; the rest of the window does nothing here.
class RecordingView : public MainView {
 public:
  std::vector<Notice> errors;
  void SelectListEntry(ListId, int) override {}
  int SelectedListEntry(ListId) const override { return -1; }
  std::string SelectedListText(ListId) const override { return {}; }
  std::string FieldText(FieldId) const override { return {}; }
  void SetFieldText(FieldId, const std::string&) override {}
  int CaretPosition(FieldId) const override { return 0; }
  void SetCaretPosition(FieldId, int) override {}
  void ShowLamp(IndicatorLamp) override {}
  void SetDeviceCommandsEnabled(bool) override {}
  void StartTimer(TimerId) override {}
  void StopTimer(TimerId) override {}
  void ShowNotice(const std::string& text) override { errors.push_back({text, ""}); }
  void ShowAppNotice(const std::string& text) override { errors.push_back({text, kAppTitle}); }
  void ShowErrorNotice(const std::string& text, const std::string& title) override {
    errors.push_back({text, title});
  }
};

TEST(HelpPagePath, AddsExactlyOneSeparator) {
  const std::vector<std::pair<QString, QString>> cases{
      {"/usr/libexec/morvane-radio", "/usr/libexec/morvane-radio/help.htm"},
      {"/usr/libexec/morvane-radio/", "/usr/libexec/morvane-radio/help.htm"},
      {"/", "/help.htm"},
      {"C:\\", "C:\\help.htm"},
      {"C:/Program Files/Morvane", "C:/Program Files/Morvane/help.htm"},
  };
  for (const auto& [folder, expected] : cases) {
    EXPECT_EQ(HelpPagePath(folder), expected) << folder.toStdString();
  }
}

class ShowHelpTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder_, "open");
  }
  void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  QTemporaryDir folder_;
  UrlRecorder recorder_;
  RecordingView view_;
};

TEST_F(ShowHelpTest, OpensThePageBesideTheProgram) {
  const QString page = folder_.filePath(QStringLiteral("help.htm"));
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  ShowHelp(view_, folder_.path());

  ASSERT_EQ(recorder_.urls.size(), 1u);
  EXPECT_EQ(recorder_.urls.front(), QUrl::fromLocalFile(page));
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(ShowHelpTest, MissingPageShowsTheErrorNotice) {
  ShowHelp(view_, folder_.path());

  EXPECT_TRUE(recorder_.urls.empty());
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors.front().text, "调用浏览器错误！");
  EXPECT_EQ(view_.errors.front().title, "错误：");
}

// What a showing of the About dialog looked like.
struct AboutSnapshot {
  QString caption;
  QSize size;
  bool fixed = false;
  bool iconShown = false;
  std::map<QString, QString> texts;  // objectName -> text of every label and button
  std::vector<QString> focusable;
  QFont titleFont;
  bool operator==(const AboutSnapshot& other) const {
    return caption == other.caption && size == other.size && fixed == other.fixed &&
           iconShown == other.iconShown && texts == other.texts && focusable == other.focusable &&
           titleFont == other.titleFont;
  }
};

AboutSnapshot Snapshot(QDialog& dialog) {
  AboutSnapshot snap;
  snap.caption = dialog.windowTitle();
  snap.size = dialog.size();
  snap.fixed = dialog.minimumSize() == dialog.maximumSize();
  if (auto* image = dialog.findChild<QLabel*>(QStringLiteral("Image1"))) {
    snap.iconShown = !image->pixmap().isNull();
  }
  for (auto* label : dialog.findChildren<QLabel*>()) {
    if (label->objectName() != QLatin1String("Image1")) snap.texts[label->objectName()] = label->text();
  }
  for (auto* button : dialog.findChildren<QPushButton*>()) snap.texts[button->objectName()] = button->text();
  for (auto* widget : dialog.findChildren<QWidget*>()) {
    if (widget->focusPolicy() != Qt::NoFocus) snap.focusable.push_back(widget->objectName());
  }
  if (auto* title = dialog.findChild<QLabel*>(QStringLiteral("Label1"))) snap.titleFont = title->font();
  return snap;
}

// Runs ShowAbout and, once its dialog is up, snapshots it and closes it with
// `close`. A dialog that never appears or never closes fails the test instead
// of hanging it.
std::optional<AboutSnapshot> ShowAboutAndClose(const std::function<void(QDialog&)>& close) {
  std::optional<AboutSnapshot> snapshot;
  QTimer poll;
  poll.setInterval(std::chrono::milliseconds(10));
  int polls = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && dialog->objectName() == QLatin1String("Form2") && !snapshot) {
      snapshot = Snapshot(*dialog);
      close(*dialog);
    } else if (++polls > 500) {
      if (dialog != nullptr) dialog->reject();
      poll.stop();
    }
  });
  poll.start();
  ShowAbout();
  poll.stop();
  return snapshot;
}

void ClickOk(QDialog& dialog) {
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("Command3"));
  ASSERT_NE(ok, nullptr);
  ok->click();
}

TEST(AboutDialog, EachShowingHasTheSameContentAndClosesEitherWay) {
  const auto first = ShowAboutAndClose(ClickOk);
  const auto second = ShowAboutAndClose([](QDialog& dialog) { dialog.close(); });
  ASSERT_TRUE(first && second) << "the About dialog did not appear";
  EXPECT_TRUE(*first == *second);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  EXPECT_EQ(first->caption, QString::fromUtf8("关于"));
  EXPECT_EQ(first->size, QSize(373, 255));
  EXPECT_TRUE(first->fixed);
  EXPECT_TRUE(first->iconShown);
  EXPECT_EQ(first->texts.at("Label1"), QString::fromUtf8("Morvane电台参数设置软件"));
  EXPECT_EQ(first->texts.at("Command3"), QString::fromUtf8("确    定"));
  for (const char* line : {"Label2", "Label3", "Label4", "Label5", "Label7", "Label8"}) {
    EXPECT_FALSE(first->texts.at(line).isEmpty()) << line;
  }
  EXPECT_EQ(first->focusable, std::vector<QString>{QStringLiteral("Command3")});
  EXPECT_TRUE(first->titleFont.bold());
  EXPECT_DOUBLE_EQ(first->titleFont.pointSizeF(), 14.25);
}

}  // namespace
}  // namespace morvane

#include "test_help_about.moc"

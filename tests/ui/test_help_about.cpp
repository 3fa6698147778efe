/*
 * Tests how the help page and the About dialog are shown. HelpPagePath is checked for joining a
 * folder to the page's file name. ShowHelp runs against a RecordingView that keeps only its
 * notices and a QObject owner that parents any opener process. On Unix other than macOS, a script
 * named xdg-open sits alone on PATH, and its argument, exit status and reaping are checked;
 * elsewhere a URL handler records what Qt's desktop services are asked to open. The About dialog
 * runs modally while a timer snapshots and closes it, so showings and languages can be compared.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "link/main_view.h"
#include "ui/about_dialog.h"
#include "ui/help_page.h"

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace morvane {

// Receives the URLs the desktop would be asked to open, where the program
// asks Qt's desktop services (not on Linux, where it runs xdg-open itself).
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public slots:
  // setUrlHandler invokes this method by name with the URL, so it must stay a slot taking a QUrl.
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
  // Every notice ShowHelp gave, in order; each case clears it first.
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
  void ShowNotice(const morvane::Notice& notice) override { errors.push_back({notice.text, notice.title}); }
};

// A folder with or without a trailing separator, "/" or "\", gets exactly one before help.htm.
// English picks help.en.htm instead.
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
  EXPECT_EQ(HelpPagePath("/usr/libexec/morvane-radio/", Language::English), "/usr/libexec/morvane-radio/help.en.htm");
  EXPECT_EQ(HelpPagePath("C:\\", Language::English), "C:\\help.en.htm");
}

class ShowHelpTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

  QTemporaryDir folder_;
  RecordingView view_;
  QObject owner_;  // goes first: the view outlives the openers
};

// folder_ is empty, so the page is missing. No process is started, and exactly one notice in the
// given language is shown.
TEST_F(ShowHelpTest, MissingPageShowsTheErrorNoticeInTheWindowsLanguage) {
  struct Case {
    Language language;
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {Language::Chinese, "调用浏览器错误！", "错误："},
      {Language::English, "Could not open the help page.", "Error"},
  };
  for (const auto& c : cases) {
    view_.errors.clear();
    ShowHelp(view_, owner_, folder_.path(), c.language);

    EXPECT_TRUE(owner_.findChildren<QProcess*>().isEmpty());
    ASSERT_EQ(view_.errors.size(), 1u);
    EXPECT_EQ(view_.errors.front().text, c.text);
    EXPECT_EQ(view_.errors.front().title, c.title);
  }
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)

// The page is present; a stand-in for the desktop's opener, xdg-open, sits
// alone on PATH. Each stand-in writes the path it was given to "argument".
class OpenerTest : public ShowHelpTest {
 protected:
  // The empty page is created where HelpPagePath points. PATH is cut down to bin_, so the only
  // xdg-open found is the one WriteOpener writes; TearDown restores PATH.
  void SetUp() override {
    ShowHelpTest::SetUp();
    ASSERT_TRUE(bin_.isValid());
    QFile page(HelpPagePath(folder_.path()));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    path_ = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin_.path()));
  }
  void TearDown() override { qputenv("PATH", path_); }

  // %1 in the script becomes the argument file's path, and the owner's execute bit is added so the
  // script can run.
  void WriteOpener(const QString& script) {
    QFile file(bin_.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.arg(bin_.filePath(QStringLiteral("argument"))).toUtf8());
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
  }
  // Empty when the script never ran or never wrote its argument.
  [[nodiscard]] QString Argument() const {
    QFile file(bin_.filePath(QStringLiteral("argument")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
  }
  // Waits until the opener has ended and its result has been acted on.
  [[nodiscard]] bool OpenerDone() {
    // The opener is a child of owner_, so an empty child list is taken as the opener being done.
    return QTest::qWaitFor([this] { return owner_.findChildren<QProcess*>().isEmpty(); }, 10000);
  }

  QTemporaryDir bin_;
  QByteArray path_;
};

// Signal 0 only probes. ESRCH means no such process is left, so a finished child still waiting as
// a zombie does not count as reaped.
bool Reaped(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

// Only exit 0 counts as opened. A non-zero exit, a death by signal, or no xdg-open on PATH each
// give one notice. The reaping check runs only when a positive pid was recorded.
TEST_F(OpenerTest, TheOpenersExitStatusDecides) {
  struct Case {
    const char* name;
    const char* script;  // nullptr: no opener on PATH
    bool notice;
  };
  const Case cases[] = {
      {"opened", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1'\nexit 0\n", false},
      {"no program for the page", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1'\nexit 3\n", true},
      {"killed", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1'\nkill -KILL $$\n", true},
      {"no opener", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed first, so a script or argument left by the previous case cannot pass
    // for this one.
    QFile::remove(bin_.filePath(QStringLiteral("xdg-open")));
    QFile::remove(bin_.filePath(QStringLiteral("argument")));
    if (c.script != nullptr) WriteOpener(QString::fromUtf8(c.script));
    view_.errors.clear();

    ShowHelp(view_, owner_, folder_.path(), Language::Chinese);
    auto* opener = owner_.findChild<QProcess*>();
    ASSERT_NE(opener, nullptr);
    const qint64 pid = opener->processId();
    ASSERT_TRUE(OpenerDone());

    if (pid > 0) {
      EXPECT_TRUE(Reaped(pid));
    }
    if (c.script != nullptr) {
      EXPECT_EQ(Argument(), HelpPagePath(folder_.path()));
    }
    ASSERT_EQ(view_.errors.size(), c.notice ? 1u : 0u);
    if (c.notice) {
      EXPECT_EQ(view_.errors.front().text, "调用浏览器错误！");
    }
  }
}

// The English window opens the English page, or the Chinese one where there
// is no English page; the Chinese window always opens the Chinese one.
TEST_F(OpenerTest, ThePageInTheWindowsLanguageIsOpened) {
  WriteOpener(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1'\nexit 0\n"));
  const QString chinese = HelpPagePath(folder_.path());
  const QString english = HelpPagePath(folder_.path(), Language::English);
  struct Case {
    bool englishPage;
    Language language;
    QString opened;
  };
  // The fallback case shows that a missing English page makes the English window open the Chinese
  // one, still with no notice.
  const Case cases[] = {
      {true, Language::English, english},
      {true, Language::Chinese, chinese},
      {false, Language::English, chinese},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opened.toStdString());
    // The English page is removed every round and recreated only when the case asks for it.
    QFile::remove(english);
    if (c.englishPage) {
      QFile page(english);
      ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    QFile::remove(bin_.filePath(QStringLiteral("argument")));
    view_.errors.clear();

    ShowHelp(view_, owner_, folder_.path(), c.language);
    ASSERT_TRUE(OpenerDone());
    EXPECT_EQ(Argument(), c.opened);
    EXPECT_TRUE(view_.errors.empty());
  }
}

// An opener that waits for the browser it started: the window goes on while
// it runs, and its exit status, whenever it comes, decides.
TEST_F(OpenerTest, ALongRunningOpenerIsJudgedWhenItEnds) {
  // A named pipe lets the test choose when the script exits and with which status.
  const QString fifo = bin_.filePath(QStringLiteral("release"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Held open for writing, so the stand-in's read waits for a line, not for
  // a writer. The stand-in gives up after 30 s, so a ShowHelp that waited for
  // it would fail below instead of hanging.
  const int release = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
  ASSERT_GE(release, 0);
  // arg is applied twice. Here %1 is put back as itself and the fifo goes into %2; WriteOpener's
  // own arg then fills %1 with the argument path.
  WriteOpener(QStringLiteral("#!/bin/bash\nprintf '%s\\n' \"$1\" > '%1'\n"
                             "read -r -t 30 status < '%2' || status=9\nexit \"$status\"\n")
                  .arg(QStringLiteral("%1"), fifo));

  // Status 0 must end with no notice and 4 with one, each decided only after its line is written
  // to the pipe.
  for (const char* status : {"0", "4"}) {
    SCOPED_TRACE(status);
    QFile::remove(bin_.filePath(QStringLiteral("argument")));
    view_.errors.clear();

    ShowHelp(view_, owner_, folder_.path(), Language::Chinese);
    auto* opener = owner_.findChild<QProcess*>();
    ASSERT_NE(opener, nullptr);
    // Started and waiting: the window's events go on meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Argument().isEmpty() && opener->state() == QProcess::Running; }, 10000));
    EXPECT_TRUE(view_.errors.empty());

    const QByteArray line = QByteArray(status) + '\n';
    // Writing the status line ends the script's read; the exit status follows from it.
    ASSERT_EQ(::write(release, line.constData(), line.size()), line.size());
    ASSERT_TRUE(OpenerDone());
    EXPECT_EQ(view_.errors.size(), std::string(status) == "0" ? 0u : 1u);
  }
  ::close(release);
}

TEST_F(OpenerTest, AnOpenerStillRunningWhenItsOwnerGoesIsEndedAndReaped) {
  // exec makes the sleep run under the same pid that is recorded below.
  WriteOpener(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1'\nexec /bin/sleep 60\n"));
  qint64 pid = 0;
  {
    // This local owner is destroyed with the opener still sleeping; the process must then be ended
    // and reaped, with no notice.
    QObject owner;
    ShowHelp(view_, owner, folder_.path(), Language::Chinese);
    auto* opener = owner.findChild<QProcess*>();
    ASSERT_NE(opener, nullptr);
    ASSERT_TRUE(opener->waitForStarted(10000));
    pid = opener->processId();
    ASSERT_GT(pid, 0);
  }
  EXPECT_TRUE(Reaped(pid));
  EXPECT_TRUE(view_.errors.empty());
}

#else

TEST_F(ShowHelpTest, OpensThePageBesideTheProgram) {
  UrlRecorder recorder;
  // ShowHelp's request goes to the recorder instead of the desktop. The handler is unset right
  // after, so later tests get the default.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
  const QString page = folder_.filePath(QStringLiteral("help.htm"));
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  ShowHelp(view_, owner_, folder_.path(), Language::Chinese);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

  ASSERT_EQ(recorder.urls.size(), 1u);
  EXPECT_EQ(recorder.urls.front(), QUrl::fromLocalFile(page));
  EXPECT_TRUE(view_.errors.empty());
}

#endif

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
  // Equal minimum and maximum sizes mean the dialog cannot be resized.
  snap.fixed = dialog.minimumSize() == dialog.maximumSize();
  if (auto* image = dialog.findChild<QLabel*>(QStringLiteral("Image1"))) {
    snap.iconShown = !image->pixmap().isNull();
  }
  for (auto* label : dialog.findChildren<QLabel*>()) {
    // Image1 holds the icon, recorded as iconShown, so it is left out of texts.
    if (label->objectName() != QLatin1String("Image1")) snap.texts[label->objectName()] = label->text();
  }
  for (auto* button : dialog.findChildren<QPushButton*>()) snap.texts[button->objectName()] = button->text();
  // focusable keeps findChildren's order, so comparing two snapshots also compares that order.
  for (auto* widget : dialog.findChildren<QWidget*>()) {
    if (widget->focusPolicy() != Qt::NoFocus) snap.focusable.push_back(widget->objectName());
  }
  if (auto* title = dialog.findChild<QLabel*>(QStringLiteral("Label1"))) snap.titleFont = title->font();
  return snap;
}

// Runs ShowAbout and, once its dialog is up, snapshots it and closes it with
// `close`. A dialog that never appears or never closes fails the test instead
// of hanging it.
std::optional<AboutSnapshot> ShowAboutAndClose(const std::function<void(QDialog&)>& close,
                                               Language language = Language::Chinese) {
  std::optional<AboutSnapshot> snapshot;
  // ShowAbout runs its dialog modally, so this timer, started before the call, is what finds it.
  // Every 10 ms it looks for the active modal widget named Form2, snapshots it once and closes it.
  // After 500 other polls, about 5 s, it rejects any modal widget still up and stops, which leaves
  // snapshot empty.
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
  ShowAbout(language);
  // Stopped once ShowAbout returns, so it cannot act on a later dialog.
  poll.stop();
  return snapshot;
}

void ClickOk(QDialog& dialog) {
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("Command3"));
  // An assertion here only leaves this helper. A missing OK button then shows as a dialog rejected
  // by the timer.
  ASSERT_NE(ok, nullptr);
  ok->click();
}

// The dialog is closed once with OK and once with the window's close. Both showings must match,
// and no modal widget may remain.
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

// No English text may hold a Han character. Size, focus order and title font must stay those of
// the Chinese dialog.
TEST(AboutDialog, SpeaksEnglishInTheSamePlaces) {
  const auto chinese = ShowAboutAndClose(ClickOk);
  const auto english = ShowAboutAndClose(ClickOk, Language::English);
  ASSERT_TRUE(chinese && english) << "the About dialog did not appear";

  EXPECT_EQ(english->caption.toStdString(), "About");
  EXPECT_EQ(english->texts.at("Label1").toStdString(), "Morvane Radio Setup");
  EXPECT_EQ(english->texts.at("Command3").toStdString(), "OK");
  for (const auto& [control, text] : english->texts) {
    SCOPED_TRACE(control.toStdString());
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; }))
        << text.toStdString();
  }
  EXPECT_EQ(english->size, chinese->size);
  EXPECT_EQ(english->focusable, chinese->focusable);
  EXPECT_EQ(english->titleFont, chinese->titleFont);
}

}  // namespace
}  // namespace morvane

#include "test_help_about.moc"


#pragma once
// morvane-radio-cli and morvane-radio-sim as processes, as a script runs
// them: the pieces the command line's tests share. The including test names
// the programs with MORVANE_RADIO_CLI and MORVANE_RADIO_SIM.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

namespace morvane::test {

inline constexpr int kStartWaitMs = 5000;
// The longest run: a deaf radio's 36 ticks of 125 ms, with room to spare.
inline constexpr int kRunWaitMs = 30000;

// A simulated radio; its log is kept so that a test can wait for what it hears.
class Radio {
 public:
  Radio(const QString& path, QStringList arguments) {
    arguments << "--link" << path;
    process_.start(MORVANE_RADIO_SIM, arguments);
    EXPECT_TRUE(process_.waitForStarted(kStartWaitMs));
    EXPECT_TRUE(process_.waitForReadyRead(kStartWaitMs));
    path_ = QString::fromUtf8(process_.readLine()).trimmed();
  }
  ~Radio() {
    process_.write("quit\n");
    if (!process_.waitForFinished(kStartWaitMs)) process_.kill();
    process_.waitForFinished(kStartWaitMs);
  }
  Radio(const Radio&) = delete;
  Radio& operator=(const Radio&) = delete;

  [[nodiscard]] const QString& path() const { return path_; }
  // Everything logged so far.
  [[nodiscard]] const QString& Log() {
    log_ += QString::fromUtf8(process_.readAllStandardError());
    return log_;
  }
  // Waits until the log holds `text`.
  [[nodiscard]] bool WaitForLog(const QString& text) {
    return QTest::qWaitFor([&] { return Log().contains(text); }, kRunWaitMs);
  }
  void Vanish() {
    process_.write("vanish\n");
    EXPECT_TRUE(process_.waitForBytesWritten(kStartWaitMs));
  }

 private:
  QProcess process_;
  QString path_;
  QString log_;
};

struct Outcome {
  int exitCode = -1;
  QString out;
  QString err;
  [[nodiscard]] QList<QJsonObject> Objects() const {
    QList<QJsonObject> objects;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
      objects << QJsonDocument::fromJson(line.toUtf8()).object();
    }
    return objects;
  }
  [[nodiscard]] QJsonObject Object() const {
    const auto objects = Objects();
    EXPECT_EQ(objects.size(), 1) << out.toStdString();
    return objects.value(0);
  }
};

// The locale settings a run gets, whatever the test's own: LANG, and
// optionally LANGUAGE; LC_ALL and LC_MESSAGES unset.
struct Locale {
  const char* lang;
  const char* language = nullptr;
};
inline const Locale kChineseLocale{"C.UTF-8"};
inline const Locale kEnglishLocale{"en_US.UTF-8"};

class Cli : public QProcess {
 public:
  // Starts from the environment set on the process, if any, else the test's.
  void Start(const QStringList& arguments, const Locale& locale = kChineseLocale) {
    QProcessEnvironment environment = processEnvironment();
    if (environment.isEmpty()) environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) environment.remove(name);
    environment.insert("LANG", locale.lang);
    if (locale.language != nullptr) environment.insert("LANGUAGE", locale.language);
    setProcessEnvironment(environment);
    setProgram(MORVANE_RADIO_CLI);
    setArguments(arguments);
    start();
    EXPECT_TRUE(waitForStarted(kStartWaitMs));
  }
  [[nodiscard]] Outcome Finish() {
    EXPECT_TRUE(waitForFinished(kRunWaitMs)) << arguments().join(u' ').toStdString();
    return {exitStatus() == QProcess::NormalExit ? exitCode() : -1, QString::fromUtf8(readAllStandardOutput()),
            QString::fromUtf8(readAllStandardError())};
  }
};

inline Outcome RunCli(const QStringList& arguments, const Locale& locale = kChineseLocale) {
  Cli cli;
  cli.Start(arguments, locale);
  return cli.Finish();
}

}  // namespace morvane::test

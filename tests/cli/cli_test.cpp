// morvane-radio-cli as a script runs it: a process of its own against
// simulated radios, each a morvane-radio-sim process on a pseudo-terminal.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"

namespace morvane {
namespace {

using test::Cli;
using test::kChineseLocale;
using test::kEnglishLocale;
using test::kRunWaitMs;
using test::kStartWaitMs;
using test::Locale;
using test::Outcome;
using test::Radio;
using test::RunCli;

const QStringList kFastTicks{"--tick", "125"};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  [[nodiscard]] QString Path(const QString& name) const { return dir_.filePath(name); }
  std::unique_ptr<Radio> StartRadio(const QString& name, const QStringList& arguments) {
    return std::make_unique<Radio>(Path(name), arguments);
  }
  QString WriteFile(const QString& name, const QByteArray& content) {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return file.fileName();
  }

  QTemporaryDir dir_;
};

// The frames of a --trace file, each as "-> 9600,O,8,1 F0 CC 0D": the
// direction, the line settings and the first `bytes` bytes. Every line must
// name `port`.
QStringList TraceFrames(const QString& path, const QString& port, int bytes) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  // "    512.3 PORT -> 4800,O,8,1 F0 CC 0D"
  static const QRegularExpression line(QStringLiteral("^ *\\d+\\.\\d (\\S+) (->|<-) (\\S+) ([0-9A-F ]+)$"));
  QStringList frames;
  for (const QByteArray& text : file.readAll().split('\n')) {
    if (text.isEmpty()) continue;
    const auto match = line.match(QString::fromUtf8(text));
    EXPECT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_EQ(match.captured(1), port);
    frames << match.captured(2) + u' ' + match.captured(3) + u' ' + match.captured(4).left(3 * bytes - 1);
  }
  return frames;
}

void ExpectValues(const QJsonObject& o, const char* settings, double tx, double rx, int rate, int air,
                  const char* parity) {
  EXPECT_EQ(o["settings"].toString(), settings);
  EXPECT_EQ(o["tx_khz"].toDouble(), tx);
  EXPECT_EQ(o["rx_khz"].toDouble(), rx);
  EXPECT_EQ(o["interface_rate"].toInt(), rate);
  EXPECT_EQ(o["channel_rate"].toInt(), air);
  EXPECT_EQ(o["parity"].toString(), parity);
}

TEST_F(CommandLine, EachCommandSucceedsAndAWriteReadsBackUnderItsNewSettings) {
  auto radio = StartRadio("radio", {"--quiet", "--rate", "9600", "--parity", "O", "--channel", "4800", "--tx",
                                    "433925.5", "--rx", "434000"});
  const QStringList port = QStringList{"--port", radio->path()} + kFastTicks;

  Outcome run = RunCli(QStringList{"detect"} + port);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains("radio answers at 9600,O,8,1")) << run.out.toStdString();

  run = RunCli(QStringList{"read", "--json"} + port);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QJsonObject read = run.Object();
  EXPECT_TRUE(read["ok"].toBool());
  EXPECT_EQ(read["port"].toString(), radio->path());
  EXPECT_TRUE(read["device"].toString().startsWith("/dev/pts/")) << read["device"].toString().toStdString();
  EXPECT_FALSE(read.contains("error"));
  ExpectValues(read, "9600,O,8,1", 433925.5, 434000, 9600, 4800, "odd");

  // Rate and parity change: the read-back goes out under the new settings.
  run = RunCli(QStringList{"write", "--json", "--tx", "433000", "--rate", "2400", "--parity", "none"} + port);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ExpectValues(run.Object(), "2400,N,8,1", 433000, 434000, 2400, 4800, "none");

  run = RunCli(QStringList{"read", "--json"} + port);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ExpectValues(run.Object(), "2400,N,8,1", 433000, 434000, 2400, 4800, "none");

  run = RunCli(QStringList{"activate", "--settings", "2400,N"} + port);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// Under the radio's own line settings the start-up read is the whole search:
// nothing goes out under other settings, and a read is that one exchange.
TEST_F(CommandLine, UnderGivenSettingsTheStartUpReadConfirmsTheRadio) {
  auto radio = StartRadio("radio", {"--quiet", "--rate", "9600", "--parity", "O"});
  const QString read = "-> 9600,O,8,1 F0 CC 0D";
  const QString reply = "<- 9600,O,8,1 F0 AA C0";  // 227000 kHz, the radio's default
  struct Case {
    QStringList arguments;
    QStringList frames;  // the first three bytes of each
  };
  const Case cases[] = {
      {{"read"}, {read, reply}},
      {{"detect"}, {read, reply}},
      {{"activate"}, {read, reply, "-> 9600,O,8,1 F0 33 0D", "<- 9600,O,8,1 F0 BB 0D"}},
      {{"write", "--air", "1200"}, {read, reply, "-> 9600,O,8,1 F0 AA C0", "<- 9600,O,8,1 F0 EE 0D", read, reply}},
      // "写入成功！" moves the port to the settings just written: the
      // read-back goes out under them, and only it.
      {{"write", "--rate", "2400", "--parity", "even"},
       {read, reply, "-> 9600,O,8,1 F0 AA C0", "<- 9600,O,8,1 F0 EE 0D", "-> 2400,E,8,1 F0 CC 0D",
        "<- 2400,E,8,1 F0 AA C0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    const QString trace = Path(c.arguments.join(u'-') + ".trace");
    const Outcome run =
        RunCli(c.arguments + QStringList{"--json", "--settings", "9600,O", "--trace", trace, "--port", radio->path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.Object()["settings"].toString(), c.arguments.contains("--rate") ? "2400,E,8,1" : "9600,O,8,1");
    EXPECT_EQ(TraceFrames(trace, radio->path(), 3).join(u'\n').toStdString(), c.frames.join(u'\n').toStdString());
  }
  const Outcome after = RunCli({"read", "--json", "--settings", "2400,E", "--port", radio->path()});
  ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
  ExpectValues(after.Object(), "2400,E,8,1", 227000, 227000, 2400, 1200, "even");
}

struct FailureCase {
  const char* name;
  bool radio;             // a radio behind the port, or nothing at all
  QStringList faults;     // of the radio
  QStringList arguments;  // the port is added
  int exitCode;
  const char* error;
  const char* notice;     // nullptr: no notice
  const char* englishNotice;
  const char* advice;     // part of the stderr line
};

// Under an English locale only the notice changes: the status, the error
// and the advice are what scripts and their readers go by.
TEST_F(CommandLine, FailuresTellTheirKindStatusNoticeAndWhatToTry) {
  const FailureCase cases[] = {
      {"deaf radio", true, {"--silent"}, {"detect"}, 4, "no-device", "检测不到设备！", "No radio detected.",
       "twelve line settings"},
      {"wrong settings given", true, {}, {"read", "--settings", "4800,N"}, 4, "no-device", "检测不到设备！",
       "No radio detected.", "no answer under 4800,N,8,1 within 1500 ms"},
      {"deaf radio under its own settings", true, {"--silent"}, {"detect", "--settings", "9600,O"}, 4, "no-device",
       "检测不到设备！", "No radio detected.", "leave out --settings to search"},
      // The window's notice would say "in use": not told where the system says otherwise.
      {"no device", false, {}, {"read"}, 3, "port", nullptr, nullptr, "no such device"},
      {"refused write", true, {"--wrong-acks"}, {"write", "--tx", "433000"}, 5, "refused", "写入不成功!",
       "Write failed.", "refused"},
      {"refused activation", true, {"--wrong-acks"}, {"activate"}, 5, "refused", "激活不成功!", "Activation failed.",
       "refused"},
      {"write not taken", true, {"--ignore-writes"}, {"write", "--air", "1200"}, 6, "mismatch", nullptr, nullptr,
       "reads back"},
  };
  for (const bool english : {false, true}) {
    const Locale& locale = english ? kEnglishLocale : kChineseLocale;
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " under " + locale.lang);
      const char* notice = english ? c.englishNotice : c.notice;
      std::unique_ptr<Radio> radio;
      QString port = Path("nothing-here");
      if (c.radio) {
        radio = StartRadio("radio", QStringList{"--quiet"} + c.faults);
        port = radio->path();
      }
      const Outcome run = RunCli(c.arguments + QStringList{"--json", "--port", port} + kFastTicks, locale);
      EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
      const QJsonObject o = run.Object();
      EXPECT_FALSE(o["ok"].toBool());
      EXPECT_EQ(o["error"].toString(), c.error);
      if (notice) {
        EXPECT_EQ(o["notice"].toString(), QString::fromUtf8(notice));
      } else {
        EXPECT_TRUE(o["notice"].isNull());
      }
      const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
      ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
      EXPECT_TRUE(lines[0].startsWith(port + ": ")) << lines[0].toStdString();
      if (notice) {
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(notice))) << lines[0].toStdString();
      }
      EXPECT_TRUE(lines[0].contains(c.advice)) << lines[0].toStdString();
    }
  }
}

// LANGUAGE, where it names English or Chinese, goes before the locale.
TEST_F(CommandLine, TheNoticeFollowsLanguageThenTheLocale) {
  struct Case {
    Locale locale;
    const char* notice;
  };
  const Case cases[] = {
      {{"C.UTF-8"}, "频点的取值应在100000--999999之间！"},
      {{"en_US.UTF-8"}, "The frequency must be between 100000 and 999999 kHz."},
      {{"C.UTF-8", "en"}, "The frequency must be between 100000 and 999999 kHz."},
      {{"en_US.UTF-8", "zh_CN"}, "频点的取值应在100000--999999之间！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale.lang) + " " + (c.locale.language ? c.locale.language : ""));
    const Outcome run = RunCli({"write", "--json", "--tx", "99999", "--port", Path("nothing-here")}, c.locale);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.Object()["error"].toString(), "usage");
    EXPECT_EQ(run.Object()["notice"].toString(), QString::fromUtf8(c.notice));
    // The message names the argument and gives the range once, in the notice's words.
    EXPECT_TRUE(run.err.contains(QStringLiteral("--tx 99999: ") + QString::fromUtf8(c.notice))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QStringLiteral("100000")), 1) << run.err.toStdString();
  }
}

// The values a script reads are codes, the same in every language: a parity
// named on the command line reaches the radio, and reads back, under English.
TEST_F(CommandLine, UnderEnglishTheValuesAreTheSame) {
  auto radio = StartRadio("radio", {"--quiet", "--rate", "9600", "--parity", "O", "--channel", "4800"});
  const QStringList port = QStringList{"--port", radio->path()} + kFastTicks;
  Outcome run = RunCli(QStringList{"write", "--json", "--parity", "even"} + port, kEnglishLocale);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ExpectValues(run.Object(), "9600,E,8,1", 227000, 227000, 9600, 4800, "even");
  run = RunCli(QStringList{"write", "--json", "--air", "2400"} + port, kEnglishLocale);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ExpectValues(run.Object(), "9600,E,8,1", 227000, 227000, 9600, 2400, "even");
  run = RunCli(QStringList{"read"} + port, kEnglishLocale);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QRegularExpression("parity +even\n"))) << run.out.toStdString();
  run = RunCli(QStringList{"read"} + port);
  EXPECT_TRUE(run.out.contains(QRegularExpression("parity +even \\(偶\\)\n"))) << run.out.toStdString();
}

TEST_F(CommandLine, APortHeldByAnotherProgramIsBusy) {
  auto radio = StartRadio("radio", {"--quiet"});
  // Held under the device's own name, as a program that picked it from a
  // list of ports holds it.
  QProcess holder;
  holder.start(MORVANE_PORT_HOLDER, {QFileInfo(radio->path()).canonicalFilePath()});
  ASSERT_TRUE(holder.waitForReadyRead(kStartWaitMs));
  ASSERT_EQ(holder.readLine().trimmed(), "held");

  const Outcome run = RunCli(QStringList{"read", "--json", "--port", radio->path()} + kFastTicks);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.Object()["error"].toString(), "port");
  EXPECT_EQ(run.Object()["notice"].toString(), radio->path() + "已被占用，换其它端口号再试一次。");
  // The reason the system gives first, then the window's notice that agrees with it.
  const qsizetype reason = run.err.indexOf("in use by another program");
  const qsizetype notice = run.err.indexOf("已被占用，换其它端口号再试一次。");
  EXPECT_TRUE(reason >= 0 && notice > reason) << run.err.toStdString();
  holder.closeWriteChannel();
  holder.waitForFinished(kStartWaitMs);
}

// Nothing is opened: the ports named do not exist or are no serial ports,
// yet the status is 2.
TEST_F(CommandLine, BadArgumentsAndFromFilesAreRefusedBeforeAnyPortIsOpened) {
  const QString missing = Path("no-such-file.json");
  const QString garbled = WriteFile("garbled.json", "{\"tx_khz\": 433000,");
  const QString two = WriteFile("two.json", "{\"ok\":true}\n{\"ok\":true}\n");
  const QString failed = WriteFile("failed.json", "{\"ok\":false,\"error\":\"no-device\"}\n");
  const QString partial = WriteFile("partial.json", "{\"ok\":true,\"tx_khz\":433000,\"rx_khz\":434000}\n");
  const QString outOfRange = WriteFile(
      "range.json", R"({"ok":true,"tx_khz":99999,"rx_khz":434000,"interface_rate":9600,"channel_rate":9600,)"
                    R"("parity":"odd"})");
  // One port under three names: a file standing in for the device, a link to
  // it, and COM3 naming the link.
  const QString device = WriteFile("device", {});
  const QString alias = Path("alias");
  ASSERT_TRUE(QFile::link(device, alias));
  const QString canonical = QFileInfo(device).canonicalFilePath();
  qputenv("MORVANE_COM3", alias.toUtf8());
  struct Case {
    QStringList arguments;
    QString says;
  };
  const Case cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "expected one command"},
      {{"read", "--bogus"}, "Unknown option 'bogus'"},
      {{"read", "--tick", "100"}, "125 ms on the wire at 1200 baud"},
      {{"read", "--settings", "19200,N"}, "--settings 19200,N"},
      {{"read", "--settings", "9600,NX"}, "--settings 9600,NX"},
      {{"read", "--port", "COM17"}, "--port COM17"},
      {{"read", "--tx", "433000"}, "--tx belongs to write"},
      {{"write"}, "nothing to write"},
      {{"write", "--tx", "99999"}, "频点的取值应在100000--999999之间！"},
      {{"write", "--rx", "1000000"}, "频点的取值应在100000--999999之间！"},
      {{"write", "--tx", "433abc"}, "not a number"},
      {{"write", "--rate", "3000"}, "--rate 3000"},
      {{"write", "--parity", "mark"}, "--parity mark"},
      {{"write", "--from", missing}, "cannot read it"},
      {{"write", "--from", garbled}, "not a JSON object"},
      {{"write", "--from", two}, "found 2 lines"},
      {{"write", "--from", failed}, "a failed read"},
      {{"write", "--from", partial}, "\"interface_rate\" is missing"},
      {{"write", "--from", outOfRange}, "\"tx_khz\" is missing or not valid"},
      {{"read", "--port", Path("nothing-here")},
       "--port " + Path("nothing-here") + " and --port " + Path("nothing-here") + " name the same port;"},
      {{"read", "--port", Path("elsewhere/../nothing-here")}, "name the same port (" + Path("nothing-here") + ")"},
      {{"read", "--port", device, "--port", alias},
       "--port " + device + " and --port " + alias + " name the same port (" + canonical + ")"},
      {{"read", "--port", "COM3", "--port", device},
       "--port COM3 and --port " + device + " name the same port (" + canonical + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    const Outcome run = RunCli(c.arguments + QStringList{"--json", "--port", Path("nothing-here")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(c.says)) << c.says.toStdString() << " in " << run.err.toStdString();
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    const auto objects = run.Objects();
    EXPECT_FALSE(objects.isEmpty());
    for (const QJsonObject& o : objects) EXPECT_EQ(o["error"].toString(), "usage");
  }
  qunsetenv("MORVANE_COM3");
  // The range notice is the window's own.
  const Outcome range = RunCli({"write", "--json", "--tx", "99999", "--port", Path("nothing-here")});
  EXPECT_EQ(range.Object()["notice"].toString(), "频点的取值应在100000--999999之间！");
}

TEST_F(CommandLine, FromClonesOneRadioOntoAnother) {
  auto original = StartRadio("original", {"--quiet", "--rate", "9600", "--parity", "O", "--channel", "2400", "--tx",
                                          "433925.5", "--rx", "434000"});
  auto copy = StartRadio("copy", {"--quiet", "--rate", "1200", "--parity", "N", "--channel", "9600"});
  const Outcome read = RunCli(QStringList{"read", "--json", "--port", original->path()} + kFastTicks);
  ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
  const QString file = WriteFile("original.json", read.out.toUtf8());

  // An option beside --from overrides the file.
  const Outcome write =
      RunCli(QStringList{"write", "--json", "--from", file, "--rx", "440000", "--port", copy->path()} + kFastTicks);
  ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
  ExpectValues(write.Object(), "9600,O,8,1", 433925.5, 440000, 9600, 2400, "odd");
  const Outcome check = RunCli(QStringList{"read", "--json", "--port", copy->path()} + kFastTicks);
  ExpectValues(check.Object(), "9600,O,8,1", 433925.5, 440000, 9600, 2400, "odd");
}

// Two stray bytes in front of every reply, in the same piece, as a converter's
// turnaround glitch gives them: the replies behind them still count.
TEST_F(CommandLine, ARadioBehindLineNoiseIsFoundAndRead) {
  auto radio = StartRadio("radio", {"--quiet", "--noise", "55,00", "--rate", "9600", "--parity", "O", "--tx",
                                    "433925.5", "--rx", "434000", "--channel", "4800"});
  for (const QStringList& arguments : {QStringList{"read"}, QStringList{"read", "--settings", "9600,O"}}) {
    SCOPED_TRACE(arguments.join(u' ').toStdString());
    const Outcome run = RunCli(arguments + QStringList{"--json", "--port", radio->path()} + kFastTicks);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ExpectValues(run.Object(), "9600,O,8,1", 433925.5, 434000, 9600, 4800, "odd");
  }
}

TEST_F(CommandLine, ThreeRadiosAtOnceAndOneThatVanishes) {
  auto a = StartRadio("a", {"--quiet", "--rate", "9600", "--parity", "O", "--rx", "431000", "--channel", "1200"});
  auto b = StartRadio("b", {"--quiet", "--rate", "1200", "--parity", "O", "--rx", "432000", "--channel", "2400"});
  auto c = StartRadio("c", {"--quiet", "--rate", "2400", "--parity", "O", "--rx", "433000", "--channel", "4800"});
  const QStringList ports{"--port", a->path(), "--port", b->path(), "--port", c->path()};

  Outcome run = RunCli(QStringList{"write", "--json", "--tx", "435000"} + ports + kFastTicks);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QMap<QString, QJsonObject> byPort;
  for (const QJsonObject& o : run.Objects()) byPort[o["port"].toString()] = o;
  ASSERT_EQ(byPort.size(), 3);
  ExpectValues(byPort[a->path()], "9600,O,8,1", 435000, 431000, 9600, 1200, "odd");
  ExpectValues(byPort[b->path()], "1200,O,8,1", 435000, 432000, 1200, 2400, "odd");
  ExpectValues(byPort[c->path()], "2400,O,8,1", 435000, 433000, 2400, 4800, "odd");

  // A fourth radio, listening where the search comes last, is pulled out
  // while it is being searched for. The status is its own although it is not
  // the last port given.
  auto d = StartRadio("d", {"--rate", "2400", "--parity", "N"});
  Cli cli;
  cli.Start(QStringList{"read", "--json", "--port", a->path(), "--port", d->path(), "--port", b->path()} +
            kFastTicks);
  ASSERT_TRUE(d->WaitForLog("ignored"));  // its port is open and being searched
  d->Vanish();
  run = cli.Finish();
  EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
  byPort.clear();
  for (const QJsonObject& o : run.Objects()) byPort[o["port"].toString()] = o;
  ASSERT_EQ(byPort.size(), 3);
  EXPECT_TRUE(byPort[a->path()]["ok"].toBool());
  EXPECT_TRUE(byPort[b->path()]["ok"].toBool());
  EXPECT_EQ(byPort[d->path()]["error"].toString(), "port");
  EXPECT_TRUE(run.err.startsWith(d->path() + ": ")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("went away")) << run.err.toStdString();
  EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
}

TEST_F(CommandLine, CtrlCClosesEveryPortAndExitsWith130) {
  for (const int count : {1, 4}) {
    SCOPED_TRACE(std::to_string(count) + " radios");
    std::vector<std::unique_ptr<Radio>> radios;
    QStringList ports;
    for (int i = 0; i < count; ++i) {
      radios.push_back(StartRadio(QStringLiteral("radio%1-%2").arg(count).arg(i), {"--silent"}));
      ports << "--port" << radios.back()->path();
    }
    Cli cli;
    cli.Start(QStringList{"detect", "--json"} + ports + kFastTicks);
    // Every port is open and being searched.
    for (const auto& radio : radios) ASSERT_TRUE(radio->WaitForLog("heard"));
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    const Outcome run = cli.Finish();
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(run.err.contains("interrupted")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // Closed, lock file and all: another program can take each port.
    for (const auto& radio : radios) {
      QProcess holder;
      holder.start(MORVANE_PORT_HOLDER, {radio->path()});
      ASSERT_TRUE(holder.waitForReadyRead(kStartWaitMs));
      EXPECT_EQ(holder.readLine().trimmed(), "held") << radio->path().toStdString();
      holder.closeWriteChannel();
      holder.waitForFinished(kStartWaitMs);
    }
  }
}

// An adapter that refuses an opening now and then (resetting, its radio link
// dropping): the search steps over the settings it could not open and goes
// on. One that refuses every opening from some step on has gone away: a
// port failure, not a silent radio.
TEST_F(CommandLine, TheSearchGoesOnPastARefusedOpening) {
  struct Case {
    const char* name;
    const char* refused;  // MORVANE_REFUSE_OPENINGS
    int exitCode;
    const char* settings;  // where the radio is found
    const char* advice;    // part of the stderr line
  };
  const Case cases[] = {
      // Start-up opens under 4800,N; the search then opens under 4800,O,
      // 4800,E and 9600,N, which is refused, then 9600,O.
      {"the fourth opening refused", "4", 0, "9600,O,8,1", nullptr},
      {"every opening after start-up refused", "2+", 3, nullptr, "could not be opened at any step of the search"},
      // Gone for good after two steps under 4800,O and 4800,E.
      {"every opening from the fourth refused", "4+", 3, nullptr, "went away during the search"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto radio = StartRadio("radio", {"--quiet", "--rate", "9600", "--parity", "O"});
    Cli cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", MORVANE_REFUSED_OPEN);
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    environment.insert("MORVANE_REFUSE_OPENINGS", c.refused);
    cli.setProcessEnvironment(environment);
    const QString trace = Path(QStringLiteral("trace-%1.txt").arg(c.refused));
    cli.Start(QStringList{"detect", "--json", "--trace", trace, "--port", radio->path()} + kFastTicks);
    const Outcome run = cli.Finish();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("refused-open: opening")) << run.err.toStdString();
    // The step under 9600,N could not open the port: its poll shows as not sent.
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray lines = file.readAll();
    EXPECT_TRUE(lines.contains(radio->path().toUtf8() + " -> 9600,N,8,1 F0 CC 0D (not sent: ")) << lines.toStdString();
    const QJsonObject o = run.Object();
    if (c.settings != nullptr) {
      EXPECT_EQ(o["settings"].toString(), c.settings);
    }
    if (c.advice != nullptr) {
      EXPECT_EQ(o["error"].toString(), "port");
      EXPECT_TRUE(run.err.contains(c.advice)) << run.err.toStdString();
      EXPECT_FALSE(run.err.contains("no radio answered")) << "nothing was polled";
    }
  }
}

// A port whose close never returns holds up the first Ctrl-C for good; the
// second ends the program at once.
TEST_F(CommandLine, ASecondCtrlCEndsAtOnceWhileAPortWillNotClose) {
  auto radio = StartRadio("radio", {"--silent"});
  Cli cli;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LD_PRELOAD", MORVANE_HANGING_CLOSE);
  // A sanitizer's runtime asks to be the first library loaded; here it is not.
  environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
  cli.setProcessEnvironment(environment);
  // The read waits for its answer far longer than the test takes.
  cli.Start({"read", "--json", "--settings", "9600,O", "--tick", "60000", "--port", radio->path()});
  ASSERT_TRUE(radio->WaitForLog("heard"));
  const auto pid = static_cast<pid_t>(cli.processId());
  ::kill(pid, SIGINT);
  QString err;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        err += QString::fromUtf8(cli.readAllStandardError());
        return err.contains("the close of a terminal device hangs");
      },
      kRunWaitMs))
      << err.toStdString();
  ::kill(pid, SIGINT);
  const Outcome run = cli.Finish();
  EXPECT_EQ(run.exitCode, 130);
  err += run.err;
  EXPECT_TRUE(err.contains("interrupted again; ending without waiting")) << err.toStdString();
  EXPECT_FALSE(err.contains("every port is closed")) << err.toStdString();
  EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

// Each port's result is printed as it finishes, yet the status is that of
// the first failing port in argument order, not of the first to fail.
TEST_F(CommandLine, TheFirstFailingPortInArgumentOrderGivesTheStatus) {
  auto deaf = StartRadio("deaf", {"--quiet", "--silent"});
  auto fine = StartRadio("fine", {"--quiet", "--rate", "9600", "--parity", "O"});
  const QString missing = Path("nothing-here");
  const Outcome run = RunCli({"read", "--json", "--settings", "9600,O", "--port", deaf->path(), "--port",
                              fine->path(), "--port", missing});
  // The deaf radio is given up after three ticks, long after the others.
  EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
  const auto objects = run.Objects();
  ASSERT_EQ(objects.size(), 3) << run.out.toStdString();
  EXPECT_EQ(objects.last()["port"].toString(), deaf->path());
  EXPECT_EQ(objects.last()["error"].toString(), "no-device");
  for (const QJsonObject& o : objects.first(2)) {
    if (o["port"].toString() == fine->path()) {
      EXPECT_TRUE(o["ok"].toBool());
    } else {
      EXPECT_EQ(o["port"].toString(), missing);
      EXPECT_EQ(o["error"].toString(), "port");
    }
  }
  const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << run.err.toStdString();
  EXPECT_TRUE(lines[0].startsWith(missing + ": ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(deaf->path() + ": ")) << lines[1].toStdString();
}

// The ports run side by side and share one trace: every line is whole, the
// times never go back, and each port shows its own exchange.
TEST_F(CommandLine, ManyPortsShareOneTraceLineByLine) {
  constexpr int kCount = 8;
  std::vector<std::unique_ptr<Radio>> radios;
  QStringList ports;
  for (int i = 0; i < kCount; ++i) {
    radios.push_back(StartRadio(QStringLiteral("radio%1").arg(i), {"--quiet", "--rate", "9600", "--parity", "O"}));
    ports << "--port" << radios.back()->path();
  }
  const QString trace = Path("trace.txt");
  const Outcome run = RunCli(QStringList{"read", "--json", "--settings", "9600,O", "--trace", trace} + ports);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.Objects().size(), kCount);
  QFile file(trace);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  static const QRegularExpression line(
      QStringLiteral("^ *(\\d+\\.\\d) (\\S+) (-> 9600,O,8,1 F0 CC 0D|<- 9600,O,8,1 F0 AA( [0-9A-F]{2}){10})$"));
  QMap<QString, QStringList> byPort;
  double last = 0;
  for (const QByteArray& text : file.readAll().split('\n')) {
    if (text.isEmpty()) continue;
    const auto match = line.match(QString::fromUtf8(text));
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_GE(match.captured(1).toDouble(), last) << text.toStdString();
    last = match.captured(1).toDouble();
    byPort[match.captured(2)] << match.captured(3).left(2);
  }
  ASSERT_EQ(byPort.size(), kCount);
  for (const auto& radio : radios) {
    EXPECT_EQ(byPort[radio->path()], (QStringList{"->", "<-"})) << radio->path().toStdString();
  }
}

TEST_F(CommandLine, TheTraceListsEveryPollWithItsLineSettings) {
  auto radio = StartRadio("radio", {"--quiet", "--rate", "9600", "--parity", "O"});
  const QString trace = Path("trace.txt");
  // At the window's own tick: every answer comes long before the next step.
  const Outcome run = RunCli({"detect", "--trace", trace, "--port", radio->path()});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList frames = TraceFrames(trace, radio->path(), 2);
  // The start-up read, every search poll up to the radio's settings, its
  // answer, and the handshake that confirms it.
  const QStringList expected{
      "-> 4800,N,8,1 F0 CC", "-> 4800,O,8,1 F0 CC", "-> 4800,E,8,1 F0 CC", "-> 9600,N,8,1 F0 CC",
      "-> 9600,O,8,1 F0 CC", "<- 9600,O,8,1 F0 AA", "-> 9600,O,8,1 F0 CC", "<- 9600,O,8,1 F0 AA",
  };
  EXPECT_EQ(frames, expected);
}

TEST_F(CommandLine, HelpAndVersionGoToStdout) {
  for (const char* option : {"--help", "--version"}) {
    const Outcome run = RunCli({option});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_TRUE(run.out.contains("morvane-radio-cli")) << run.out.toStdString();
  }
}

}  // namespace
}  // namespace morvane

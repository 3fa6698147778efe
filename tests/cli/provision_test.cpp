// `morvane-radio-cli provision` as a bench runs it: plans from spreadsheets
// written to simulated radios on pseudo-terminals, each verified and
// recorded, across interruptions and radios taken away.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QJsonObject>
#include <QLockFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "fleet/csv.h"

namespace morvane {
namespace {

using test::Cli;
using test::kRunWaitMs;
using test::Outcome;
using test::Radio;
using test::RunCli;

// Extra arguments, appended only to the three-radio run.
const QStringList kFastTicks{"--tick", "125"};
// Every record must start with this mark, and a plan may start with it.
const QByteArray kBom = "\xEF\xBB\xBF";

// The values a record line holds for one radio, by the header's names.
using RecordLine = QMap<QString, QString>;

// Each test gets its own temporary directory holding the simulated radios' terminal paths, the
// plans and the records, so no run sees another test's files.
class Provision : public ::testing::Test {
 protected:
  // Without the directory every path built below would be meaningless, so the test stops here.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  [[nodiscard]] QString Path(const QString& name) const { return dir_.filePath(name); }
  // Radios are quiet by default; tests that look at what a radio heard pass an empty list. A radio
  // lives as long as its unique_ptr, and resetting it ends the simulated radio.
  std::unique_ptr<Radio> StartRadio(const QString& name, const QStringList& arguments = {"--quiet"}) {
    return std::make_unique<Radio>(Path(name), arguments);
  }
  // Returns the full path so it can go straight to --plan; a failed open fails the test but the
  // name is still returned.
  QString WriteFile(const QString& name, const QByteArray& content) {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return file.fileName();
  }
  // A missing file reads as empty, which Record then reports through its mark and line-end checks.
  [[nodiscard]] QByteArray ReadFile(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The record's radio lines; every one must be whole.
  [[nodiscard]] QList<RecordLine> Record(const QString& name = "record.csv") const {
    const QByteArray bytes = ReadFile(name);
    // Every record begins with the mark and ends with CRLF; the mark is cut off before parsing so
    // the first header name is read without it.
    EXPECT_TRUE(bytes.startsWith(kBom));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const CsvTable table = ReadCsv(std::string_view(bytes.constData(), bytes.size()).substr(kBom.size()));
    QList<RecordLine> lines;
    // An empty table has already failed the two checks above; there are no lines to return.
    if (table.records.empty()) return lines;
    const auto& header = table.records.front().fields;
    // Record 0 is the header; each later record is one radio's line, keyed by the header's names.
    for (std::size_t r = 1; r < table.records.size(); ++r) {
      const auto& fields = table.records[r].fields;
      // A line with too few or too many fields would mean a torn or misaligned write; only the
      // overlapping fields are kept so the test can go on.
      EXPECT_EQ(fields.size(), header.size()) << "record line " << r + 1;
      RecordLine line;
      for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) {
        line[QString::fromStdString(header[i])] = QString::fromStdString(fields[i]);
      }
      lines << line;
    }
    return lines;
  }
  // The radio's values as `read --json` gives them, under its line settings.
  static QJsonObject ReadRadio(const Radio& radio, const QString& settings) {
    const Outcome run = RunCli({"read", "--json", "--settings", settings, "--port", radio.path()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.Object();
  }

  QTemporaryDir dir_;
};

// Values compare as text because the record holds them as written, e.g. "433000.5" rather than a
// rounded number.
void ExpectRow(const RecordLine& line, const char* name, const char* tx, const char* rx, const char* rate,
               const char* air, const char* parity) {
  EXPECT_EQ(line.value("name"), QString::fromUtf8(name));
  EXPECT_EQ(line.value("result"), "ok") << name;
  EXPECT_EQ(line.value("tx_khz"), tx) << name;
  EXPECT_EQ(line.value("rx_khz"), rx) << name;
  EXPECT_EQ(line.value("interface_rate"), rate) << name;
  EXPECT_EQ(line.value("channel_rate"), air) << name;
  EXPECT_EQ(line.value("parity"), parity) << name;
}

// The radio's log names every byte that reached it, heard or not.
void ExpectNothingHeard(Radio& radio) {
  // Gives the radio time to log late bytes before its log is searched for the words it writes on
  // receiving anything.
  QTest::qWait(100);
  for (const char* word : {"heard", "ignored", "dropped"}) {
    EXPECT_FALSE(radio.Log().contains(word)) << radio.Log().toStdString();
  }
}

// Turns the test's UTF-8 text into the bytes a GB18030 spreadsheet saves; without the codec the
// case cannot be built, so the failure says why.
QByteArray Gb18030(const QString& text) {
  QStringEncoder encoder("GB18030");
  EXPECT_TRUE(encoder.isValid()) << "Qt without the GB18030 codec";
  return encoder.encode(text);
}

// Spreadsheets' ways of saving one plan: each is written to a radio and the
// record holds the row's name and values as the spreadsheet showed them.
TEST_F(Provision, PlansAsSpreadsheetsSaveThemAreWrittenExactly) {
  struct Case {
    const char* what;
    QByteArray plan;
    const char* name;  // of the first row, the one written
    const char* extra;  // the plan's extra column in the record, where it has one
  };
  // Kept as text here and encoded by Gb18030 in the cases below, so the file's bytes are GB18030
  // while the expected name and extra cell stay UTF-8.
  const QString chinese = QString::fromUtf8("name,tx_khz,rx_khz,interface_rate,channel_rate,parity,站址\r\n"
                                            "主站 一号,433000,434000,2400,4800,even,北山\r\n"
                                            "遥测站 二号,434000,433000,2400,4800,even,河口\r\n");
  // Each case has one radio, so only the first row is written and one record line is expected,
  // holding the name as the spreadsheet showed it, quotes and comma included.
  const Case cases[] = {
      {"Excel, comma, UTF-8 with its mark", kBom + "name,tx_khz,rx_khz,interface_rate,channel_rate,parity\r\n"
                                                   "Master,433000,434000,2400,4800,even\r\n",
       "Master", nullptr},
      {"Excel with a decimal comma: semicolons", "name;tx_khz;rx_khz;interface_rate;channel_rate;parity;note\r\n"
                                                 "Site 7;433000;434000;2400;4800;even;\"pole; north\"\r\n",
       "Site 7", "pole; north"},
      {"Chinese Excel: GB18030", Gb18030(chinese), "主站 一号", "北山"},
      {"quotes, a comma and a line break in a name, LF", "tx_khz,name,rx_khz,interface_rate,channel_rate,parity\n"
                                                         "433000,\"Hill, \"\"east\"\"\",434000,2400,4800,even\n",
       "Hill, \"east\"", nullptr},
      {"JSON Lines as read --json prints them",
       "{\"channel_rate\":4800,\"device\":\"/dev/ttyUSB0\",\"interface_rate\":2400,\"name\":\"J1\",\"ok\":true,"
       "\"parity\":\"even\",\"port\":\"COM3\",\"rx_khz\":434000,\"settings\":\"9600,O,8,1\",\"tx_khz\":433000}\n",
       "J1", nullptr},
  };
  // n numbers the radio, plan and record of each case so no case reuses another's files.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto radio = StartRadio(QStringLiteral("radio%1").arg(n));
    const QString record = QStringLiteral("record%1.csv").arg(n);
    const QString plan = WriteFile(QStringLiteral("plan%1").arg(n++), c.plan);
    // The radio is reached at 9600,O while every row sets interface rate 2400 and even parity, so
    // each run also moves the radio's line settings.
    const Outcome run = RunCli({"provision", "--plan", plan, "--record", Path(record), "--settings", "9600,O",
                                "--port", radio->path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The operator is told the label to put on the radio, the row's name in quotes.
    EXPECT_TRUE(run.err.contains(QStringLiteral("label it \"%1\"").arg(QString::fromUtf8(c.name))))
        << run.err.toStdString();
    const auto lines = Record(record);
    ASSERT_EQ(lines.size(), 1);
    ExpectRow(lines[0], c.name, "433000", "434000", "2400", "4800", "even");
    // After the write the radio answers at 2400,E,8,1, the row's interface rate and parity, and
    // the record notes those new settings.
    EXPECT_EQ(lines[0].value("settings"), "2400,E,8,1");
    // was_tx_khz holds the radio's value before the write; 227000 is what an unwritten simulated
    // radio reads in these tests, as the race test also shows.
    EXPECT_EQ(lines[0].value("was_tx_khz"), "227000");
    if (c.extra) {
      EXPECT_TRUE(lines[0].values().contains(QString::fromUtf8(c.extra)));
    }
    // Reading back at the new settings proves the radio itself changed, not only the record.
    const QJsonObject now = ReadRadio(*radio, "2400,E");
    EXPECT_EQ(now["tx_khz"].toDouble(), 433000);
    EXPECT_EQ(now["rx_khz"].toDouble(), 434000);
  }
}

// A plan with a fault is refused whole, every fault named, before any port
// is opened: the radio hears nothing and no record is made.
TEST_F(Provision, ABadPlanIsRefusedWithEveryFaultAndNothingSent) {
  struct Case {
    const char* what;
    QByteArray plan;
    QStringList said;  // each on stderr
  };
  // The cases cover bad cells, faulty header names, a duplicate name, no rows, an empty or binary
  // file and a file with no name column; "2 problems" counts faults across all rows.
  const Case cases[] = {
      {"two bad cells in two rows",
       "name,tx_khz,rx_khz,parity\nA,99999,434000,odd\nB,433000,434000,odd\nC,433000,434000,sometimes\n",
       {"99999", "sometimes", "2 problems"}},
      {"a misspelt frequency column", "name,tx_hz,rx_khz\nA,433000,434000\n", {"tx_hz", "tx_khz"}},
      {"a column with a trailing blank", "name,tx_khz,rx_khz \nA,433000,434000\n", {"rx_khz"}},
      {"a capital letter", "name,Parity\nA,odd\n", {"Parity"}},
      {"a name twice", "name,tx_khz\nA,433000\nA,434000\n", {"\"A\""}},
      {"no rows", "name,tx_khz\r\n", {"1 problem"}},
      {"an empty file", "", {"1 problem"}},
      {"a binary file", QByteArray("\x7F" "ELF\x02\x01\x01\x00\x00\x00", 10), {"1 problem"}},
      {"not a plan", "tx_khz,rx_khz\n433000,434000\n", {"name"}},
  };
  // One radio, logging every frame, serves every case, so the single check at the end covers all
  // refused runs.
  auto radio = StartRadio("radio", {});  // logs every frame it hears
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString plan = WriteFile(QStringLiteral("plan%1.csv").arg(n++), c.plan);
    const Outcome run =
        RunCli({"provision", "--plan", plan, "--record", Path("record.csv"), "--port", radio->path()});
    // Exit code 2 marks a refused plan; stderr must also say nothing was sent, and no record file
    // may appear.
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    for (const QString& said : c.said) EXPECT_TRUE(run.err.contains(said)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("nothing was sent")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("record.csv")));
    // --check needs no port and must refuse the same plan with the same code.
    const Outcome check = RunCli({"provision", "--check", "--plan", plan});
    EXPECT_EQ(check.exitCode, 2) << check.err.toStdString();
  }
  ExpectNothingHeard(*radio);
}

TEST_F(Provision, ArgumentsThatDoNotMakeARunAreUsageErrors) {
  const QString plan = WriteFile("plan.csv", "name,tx_khz\nA,431000\n");
  // Each list leaves out what a run needs or puts options together that these runs refuse: no
  // plan, no record, --check with a port, --tx beside a plan, read given a plan, a plan file that
  // does not exist.
  const QStringList cases[] = {
      {"provision", "--record", Path("record.csv")},
      {"provision", "--plan", plan},
      {"provision", "--plan", plan, "--check", "--port", "COM1"},
      {"provision", "--plan", plan, "--record", Path("record.csv"), "--tx", "433000"},
      {"read", "--plan", plan},
      {"provision", "--plan", Path("missing.csv"), "--check"},
  };
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(u' ').toStdString());
    const Outcome run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_FALSE(run.err.isEmpty());
  }
  // No case may create the record, not even those that name it.
  EXPECT_FALSE(QFile::exists(Path("record.csv")));
}

TEST_F(Provision, CheckDescribesEachRowAndWarnsOfANetworkThatCannotWork) {
  const QString plan = WriteFile("plan.csv",
                                 "name,tx_khz,rx_khz,channel_rate\n"
                                 "Master,433000,434000,4800\n"
                                 "Remote,434000,433000,9600\n"
                                 "Lonely,435000,436000,\n");
  // --check opens no port, so a plan alone is enough.
  const Outcome run = RunCli({"provision", "--check", "--plan", plan});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // One description line per row on stdout, three here.
  EXPECT_EQ(run.out.count(u'\n'), 3) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("\"Remote\": tx 434000 kHz, rx 433000 kHz")) << run.out.toStdString();
  // Lonely receives on 436000, which no row transmits, so a warning names it; warnings go to
  // stderr and leave the exit code at 0.
  EXPECT_TRUE(run.err.contains("warning")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("Lonely")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("nothing was opened")) << run.err.toStdString();
}

// Three radios, each at other line settings, found by the search and each
// given its row in argument order.
TEST_F(Provision, ThreeRadiosAtThreeLineSettingsEachReadBackEqualToItsRow) {
  // Each radio starts at other line settings and no --settings is given, so the CLI must find the
  // settings of each.
  auto a = StartRadio("a", {"--quiet", "--rate", "9600", "--parity", "O"});
  auto b = StartRadio("b", {"--quiet", "--rate", "2400", "--parity", "E"});
  auto c = StartRadio("c", {"--quiet", "--rate", "4800", "--parity", "N"});
  // R1 moves b from 2400 to 1200 with no parity; R2's rx is a fractional kHz value, 433000.5.
  const QString plan = WriteFile("plan.csv",
                                 "name,tx_khz,rx_khz,interface_rate,channel_rate,parity,site\r\n"
                                 "Master,433000,434000,9600,4800,odd,hill\r\n"
                                 "R1,434000,433000,1200,4800,none,farm\r\n"
                                 "R2,434000,433000.5,4800,4800,even,creek\r\n");
  // --json also prints each radio's record line on stdout.
  const Outcome run = RunCli(QStringList{"provision", "--json", "--plan", plan, "--record", Path("record.csv"),
                                         "--port", a->path(), "--port", b->path(), "--port", c->path()} +
                             kFastTicks);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Each radio's record line, as JSON: rates and frequencies as numbers.
  ASSERT_EQ(run.Objects().size(), 3);
  for (const QJsonObject& o : run.Objects()) {
    EXPECT_EQ(o["result"].toString(), "ok");
    // Unlike the CSV record, the JSON lines keep frequencies and rates as numbers.
    EXPECT_TRUE(o["tx_khz"].isDouble() && o["was_interface_rate"].isDouble()) << o["name"].toString().toStdString();
    // The plan's extra site column is carried into every line.
    EXPECT_FALSE(o["site"].toString().isEmpty());
  }
  const auto lines = Record();
  ASSERT_EQ(lines.size(), 3);
  // Lines are looked up by name rather than by their position in the record.
  QMap<QString, RecordLine> byName;
  for (const RecordLine& line : lines) byName[line.value("name")] = line;
  ExpectRow(byName["Master"], "Master", "433000", "434000", "9600", "4800", "odd");
  ExpectRow(byName["R1"], "R1", "434000", "433000", "1200", "4800", "none");
  ExpectRow(byName["R2"], "R2", "434000", "433000.5", "4800", "4800", "even");
  // Rows go to ports in argument order: Master to a, R1 to b, which leaves R2 for c.
  EXPECT_EQ(byName["Master"].value("port"), a->path());
  EXPECT_EQ(byName["R1"].value("port"), b->path());
  EXPECT_EQ(byName["R1"].value("was_interface_rate"), "2400");
  EXPECT_EQ(byName["R2"].value("site"), "creek");
  // b and c now answer only at their rows' settings, 1200,N and 4800,E.
  EXPECT_EQ(ReadRadio(*b, "1200,N")["tx_khz"].toDouble(), 434000);
  EXPECT_EQ(ReadRadio(*c, "4800,E")["rx_khz"].toDouble(), 433000.5);
}

// A radio that refuses its row, or reads back otherwise, is recorded as
// such; the row stays open and the next radio gets it.
TEST_F(Provision, ARadioThatFailsLeavesItsRowForTheNext) {
  const QString plan = WriteFile("plan.csv", "name,tx_khz\nOnly,433000\n");
  // All three runs share the plan and the record, so the record grows by one line per attempt
  // while the single row stays open until a radio succeeds.
  const QStringList arguments{"provision", "--plan", plan, "--record", Path("record.csv"), "--settings", "9600,O"};
  {
    // A radio started with --wrong-acks is recorded as refused; the run exits 5 and tells the
    // operator to set it aside. Each radio sits in its own block so it ends before the next run.
    auto refusing = StartRadio("bad", {"--quiet", "--wrong-acks"});
    const Outcome run = RunCli(arguments + QStringList{"--port", refusing->path()});
    EXPECT_EQ(run.exitCode, 5) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("set this radio aside")) << run.err.toStdString();
  }
  {
    // A radio started with --ignore-writes reads back its old tx, 227000, so its line says differs
    // and the run exits 6.
    auto deaf = StartRadio("deaf", {"--quiet", "--ignore-writes"});
    const Outcome run = RunCli(arguments + QStringList{"--port", deaf->path()});
    EXPECT_EQ(run.exitCode, 6) << run.err.toStdString();
  }
  auto good = StartRadio("good", {});
  // With --activate the good radio must log the bytes shown as heard, which the wait below looks
  // for.
  const Outcome run = RunCli(arguments + QStringList{"--activate", "--port", good->path()});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(good->WaitForLog("heard F0 33 0D")) << good->Log().toStdString();
  const auto lines = Record();
  // Failed attempts are kept as lines, so the record holds refused, differs and ok in that order.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].value("result"), "refused");
  EXPECT_EQ(lines[0].value("was_tx_khz"), "227000");
  EXPECT_EQ(lines[1].value("result"), "differs");
  EXPECT_EQ(lines[1].value("tx_khz"), "227000");  // as read back
  EXPECT_EQ(lines[2].value("result"), "ok");
  EXPECT_EQ(lines[2].value("port"), good->path());
  // Nothing is left: the station says so and opens nothing.
  const Outcome again = RunCli(arguments + QStringList{"--port", Path("nowhere")});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_TRUE(again.err.contains("every row of the plan is done")) << again.err.toStdString();
}

// A bench station: a radio written, taken away (its simulated radio ends),
// another plugged in on the same link gets the next row; Ctrl-C between two
// radios, and the station run again goes on where it stopped.
TEST_F(Provision, AStationServesRadioAfterRadioAndResumesAfterCtrlC) {
  const QString plan = WriteFile("plan.csv", "name,tx_khz\nFirst,431000\nSecond,432000\nThird,433000\n");
  // --watch keeps the CLI on one path, bench, where radios appear and vanish in turn; bench does
  // not exist when the run starts.
  const QStringList arguments{"provision", "--watch", "--plan", plan, "--record", Path("record.csv"),
                              "--settings", "9600,O", "--port", Path("bench")};
  Cli cli;
  cli.Start(arguments);
  QString err;
  // Each read drains what the process has written so far, so stderr is gathered across polls and a
  // text seen once stays found.
  const auto waitFor = [&](const QString& text) {
    return QTest::qWaitFor([&] {
      err += QString::fromUtf8(cli.readAllStandardError());
      return err.contains(text);
    }, kRunWaitMs);
  };
  ASSERT_TRUE(waitFor("waiting for a radio")) << err.toStdString();
  auto first = StartRadio("bench");
  ASSERT_TRUE(waitFor("label it \"First\"")) << err.toStdString();
  // Ending the simulated radio takes it away; the station must say so before the next radio is
  // plugged in on the same path.
  first.reset();
  ASSERT_TRUE(waitFor("the radio has gone")) << err.toStdString();
  auto second = StartRadio("bench");
  ASSERT_TRUE(waitFor("label it \"Second\"")) << err.toStdString();
  ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
  const Outcome stopped = cli.Finish();
  EXPECT_EQ(stopped.exitCode, 130) << (err + stopped.err).toStdString();
  EXPECT_EQ(ReadRadio(*second, "9600,O")["tx_khz"].toDouble(), 432000);
  second.reset();

  // The third radio waits on the bench before the rerun, which goes on from the record: First and
  // Second are done, so only Third is written.
  auto third = StartRadio("bench");
  const Outcome resumed = RunCli(arguments);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
  const auto lines = Record();
  // Each row appears exactly once, in plan order, across the two runs.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].value("name"), "First");
  EXPECT_EQ(lines[1].value("name"), "Second");
  EXPECT_EQ(lines[2].value("name"), "Third");
  EXPECT_EQ(ReadRadio(*third, "9600,O")["tx_khz"].toDouble(), 433000);
}

// Two ports find their radios at once and race for the one row left: one
// radio gets it, the other is left as it was.
TEST_F(Provision, TwoPortsRacingForTheLastRowOneGetsIt) {
  auto a = StartRadio("a");
  auto b = StartRadio("b");
  const QString plan = WriteFile("plan.csv", "name,tx_khz\nLast,431000\n");
  // Both radios are present before the run, so both ports find one at once and race for the single
  // row.
  const Outcome run = RunCli({"provision", "--watch", "--plan", plan, "--record", Path("record.csv"), "--settings",
                              "9600,O", "--port", a->path(), "--port", b->path()});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const auto lines = Record();
  ASSERT_EQ(lines.size(), 1);
  const double txA = ReadRadio(*a, "9600,O")["tx_khz"].toDouble();
  const double txB = ReadRadio(*b, "9600,O")["tx_khz"].toDouble();
  // The record's one line names the port whose radio now reads 431000; the other still reads
  // 227000, as it was.
  EXPECT_EQ(lines[0].value("port"), txA == 431000 ? a->path() : b->path());
  EXPECT_EQ(std::min(txA, txB), 227000);
  EXPECT_EQ(std::max(txA, txB), 431000);
}

// A line a power cut tore is ended, in the same write as the next line, and
// left out: its row is still open, and the record's lines stay whole.
TEST_F(Provision, ALineTornByACrashIsEndedAndItsRowWrittenAgain) {
  auto radio = StartRadio("radio");
  const QString plan = WriteFile("plan.csv", "name,tx_khz\nA,431000\n");
  // The record's full header, so the file reads as this CLI's own record.
  const QByteArray header = "time,name,port,device,result,settings,interface_rate,channel_rate,parity,tx_khz,"
                            "rx_khz,was_interface_rate,was_channel_rate,was_parity,was_tx_khz,was_rx_khz\r\n";
  // The last line ends mid-field without CRLF, as a power cut during a write would leave it.
  const QByteArray torn = kBom + header + "2026-12-13T10:00:00+08:00,A,COM1,/dev/ttyUSB0,o";
  WriteFile("record.csv", torn);
  const Outcome run = RunCli({"provision", "--plan", plan, "--record", Path("record.csv"), "--settings", "9600,O",
                              "--port", radio->path()});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The torn line is reported by its line number, 2.
  EXPECT_TRUE(run.err.contains("line 2")) << run.err.toStdString();
  const QByteArray now = ReadFile("record.csv");
  // The torn bytes stay as they were; nothing is rewritten in place.
  ASSERT_TRUE(now.startsWith(torn));
  const QList<QByteArray> after = now.mid(torn.size()).split('\n');
  ASSERT_EQ(after.size(), 3);  // the torn line's end, the new line, nothing after its CRLF
  // after[0] is the bare CR that ends the torn line; after[1] is row A written again, starting
  // with its time, because a torn line does not count as done.
  EXPECT_TRUE(after[1].startsWith("20") && after[1].contains(",A,") && after[1].contains(",ok,"));
  EXPECT_TRUE(after[2].isEmpty());
}

TEST_F(Provision, ARecordOfAnotherPlanOrHeldByAnotherStationIsRefused) {
  auto radio = StartRadio("radio", {});
  const QString plan = WriteFile("plan.csv", "name,tx_khz\nA,431000\n");
  const QStringList arguments{"provision", "--plan", plan, "--record", Path("record.csv"), "--settings", "9600,O",
                              "--port", radio->path()};
  // A record whose header is not this plan's; the run must refuse it and leave its bytes
  // untouched.
  const QByteArray foreign = kBom + "date,radio,ok\r\n2026-01-01,X,yes\r\n";
  WriteFile("record.csv", foreign);
  Outcome run = RunCli(arguments);
  EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
  EXPECT_EQ(ReadFile("record.csv"), foreign);

  QFile::remove(Path("record.csv"));
  // Taking the record's lock file here makes the CLI find the record held; tryLock(0) takes it
  // without waiting.
  QLockFile other(Path("record.csv.lock"));
  ASSERT_TRUE(other.tryLock(0));
  run = RunCli(arguments);
  EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("in use by another station")) << run.err.toStdString();
  other.unlock();
  // Neither refusal may send anything to the radio.
  ExpectNothingHeard(*radio);
}

}  // namespace
}  // namespace morvane

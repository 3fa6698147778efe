/*
 * Runs the provision command. It loads the plan and, on any plan error, refuses it with every
 * problem listed, or with --check only describes it. Otherwise it locks and reads the record,
 * builds the queue of rows still open, and hands the ports to a Station. Station spreads the ports
 * over StationThreads whose StationEvents arrive through Handle on the application's event loop,
 * where Output turns them into record lines on stdout and instructions on stderr. The exit status
 * is that of the first failing port in argument order, 1 when the record cannot be written, or the
 * interrupt's status.
 */
#include "cli/provision.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "cli/interrupt.h"
#include "cli/provision_files.h"
#include "cli/provision_station.h"
#include "fleet/csv.h"
#include "serial/network_serial_link.h"

namespace morvane {
namespace {

// Exit status of a record that could not be written: the station stops at once.
constexpr int kRecordUnwritable = 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Results on stdout; on stderr what the operator must know and, unless
// --quiet, what is happening. On a terminal, what is happening is a board of
// one line per port, redrawn in place, with the total beneath; elsewhere it
// is one line per event.
class Output {
 public:
  // With --quiet the board is never drawn, since the board is progress.
  Output(bool json, bool quiet, bool terminal) : json_(json), quiet_(quiet), terminal_(terminal && !quiet) {}
  void Line(const QString& text) {
    // Flushed per line so a program reading stdout through a pipe sees each record as soon as it
    // is made.
    out_ << text << '\n';
    out_.flush();
  }
  void Json(const QJsonObject& object) {
    // Compact, so each object stays on one line.
    out_ << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
    out_.flush();
  }
  // Always shown, above the board: errors, and what to do with a radio.
  void Error(const QString& text) {
    // The board is erased first and redrawn after, so the message stays above the board and
    // scrolls away with the rest of stderr.
    EraseBoard();
    err_ << text << '\n';
    DrawBoard();
  }
  void Progress(const QString& text) {
    // Progress is dropped by --quiet; errors never are.
    if (!quiet_) Error(text);
  }
  // The ports' board; without a terminal, each status is an event's line.
  void SetBoard(const QStringList& ports) {
    ports_ = ports;
    // Every port's status starts blank; the board's rows are indexed by the port's position on the
    // command line.
    status_ = QStringList(ports.size(), QString());
  }
  void Status(qsizetype port, const QString& text, const QString& total) {
    // Without a terminal the total is dropped and the status becomes an event line "PORT: text",
    // itself subject to --quiet.
    if (!terminal_) return Progress(QStringLiteral("%1: %2").arg(ports_[port], text));
    Board(port, text, total);
  }
  // The board alone, where an event has had its line already.
  void Board(qsizetype port, const QString& text, const QString& total) {
    if (!terminal_) return;
    EraseBoard();
    // Requires SetBoard first: port indexes into status_.
    status_[port] = text;
    total_ = total;
    DrawBoard();
  }
  [[nodiscard]] bool json() const { return json_; }
  [[nodiscard]] bool quiet() const { return quiet_; }

 private:
  void EraseBoard() {
    // ESC[nA moves the cursor up n lines and ESC[J clears below it; n is what was last drawn, e.g.
    // 4 lines for 3 ports and the total.
    if (drawn_ > 0) err_ << QStringLiteral("\x1b[%1A\x1b[J").arg(drawn_);
    drawn_ = 0;
  }
  void DrawBoard() {
    if (terminal_ && !ports_.isEmpty()) {
      for (qsizetype i = 0; i < ports_.size(); ++i) err_ << ports_[i] << ": " << status_[i] << '\n';
      err_ << total_ << '\n';
      // One line per port plus the total line.
      drawn_ = ports_.size() + 1;
    }
    // Flushed even when no board is drawn, so an Error's text appears at once.
    err_.flush();
  }

  bool json_;
  bool quiet_;
  bool terminal_;
  QStringList ports_;
  QStringList status_;
  QString total_;
  qsizetype drawn_ = 0;
  QTextStream out_{stdout};
  QTextStream err_{stderr};
};

// The record's line as one JSON object, its header's names as keys: rates
// and frequencies as numbers, null where the record is empty.
QJsonObject RecordObject(const Plan& plan, const RecordEntry& entry) {
  // The header and the line are built as the record writes them and parsed back, so the keys and
  // values match the file exactly.
  const auto header = ReadCsv(RecordHeaderLine(plan)).records;
  const auto line = ReadCsv(RecordLine(entry)).records;
  QJsonObject object;
  if (header.empty() || line.empty()) return object;
  const auto& names = header.front().fields;
  const auto& values = line.front().fields;
  // The plan's extra columns are the last ones; e.g. 10 names with 2 extra columns leave the first
  // 8 fixed.
  const std::size_t fixed = names.size() - plan.extraColumns.size();
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    const QString name = Q(names[i]);
    const QString value = Q(values[i]);
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // Only fixed columns ending in _rate or _khz may become numbers; extra columns always stay
    // strings, even when empty.
    const bool numeric =
        i < fixed && (name.endsWith(QLatin1StringView("_rate")) || name.endsWith(QLatin1StringView("_khz")));
    if (i < fixed && value.isEmpty()) {
      object[name] = QJsonValue();
    } else {
      // For example, "9600" under interface_rate becomes 9600, the same text under a name column
      // stays "9600", and a non-number under tx_khz stays a string.
      object[name] = numeric && isNumber ? QJsonValue(number) : QJsonValue(value);
    }
  }
  return object;
}

// Every problem of the plan, each on a line of its own, then what it means.
int RefusePlan(Output& output, const QString& path, const std::vector<PlanError>& errors) {
  for (const PlanError& error : errors) {
    // Each error is prefixed by the plan's path, so an editor can jump to it.
    output.Error(QStringLiteral("%1: %2").arg(path, Q(error.message)));
    // The hint is given only for undecodable text and only when this Qt cannot make the GB18030
    // codec.
    if (error.problem == PlanProblem::Undecodable && !QStringDecoder("GB18030").isValid()) {
      output.Error(QStringLiteral("%1: this build's Qt has no GB18030 codec (Qt without ICU), so a plan saved by a "
                                  "Chinese Excel cannot be read; save it as CSV UTF-8").arg(path));
    }
  }
  // For example, one error gives "1 problem" and three give "3 problems".
  output.Error(QStringLiteral("morvane-radio-cli: %1: %2 %3 in the plan; nothing was sent to any radio")
                   .arg(path)
                   .arg(errors.size())
                   .arg(errors.size() == 1 ? QStringLiteral("problem") : QStringLiteral("problems")));
  // A refused plan exits with the usage status, 2.
  return ExitStatus(Failure::Usage);
}

int Check(Output& output, const Plan& plan, const QString& path) {
  for (const PlanRow& row : plan.rows) {
    // One line per row on stdout: the row's line in the plan, its name and what would be written.
    output.Line(QStringLiteral("line %1 \"%2\": %3").arg(row.line).arg(Q(row.name), Q(DescribeRow(row))));
  }
  const auto warnings = NetworkWarnings(plan);
  for (const std::string& warning : warnings) output.Error(QStringLiteral("%1: warning: %2").arg(path, Q(warning)));
  output.Error(QStringLiteral("%1: %2 radios, no errors, %3 warnings; nothing was opened")
                   .arg(path)
                   .arg(plan.rows.size())
                   .arg(warnings.size()));
  // Warnings do not change the status: a plan that passes the check always exits 0.
  return 0;
}

class Station {
 public:
  Station(const CommandLine& line, Output& output, const Plan& plan, RecordFile& record, RowQueue& rows)
      : line_(line), output_(output), plan_(plan), rows_(rows), failures_(line.ports.size(), Failure::None) {
    shared_.plan = &plan;
    shared_.rows = &rows;
    shared_.record = &record;
    shared_.watch = line.provision->watch;
    shared_.activate = line.provision->activate;
    if (!shared_.watch) {
      // In argument order: the first port the first open row, and so on.
      for (std::size_t i = 0; i < line.ports.size(); ++i) shared_.reserved.push_back(rows.Take());
    }
  }

  int Run(SessionOptions session, bool tellSearch) {
    QStringList ports;
    for (const PortArgument& port : line_.ports) ports << Q(port.given);
    output_.SetBoard(ports);
    shared_.session = std::move(session);
    shared_.tellSearch = tellSearch;
    const std::size_t portCount = line_.ports.size();
    // At least two threads where the system suggests fewer, but never more than there are ports: 1
    // port gives 1 thread, and 10 ports with 4 suggested give 4.
    const std::size_t threadCount =
        std::min(portCount, static_cast<std::size_t>(std::max(2, QThread::idealThreadCount())));
    for (std::size_t first = 0, t = 0; t < threadCount; ++t) {
      // Ports are split into contiguous runs with the remainder going to later threads: 10 ports
      // over 4 threads give 10/4=2, 8/3=2, 6/2=3 and 3/1=3, so first plus position is the port's
      // index in argument order.
      const std::size_t count = (portCount - first) / (threadCount - t);
      std::vector<PortArgument> ports(line_.ports.begin() + static_cast<std::ptrdiff_t>(first),
                                      line_.ports.begin() + static_cast<std::ptrdiff_t>(first + count));
      auto thread = std::make_unique<StationThread>(first, std::move(ports), shared_);
      // Called for each StationEvent the thread forwards; Handle keeps per-port state in
      // failures_, recorded_ and finished_.
      thread->onEvent = [this](const StationEvent& event) { Handle(event); };
      threads_.push_back(std::move(thread));
      first += count;
    }
    // On the first interrupt the ports are stopped and the event loop ends with the interrupt's
    // status; the second text is for an interrupt that comes again.
    OnInterrupt([this](int status) {
      AbandonNetworkOpenings();
      StopAll();
      output_.Error(QStringLiteral("morvane-radio-cli: interrupted; every port is closed, and every radio recorded "
                                   "is on the disk (%1 of %2 done)").arg(rows_.DoneCount()).arg(rows_.Size()));
      QCoreApplication::exit(status);
    }, "morvane-radio-cli: interrupted again; ending without waiting for the ports to close");
    // Threads start only after the handlers and the interrupt are in place, so no early event is
    // lost.
    for (const auto& thread : threads_) thread->Start();
    // Returns when a handler or the interrupt calls exit.
    const int status = QCoreApplication::exec();
    // Stop is called again after the loop; each thread's Stop quits at most once and then only
    // waits.
    StopAll();
    return status;
  }

 private:
  QString Port(std::size_t port) const { return Q(line_.ports[port].given); }
  QString Done() const { return QStringLiteral("%1 of %2 done").arg(rows_.DoneCount()).arg(rows_.Size()); }

  void StopAll() {
    for (const auto& thread : threads_) thread->Stop();
  }

  void Fail(std::size_t port, Failure failure) {
    // Only a port's first failure is kept; later ones never overwrite it.
    if (failure != Failure::None && failures_[port] == Failure::None) failures_[port] = failure;
  }

  // The first port in argument order that failed decides.
  int Status() const {
    // Argument order, not time: port 0 with Mismatch (6) and port 1 with Port (3) exit with 6.
    for (const Failure failure : failures_) {
      if (failure != Failure::None) return ExitStatus(failure);
    }
    return 0;
  }

  void Handle(const StationEvent& event) {
    const QString port = Port(event.port);
    switch (event.kind) {
      case StationEvent::Kind::Progress:
        // Progress goes on the board, or as an event line, with the running total.
        return output_.Status(static_cast<qsizetype>(event.port), Q(event.text), Done());
      case StationEvent::Kind::NoRow:
        return output_.Error(QStringLiteral("%1: no row of the plan is left for this radio; nothing was written to "
                                            "it: take it away").arg(port));
      case StationEvent::Kind::Recorded:
        return Recorded(event);
      case StationEvent::Kind::RecordFailed:
        output_.Error(QStringLiteral("morvane-radio-cli: the record cannot be written: %1; the station stops, and "
                                     "the last radio is not recorded: set it aside").arg(Q(event.text)));
        StopAll();
        // The station stops with status 1 at once, not waiting for the other ports to finish.
        return QCoreApplication::exit(kRecordUnwritable);
      case StationEvent::Kind::Finished:
        // Text such as an idle port's message comes before any error line.
        if (!event.text.empty()) output_.Error(QStringLiteral("%1: %2").arg(port, Q(event.text)));
        // A failure before any row went to a radio: recorded ones were told.
        if (event.result.failure != Failure::None && !recorded_.contains(event.port)) {
          // Only the first failure a port reports reaches the exit status.
          output_.Error(ToErrorLine(event.result));
        }
        Fail(event.port, event.result.failure);
        // Once every port has finished, the loop ends with the first failing port's status.
        if (++finished_ == line_.ports.size()) QCoreApplication::exit(Status());
        return;
    }
  }

  void Recorded(const StationEvent& event) {
    const RecordEntry& entry = *event.entry;
    const QString port = Port(event.port);
    const QString name = Q(entry.name);
    const QString result = Q(std::string(RecordResultName(entry.result)));
    // Marked so that a later Finished with a failure does not print the error line a second time.
    recorded_.insert(event.port);
    Fail(event.port, event.result.failure);
    // In JSON every record is one object; in text, --quiet drops the record's line from stdout.
    if (output_.json()) {
      output_.Json(RecordObject(plan_, entry));
    } else if (!output_.quiet()) {
      const QString settings =
          entry.settings ? QStringLiteral(", %1").arg(Q(FormatLineSettings(*entry.settings))) : QString();
      output_.Line(QStringLiteral("\"%1\": %2 (%3%4)").arg(name, result, port, settings));
    }
    // A good radio gets its label; any other result leaves its row open for the next radio.
    if (entry.result == RecordResult::Ok) {
      output_.Error(QStringLiteral("%1: done: label it \"%2\" and take it away (%3)").arg(port, name, Done()));
    } else {
      output_.Error(QStringLiteral("%1: \"%2\" %3: %4; set this radio aside, the row stays open for the next one (%5)")
                        .arg(port, name, result, Q(event.result.explanation), Done()));
    }
    // The event already has its line above, so only the board is updated; without a terminal this
    // does nothing.
    output_.Board(static_cast<qsizetype>(event.port),
                  entry.result == RecordResult::Ok ? QStringLiteral("done: label it \"%1\", take it away").arg(name)
                                                   : QStringLiteral("\"%1\" %2: set it aside").arg(name, result),
                  Done());
    // Only in watch mode does the run end when the rows are done; otherwise it ends when every
    // port has finished.
    if (shared_.watch && rows_.AllDone()) {
      output_.Error(QStringLiteral("morvane-radio-cli: every row of the plan is done (%1)").arg(Done()));
      StopAll();
      QCoreApplication::exit(Status());
    }
  }

  const CommandLine& line_;
  Output& output_;
  const Plan& plan_;
  RowQueue& rows_;
  StationShared shared_;
  std::vector<Failure> failures_;
  std::set<std::size_t> recorded_;
  std::size_t finished_ = 0;
  std::vector<std::unique_ptr<StationThread>> threads_;
};

}  // namespace

int RunProvision(const CommandLine& line, Language language, FrameTrace* trace, bool terminal) {
  const ProvisionLine& provision = *line.provision;
  Output output(line.json, line.quiet, terminal);
  const QString planPath = provision.planPath;
  auto loaded = LoadPlan(planPath);
  // A string here means the file itself could not be read; nothing else has been touched.
  if (const auto* why = std::get_if<QString>(&loaded)) {
    output.Error(QStringLiteral("morvane-radio-cli: --plan %1: %2; nothing was sent to any radio").arg(planPath, *why));
    return ExitStatus(Failure::Usage);
  }
  const PlanReading& reading = std::get<PlanReading>(loaded);
  // Notes are progress, so --quiet hides them.
  for (const std::string& note : reading.notes) output.Progress(QStringLiteral("%1: note: %2").arg(planPath, Q(note)));
  // Any error, or no plan at all, refuses the plan before the record is opened.
  if (!reading.errors.empty() || !reading.plan) return RefusePlan(output, planPath, reading.errors);
  const Plan& plan = *reading.plan;
  // --check returns before the record is locked, so it can run beside a working station.
  if (provision.check) return Check(output, plan, planPath);

  auto opened = RecordFile::Open(provision.recordPath, plan);
  if (const auto* why = std::get_if<QString>(&opened)) {
    output.Error(QStringLiteral("morvane-radio-cli: --record %1: %2; nothing was sent to any radio")
                     .arg(provision.recordPath, *why));
    return ExitStatus(Failure::Usage);
  }
  RecordFile& record = *std::get<std::unique_ptr<RecordFile>>(opened);
  // Each torn line is named by its number in the record file.
  for (const std::size_t torn : record.state().tornLines) {
    output.Error(QStringLiteral("%1: line %2 was cut short (the station was stopped while writing it); it is "
                                "ignored, and its row is still open").arg(provision.recordPath).arg(torn));
  }
  RowQueue rows(plan, record.state());
  // With no open rows no port is opened, and the run exits 0.
  if (rows.Open() == 0) {
    output.Error(QStringLiteral("morvane-radio-cli: every row of the plan is done (%1 of %1 in %2); nothing to do")
                     .arg(rows.Size()).arg(provision.recordPath));
    return 0;
  }
  if (rows.DoneCount() > 0) {
    output.Progress(QStringLiteral("%1: resuming: %2 of %3 done")
                        .arg(provision.recordPath)
                        .arg(rows.DoneCount())
                        .arg(rows.Size()));
  }
  Station station(line, output, plan, record, rows);
  // Search steps are told only where the board can show them in place: on a terminal and without
  // --quiet.
  return station.Run(SessionOptions{Job::Write, line.settings, line.tick, {}, trace, language, {}, false},
                     terminal && !line.quiet);
}

}  // namespace morvane

// morvane-radio-cli: configures one radio or a bench of them from a script,
// on the same link controller as the window; see --help.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/port_result.h"
#include "cli/radio_session.h"
#include "cli/session_thread.h"
#include "serial/frame_trace.h"

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using namespace morvane;

class Reporter {
 public:
  Reporter(bool json, bool quiet) : json_(json), quiet_(quiet) {}

  void Report(const PortResult& result) {
    if (json_) {
      out_ << QJsonDocument(ToJson(result)).toJson(QJsonDocument::Compact) << '\n';
    } else if (!quiet_) {
      out_ << ToText(result);
    }
    out_.flush();
    if (result.failure != Failure::None) Error(ToErrorLine(result));
  }

  void Error(const QString& line) {
    err_ << line << '\n';
    err_.flush();
  }

  // Usage problems: nothing was opened, yet each port gets its line.
  int ReportUsage(const ParsedCommandLine& parsed) {
    if (json_) {
      for (const QString& port : parsed.givenPorts) {
        PortResult result;
        result.port = port.toStdString();
        result.failure = Failure::Usage;
        result.notice = parsed.notice;
        out_ << QJsonDocument(ToJson(result)).toJson(QJsonDocument::Compact) << '\n';
      }
      out_.flush();
    }
    const QString notice = parsed.notice.empty() ? QString() : QString::fromStdString(parsed.notice) + u' ';
    Error(QStringLiteral("morvane-radio-cli: %1%2 (see morvane-radio-cli --help)").arg(notice, parsed.text));
    return ExitStatus(Failure::Usage);
  }

 private:
  bool json_;
  bool quiet_;
  QTextStream out_{stdout};
  QTextStream err_{stderr};
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("morvane-radio-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION));

  const ParsedCommandLine parsed = ParseCommandLine(QCoreApplication::arguments());
  const CommandLine& line = parsed.line;
  Reporter reporter(parsed.json, line.quiet);
  switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
      QTextStream(stdout) << parsed.text;
      return 0;
    case ParsedCommandLine::Action::Usage:
      return reporter.ReportUsage(parsed);
    case ParsedCommandLine::Action::Run:
      break;
  }

  std::unique_ptr<FrameTrace> trace;
  if (!line.tracePath.empty()) {
    trace = FrameTrace::Append(line.tracePath);
    if (!trace) {
      ParsedCommandLine unwritable = parsed;
      unwritable.text = QStringLiteral("--trace %1: cannot append to it").arg(QString::fromStdString(line.tracePath));
      return reporter.ReportUsage(unwritable);
    }
  }

  const bool showProgress = !line.quiet && isatty(fileno(stderr)) != 0;
  // Each port on a thread of its own; the outcomes come back here, to be
  // printed as each port finishes.
  std::vector<std::unique_ptr<SessionThread>> sessions;
  std::size_t running = line.ports.size();
  for (const PortArgument& port : line.ports) {
    auto session = std::make_unique<SessionThread>(
        port, SessionOptions{line.job, line.settings, line.tick, line.changes, trace.get()});
    SessionThread* self = session.get();
    session->onFinished = [&, self] {
      reporter.Report(self->result());
      if (--running > 0) return;
      // The first port in argument order that failed decides.
      for (const auto& each : sessions) {
        if (each->result().failure != Failure::None) return QCoreApplication::exit(ExitStatus(each->result().failure));
      }
      QCoreApplication::exit(0);
    };
    if (showProgress) {
      session->onProgress = [&reporter, port = port.given](const std::string& text) {
        reporter.Error(QString::fromStdString(port + ": " + text));
      };
    }
    sessions.push_back(std::move(session));
  }

  OnInterrupt([&](int status) {
    // Each session is stopped on its own thread; every port is closed once
    // the last of them returns.
    for (const auto& session : sessions) session->Stop();
    reporter.Error(QStringLiteral("morvane-radio-cli: interrupted; every port is closed"));
    QCoreApplication::exit(status);
  });
  for (const auto& session : sessions) session->Start();
  return QCoreApplication::exec();
}

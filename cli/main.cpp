// morvane-radio-cli: configures one radio or a bench of them from a script,
// on the same link controller as the window; see --help.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/port_result.h"
#include "cli/provision.h"
#include "cli/radio_session.h"
#include "cli/session_thread.h"
#include "link/frame_trace_file.h"
#include "serial/network_serial_link.h"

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
  Reporter(bool json, bool quiet, Language language) : json_(json), quiet_(quiet), language_(language) {}

  void Report(const PortResult& result) {
    if (json_) {
      out_ << QJsonDocument(ToJson(result)).toJson(QJsonDocument::Compact) << '\n';
    } else if (!quiet_) {
      out_ << ToText(result, language_);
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
    // A notice of the window's says what is wrong with the argument named.
    const QString why =
        parsed.notice.empty() ? parsed.text : parsed.text + QStringLiteral(": ") + QString::fromStdString(parsed.notice);
    Error(QStringLiteral("morvane-radio-cli: %1 (see morvane-radio-cli --help)").arg(why));
    return ExitStatus(Failure::Usage);
  }

 private:
  bool json_;
  bool quiet_;
  Language language_;
  QTextStream out_{stdout};
  QTextStream err_{stderr};
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("morvane-radio-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION));

  // The notices speak the language of the environment; the command line's
  // own words, and everything a script reads, are the same in every one.
  const Language language = LanguageFromEnvironment();
  const ParsedCommandLine parsed = ParseCommandLine(QCoreApplication::arguments(), language);
  const CommandLine& line = parsed.line;
  Reporter reporter(parsed.json, line.quiet, language);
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
    trace = AppendFrameTrace(line.tracePath);
    if (!trace) {
      ParsedCommandLine unwritable = parsed;
      unwritable.text = QStringLiteral("--trace %1: cannot append to it").arg(QString::fromStdString(line.tracePath));
      return reporter.ReportUsage(unwritable);
    }
  }

  const bool showProgress = !line.quiet && isatty(fileno(stderr)) != 0;
  if (line.provision) return RunProvision(line, language, trace.get(), showProgress);
  // The ports' sessions run on a few threads, as many as the machine has
  // cores (at least two), each with its share of the ports. A thread of its
  // own per port costs more than it saves: each new thread brings its own
  // stack, heap and event loop, and on a machine of two cores sixteen such
  // threads took longer than two. Two at least, because opening a port may
  // wait for its lock file to reach the disk, and the other thread goes on
  // meanwhile. The outcomes come back here, to be printed as each port
  // finishes.
  const std::size_t portCount = line.ports.size();
  const std::size_t threadCount =
      std::min(portCount, static_cast<std::size_t>(std::max(2, QThread::idealThreadCount())));
  std::vector<std::optional<PortResult>> results(portCount);
  std::size_t running = portCount;
  std::vector<std::unique_ptr<SessionThread>> threads;
  for (std::size_t first = 0, t = 0; t < threadCount; ++t) {
    const std::size_t count = (portCount - first) / (threadCount - t);
    std::vector<PortArgument> ports(line.ports.begin() + static_cast<std::ptrdiff_t>(first),
                                    line.ports.begin() + static_cast<std::ptrdiff_t>(first + count));
    auto thread = std::make_unique<SessionThread>(
        std::move(ports),
        SessionOptions{line.job, line.settings, line.tick, line.changes, trace.get(), language, {}, false});
    thread->onFinished = [&, first](std::size_t port, const PortResult& result) {
      reporter.Report(result);
      results[first + port] = result;
      if (--running > 0) return;
      // The first port in argument order that failed decides.
      for (const auto& each : results) {
        if (each->failure != Failure::None) return QCoreApplication::exit(ExitStatus(each->failure));
      }
      QCoreApplication::exit(0);
    };
    if (showProgress) {
      thread->onProgress = [&, first](std::size_t port, const std::string& text) {
        reporter.Error(QString::fromStdString(line.ports[first + port].given + ": " + text));
      };
    }
    threads.push_back(std::move(thread));
    first += count;
  }

  OnInterrupt([&](int status) {
    // A connection to a device server under way gives up at once. Each
    // thread stops its own sessions; every port is closed once the last of
    // them returns.
    AbandonNetworkOpenings();
    for (const auto& thread : threads) thread->Stop();
    reporter.Error(QStringLiteral("morvane-radio-cli: interrupted; every port is closed"));
    QCoreApplication::exit(status);
  }, "morvane-radio-cli: interrupted again; ending without waiting for the ports to close");
  for (const auto& thread : threads) thread->Start();
  return QCoreApplication::exec();
}

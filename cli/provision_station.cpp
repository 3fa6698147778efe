/*
 * Drives the ports of a provision run. Each PortStation owns a PortCycle that is given the station
 * itself; the station starts radio sessions for it, arms its wake timer, appends its records and
 * turns its events into StationEvents through the report callback. A StationThread creates its
 * PortStations inside run, so they live on that thread and its event loop. It forwards their
 * events queued to the StationThread object, which lives on the thread that created it. A record
 * line is written on the RecordFile's thread, and its outcome is posted back to the station's
 * thread before the cycle hears of it.
 */
#include "cli/provision_station.h"

#include <QDateTime>
#include <QMetaObject>
#include <utility>

namespace morvane {
PortStation::PortStation(std::size_t index, PortArgument port, const StationShared& shared,
                         std::function<void(StationEvent)> report, QObject* parent)
    : QObject(parent),
      index_(index),
      port_(std::move(port)),
      shared_(shared),
      report_(std::move(report)),
      cycle_(*this, *shared.plan, *shared.rows, port_.given, shared.watch,
             shared.watch ? std::nullopt : shared.reserved.at(index)) {
  // One wake at a time: starting the timer again replaces the pending wake.
  later_.setSingleShot(true);
  connect(&later_, &QTimer::timeout, this, [this] { cycle_.Wake(); });
}

PortStation::~PortStation() {
  // Stopped before waiting, so the cycle starts nothing new while the last record line is handled.
  Stop();
  // The record's thread may be about to post this station the line's outcome.
  if (recording_) shared_.record->Wait(*recording_);
}

void PortStation::Start() { cycle_.Start(); }

void PortStation::Stop() { cycle_.Stop(); }

void PortStation::StartSession(const std::optional<LineSettings>& settings) {
  SessionOptions options = shared_.session;
  if (settings) {
    // With known settings the session only reads the radio under them; otherwise it writes, with
    // the plan's row taken from the cycle once the session asks for changes.
    options.job = Job::Read;
    options.settings = settings;
  } else {
    options.job = Job::Write;
    options.activateAfterWrite = shared_.activate;
    options.takeChanges = [this](const ParameterTexts&) { return cycle_.TakeRow(); };
  }
  session_ = std::make_unique<RadioSession>(port_, std::move(options));
  // Acted on once the session has returned from its own handler.
  session_->onFinished = [this] { QMetaObject::invokeMethod(this, &PortStation::SessionEnded, Qt::QueuedConnection); };
  if (shared_.tellSearch) {
    session_->onProgress = [this](const std::string& line) { Report(StationEvent::Kind::Progress, line); };
  }
  session_->Start();
}

void PortStation::SessionEnded() {
  // Ignored once the cycle has stopped, or when the session has already been handled.
  if (cycle_.stopped() || !session_) return;
  result_ = session_->result();
  const RadioVisit visit = VisitOf(session_->outcome(), result_.device);
  // The session is released before the cycle hears the visit, so the cycle may start the next
  // session from Visited.
  session_.reset();
  cycle_.Visited(visit);
}

void PortStation::StopSession() {
  if (session_) session_->Stop();
}

void PortStation::Later(std::chrono::milliseconds wait) {
  // A negative wait, e.g. -1 ms, cancels a pending wake instead of arming one.
  if (wait.count() < 0) return later_.stop();
  later_.start(wait);
}

// The line is written on the record's own thread; its outcome comes back here.
void PortStation::Append(const RecordEntry& entry) {
  // The ticket is held until the outcome arrives, so the destructor can wait for it.
  recording_ = shared_.record->Append(RecordLine(entry), [this](const std::optional<QString>& why) {
    // Posted to this station's thread so recording_ and the cycle are only touched there, never on
    // the record's thread.
    QMetaObject::invokeMethod(this, [this, why] {
      recording_.reset();
      if (why) recordFailure_ = why->toStdString();
      cycle_.Stored(!why);
    }, Qt::QueuedConnection);
  });
}

std::string PortStation::Now() {
  const QDateTime now = QDateTime::currentDateTime();
  // offsetFromUtc is in seconds: UTC+8 gives 28800 / 60 = 480 minutes.
  return FormatRecordTime(std::chrono::system_clock::now(), std::chrono::minutes(now.offsetFromUtc() / 60));
}

void PortStation::Report(StationEvent::Kind kind, std::string text) {
  StationEvent event;
  event.kind = kind;
  event.port = index_;
  event.text = std::move(text);
  report_(std::move(event));
}

void PortStation::Tell(PortCycle::Event event, const PortCycle& cycle) {
  using Event = PortCycle::Event;
  switch (event) {
    case Event::Waiting: return Report(StationEvent::Kind::Progress, cycle.watching() ? "waiting for a radio" : "looking for the radio");
    case Event::Writing:
      return Report(StationEvent::Kind::Progress, "writing \"" + shared_.plan->rows[*cycle.row()].name + "\"");
    case Event::NoRow: return Report(StationEvent::Kind::NoRow);
    case Event::Gone: return Report(StationEvent::Kind::Progress, "the radio has gone");
    case Event::RecordFailed: return Report(StationEvent::Kind::RecordFailed, recordFailure_);  // the port has stopped
    case Event::Recorded:
    case Event::Finished:
    case Event::Idle: break;
  }
  // Recorded, Finished and Idle carry the session's last result along with the event.
  StationEvent report;
  report.port = index_;
  report.result = result_;
  if (event == Event::Recorded) {
    report.kind = StationEvent::Kind::Recorded;
    report.row = *cycle.row();
    report.entry = cycle.entry();
  } else {
    report.kind = StationEvent::Kind::Finished;
    if (event == Event::Idle) {
      // An idle port is reported as finished, with its result naming the port.
      report.text = "no row of the plan is left for this port; it does nothing";
      report.result.port = port_.given;
    }
  }
  report_(std::move(report));
}

StationThread::StationThread(std::size_t first, std::vector<PortArgument> ports, const StationShared& shared,
                             QObject* parent)
    : QThread(parent), first_(first), ports_(std::move(ports)), shared_(shared) {}

StationThread::~StationThread() { Stop(); }

void StationThread::Start() { start(); }

void StationThread::Stop() {
  // quit is sent once; a repeated Stop only waits, and returns as soon as run has ended.
  if (!stopped_) quit();
  stopped_ = true;
  wait();
}

void StationThread::run() {
  std::vector<std::unique_ptr<PortStation>> stations;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    // The index passed to each station is its position in the whole command line, not within this
    // thread.
    stations.push_back(std::make_unique<PortStation>(first_ + i, ports_[i], shared_, [this](StationEvent event) {
      QMetaObject::invokeMethod(
          this, [this, event = std::move(event)] {
            // Once Stop has been called, events still queued are dropped, so Handle hears nothing
            // from a stopped thread.
            if (!stopped_ && onEvent) onEvent(event);
          },
          Qt::QueuedConnection);
    }));
  }
  for (const auto& station : stations) station->Start();
  // Runs until Stop quits the loop.
  exec();
  // Stations are stopped here and destroyed at the end of run on this thread; each destructor
  // waits for its record line.
  for (const auto& station : stations) station->Stop();
}

}  // namespace morvane

#include "cli/provision_station.h"

#include <QDateTime>
#include <QMetaObject>
#include <utility>

namespace morvane {
namespace {

ParameterChanges ChangesOf(const PlanRow& row) {
  return {row.transmitKHz, row.receiveKHz, row.interfaceRate, row.channelRate, row.parity};
}

RecordResult RecordResultOf(Failure failure) {
  switch (failure) {
    case Failure::None: return RecordResult::Ok;
    case Failure::Mismatch: return RecordResult::Differs;
    case Failure::Refused: return RecordResult::Refused;
    case Failure::NoDevice: return RecordResult::NoDevice;
    case Failure::Usage:
    case Failure::Port: break;
  }
  return RecordResult::Port;
}

std::string Now() {
  const QDateTime now = QDateTime::currentDateTime();
  return FormatRecordTime(std::chrono::system_clock::now(), std::chrono::minutes(now.offsetFromUtc() / 60));
}

}  // namespace

PortStation::PortStation(std::size_t index, PortArgument port, const StationShared& shared,
                         std::function<void(StationEvent)> report, QObject* parent)
    : QObject(parent), index_(index), port_(std::move(port)), shared_(shared), report_(std::move(report)) {
  later_.setSingleShot(true);
  if (!shared_.watch) row_ = shared_.reserved.at(index_);
}

PortStation::~PortStation() {
  Stop();
  // The record's thread may be about to post this station the line's outcome.
  if (recording_) shared_.record->Wait(*recording_);
}

void PortStation::Start() {
  if (!shared_.watch && !row_) {
    // More ports than rows left: this one is not even opened.
    StationEvent event;
    event.kind = StationEvent::Kind::Finished;
    event.text = "no row of the plan is left for this port; it does nothing";
    event.port = index_;
    event.result.port = port_.given;
    report_(std::move(event));
    return;
  }
  Look();
}

void PortStation::Stop() {
  stopped_ = true;
  later_.stop();
  if (session_) session_->Stop();
}

void PortStation::Tell(StationEvent::Kind kind, std::string text) {
  if (stopped_) return;
  StationEvent event;
  event.kind = kind;
  event.port = index_;
  event.text = std::move(text);
  report_(std::move(event));
}

void PortStation::Later(void (PortStation::*next)()) {
  later_.disconnect();
  connect(&later_, &QTimer::timeout, this, next);
  later_.start(kLookAgainInterval);
}

void PortStation::StartSession(SessionOptions options, void (PortStation::*finished)()) {
  session_ = std::make_unique<RadioSession>(port_, std::move(options));
  // Acted on once the session has returned from its own handler.
  session_->onFinished = [this, finished] { QMetaObject::invokeMethod(this, finished, Qt::QueuedConnection); };
  if (shared_.tellSearch) {
    session_->onProgress = [this](const std::string& line) { Tell(StationEvent::Kind::Progress, line); };
  }
  session_->Start();
}

std::optional<ParameterChanges> PortStation::TakeRow() {
  if (shared_.watch) row_ = shared_.rows->Take();
  if (!row_) return std::nullopt;
  offered_ = true;
  const PlanRow& row = shared_.plan->rows[*row_];
  Tell(StationEvent::Kind::Progress, "writing \"" + row.name + "\"");
  return ChangesOf(row);
}

void PortStation::Look() {
  if (stopped_) return;
  if (!looking_) Tell(StationEvent::Kind::Progress, shared_.watch ? "waiting for a radio" : "looking for the radio");
  looking_ = true;
  offered_ = false;
  SessionOptions options = shared_.session;
  options.job = Job::Write;
  options.activateAfterWrite = shared_.activate;
  options.takeChanges = [this](const ParameterTexts&) { return TakeRow(); };
  StartSession(std::move(options), &PortStation::Looked);
}

void PortStation::Looked() {
  if (stopped_ || !session_) return;
  const PortResult result = session_->result();
  const std::optional<ParameterTexts> before = session_->parametersBefore();
  session_.reset();
  if (offered_) return Record(result, before);
  if (before) {
    Tell(StationEvent::Kind::NoRow);
  } else if (shared_.watch) {
    // Absent or silent: no radio yet. The search itself, or a command's
    // deadline, has taken its time; an absent port is looked at again soon.
    return Later(&PortStation::Look);
  } else if (row_) {
    shared_.rows->Release(*row_);
  }
  GoOn(result, before);
}

// The radio has been dealt with: without --watch the port's run ends; at a
// bench station it waits for the radio to be taken away.
void PortStation::GoOn(const PortResult& result, const std::optional<ParameterTexts>& before) {
  if (stopped_) return;
  if (!shared_.watch) {
    StationEvent event;
    event.kind = StationEvent::Kind::Finished;
    event.port = index_;
    event.result = result;
    return report_(std::move(event));
  }
  radioSettings_ = result.settings;
  radioValues_ = result.parameters ? result.parameters : before;
  WaitUntilGone();
}

// The port goes on only once the line is on the disk: the operator is never
// told to label a radio that a power cut could leave unrecorded.
void PortStation::Record(const PortResult& result, const std::optional<ParameterTexts>& before) {
  const std::size_t row = *row_;
  const PlanRow& planRow = shared_.plan->rows[row];
  RecordEntry entry;
  entry.time = Now();
  entry.name = planRow.name;
  entry.port = port_.given;
  entry.device = result.device;
  entry.result = RecordResultOf(result.failure);
  entry.settings = result.settings;
  entry.readBack = result.parameters;
  entry.was = before;
  entry.extra = planRow.extra;
  const std::string line = RecordLine(entry);
  recording_ = shared_.record->Append(line, [this, row, entry = std::move(entry), result, before](
                                                const std::optional<QString>& why) {
    QMetaObject::invokeMethod(this, [this, row, entry, result, before, why] {
      Recorded(row, entry, result, before, why);
    }, Qt::QueuedConnection);
  });
}

void PortStation::Recorded(std::size_t row, const RecordEntry& entry, const PortResult& result,
                           const std::optional<ParameterTexts>& before, const std::optional<QString>& why) {
  recording_.reset();
  if (why) {
    shared_.rows->Release(row);
    Tell(StationEvent::Kind::RecordFailed, why->toStdString());
    return Stop();
  }
  // Only once the line is on the disk is the row done.
  if (entry.result == RecordResult::Ok) {
    shared_.rows->Done(row);
  } else {
    shared_.rows->Release(row);
  }
  if (shared_.watch) row_.reset();
  if (stopped_) return;
  StationEvent event;
  event.kind = StationEvent::Kind::Recorded;
  event.port = index_;
  event.row = row;
  event.entry = entry;
  event.result = result;
  report_(std::move(event));
  GoOn(result, before);
}

void PortStation::WaitUntilGone() {
  looking_ = false;
  if (!radioSettings_) return Look();
  Later(&PortStation::CheckGone);
}

// The radio is read where it answered; it has gone when nothing answers,
// or when what answers holds other values (another radio, already plugged in).
void PortStation::CheckGone() {
  if (stopped_) return;
  SessionOptions options = shared_.session;
  options.job = Job::Read;
  options.settings = radioSettings_;
  StartSession(std::move(options), &PortStation::Checked);
}

void PortStation::Checked() {
  if (stopped_ || !session_) return;
  const PortResult result = session_->result();
  session_.reset();
  if (result.failure == Failure::None && result.parameters == radioValues_) return Later(&PortStation::CheckGone);
  Tell(StationEvent::Kind::Progress, "the radio has gone");
  Look();
}

StationThread::StationThread(std::size_t first, std::vector<PortArgument> ports, const StationShared& shared,
                             QObject* parent)
    : QThread(parent), first_(first), ports_(std::move(ports)), shared_(shared) {}

StationThread::~StationThread() { Stop(); }

void StationThread::Start() { start(); }

void StationThread::Stop() {
  if (!stopped_) quit();
  stopped_ = true;
  wait();
}

void StationThread::run() {
  std::vector<std::unique_ptr<PortStation>> stations;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    stations.push_back(std::make_unique<PortStation>(first_ + i, ports_[i], shared_, [this](StationEvent event) {
      QMetaObject::invokeMethod(
          this, [this, event = std::move(event)] {
            if (!stopped_ && onEvent) onEvent(event);
          },
          Qt::QueuedConnection);
    }));
  }
  for (const auto& station : stations) station->Start();
  exec();
  for (const auto& station : stations) station->Stop();
}

}  // namespace morvane

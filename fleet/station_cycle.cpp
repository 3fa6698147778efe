#include "fleet/station_cycle.h"

#include <utility>

namespace morvane {

ParameterChanges ChangesOf(const PlanRow& row) {
  return {row.transmitKHz, row.receiveKHz, row.interfaceRate, row.channelRate, row.parity};
}

RecordResult RecordResultOf(RadioJob::End end) {
  switch (end) {
    case RadioJob::End::Done: return RecordResult::Ok;
    case RadioJob::End::Mismatch: return RecordResult::Differs;
    case RadioJob::End::Refused:
    case RadioJob::End::FrequencyRange: return RecordResult::Refused;
    case RadioJob::End::NoDevice:
    case RadioJob::End::Timeout: return RecordResult::NoDevice;
    case RadioJob::End::Port:
    case RadioJob::End::Vetoed: break;
  }
  return RecordResult::Port;
}

RadioVisit VisitOf(const RadioJob::Outcome& outcome, std::string device) {
  return {.result = RecordResultOf(outcome.end),
          .device = std::move(device),
          .settings = outcome.settings,
          .parameters = outcome.parameters,
          .before = outcome.before};
}

PortCycle::PortCycle(Host& host, const Plan& plan, RowQueue& rows, std::string portName, bool watch,
                     std::optional<std::size_t> reserved)
    : host_(host), plan_(plan), rows_(rows), portName_(std::move(portName)), watch_(watch) {
  if (!watch_) row_ = reserved;
}

void PortCycle::Start() {
  if (stage_ != Stage::Idle && stage_ != Stage::Stopped) return;
  if (!watch_ && !row_) {
    // More ports than rows left: this one is not even opened.
    stage_ = Stage::Ended;
    return Tell(Event::Idle);
  }
  looking_ = false;
  Look();
}

void PortCycle::StartHolding(const LineSettings& settings, const ParameterTexts& values) {
  if (stage_ != Stage::Idle && stage_ != Stage::Stopped) return;
  radioSettings_ = settings;
  radioValues_ = values;
  looking_ = false;
  WaitUntilGone();
}

void PortCycle::Stop() {
  if (stage_ == Stage::Stopped) return;
  // A line on its way to the record is the record's to finish: its row
  // follows Stored().
  if (row_ && watch_ && stage_ != Stage::Storing) {
    rows_.Release(*row_);
    row_.reset();
  }
  stage_ = Stage::Stopped;
  host_.Later(std::chrono::milliseconds(-1));
  host_.StopSession();
}

void PortCycle::Look() {
  if (!looking_) Tell(Event::Waiting);
  looking_ = true;
  offered_ = false;
  stage_ = Stage::Looking;
  host_.StartSession(std::nullopt);
}

std::optional<ParameterChanges> PortCycle::TakeRow() {
  if (stage_ != Stage::Looking) return std::nullopt;
  if (watch_) row_ = rows_.Take();
  if (!row_) return std::nullopt;
  offered_ = true;
  Tell(Event::Writing);
  return ChangesOf(plan_.rows[*row_]);
}

void PortCycle::Visited(const RadioVisit& visit) {
  if (stage_ == Stage::Checking) {
    // The radio is read where it answered; it has gone when nothing
    // answers, or when what answers holds other values (another radio,
    // already put in its place).
    if (visit.result == RecordResult::Ok && visit.parameters == radioValues_) {
      stage_ = Stage::Resting;
      return host_.Later(kLookAgainInterval);
    }
    Tell(Event::Gone);
    return Look();
  }
  if (stage_ != Stage::Looking) return;
  visit_ = visit;
  if (offered_) return Record();
  if (visit.before) {
    Tell(Event::NoRow);
  } else if (watch_) {
    // Absent or silent: no radio yet. The search itself, or a command's
    // deadline, has taken its time; an absent port is looked at again soon.
    return Pause();
  } else if (row_) {
    rows_.Release(*row_);
  }
  GoOn();
}

// The port goes on only once the line is kept: the operator is never told
// to label a radio that a power cut could leave unrecorded.
void PortCycle::Record() {
  const PlanRow& row = plan_.rows[*row_];
  RecordEntry entry;
  entry.time = host_.Now();
  entry.name = row.name;
  entry.port = portName_;
  entry.device = visit_.device;
  entry.result = visit_.result;
  entry.settings = visit_.settings;
  entry.readBack = visit_.parameters;
  entry.was = visit_.before;
  entry.extra = row.extra;
  entry_ = std::move(entry);
  stage_ = Stage::Storing;
  host_.Append(*entry_);
}

void PortCycle::Stored(bool ok) {
  if (!row_ || !entry_) return;
  // Only once the line is kept is the row done.
  if (ok && entry_->result == RecordResult::Ok) {
    rows_.Done(*row_);
  } else {
    rows_.Release(*row_);
  }
  const bool storing = stage_ == Stage::Storing;
  if (!storing || !ok) {
    row_.reset();
    if (!storing) return;  // stopped meanwhile
    stage_ = Stage::Stopped;
    host_.StopSession();
    return Tell(Event::RecordFailed);
  }
  Tell(Event::Recorded);  // row() is still the row recorded
  if (watch_) row_.reset();
  if (stage_ == Stage::Storing) GoOn();
}

// The radio has been dealt with: without watching the port's run ends; at a
// bench station it waits for the radio to be taken away.
void PortCycle::GoOn() {
  if (!watch_) {
    stage_ = Stage::Ended;
    return Tell(Event::Finished);
  }
  if (visit_.result == RecordResult::Port) {
    // A radio whose port failed under it is not waited for: it may well
    // hold what the next radio does (its values as they were). The port is
    // looked at again soon, as an absent one.
    radioSettings_.reset();
    radioValues_.reset();
    looking_ = false;
    return Pause();
  }
  radioSettings_ = visit_.settings;
  radioValues_ = visit_.parameters ? visit_.parameters : visit_.before;
  WaitUntilGone();
}

void PortCycle::Pause() {
  stage_ = Stage::Pausing;
  host_.Later(kLookAgainInterval);
}

void PortCycle::WaitUntilGone() {
  looking_ = false;
  if (!radioSettings_) return Look();
  stage_ = Stage::Resting;
  host_.Later(kLookAgainInterval);
}

void PortCycle::Wake() {
  switch (stage_) {
    case Stage::Pausing: return Look();
    case Stage::Resting:
      stage_ = Stage::Checking;
      return host_.StartSession(radioSettings_);
    default: return;
  }
}

}  // namespace morvane

/*
 * Runs one job as a stage machine on the controller. Each Send sets the stage, restarts the front
 * end's deadline and runs one controller command. OnNotice reads each notice against the current
 * stage and either moves on to the next Send or calls Finish. Finish and Stop set Done and stop
 * the deadline with a negative time, after which notices and further Finish calls are ignored and
 * onFinished has run at most once. The outcome gathers the link's settings and the controller's
 * displayed parameters as each stage reaches them.
 */
#include "link/radio_job.h"

#include <algorithm>
#include <utility>

namespace morvane {

// A tick shorter than kTimerInterval is raised to it, so the wait is at least three of the
// window's ticks; a longer tick gives three of its own.
std::chrono::milliseconds CommandTimeout(std::chrono::milliseconds tick) {
  return std::max(tick, kTimerInterval) * kCommandTimeoutTicks;
}

// 2 × kDetectTickLimit ticks covers the limit's unanswered ticks interleaved with as many answered
// ones; two ticks more are added on top.
std::chrono::milliseconds SearchTimeout(std::chrono::milliseconds tick) { return tick * (2 * kDetectTickLimit + 2); }

// Any of these ends a running job as End::Port, ahead of the stage's own checks.
bool IsPortNotice(NoticeId id) {
  return id == NoticeId::PortBusy || id == NoticeId::PortBusyAtStartUp || id == NoticeId::NetworkPort;
}

RadioJob::RadioJob(LinkController& controller, MemoryView& view, SerialLink& link, RadioJobOptions options,
                   std::function<void(std::chrono::milliseconds)> deadline)
    : controller_(controller),
      view_(view),
      link_(link),
      options_(std::move(options)),
      deadline_(std::move(deadline)) {}

void RadioJob::Start(std::chrono::milliseconds openingWait) {
  // Only the first Start counts; a later one, or one after Finish or Stop, does nothing.
  if (stage_ != Stage::Idle) return;
  if (options_.settings) {
    // The start-up read went out under the settings given (or waits in the
    // link until the port is open); its answer is the radio confirmed, and
    // its parameters read.
    stage_ = Stage::Confirming;
    // Only this wait includes openingWait; PortOpened restarts it without.
    deadline_(CommandTimeout(options_.tick) + openingWait);
    return;
  }
  Send(Stage::Searching, SearchTimeout(options_.tick), &LinkController::StartDetection);
}

void RadioJob::PortOpened() {
  // Ignored in every other stage, since only the Confirming wait spans the opening.
  if (stage_ == Stage::Confirming) deadline_(CommandTimeout(options_.tick));
}

void RadioJob::Send(Stage stage, std::chrono::milliseconds timeout, void (LinkController::*command)()) {
  // Stage and deadline are set before the command runs, so whatever the command leads to is judged
  // against the new stage and timed from its start.
  stage_ = stage;
  deadline_(timeout);
  (controller_.*command)();
}

void RadioJob::OnNotice(const Notice& notice) {
  const NoticeId id = notice.id;
  // Notices before Start or after the end are dropped.
  if (stage_ == Stage::Idle || stage_ == Stage::Done) return;
  if (IsPortNotice(id)) return Finish(End::Port, notice);
  // Failures end the job only while writing or activating; in other stages they are ignored and
  // the deadline ends it.
  const bool refused = IsFailureNotice(id);
  switch (stage_) {
    case Stage::Confirming:
      // Any other notice leaves the wait running.
      if (id == NoticeId::ReadDone) return Confirmed();
      return;
    case Stage::Searching:
      // A read answered during the search is only a step towards the handshake.
      if (id == NoticeId::DeviceFound) return Found();
      // NoDevice ends the search with its notice; other notices are ignored.
      if (id == NoticeId::NoDevice) return Finish(End::NoDevice, notice);
      return;
    case Stage::Reading:
      if (id != NoticeId::ReadDone) return;
      // For a write, this first read supplies the radio's values for every field not changed.
      if (options_.job == Job::Write) return WriteChanges();
      outcome_.parameters = Displayed();
      return Finish(End::Done);
    case Stage::Writing:
      if (id == NoticeId::WriteDone) {
        // The controller has moved the port to the rate and parity just
        // written, as the notice closed.
        if (!link_.PortOpen()) return Finish(End::Port);
        // The read-back goes out under the newly written rate and parity.
        return Send(Stage::ReadingBack, CommandTimeout(options_.tick), &LinkController::ReadParameters);
      }
      // Checked before the failure test, so this ends as FrequencyRange rather than Refused.
      if (id == NoticeId::FrequencyRange) return Finish(End::FrequencyRange, notice);
      if (refused) return Finish(End::Refused, notice);
      return;
    case Stage::ReadingBack:
      if (id == NoticeId::ReadDone) return CompareReadBack();
      return;
    case Stage::Activating:
      if (id == NoticeId::ActivateDone) return Finish(End::Done);
      if (refused) return Finish(End::Refused, notice);
      return;
    case Stage::Idle:
    case Stage::Done:
      return;
  }
}

// Records the stage it was waiting in; nothing happens once Done.
void RadioJob::OnDeadline() { Finish(End::Timeout); }

void RadioJob::Found() {
  // The settings the search found the radio under.
  outcome_.settings = link_.Settings();
  switch (options_.job) {
    case Job::Detect: return Finish(End::Done);
    case Job::Read:
    case Job::Write: return Send(Stage::Reading, CommandTimeout(options_.tick), &LinkController::ReadParameters);
    // Activation needs no read first.
    case Job::Activate: return Send(Stage::Activating, CommandTimeout(options_.tick), &LinkController::ActivateDevice);
  }
}

// The start-up read was answered under the settings given: the radio is
// there, and its parameters are on display.
void RadioJob::Confirmed() {
  outcome_.settings = link_.Settings();
  // onConfirmed may itself end the job, hence the check after it.
  if (onConfirmed) onConfirmed(Displayed());
  if (stage_ == Stage::Done) return;
  switch (options_.job) {
    case Job::Detect: return Finish(End::Done);
    case Job::Read:
      // No second read: the start-up read's values are already on display.
      outcome_.parameters = Displayed();
      return Finish(End::Done);
    // The start-up read serves as the first read of a write.
    case Job::Write: return WriteChanges();
    case Job::Activate: return Send(Stage::Activating, CommandTimeout(options_.tick), &LinkController::ActivateDevice);
  }
}

// The form filled in as an operator would: each value asked for, and the
// radio's own for the rest.
void RadioJob::WriteChanges() {
  const ParameterTexts current = Displayed();
  // `before` is recorded even when takeChanges declines.
  outcome_.before = current;
  if (options_.takeChanges) {
    auto taken = options_.takeChanges(current);
    // takeChanges may end the job itself.
    if (stage_ == Stage::Done) return;
    if (!taken) {
      // Nothing is written: the radio's current values are the outcome, ended as Done.
      outcome_.parameters = current;
      return Finish(End::Done);
    }
    options_.changes = std::move(*taken);
  }
  const ParameterChanges& changes = options_.changes;
  // Fields not changed take the radio's own values, so the write sends them back as they were.
  view_.SetFieldText(FieldId::Text1, changes.transmitKHz.value_or(current.transmitText));
  view_.SetFieldText(FieldId::Text2, changes.receiveKHz.value_or(current.receiveText));
  view_.ShowListEntry(ListId::Combo1, ListIndexOf(changes.interfaceRate.value_or(current.interfaceRate)));
  view_.ShowListEntry(ListId::Combo2, ListIndexOf(changes.channelRate.value_or(current.channelRate)));
  // With no parity asked for and none on display, Combo3 keeps its selection.
  if (const auto parity = changes.parity ? changes.parity : current.parity) {
    view_.ShowListEntry(ListId::Combo3, ListIndexOf(*parity));
  }
  // When the form yields no parameters there is no veto and no expected values, so the read-back
  // ends as Mismatch.
  const auto entered = controller_.EnteredParameters();
  if (entered && vetWrite) {
    if (auto why = vetWrite(current, *entered)) {
      outcome_.vetoed = std::move(*why);
      return Finish(End::Vetoed);
    }
  }
  // What the radio must show afterwards: the written frame as it reads back.
  expected_.reset();
  if (entered) {
    // Encoding the form and decoding the frame as a reply gives the values as a read of that frame
    // would show them.
    if (const auto frame = EncodeWriteCommand(*entered)) expected_ = DecodeParameterReply(*frame);
  }
  Send(Stage::Writing, CommandTimeout(options_.tick), &LinkController::WriteParameters);
}

void RadioJob::CompareReadBack() {
  // The link's settings are taken again, since the write moved the port.
  outcome_.settings = link_.Settings();
  outcome_.parameters = Displayed();
  // The parameters read back are kept in the outcome even on a mismatch.
  if (!expected_ || *outcome_.parameters != *expected_) return Finish(End::Mismatch);
  if (options_.activateAfterWrite) {
    return Send(Stage::Activating, CommandTimeout(options_.tick), &LinkController::ActivateDevice);
  }
  Finish(End::Done);
}

// When nothing is on display, default ParameterTexts are returned.
ParameterTexts RadioJob::Displayed() const { return controller_.state().displayParameters.value_or(ParameterTexts{}); }

void RadioJob::Finish(End end, const std::optional<Notice>& notice) {
  // A second Finish is ignored, so the first outcome stands.
  if (stage_ == Stage::Done) return;
  outcome_.end = end;
  outcome_.stage = stage_;
  outcome_.notice = notice;
  stage_ = Stage::Done;
  // The front end's timer is stopped before onFinished runs.
  deadline_(std::chrono::milliseconds(-1));
  if (onFinished) onFinished(outcome_);
}

// Leaves the outcome as it was and calls no onFinished; later notices are ignored.
void RadioJob::Stop() {
  if (stage_ == Stage::Done) return;
  stage_ = Stage::Done;
  deadline_(std::chrono::milliseconds(-1));
}

}  // namespace morvane

#include "link/link_controller.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>
#include <variant>
#include <vector>

namespace morvane {
namespace {

constexpr auto kDetectionCycle = [] {
  std::array<LineSettings, kRates.size() * kParities.size()> cycle{};
  for (std::size_t i = 0; i < cycle.size(); ++i) {
    cycle[i] = {kRates[i / kParities.size()].baud, ToLineParity(kParities[i % kParities.size()]), 8, 1};
  }
  return cycle;
}();

}  // namespace

bool FrequencyInRange(double kHz) { return kHz >= kMinFrequencyKHz && kHz <= kMaxFrequencyKHz; }

std::span<const LineSettings> DetectionCycle() { return kDetectionCycle; }

std::optional<LineSettings> NextLineSettings(const LineSettings& settings) {
  const auto at = std::find_if(kDetectionCycle.begin(), kDetectionCycle.end(), [&settings](const LineSettings& entry) {
    return entry.baudRate == settings.baudRate && entry.parity == settings.parity;
  });
  if (at == kDetectionCycle.end()) return std::nullopt;
  const auto next = static_cast<std::size_t>(at - kDetectionCycle.begin() + 1) % kDetectionCycle.size();
  return kDetectionCycle[next];
}

bool InDetectionCycle(const LineSettings& settings) {
  return std::find(kDetectionCycle.begin(), kDetectionCycle.end(), settings) != kDetectionCycle.end();
}

LinkController::LinkController(MainView& view, SerialLink& serial, StartUpPlace startUp, Language language)
    : view_(view), serial_(serial), language_(language), startUp_(std::move(startUp)) {}

void LinkController::Show(NoticeId id, std::initializer_list<TextValue> values) {
  view_.ShowNotice(MakeNotice(id, language_, values));
}

// A device server that cannot be reached is named with the reason; a device
// that cannot be opened gets the window's own notice.
void LinkController::ShowPortNotOpen(const SerialError& error) {
  if (IsNetworkTrouble(error.trouble())) return view_.ShowNotice(NetworkPortNotice(error, language_));
  Show(NoticeId::PortBusy);
}

void LinkController::ShowThen(NoticeId id, std::function<void()> afterClose) {
  view_.ShowNoticeThen(MakeNotice(id, language_), std::move(afterClose));
}

void LinkController::OpenPort(Opener opener) {
  opening_ = opener == Opener::StartUp
                 ? startUpFlags_
                 : Opening{opener, state_.pollAllowed, state_.awaitingReply, state_.pendingOperation};
  try {
    serial_.SetPortOpen(true);
  } catch (...) {
    opening_ = {};  // failed at once: handled by the caller
    throw;
  }
}

void LinkController::OnPortOpened() {
  opening_ = {};
  ResumeHeldTick();
}

void LinkController::ResumeHeldTick() {
  try {
    if (std::exchange(tickHeld_, false)) view_.StartTimer(TimerId::Timer1);
  } catch (const std::exception&) {
  }
}

void LinkController::OnPortOpenFailed(const SerialError& error) {
  ResumeHeldTick();
  try {
    const Opening failed = std::exchange(opening_, Opening{});
    if (failed.opener == Opener::None) return;
    state_.pollAllowed = failed.pollAllowed;
    state_.awaitingReply = failed.awaitingReply;
    state_.pendingOperation = failed.pendingOperation;
    switch (failed.opener) {
      case Opener::StartUp:
        // Start-up opened the same port three times; the two list selections'
        // openings failing at once would have reported a missing port.
        if (error.number() == kErrorPortInUse) {
          Show(NoticeId::PortBusyAtStartUp, {{"port", view_.SelectedListText(ListId::Combo4)}});
        } else if (error.number() == kErrorPortNotOpen) {
          ShowPortNotOpen(error);
        }
        return;
      case Opener::Reopen:
        if (error.number() == kErrorPortNotOpen) ShowPortNotOpen(error);
        return;
      case Opener::DetectStep:
        // Counted as a step that went unanswered: the next tick steps on.
        state_.awaitingReply = true;
        RecordFailedStep(error);
        return;
      case Opener::None:
        return;
    }
  } catch (const std::exception&) {
  }
}

void LinkController::Send(std::span<const Byte> frame) {
  // A reply is judged from its own first byte: whatever is left of an
  // unanswered exchange must not stand in front of it.
  state_.replyBuffer.Reset();
  serial_.Output(frame);
}

void LinkController::StartUp(StartUpPlace place) {
  startUp_ = std::move(place);
  StartUp();
}

void LinkController::StartUp() {
  try {
    state_.awaitingReply = true;
    state_.pollAllowed = true;
    startUpFlags_ = {Opener::StartUp, state_.pollAllowed, state_.awaitingReply, state_.pendingOperation};
    view_.ShowLamp(IndicatorLamp::Red);
    state_.portEventsEnabled = false;
    view_.SelectListEntry(ListId::Combo4, startUp_.portEntry);
    // Selected while port events are off, the lists leave the port alone.
    state_.portEventsEnabled = !startUp_.openOnce;
    startingUp_ = true;
    startUpPortNoticeShown_ = false;
    view_.SelectListEntry(ListId::Combo1, 0);
    view_.SelectListEntry(ListId::Combo2, 0);
    view_.SelectListEntry(ListId::Combo3, 0);
    startingUp_ = false;
    state_.portEventsEnabled = true;
    if (serial_.PortOpen()) serial_.SetPortOpen(false);
    serial_.SetCommPort(view_.SelectedListEntry(ListId::Combo4) + 1);
    serial_.SetRTSEnable(true);
    serial_.SetDTREnable(true);
    serial_.SetSettings(startUp_.settings);
    serial_.SetInputLen(0);
    OpenPort(Opener::StartUp);
    if (startUp_.openOnce) {
      // The flags as the window's reopenings of a free port leave them: the
      // first detection tick is an answered one.
      state_.pollAllowed = true;
      state_.awaitingReply = false;
    }
  } catch (const SerialError& error) {
    startingUp_ = false;
    if (error.number() == kErrorPortInUse) {
      Show(NoticeId::PortBusyAtStartUp, {{"port", view_.SelectedListText(ListId::Combo4)}});
    } else if (error.number() == kErrorPortNotOpen && startUp_.openOnce) {
      ShowPortNotOpen(error);
    }
    return;
  } catch (const std::exception&) {
    startingUp_ = false;
    return;
  }
  ReadParameters();
}

void LinkController::ReadParameters() {
  try {
    state_.pollAllowed = false;
    state_.pendingOperation = PendingOperation::Read;
    Send(kReadCommand);
  } catch (const std::exception&) {
  }
}

void LinkController::WriteParameters() {
  try {
    switch (CheckFrequencyEntries()) {
      case EntryCheck::Unreadable:
        return;
      case EntryCheck::OutOfRange:
        Show(NoticeId::FrequencyRange);
        return;
      case EntryCheck::Passed:
        break;
    }
    state_.pollAllowed = false;
    state_.pendingOperation = PendingOperation::Write;
    const auto parameters = EnteredParameters();
    if (!parameters) return;
    const auto frame = EncodeWriteCommand(*parameters);
    if (!frame) return;
    Send(*frame);
    written_ = *parameters;
  } catch (const std::exception&) {
  }
}

// Both bounds are checked: the entries hold at most six digits, but a pasted
// exponent ("2e6") could otherwise send a frequency far outside the radio's
// range. A number too large to read ends the write silently.
LinkController::EntryCheck LinkController::CheckFrequencyEntries() const {
  for (const FieldId field : {FieldId::Text1, FieldId::Text2}) {
    const auto kHz = ParseFrequencyEntry(view_.FieldText(field));
    if (!kHz) return EntryCheck::Unreadable;
    if (!FrequencyInRange(*kHz)) return EntryCheck::OutOfRange;
  }
  return EntryCheck::Passed;
}

std::optional<std::string> LinkController::WriteQuestion() const {
  try {
    const auto& read = state_.displayParameters;
    if (!read) return std::nullopt;
    if (CheckFrequencyEntries() != EntryCheck::Passed) return std::nullopt;
    const auto entered = EnteredParameters();
    if (!entered || !EncodeWriteCommand(*entered)) return std::nullopt;
    const auto parityText = [this](std::optional<ParityCode> parity) {
      return parity ? std::string(ParityText(*parity, language_)) : std::string();
    };
    struct Row {
      TextKey field;
      bool changes;
      std::string from;
      std::string to;
    };
    const Row rows[] = {
        {TextKey::InterfaceRateField, read->interfaceRate != entered->interfaceRate,
         std::string(RateText(read->interfaceRate)), std::string(RateText(entered->interfaceRate))},
        {TextKey::ChannelRateField, read->channelRate != entered->channelRate, std::string(RateText(read->channelRate)),
         std::string(RateText(entered->channelRate))},
        {TextKey::ParityField, read->parity != entered->parity, parityText(read->parity), parityText(entered->parity)},
    };
    std::string changes;
    for (const Row& row : rows) {
      if (!row.changes) continue;
      changes += Text(TextKey::WriteQuestionLine, language_,
                      {{"field", Text(row.field, language_)}, {"from", row.from}, {"to", row.to}}) +
                 '\n';
    }
    if (changes.empty()) return std::nullopt;
    return std::string(Text(TextKey::WriteQuestionHead, language_)) + '\n' + changes +
           std::string(Text(TextKey::WriteQuestionTail, language_));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<RadioParameters> LinkController::EnteredParameters() const {
  const auto transmitKHz = ParseFrequencyEntry(view_.FieldText(FieldId::Text1));
  const auto receiveKHz = ParseFrequencyEntry(view_.FieldText(FieldId::Text2));
  if (!transmitKHz || !receiveKHz) return std::nullopt;
  return RadioParameters{
      .transmitKHz = *transmitKHz,
      .receiveKHz = *receiveKHz,
      .interfaceRate = RateCodeFromListIndex(view_.SelectedListEntry(ListId::Combo1)),
      .channelRate = RateCodeFromListIndex(view_.SelectedListEntry(ListId::Combo2)),
      .parity = ParityCodeFromListIndex(view_.SelectedListEntry(ListId::Combo3)),
  };
}

void LinkController::ActivateDevice() {
  try {
    state_.pollAllowed = false;
    state_.pendingOperation = PendingOperation::Activate;
    Send(kActivateCommand);
    state_.pollAllowed = true;
  } catch (const std::exception&) {
  }
}

void LinkController::ReopenPort() {
  if (!state_.portEventsEnabled) return;
  OpenPortAgain(nullptr);
}

void LinkController::OnListChosen(ListId list) {
  if (list != ListId::Combo2) ReopenPort();
}

void LinkController::UseLineSettings(const LineSettings& settings) { OpenPortAgain(&settings); }

void LinkController::OpenPortAgain(const LineSettings* settings) {
  try {
    if (serial_.PortOpen()) serial_.SetPortOpen(false);
    serial_.SetCommPort(view_.SelectedListEntry(ListId::Combo4) + 1);
    if (settings != nullptr) serial_.SetSettings(*settings);
    serial_.SetInputLen(0);
    OpenPort(Opener::Reopen);
    state_.pollAllowed = true;
    state_.awaitingReply = false;
  } catch (const SerialError& error) {
    if (error.number() == kErrorPortNotOpen && !(startingUp_ && startUpPortNoticeShown_)) {
      startUpPortNoticeShown_ = startingUp_;
      ShowPortNotOpen(error);
    }
  } catch (const std::exception&) {
  }
}

void LinkController::OnFailureTick() {
  try {
    state_.awaitingReply = false;
    state_.pollAllowed = true;
    // Stopped before the notice, so no second tick comes while it waits.
    view_.StopTimer(TimerId::Timer2);
    Show(FailureNoticeId(state_.failedOperation));
  } catch (const std::exception&) {
  }
}

void LinkController::StartDetection() {
  try {
    state_.detectTicks = 0;
    tried_.clear();
    stepPolled_ = false;
    unopenedInRow_ = 0;
    stepFailure_.reset();
    view_.StartTimer(TimerId::Timer1);
  } catch (const std::exception&) {
  }
}

void LinkController::OnDetectTick() {
  try {
    if (serial_.OpeningUnderWay()) {
      tickHeld_ = true;
      return;
    }
    DetectTickSteps();
  } catch (const std::exception&) {
    state_.awaitingReply = true;
  }
}

// Every unanswered tick steps the port and opens it, whether the port was
// open, closed when the run started, lost, or left closed by a step whose
// opening failed: an adapter that refuses one opening (resetting, its radio
// link dropping) must not end the search, and one plugged back in is found.
// Nothing answers on a closed port: a tick that finds it closed is an
// unanswered one.
void LinkController::DetectTickSteps() {
  if (serial_.PortOpen()) {
    unopenedInRow_ = 0;
  } else {
    state_.awaitingReply = true;
  }
  if (state_.awaitingReply) {
    ++state_.detectTicks;
    state_.blinkPhase = !state_.blinkPhase;
    if (state_.detectTicks >= kDetectTickLimit || ServerOutOfReach()) return EndRun();
    view_.SetDeviceCommandsEnabled(false);
    view_.ShowLamp(state_.blinkPhase ? IndicatorLamp::Red : IndicatorLamp::Amber);
    try {
      StepLineSettings();
    } catch (const std::exception&) {
      // The step's poll is handed to the closed port all the same: it is
      // refused, and a frame trace records it as not sent.
      if (!serial_.PortOpen()) serial_.Output(kReadCommand);
      throw;
    }
  } else {
    view_.ShowLamp(IndicatorLamp::Green);
    view_.SetDeviceCommandsEnabled(true);
  }
  if (state_.pollAllowed) {
    state_.pendingOperation = state_.awaitingReply ? PendingOperation::Read : PendingOperation::Handshake;
    Send(kReadCommand);
    if (state_.awaitingReply) {
      ++TriedNow().polls;
      stepPolled_ = true;
    }
  }
  state_.pollAllowed = false;
  state_.awaitingReply = true;
}

void LinkController::StepLineSettings() {
  stepPolled_ = false;
  try {
    if (serial_.PortOpen()) serial_.SetPortOpen(false);
    if (const auto next = NextLineSettings(serial_.Settings())) {
      serial_.SetCommPort(view_.SelectedListEntry(ListId::Combo4) + 1);
      serial_.SetSettings(*next);
      serial_.SetInputLen(0);
    }
    OpenPort(Opener::DetectStep);
  } catch (const SerialError& error) {
    RecordFailedStep(error);
    throw;
  } catch (const std::exception& error) {
    RecordFailedStep(SerialError(kErrorIo, error.what()));
    throw;
  }
  state_.pollAllowed = true;
}

// The 36th unanswered tick. A run whose last steps could not open the port
// ends with the port's own notice: the port went away, or was never there,
// and saying that no radio was detected would send the operator to the
// radio instead.
void LinkController::EndRun() {
  state_.detectTicks = 0;
  view_.StopTimer(TimerId::Timer1);
  view_.ShowLamp(IndicatorLamp::Red);
  if (PortLost()) {
    const SerialError failure = *stepFailure_;
    return ShowPortNotOpen(failure);
  }
  Show(NoticeId::NoDevice);
}

// A device server that could not be reached at the last steps is not
// waited for to the end of the run: each attempt may take the whole opening
// bound, and the server is not going to take up a radio's line settings.
// A local adapter is searched on; one that was unplugged may come back.
bool LinkController::ServerOutOfReach() const {
  return PortLost() && IsNetworkTrouble(stepFailure_->trouble());
}

// The run's last steps could not open the port (SearchRecord::portLost), and
// the last failure is known.
bool LinkController::PortLost() const { return unopenedInRow_ >= kLostPortSteps && stepFailure_; }

LinkController::Tried& LinkController::TriedNow() {
  const LineSettings settings = serial_.Settings();
  auto entry = std::find_if(tried_.begin(), tried_.end(), [&settings](const Tried& t) { return t.settings == settings; });
  if (entry == tried_.end()) entry = tried_.insert(tried_.end(), Tried{settings});
  return *entry;
}

// The step's opening failed: a poll counted for it (sent before a late
// failure came) is taken back.
void LinkController::RecordFailedStep(const SerialError& error) {
  Tried& entry = TriedNow();
  if (std::exchange(stepPolled_, false)) --entry.polls;
  ++entry.failures;
  ++unopenedInRow_;
  stepFailure_ = error;
}

SearchRecord LinkController::searchRecord() const {
  SearchRecord record;
  record.unopenedInRow = unopenedInRow_;
  for (const Tried& entry : tried_) {
    if (entry.polls > 0) {
      record.polled.push_back(entry.settings);
    } else if (entry.failures > 0) {
      record.unopened.push_back(entry.settings);
    }
  }
  return record;
}

void LinkController::OnSerialEvent() {
  try {
    if (serial_.CommEvent() == kCommEventDeviceLost) {
      // Whatever was heard before is no answer now: a run's next tick steps.
      state_.awaitingReply = true;
      view_.ShowLamp(IndicatorLamp::Red);
      view_.SetDeviceCommandsEnabled(false);
      return;
    }
    if (serial_.CommEvent() != kCommEventReceive) return;
    const std::vector<Byte> piece = serial_.Input();
    if (piece.empty()) return;
    state_.replyBuffer.Append(piece);
    ActOnReply(JudgeReply(state_.replyBuffer, state_.pendingOperation));
  } catch (const std::exception&) {
  }
}

// Every outcome finishes its state changes before its notice: while the
// notice waits, further notifications and ticks are handled.
void LinkController::ActOnReply(ReplyOutcome outcome) {
  switch (outcome) {
    case ReplyOutcome::Wait:
      return;
    case ReplyOutcome::Drop:
      state_.replyBuffer.Reset();
      return;
    case ReplyOutcome::DeviceFound:
      view_.StopTimer(TimerId::Timer1);
      state_.awaitingReply = false;
      state_.replyBuffer.Reset();
      state_.pollAllowed = true;
      view_.ShowLamp(IndicatorLamp::Green);
      Show(NoticeId::DeviceFound);
      return;
    case ReplyOutcome::ParametersRead: {
      // The buffer may hold the next reply by the time the notice is closed.
      const auto bytes = state_.replyBuffer.bytes();
      const std::vector<Byte> reply(bytes.begin(), bytes.begin() + kParameterReplyLength);
      state_.awaitingReply = false;
      state_.pollAllowed = true;
      state_.replyBuffer.Reset();
      // Where the reply came from, before the notice gives the port time to move.
      const std::string port = view_.SelectedListText(ListId::Combo4);
      const LineSettings settings = serial_.Settings();
      ShowThen(NoticeId::ReadDone, [this, reply, port, settings] {
        try {
          state_.displayPort = port;
          state_.displaySettings = settings;
          FillDisplay(reply);
        } catch (const std::exception&) {
        }
      });
      return;
    }
    case ReplyOutcome::ReadDiscarded:
      state_.failedOperation = PendingOperation::Read;
      state_.replyBuffer.Reset();
      state_.pollAllowed = true;
      return;
    case ReplyOutcome::WriteConfirmed: {
      state_.awaitingReply = false;
      state_.pollAllowed = true;
      state_.replyBuffer.Reset();
      const auto written = std::exchange(written_, std::nullopt);
      ShowThen(NoticeId::WriteDone, [this, written] {
        if (written) FollowWrite(*written);
      });
      return;
    }
    case ReplyOutcome::ActivateConfirmed:
      state_.awaitingReply = false;
      state_.pollAllowed = true;
      state_.replyBuffer.Reset();
      Show(NoticeId::ActivateDone);
      return;
    case ReplyOutcome::WriteRefused:
    case ReplyOutcome::ActivateRefused:
      if (outcome == ReplyOutcome::WriteRefused) written_.reset();
      state_.failedOperation =
          outcome == ReplyOutcome::WriteRefused ? PendingOperation::Write : PendingOperation::Activate;
      state_.replyBuffer.Reset();
      view_.StartTimer(TimerId::Timer2);
      return;
  }
}

// The radio talks at the rate and parity just written to it from now on:
// the port follows, or the next command would go unheard.
void LinkController::FollowWrite(const RadioParameters& written) {
  try {
    const LineSettings settings = LineSettingsFor(written);
    if (serial_.Settings() != settings) UseLineSettings(settings);
  } catch (const std::exception&) {
  }
}

void LinkController::FillDisplay(std::span<const Byte> reply) {
  const ParameterTexts texts = DecodeParameterReply(reply);
  state_.displayParameters = texts;
  view_.SetFieldText(FieldId::Text6, texts.transmitText);
  view_.SetFieldText(FieldId::Text7, texts.receiveText);
  view_.SetFieldText(FieldId::Text3, std::string(RateText(texts.interfaceRate)));
  view_.SetFieldText(FieldId::Text4, std::string(RateText(texts.channelRate)));
  // A reply without a valid parity code must not leave the previous parity
  // standing beside the new values.
  view_.SetFieldText(FieldId::Text5, texts.parity ? std::string(ParityText(*texts.parity, language_)) : "");
}

}  // namespace morvane

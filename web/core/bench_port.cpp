#include "web/core/bench_port.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "web/core/bench_station.h"

namespace morvane::web {
namespace {

using emscripten::val;

// A command that gets no answer fails after three ticks: the window waits
// for ever, a station must not.
constexpr auto kCommandTimeout = kTimerInterval * 3;
// The search's own limit: each unanswered tick counts, and at most every
// other tick is an answered one.
constexpr auto kSearchTimeout = kTimerInterval * (2 * kDetectTickLimit + 2);
// Between two looks at a port without a radio, and between two reads of a
// radio that is to be taken away.
constexpr std::chrono::milliseconds kLookAgainInterval{1000};

int Length(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool IsPortNotice(NoticeId id) {
  return id == NoticeId::PortBusy || id == NoticeId::PortBusyAtStartUp || id == NoticeId::NetworkPort;
}

}  // namespace

BenchView::BenchView(val host, Language language) : host_(std::move(host)) {
  for (const ListId list : {ListId::Combo1, ListId::Combo2, ListId::Combo3}) {
    entries_[Index(list)] = ListEntries(list, language);
  }
  entries_[Index(ListId::Combo4)] = {"1"};
}

void BenchView::ShowListEntry(ListId list, int index) {
  if (index < 0 || index >= static_cast<int>(entries_[Index(list)].size())) return;
  selected_[Index(list)] = index;
}

void BenchView::SelectListEntry(ListId list, int index) {
  if (index < 0 || index >= static_cast<int>(entries_[Index(list)].size())) return;
  selected_[Index(list)] = index;
  if (controller_ != nullptr) controller_->OnListChosen(list);
}

std::string BenchView::SelectedListText(ListId list) const {
  const int index = selected_[Index(list)];
  return index < 0 ? std::string() : entries_[Index(list)][static_cast<std::size_t>(index)];
}

void BenchView::SetFieldText(FieldId field, const std::string& text) {
  fields_[Index(field)] = text;
  carets_[Index(field)] = 0;
}

void BenchView::SetCaretPosition(FieldId field, int position) {
  carets_[Index(field)] = std::clamp(position, 0, Length(fields_[Index(field)]));
}

void BenchView::ShowLamp(IndicatorLamp lamp) { host_.call<void>("lamp", static_cast<int>(lamp)); }

void BenchView::StartTimer(TimerId timer) { host_.call<void>("startTimer", static_cast<int>(timer)); }

void BenchView::StopTimer(TimerId timer) { host_.call<void>("stopTimer", static_cast<int>(timer)); }

void BenchView::ShowNotice(const Notice& notice) {
  if (onNotice) onNotice(notice);
}

BenchPort::BenchPort(BenchStation& station, val host, val link, std::string portName, std::string device,
                     bool activate)
    : station_(station),
      host_(std::move(host)),
      link_(std::move(link)),
      portName_(std::move(portName)),
      device_(std::move(device)),
      activate_(activate),
      view_(host_, station.language()) {
  view_.onNotice = [this](const Notice& notice) {
    // Acted on once the handler that raised it has returned, as after an
    // operator's OK: a read fills the display only after its notice.
    notices_.push_back(notice);
    if (notices_.size() == 1) host_.call<void>("defer");
  };
}

BenchPort::~BenchPort() { stop(); }

void BenchPort::start() {
  if (stage_ != Stage::Idle && stage_ != Stage::Stopped) return;
  looking_ = false;
  Look();
}

// "9600,O,8,1", then the values, each after U+001F.
std::string BenchPort::holding() const {
  if (stage_ != Stage::Resting && stage_ != Stage::Confirming) return {};
  if (!settings_ || !radioValues_) return {};
  const ParameterTexts& values = *radioValues_;
  std::string key = FormatLineSettings(*settings_);
  for (const std::string& part : {values.transmitText, values.receiveText,
                                  std::to_string(static_cast<int>(values.interfaceRate)),
                                  std::to_string(static_cast<int>(values.channelRate)),
                                  values.parity ? std::to_string(static_cast<int>(*values.parity)) : std::string()}) {
    key += '\x1f';
    key += part;
  }
  return key;
}

void BenchPort::startHolding(const std::string& key) {
  std::vector<std::string> parts(1);
  for (const char c : key) {
    if (c == '\x1f') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  const ParsedLineSettings parsed = ParseLineSettings(parts[0]);
  const auto* settings = std::get_if<LineSettings>(&parsed);
  const auto code = [](const std::string& text) { return text.empty() ? -1 : std::atoi(text.c_str()); };
  if (parts.size() != 6 || settings == nullptr || code(parts[3]) < 0 || code(parts[3]) > 3 || code(parts[4]) < 0 ||
      code(parts[4]) > 3 || code(parts[5]) > 2) {
    return start();
  }
  ParameterTexts values;
  values.transmitText = parts[1];
  values.receiveText = parts[2];
  values.interfaceRate = static_cast<RateCode>(code(parts[3]));
  values.channelRate = static_cast<RateCode>(code(parts[4]));
  if (code(parts[5]) >= 0) values.parity = static_cast<ParityCode>(code(parts[5]));
  settings_ = *settings;
  radioValues_ = values;
  looking_ = false;
  Rest();
}

void BenchPort::stop() {
  if (stage_ == Stage::Stopped || stage_ == Stage::Idle) return;
  // A line being stored is the page's to finish: its row follows stored().
  if (row_ && stage_ != Stage::Storing) {
    station_.Release(*row_);
    row_.reset();
  }
  EndSession();
  stage_ = Stage::Stopped;
  State("stopped");
}

void BenchPort::State(const char* what) {
  const int row = row_ ? static_cast<int>(*row_) : -1;
  const std::string settings = controller_ ? FormatLineSettings(link_.Settings()) : std::string();
  host_.call<void>("state", std::string(what), row, settings);
}

ParameterTexts BenchPort::Displayed() const {
  return controller_->state().displayParameters.value_or(ParameterTexts{});
}

void BenchPort::Look() {
  if (!looking_) State("waiting");
  looking_ = true;
  row_.reset();
  settings_.reset();
  before_.reset();
  expected_.reset();
  readBack_.reset();
  Session(std::nullopt);
  if (stage_ == Stage::Stopped || !controller_) return;
  if (!link_.PortOpen()) return NoRadio();
  Send(Stage::Searching, kSearchTimeout, &LinkController::StartDetection);
}

// A new controller on the port, started up once under `settings` (the
// window's start-up settings when none are known).
void BenchPort::Session(const std::optional<LineSettings>& settings) {
  EndSession();
  notices_.clear();
  controller_ = std::make_unique<LinkController>(
      view_, link_, StartUpPlace{.settings = settings.value_or(kStartUpSettings), .openOnce = true},
      station_.language());
  view_.Bind(controller_.get());
  link_.SetOnComm([this] {
    controller_->OnSerialEvent();
    if (link_.CommEvent() == kCommEventDeviceLost) {
      view_.onNotice(MakeNotice(NoticeId::PortBusy, station_.language()));
    }
  });
  controller_->StartUp();
}

void BenchPort::Send(Stage stage, std::chrono::milliseconds timeout, void (LinkController::*command)()) {
  stage_ = stage;
  host_.call<void>("later", static_cast<double>(timeout.count()));
  (controller_.get()->*command)();
}

void BenchPort::EndSession() {
  host_.call<void>("later", -1);
  view_.StopTimer(TimerId::Timer1);
  view_.StopTimer(TimerId::Timer2);
  try {
    if (link_.PortOpen()) link_.SetPortOpen(false);
  } catch (const std::exception&) {
    // Closing cannot be refused in any way that leaves something to do.
  }
  view_.Bind(nullptr);
  link_.SetOnComm({});
  controller_.reset();
}

void BenchPort::detectTick() {
  if (!controller_) return;
  controller_->OnDetectTick();
  if (stage_ == Stage::Searching && controller_) State("searching");
}

void BenchPort::failureTick() {
  if (controller_) controller_->OnFailureTick();
}

void BenchPort::comm() {
  if (controller_) link_.RaiseOnComm();
}

void BenchPort::portOpenFailed(int number, const std::string& detail) {
  if (controller_) controller_->OnPortOpenFailed(SerialError(number, detail));
}

void BenchPort::deferred() {
  std::vector<Notice> notices;
  notices.swap(notices_);
  for (const Notice& notice : notices) {
    if (stage_ == Stage::Stopped || !controller_) return;
    OnNotice(notice);
  }
}

void BenchPort::wake() {
  switch (stage_) {
    case Stage::Pausing: return Look();
    case Stage::Resting:
      Session(settings_);
      if (!controller_ || !link_.PortOpen()) return Confirmed(false);
      stage_ = Stage::Confirming;
      host_.call<void>("later", static_cast<double>(kCommandTimeout.count()));
      return;
    case Stage::Confirming: return Confirmed(false);
    case Stage::Searching:
    case Stage::Reading:
    case Stage::Writing:
    case Stage::ReadingBack:
    case Stage::Activating: return Finish(RecordResult::NoDevice);
    case Stage::Idle:
    case Stage::Storing:
    case Stage::Stopped: return;
  }
}

void BenchPort::OnNotice(const Notice& notice) {
  const NoticeId id = notice.id;
  if (stage_ == Stage::Confirming) {
    if (id == NoticeId::ReadDone) return Confirmed(Displayed() == radioValues_);
    if (IsPortNotice(id)) return Confirmed(false);
    return;
  }
  if (IsPortNotice(id)) return Finish(RecordResult::Port);
  const bool refused = IsFailureNotice(id) || id == NoticeId::FrequencyRange;
  switch (stage_) {
    case Stage::Searching:
      // A read answered during the search is only a step towards the handshake.
      if (id == NoticeId::DeviceFound) {
        settings_ = link_.Settings();
        return Send(Stage::Reading, kCommandTimeout, &LinkController::ReadParameters);
      }
      if (id == NoticeId::NoDevice) return Finish(RecordResult::NoDevice);
      return;
    case Stage::Reading:
      if (id == NoticeId::ReadDone) return TakeRow();
      return;
    case Stage::Writing:
      if (id == NoticeId::WriteDone) {
        // The controller has moved the port to the rate and parity just written.
        if (!link_.PortOpen()) return Finish(RecordResult::Port);
        return Send(Stage::ReadingBack, kCommandTimeout, &LinkController::ReadParameters);
      }
      if (refused) return Finish(RecordResult::Refused);
      return;
    case Stage::ReadingBack:
      if (id == NoticeId::ReadDone) return CompareReadBack();
      return;
    case Stage::Activating:
      if (id == NoticeId::ActivateDone) return Finish(RecordResult::Ok);
      if (refused) return Finish(RecordResult::Refused);
      return;
    default:
      return;
  }
}

// The radio has answered and its values are on display: the next open row,
// filled into the form as an operator would, each value the row leaves
// empty as the radio has it.
void BenchPort::TakeRow() {
  before_ = Displayed();
  row_ = station_.Take();
  if (!row_) {
    radioValues_ = before_;
    EndSession();
    State("no-row");
    return Rest();
  }
  const PlanRow& row = station_.plan().rows[*row_];
  State("writing");
  const ParameterTexts& current = *before_;
  view_.SetFieldText(FieldId::Text1, row.transmitKHz.value_or(current.transmitText));
  view_.SetFieldText(FieldId::Text2, row.receiveKHz.value_or(current.receiveText));
  view_.ShowListEntry(ListId::Combo1, ListIndexOf(row.interfaceRate.value_or(current.interfaceRate)));
  view_.ShowListEntry(ListId::Combo2, ListIndexOf(row.channelRate.value_or(current.channelRate)));
  if (const auto parity = row.parity ? row.parity : current.parity) {
    view_.ShowListEntry(ListId::Combo3, ListIndexOf(*parity));
  }
  // What the radio must show afterwards: the written frame as it reads back.
  expected_.reset();
  if (const auto entered = controller_->EnteredParameters()) {
    if (const auto frame = EncodeWriteCommand(*entered)) expected_ = DecodeParameterReply(*frame);
  }
  Send(Stage::Writing, kCommandTimeout, &LinkController::WriteParameters);
}

void BenchPort::CompareReadBack() {
  settings_ = link_.Settings();
  readBack_ = Displayed();
  if (!expected_ || *readBack_ != *expected_) return Finish(RecordResult::Differs);
  if (activate_) return Send(Stage::Activating, kCommandTimeout, &LinkController::ActivateDevice);
  Finish(RecordResult::Ok);
}

void BenchPort::Finish(RecordResult result) {
  EndSession();
  if (row_) return Record(result);
  // No row was given: a radio that answered had none left; otherwise there
  // is no radio yet.
  if (before_) {
    radioValues_ = before_;
    return Rest();
  }
  NoRadio();
}

void BenchPort::NoRadio() {
  EndSession();
  stage_ = Stage::Pausing;
  host_.call<void>("later", static_cast<double>(kLookAgainInterval.count()));
}

void BenchPort::Record(RecordResult result) {
  const PlanRow& row = station_.plan().rows[*row_];
  RecordEntry entry;
  entry.time = FormatRecordTime(std::chrono::system_clock::now(),
                                std::chrono::minutes(host_.call<int>("utcOffset")));
  entry.name = row.name;
  entry.port = portName_;
  entry.device = device_;
  entry.result = result;
  entry.settings = settings_;
  entry.readBack = readBack_;
  entry.was = before_;
  entry.extra = row.extra;
  pending_ = result;
  stage_ = Stage::Storing;
  host_.call<void>("record", static_cast<int>(*row_), RecordLine(entry), result == RecordResult::Ok);
}

void BenchPort::stored(bool ok) {
  if (!row_) return;
  const std::size_t row = *row_;
  // Only once the line is kept is the row done.
  if (ok && pending_ == RecordResult::Ok) {
    station_.Done(row);
  } else {
    station_.Release(row);
  }
  if (stage_ != Stage::Storing || !ok) {
    // Stopped meanwhile, or the line could not be kept: the station stops.
    row_.reset();
    if (stage_ == Stage::Stopped) return;
    stage_ = Stage::Stopped;
    return State("stopped");
  }
  State(pending_ == RecordResult::Ok ? "done" : "set-aside");
  row_.reset();
  radioValues_ = readBack_ ? readBack_ : before_;
  if (pending_ == RecordResult::Port) return Look();
  Rest();
}

// The radio handled waits to be taken away: it is read where it answered
// now and then, and has gone when nothing answers there, or when what
// answers holds other values (another radio, already put in its place).
void BenchPort::Rest() {
  looking_ = false;
  if (!settings_) return Look();
  stage_ = Stage::Resting;
  host_.call<void>("later", static_cast<double>(kLookAgainInterval.count()));
}

void BenchPort::Confirmed(bool same) {
  EndSession();
  if (same) return Rest();
  Look();
}

}  // namespace morvane::web

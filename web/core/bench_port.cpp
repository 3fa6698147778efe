/*
 * Runs one bench port's station cycle in the page: the PortCycle asks for sessions and gets events
 * through this object, and each session is a LinkController with a RadioJob on the link, both
 * driven by calls from the page's script. Everything this object asks of the page goes through
 * `host_` ("state", "defer", "later", "record", the timers and lamps). Notices and a job's end are
 * only queued, with one "defer" call, and are acted on in deferred(), after the raising handler
 * has returned. A finished session is torn down there and its visit handed to the cycle.
 */
#include "web/core/bench_port.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "web/core/bench_station.h"

namespace morvane::web {

using emscripten::val;

BenchPort::BenchPort(BenchStation& station, val host, val link, std::string portName, std::string device,
                     bool activate)
    : station_(station),
      host_(std::move(host)),
      link_(std::move(link)),
      portName_(std::move(portName)),
      device_(std::move(device)),
      activate_(activate),
      view_(station.language()),
      cycle_(*this, station.plan(), station.queue(), portName_, true) {
  view_.SetPortEntries({"1"});
  view_.onTimer = [this](TimerId timer, bool run) {
    host_.call<void>(run ? "startTimer" : "stopTimer", static_cast<int>(timer));
  };
  view_.onLamp = [this](IndicatorLamp lamp) { host_.call<void>("lamp", static_cast<int>(lamp)); };
  view_.onNotice = [this](const Notice& notice) {
    // Acted on once the handler that raised it has returned, as after an
    // operator's OK: a read fills the display only after its notice.
    notices_.push_back(notice);
    Defer();
  };
}

BenchPort::~BenchPort() { stop(); }

void BenchPort::start() {
  if (!cycle_.running()) cycle_.Start();
}

void BenchPort::stop() {
  if (!cycle_.running()) return;
  cycle_.Stop();
  State("stopped");
}

// "9600,O,8,1", then the values, each after U+001F.
std::string BenchPort::holding() const {
  // Empty unless the cycle holds a radio and knows both its line settings and its values; a
  // missing parity is written as an empty last part.
  if (!cycle_.holding() || !cycle_.radioSettings() || !cycle_.radioValues()) return {};
  const ParameterTexts& values = *cycle_.radioValues();
  std::string key = FormatLineSettings(*cycle_.radioSettings());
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
  // Starts with one empty part, so a key with no separator yields one part and fails the six-part
  // check below.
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
  // An empty part becomes -1, so a missing rate code fails its range check and a missing parity
  // code means no parity.
  const auto code = [](const std::string& text) { return text.empty() ? -1 : std::atoi(text.c_str()); };
  // For example "9600,O,8,1" followed by six-digit-style texts, "2", "1" and "" gives six parts
  // with rates 2 and 1 and no parity; any malformed key falls back to a plain start().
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
  if (!cycle_.running()) cycle_.StartHolding(*settings, values);
}

void BenchPort::State(const char* what) {
  // The page gets row -1 when the cycle has no row, and empty settings while no session runs.
  const int row = cycle_.row() ? static_cast<int>(*cycle_.row()) : -1;
  const std::string settings = controller_ ? FormatLineSettings(link_.Settings()) : std::string();
  host_.call<void>("state", std::string(what), row, settings);
}

void BenchPort::Defer() {
  // Coalesces requests: the page is asked once until deferred() clears the flag.
  if (deferring_) return;
  deferring_ = true;
  host_.call<void>("defer");
}

// A new controller on the port, started up once under `settings` (the
// window's start-up settings when none are known), and a job on it.
void BenchPort::StartSession(const std::optional<LineSettings>& settings) {
  StopSession();
  // Any earlier session is closed first, so one controller at a time owns the view and the link's
  // handler.
  controller_ = std::make_unique<LinkController>(
      view_, link_, StartUpPlace{.settings = settings.value_or(kStartUpSettings), .openOnce = true},
      station_.language());
  view_.Bind(controller_.get());
  link_.SetOnComm([this] {
    controller_->OnSerialEvent();
    // A lost device also raises the busy-port notice, queued like any other.
    if (link_.CommEvent() == kCommEventDeviceLost) view_.onNotice(MakeNotice(NoticeId::PortBusy, station_.language()));
  });
  // Known settings mean a read; otherwise a write whose changes are the cycle's next row,
  // optionally followed by activation.
  RadioJobOptions options{.job = settings ? Job::Read : Job::Write, .settings = settings};
  if (!settings) {
    options.takeChanges = [this](const ParameterTexts&) { return cycle_.TakeRow(); };
    options.activateAfterWrite = activate_;
  }
  // The job's deadline is the page's one timer too: no wait of the cycle
  // runs while a session does.
  job_ = std::make_unique<RadioJob>(*controller_, view_, link_, std::move(options),
                                    [this](std::chrono::milliseconds wait) { Later(wait); });
  // The session is closed only once the job has returned from its handler.
  job_->onFinished = [this](const RadioJob::Outcome& outcome) {
    ended_ = VisitOf(outcome, device_);
    Defer();
  };
  controller_->StartUp();
  // A port that StartUp could not open ends the job at once, without starting it.
  if (!link_.PortOpen()) return job_->Finish(RadioJob::End::Port);
  job_->Start();
}

void BenchPort::StopSession() {
  notices_.clear();
  ended_.reset();
  // Stopping the job before the timers and port keeps it from acting on a closing session.
  if (job_) job_->Stop();
  view_.StopTimer(TimerId::Timer1);
  view_.StopTimer(TimerId::Timer2);
  try {
    if (link_.PortOpen()) link_.SetPortOpen(false);
  } catch (const std::exception&) {
    // Closing cannot be refused in any way that leaves something to do.
  }
  view_.Bind(nullptr);
  link_.SetOnComm({});
  // The job is dropped before the controller it holds a reference to.
  job_.reset();
  controller_.reset();
}

void BenchPort::Later(std::chrono::milliseconds wait) {
  // Any negative wait reaches the page as -1.
  host_.call<void>("later", static_cast<double>(wait.count() < 0 ? -1 : wait.count()));
}

void BenchPort::Append(const RecordEntry& entry) {
  host_.call<void>("record", static_cast<int>(*cycle_.row()), RecordLine(entry), entry.result == RecordResult::Ok);
}

void BenchPort::Tell(PortCycle::Event event, const PortCycle&) {
  using Event = PortCycle::Event;
  switch (event) {
    case Event::Waiting: return State("waiting");
    case Event::Writing: return State("writing");
    case Event::NoRow: return State("no-row");
    case Event::Recorded:
      // A recorded row counts as done only when its entry's result is Ok.
      return State(cycle_.entry() && cycle_.entry()->result == RecordResult::Ok ? "done" : "set-aside");
    case Event::RecordFailed: return State("stopped");  // the line could not be kept: the port has stopped
    case Event::Gone:
    case Event::Finished:
    case Event::Idle: return;
  }
}

std::string BenchPort::Now() {
  return FormatRecordTime(std::chrono::system_clock::now(), std::chrono::minutes(host_.call<int>("utcOffset")));
}

void BenchPort::detectTick() {
  if (!controller_) return;
  controller_->OnDetectTick();
  if (job_ && job_->stage() == RadioJob::Stage::Searching) State("searching");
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
  deferring_ = false;
  std::vector<Notice> notices;
  notices.swap(notices_);
  for (const Notice& notice : notices) {
    // Notices left after the job is done or gone are dropped.
    if (!job_ || job_->stage() == RadioJob::Stage::Done) break;
    job_->OnNotice(notice);
  }
  if (ended_) {
    // Moved out first, since StopSession resets `ended_`.
    const RadioVisit visit = std::move(*ended_);
    StopSession();
    cycle_.Visited(visit);
  }
}

// The page's one timer: a job's deadline while one runs, otherwise the cycle's wait.
void BenchPort::wake() {
  // A running job owns the page's single timer, so a wake goes to its deadline and reaches the
  // cycle only when no job is under way.
  if (job_ && job_->stage() != RadioJob::Stage::Done && job_->stage() != RadioJob::Stage::Idle) {
    return job_->OnDeadline();
  }
  cycle_.Wake();
}

void BenchPort::stored(bool ok) { cycle_.Stored(ok); }

}  // namespace morvane::web

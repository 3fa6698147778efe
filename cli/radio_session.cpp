#include "cli/radio_session.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>

namespace morvane {
namespace {

std::string Explain(PortTrouble trouble, const std::string& device, const std::string& detail) {
  switch (trouble) {
    case PortTrouble::Missing:
      return "no such device " + device +
             "; is the adapter plugged in? `ls /dev/ttyUSB* /dev/ttyACM*` lists the serial ports (COM<n> is the n-th "
             "of them, or the device named by MORVANE_COM<n>)";
    case PortTrouble::InUse:
      if (IsNetworkPortName(device)) return detail + "; close the other client or use another port";
      return device + " is in use by another program; close it (`fuser " + device + "` names it) or use another port";
    case PortTrouble::NoPermission:
      return "no permission to open " + device +
             "; add yourself to the dialout group (`sudo adduser $USER dialout`) and log in again";
    case PortTrouble::Gone:
      if (IsNetworkPortName(device)) {
        return device + ": the connection to the device server ended during the run (" + detail +
               "); check the server and run again";
      }
      return device + " went away during the run (adapter unplugged?); plug it in and run again";
    case PortTrouble::Refused:
    case PortTrouble::Unresolved:
    case PortTrouble::Unreachable:
    case PortTrouble::Silent:
      return "cannot reach " + detail + "; check the address and that the device server (ser2net) is running";
    case PortTrouble::ServerFailure:
      return detail + "; check the device behind the server: is it plugged in, and does the server's configuration "
                      "name it?";
    case PortTrouble::NoPortControl:
      return detail + "; set the server's port to RFC 2217 (telnet) mode, or name it tcp://HOST:PORT with --settings";
    case PortTrouble::BadName:
    case PortTrouble::RawTcp:
      return detail;
    case PortTrouble::Other:
      break;
  }
  return "cannot use " + device + (detail.empty() ? std::string() : ": " + detail);
}

std::string JoinSettings(const std::vector<LineSettings>& list) {
  std::string text;
  for (const LineSettings& settings : list) text += (text.empty() ? "" : ", ") + FormatLineSettings(settings);
  return text;
}

bool WholeCycle(const std::vector<LineSettings>& list) {
  return list.size() == DetectionCycle().size() && std::all_of(list.begin(), list.end(), InDetectionCycle);
}

}  // namespace

// What the search really tried: a port that could not be opened under some
// settings has not been heard under them.
std::string DescribeSearch(const SearchRecord& record) {
  std::string text;
  if (WholeCycle(record.polled)) {
    text = "no radio answered under any of the twelve line settings";
  } else if (!record.polled.empty()) {
    text = "no radio answered under the " + std::to_string(record.polled.size()) + " of the twelve line settings tried (" +
           JoinSettings(record.polled) + ")";
  }
  if (!record.unopened.empty()) {
    if (!text.empty()) text += "; ";
    text += "the port could not be opened under " +
            (WholeCycle(record.unopened) ? std::string("any of the twelve line settings") : JoinSettings(record.unopened));
  }
  if (text.empty()) text = "the port was closed during the search, so no line settings were tried";
  return text + "; check the radio's power, cable and port, then run again";
}

namespace {

std::string KHzRange() {
  return std::to_string(static_cast<long>(kMinFrequencyKHz)) + " to " + std::to_string(static_cast<long>(kMaxFrequencyKHz)) +
         " kHz";
}

bool IsPortBusyNotice(NoticeId id) { return id == NoticeId::PortBusy || id == NoticeId::PortBusyAtStartUp; }

// Where a radio behind a raw TCP port answered under the --settings given
// but says its interface is at other ones: the server's line is at the
// radio's, and the settings given are wrong.
std::optional<std::string> RawSettingsDisagree(const LineSettings& given, const ParameterTexts& radio) {
  if (!radio.parity) return std::nullopt;
  const LineSettings own{RateBaud(radio.interfaceRate), ToLineParity(*radio.parity), given.dataBits, given.stopBits};
  if (own.baudRate == given.baudRate && own.parity == given.parity) return std::nullopt;
  return "the radio says its interface is at " + FormatLineSettings(own) + ", not at " + FormatLineSettings(given) +
         " as --settings gives: a raw TCP server keeps its own line settings, so the server's line is most likely at " +
         FormatLineSettings(own) + "; give --settings to match it";
}

RadioJobOptions JobOptions(const SessionOptions& options) {
  return {.job = options.job,
          .settings = options.settings,
          .tick = options.tick,
          .changes = options.changes,
          .takeChanges = options.takeChanges,
          .activateAfterWrite = options.activateAfterWrite};
}

}  // namespace

RadioSession::RadioSession(PortArgument port, SessionOptions options, QObject* parent)
    : QObject(parent),
      port_(std::move(port)),
      options_(std::move(options)),
      tracing_(options_.trace != nullptr ? std::make_unique<TracingSerialLink>(serial_, *options_.trace, port_.given)
                                         : nullptr),
      link_(tracing_ ? static_cast<SerialLink&>(*tracing_) : serial_),
      view_(options_.tick, options_.language),
      controller_(view_, link_,
                  StartUpPlace{.settings = options_.settings.value_or(kStartUpSettings), .openOnce = true},
                  options_.language),
      job_(controller_, view_, link_, JobOptions(options_), [this](std::chrono::milliseconds wait) {
        if (wait.count() < 0) {
          deadline_.stop();
        } else {
          deadline_.start(wait);
        }
      }) {
  result_.port = port_.given;
  // Whatever the port list says, this session's one port is the one given.
  serial_.SetPortResolver([this](int) { return port_.Device(); });
  // The line settings given are a raw server's own.
  serial_.SetRawTcpAllowed(options_.settings.has_value());
  serial_.SetTick(options_.tick);
  // A device server's port opens after SetPortOpen has returned. Whatever
  // opening fails outside the search (start-up's, or the one that follows a
  // write) ends the run as a port failure, notice or not; a search step's
  // failure is the search's own business.
  serial_.SetOpeningHandlers(
      [this] {
        controller_.OnPortOpened();
        portOpened_ = true;
        job_.PortOpened();
      },
      [this](const SerialError& error) {
        controller_.OnPortOpenFailed(error);
        if (job_.stage() != RadioJob::Stage::Searching || !portOpened_) {
          QMetaObject::invokeMethod(this, [this] { FailPort(LastPortNotice()); }, Qt::QueuedConnection);
        }
      });
  view_.SetPortEntries({port_.given});
  view_.Bind(controller_);
  view_.onNotice = [this](const Notice& notice) {
    lastNotice_ = notice;
    // Acted on once the handler that showed it has finished, as after an
    // operator's OK: a read fills the display only after its notice.
    QMetaObject::invokeMethod(this, [this, notice] { job_.OnNotice(notice); }, Qt::QueuedConnection);
  };
  view_.onLamp = [this](IndicatorLamp lamp) {
    if (!onProgress || job_.stage() != RadioJob::Stage::Searching) return;
    // Told once the tick has stepped the port: the lamp changes first.
    QMetaObject::invokeMethod(this, [this, lamp] {
      const std::string line =
          (lamp == IndicatorLamp::Green ? "confirming under " : "trying ") + FormatLineSettings(link_.Settings());
      if (line == lastProgress_ || job_.stage() == RadioJob::Stage::Done) return;
      lastProgress_ = line;
      onProgress(line);
    }, Qt::QueuedConnection);
  };
  link_.SetOnComm([this] {
    controller_.OnSerialEvent();
    if (serial_.CommEvent() == kCommEventDeviceLost) {
      QMetaObject::invokeMethod(this, [this] { FailPort({}); }, Qt::QueuedConnection);
    }
  });
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] { job_.OnDeadline(); });
  job_.onConfirmed = [this](const ParameterTexts& radio) {
    if (!port_.Raw() || !options_.settings) return;
    if (auto warning = RawSettingsDisagree(*options_.settings, radio)) result_.warnings.push_back(std::move(*warning));
  };
  // Through a raw port, a write that would change the radio's interface rate
  // or parity would leave it silent behind a server that keeps its own line.
  job_.vetWrite = [this](const ParameterTexts& radio, const RadioParameters& entered) -> std::optional<std::string> {
    if (port_.Raw() &&
        (entered.interfaceRate != radio.interfaceRate || std::optional(entered.parity) != radio.parity)) {
      return RawLineChangeRefusal();
    }
    return std::nullopt;
  };
  job_.onFinished = [this](const RadioJob::Outcome& outcome) { Conclude(outcome); };
}

RadioSession::~RadioSession() { Stop(); }

void RadioSession::Start() {
  controller_.StartUp();
  if (!link_.PortOpen()) return FailPort(LastPortNotice());
  portOpened_ = !link_.OpeningUnderWay();
  if (!options_.settings && onProgress) onProgress("searching");
  job_.Start(portOpened_ ? std::chrono::milliseconds(0) : kOpenWait);
}

void RadioSession::Stop() {
  job_.Stop();
  deadline_.stop();
  view_.StopTimers();
  ClosePort();
}

// A failure of the port that the session found itself, outside the job's
// own steps.
void RadioSession::FailPort(const std::optional<Notice>& notice) {
  if (job_.stage() == RadioJob::Stage::Done) return;
  portFailure_ = notice;
  job_.Finish(RadioJob::End::Port, notice);
}

// The job's end, as the command line tells it.
void RadioSession::Conclude(const RadioJob::Outcome& outcome) {
  using End = RadioJob::End;
  using Stage = RadioJob::Stage;
  result_.settings = outcome.settings;
  result_.parameters = outcome.parameters;
  // In the search, a run that could not open the port at its last steps
  // ended because the port went away, not because the radio was silent.
  const bool lost = !portFailure_ && outcome.stage == Stage::Searching &&
                    (outcome.end == End::Port || outcome.end == End::Timeout) &&
                    controller_.searchRecord().portLost();
  const auto fail = [this](Failure failure, std::string notice, std::string explanation) {
    result_.failure = failure;
    result_.notice = std::move(notice);
    result_.explanation = std::move(explanation);
  };
  const std::string noticeText = outcome.notice ? outcome.notice->text : std::string();
  if (lost) {
    fail(Failure::Port, AgreeingNotice(outcome.notice), LostPortExplanation());
  } else {
    switch (outcome.end) {
      case End::Done: result_.failure = Failure::None; break;
      case End::Port: {
        // The notice last shown, where the job ended without one: the
        // opening that followed a write failed with it.
        const std::optional<Notice> notice = portFailure_ ? *portFailure_
                                             : outcome.notice ? outcome.notice
                                                              : LastPortNotice();
        fail(Failure::Port, AgreeingNotice(notice), PortExplanation());
        break;
      }
      case End::NoDevice: fail(Failure::NoDevice, noticeText, DescribeSearch(controller_.searchRecord())); break;
      case End::Timeout:
        fail(Failure::NoDevice, MakeNotice(NoticeId::NoDevice, options_.language).text,
             TimeoutExplanation(outcome.stage));
        break;
      case End::FrequencyRange:
        fail(Failure::Refused, noticeText,
             "the radio holds a frequency outside " + KHzRange() + "; give both --tx and --rx");
        break;
      case End::Refused:
        fail(Failure::Refused, noticeText,
             outcome.stage == Stage::Activating ? "the radio refused the activation"
                                                : "the radio refused the new parameters; nothing was changed");
        break;
      case End::Mismatch:
        fail(Failure::Mismatch, {},
             "the radio acknowledged the write but reads back other values; it may not have taken them");
        break;
      case End::Vetoed: fail(Failure::Usage, {}, outcome.vetoed); break;
    }
  }
  result_.device = DeviceName();
  Stop();
  if (onFinished) onFinished();
}

std::string RadioSession::TimeoutExplanation(RadioJob::Stage stage) const {
  const std::string within = " within " + std::to_string(deadline_.interval()) + " ms";
  const std::string settings = FormatLineSettings(link_.Settings());
  const std::string otherSettings =
      port_.Raw() ? "; a raw TCP server keeps its own line settings: check that the server's line is at the "
                    "radio's settings and that --settings names them"
                  : "; the radio may use other line settings: leave out --settings to search for them";
  switch (stage) {
    case RadioJob::Stage::Searching: return "the search did not end" + within + "; check the radio's power and cable";
    case RadioJob::Stage::Confirming: return "no answer under " + settings + within + otherSettings;
    default: return "no answer from the radio under " + settings + within + "; check its power and cable";
  }
}

// The notice last shown, where it is one about the port: another (the
// "写入成功！" of a write whose port then failed) says nothing of why.
std::optional<Notice> RadioSession::LastPortNotice() const {
  return lastNotice_ && IsPortNotice(lastNotice_->id) ? lastNotice_ : std::nullopt;
}

// The window's notices for a port that cannot be opened all say that it is
// in use; told only where the system's reason agrees.
std::string RadioSession::AgreeingNotice(const std::optional<Notice>& notice) const {
  const auto& failure = serial_.lastFailure();
  const PortTrouble trouble = failure ? failure->trouble() : PortTrouble::Other;
  const bool agrees = notice && (!IsPortBusyNotice(notice->id) || trouble == PortTrouble::InUse);
  return agrees ? notice->text : std::string();
}

std::string RadioSession::PortExplanation() const {
  const auto& failure = serial_.lastFailure();
  const PortTrouble trouble = failure ? failure->trouble() : PortTrouble::Other;
  const std::string device = DeviceName();
  return Explain(trouble, device.empty() ? port_.given : device, failure ? failure->what() : "");
}

// The search could not open the port at its last steps: it went away, or
// was never there. Not a radio that stayed silent.
std::string RadioSession::LostPortExplanation() const {
  const SearchRecord record = controller_.searchRecord();
  const auto& failure = serial_.lastFailure();
  const std::string device = DeviceName().empty() ? port_.given : DeviceName();
  const std::string why = failure ? std::string(" (") + failure->what() + ")" : std::string();
  std::string explanation =
      record.polled.empty()
          ? device + " could not be opened at any step of the search" + why
          : device + " went away during the search: it could not be opened at its last " +
                std::to_string(record.unopenedInRow) + " steps" + why;
  explanation += IsNetworkPortName(device) ? "; check the device server and the device behind it, then run again"
                                           : "; check that the adapter is plugged in, then run again";
  return explanation;
}

void RadioSession::ClosePort() {
  try {
    if (link_.PortOpen()) link_.SetPortOpen(false);
  } catch (const std::exception&) {
    // Closing cannot be refused in any way that leaves something to do.
  }
}

std::string RadioSession::DeviceName() const {
  if (!serial_.devicePath().isEmpty()) return serial_.devicePath().toStdString();
  return port_.Device().value_or("");
}

}  // namespace morvane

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

// A notice that the port cannot be opened, of a device or a device server.
bool IsPortNotice(NoticeId id) { return IsPortBusyNotice(id) || id == NoticeId::NetworkPort; }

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

}  // namespace

std::chrono::milliseconds CommandTimeout(std::chrono::milliseconds tick) {
  return std::max(tick, kTimerInterval) * kCommandTimeoutTicks;
}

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
                  options_.language) {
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
        OnPortOpened();
      },
      [this](const SerialError& error) {
        controller_.OnPortOpenFailed(error);
        if (stage_ != Stage::Detecting || !portOpened_) {
          QMetaObject::invokeMethod(this, [this] { FailPort(LastPortNotice()); }, Qt::QueuedConnection);
        }
      });
  view_.SetPortEntries({port_.given});
  view_.Bind(controller_);
  view_.onNotice = [this](const Notice& notice) {
    lastNotice_ = notice;
    // Acted on once the handler that showed it has finished, as after an
    // operator's OK: a read fills the display only after its notice.
    QMetaObject::invokeMethod(this, [this, notice] { OnNotice(notice); }, Qt::QueuedConnection);
  };
  view_.onLamp = [this](IndicatorLamp lamp) {
    if (!onProgress || stage_ != Stage::Detecting) return;
    // Told once the tick has stepped the port: the lamp changes first.
    QMetaObject::invokeMethod(this, [this, lamp] {
      const std::string line =
          (lamp == IndicatorLamp::Green ? "confirming under " : "trying ") + FormatLineSettings(link_.Settings());
      if (line == lastProgress_ || stage_ == Stage::Done) return;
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
  connect(&deadline_, &QTimer::timeout, this, [this] {
    if (stage_ == Stage::Detecting && controller_.searchRecord().portLost()) return FailLostPort({});
    const std::string within = " within " + std::to_string(deadline_.interval()) + " ms";
    const std::string settings = FormatLineSettings(link_.Settings());
    const std::string otherSettings =
        port_.Raw() ? "; a raw TCP server keeps its own line settings: check that the server's line is at the "
                      "radio's settings and that --settings names them"
                    : "; the radio may use other line settings: leave out --settings to search for them";
    Fail(Failure::NoDevice, MakeNotice(NoticeId::NoDevice, options_.language).text,
         stage_ == Stage::Detecting    ? "the search did not end" + within + "; check the radio's power and cable"
         : stage_ == Stage::Confirming ? "no answer under " + settings + within + otherSettings
                                       : "no answer from the radio under " + settings + within +
                                             "; check its power and cable");
  });
}

RadioSession::~RadioSession() { Stop(); }

void RadioSession::Start() {
  controller_.StartUp();
  if (!link_.PortOpen()) return FailPort(LastPortNotice());
  portOpened_ = !link_.OpeningUnderWay();
  if (options_.settings) {
    // The start-up read went out under the settings given (or waits in the
    // link until the port is open); its answer is the radio confirmed, and
    // its parameters read.
    stage_ = Stage::Confirming;
    deadline_.start(CommandTimeout(options_.tick) + (portOpened_ ? std::chrono::milliseconds(0) : kOpenWait));
    return;
  }
  if (onProgress) onProgress("searching");
  // Bounded by the controller's own limit: each unanswered tick counts, and
  // at most every other tick is an answered one.
  Send(Stage::Detecting, options_.tick * (2 * kDetectTickLimit + 2), &LinkController::StartDetection);
}

// A device server's port is open: an answer is waited for from now.
void RadioSession::OnPortOpened() {
  portOpened_ = true;
  if (stage_ == Stage::Confirming) deadline_.start(CommandTimeout(options_.tick));
}

void RadioSession::Stop() {
  stage_ = Stage::Done;
  deadline_.stop();
  view_.StopTimers();
  ClosePort();
}

void RadioSession::Send(Stage stage, std::chrono::milliseconds timeout, void (LinkController::*command)()) {
  stage_ = stage;
  deadline_.start(timeout);
  (controller_.*command)();
}

void RadioSession::OnNotice(const Notice& notice) {
  if (stage_ == Stage::Done) return;
  const NoticeId id = notice.id;
  const std::string& text = notice.text;
  if (IsPortNotice(id)) {
    // In the search, the run's end on a port it could not open at its last steps.
    if (stage_ == Stage::Detecting && controller_.searchRecord().portLost()) return FailLostPort(notice);
    return FailPort(notice);
  }
  const bool refused = IsFailureNotice(id);
  switch (stage_) {
    case Stage::Confirming:
      if (id == NoticeId::ReadDone) return OnConfirmed();
      return;
    case Stage::Detecting:
      // A read answered during the search is only a step towards the handshake.
      if (id == NoticeId::DeviceFound) return OnDetected();
      if (id == NoticeId::NoDevice) {
        return Fail(Failure::NoDevice, text, DescribeSearch(controller_.searchRecord()));
      }
      return;
    case Stage::Reading:
      if (id != NoticeId::ReadDone) return;
      if (options_.job == Job::Write) return WriteChanges();
      result_.parameters = DisplayedParameters();
      return Succeed();
    case Stage::Writing:
      if (id == NoticeId::WriteDone) {
        // The controller has moved the port to the rate and parity just
        // written, as the notice closed.
        if (!link_.PortOpen()) return FailPort(LastPortNotice());
        return Send(Stage::ReadingBack, CommandTimeout(options_.tick), &LinkController::ReadParameters);
      }
      if (id == NoticeId::FrequencyRange) {
        return Fail(Failure::Refused, text,
                    "the radio holds a frequency outside " + KHzRange() + "; give both --tx and --rx");
      }
      if (refused) return Fail(Failure::Refused, text, "the radio refused the new parameters; nothing was changed");
      return;
    case Stage::ReadingBack:
      if (id == NoticeId::ReadDone) return CompareReadBack();
      return;
    case Stage::Activating:
      if (id == NoticeId::ActivateDone) return Succeed();
      if (refused) return Fail(Failure::Refused, text, "the radio refused the activation");
      return;
    case Stage::Idle:
    case Stage::Done:
      return;
  }
}

void RadioSession::OnDetected() {
  result_.settings = link_.Settings();
  switch (options_.job) {
    case Job::Detect: return Succeed();
    case Job::Read:
    case Job::Write: return Send(Stage::Reading, CommandTimeout(options_.tick), &LinkController::ReadParameters);
    case Job::Activate: return Send(Stage::Activating, CommandTimeout(options_.tick), &LinkController::ActivateDevice);
  }
}

// The start-up read was answered under the settings given: the radio is
// there, and its parameters are on display.
void RadioSession::OnConfirmed() {
  result_.settings = link_.Settings();
  if (port_.Raw() && options_.settings) {
    if (auto warning = RawSettingsDisagree(*options_.settings, DisplayedParameters())) {
      result_.warnings.push_back(std::move(*warning));
    }
  }
  switch (options_.job) {
    case Job::Detect: return Succeed();
    case Job::Read:
      result_.parameters = DisplayedParameters();
      return Succeed();
    case Job::Write: return WriteChanges();
    case Job::Activate: return Send(Stage::Activating, CommandTimeout(options_.tick), &LinkController::ActivateDevice);
  }
}

// The form filled in as an operator would: each value asked for, and the
// radio's own for the rest.
void RadioSession::WriteChanges() {
  const ParameterTexts current = DisplayedParameters();
  before_ = current;
  if (options_.takeChanges) {
    auto taken = options_.takeChanges(current);
    if (!taken) {
      result_.parameters = current;
      return Succeed();
    }
    options_.changes = std::move(*taken);
  }
  const ParameterChanges& changes = options_.changes;
  view_.SetFieldText(FieldId::Text1, changes.transmitKHz.value_or(current.transmitText));
  view_.SetFieldText(FieldId::Text2, changes.receiveKHz.value_or(current.receiveText));
  view_.ShowListEntry(ListId::Combo1, ListIndexOf(changes.interfaceRate.value_or(current.interfaceRate)));
  view_.ShowListEntry(ListId::Combo2, ListIndexOf(changes.channelRate.value_or(current.channelRate)));
  if (const auto parity = changes.parity ? changes.parity : current.parity) {
    view_.ShowListEntry(ListId::Combo3, ListIndexOf(*parity));
  }
  const auto entered = controller_.EnteredParameters();
  if (port_.Raw() && entered &&
      (entered->interfaceRate != current.interfaceRate || std::optional(entered->parity) != current.parity)) {
    return Fail(Failure::Usage, {}, RawLineChangeRefusal());
  }
  // What the radio must show afterwards: the written frame as it reads back.
  if (entered) {
    if (const auto frame = EncodeWriteCommand(*entered)) expected_ = DecodeParameterReply(*frame);
  }
  Send(Stage::Writing, CommandTimeout(options_.tick), &LinkController::WriteParameters);
}

void RadioSession::CompareReadBack() {
  result_.settings = link_.Settings();
  result_.parameters = DisplayedParameters();
  if (expected_ && *result_.parameters == *expected_) {
    if (options_.activateAfterWrite) {
      return Send(Stage::Activating, CommandTimeout(options_.tick), &LinkController::ActivateDevice);
    }
    return Succeed();
  }
  Fail(Failure::Mismatch, {},
       "the radio acknowledged the write but reads back other values; it may not have taken them");
}

ParameterTexts RadioSession::DisplayedParameters() const {
  return controller_.state().displayParameters.value_or(ParameterTexts{});
}

void RadioSession::Succeed() {
  if (stage_ == Stage::Done) return;
  result_.failure = Failure::None;
  Finish();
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

void RadioSession::FailPort(const std::optional<Notice>& notice) {
  const auto& failure = serial_.lastFailure();
  const PortTrouble trouble = failure ? failure->trouble() : PortTrouble::Other;
  const std::string device = DeviceName();
  Fail(Failure::Port, AgreeingNotice(notice),
       Explain(trouble, device.empty() ? port_.given : device, failure ? failure->what() : ""));
}

// The search could not open the port at its last steps: it went away, or
// was never there. Not a radio that stayed silent.
void RadioSession::FailLostPort(const std::optional<Notice>& notice) {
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
  Fail(Failure::Port, AgreeingNotice(notice), explanation);
}

void RadioSession::Fail(Failure failure, const std::string& notice, const std::string& explanation) {
  if (stage_ == Stage::Done) return;
  result_.failure = failure;
  result_.notice = notice;
  result_.explanation = explanation;
  Finish();
}

void RadioSession::Finish() {
  result_.device = DeviceName();
  Stop();
  if (onFinished) onFinished();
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

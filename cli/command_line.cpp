/*
 * Parses and checks the scripting tool's command line: ParseCommandLine registers the options of
 * Options with a QCommandLineParser, answers help and version, then hands over to Check, which
 * fills a CommandLine. Check works in a fixed order: the command and the options that belong only
 * to provision or only to the others, the ports (parsed, then required to be distinct),
 * --settings, the raw TCP rule, --tick, the output options, and last the write values through
 * ReadChanges. The first fault found is returned as a Problem; its text becomes the result's text,
 * with the window notice's text beside it when the Problem names one.
 */
#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <variant>

#include "protocol/line_settings.h"
#include "link/link_controller.h"
#include "link/profile.h"
#include "serial/port_names.h"

namespace morvane {
namespace {

// The text the parser shows above the option list for --help.
const char* const kDescription = R"(Configures Morvane data radios from scripts: one or several at once.

Commands:
  detect     start up and search for the line settings the radio answers under
  read       detect, then read the radio's parameters
  write      detect, read, write the parameters given (the rest keep the
             radio's values), then read them back under the new line
             settings and compare
  activate   detect, then send the activation command
  provision  write radio after radio from a plan (a CSV file, one row per
             radio), verify each and append it to a record; --check only
             checks the plan (see docs/provisioning.md)

Exit status: 0 every port succeeded; 2 bad arguments or --from file (nothing
is opened); 3 port missing, busy, without permission or gone, or a device
server that cannot be reached; 4 no radio
answered; 5 the radio refused the write or activation; 6 the read-back
differs from what was written. provision: 2 also for a bad plan or a bad or
locked record (every fault is listed; nothing is sent), 1 when the record
cannot be written, 0 when every radio handled was recorded ok or no row was
left. With several ports, the status of the first
port in argument order that failed. 130 on Ctrl-C, with every port closed;
a second Ctrl-C ends at once, without waiting for a port that will not close.

Each --port gets its own line settings search; all run at once. Results go
to stdout as each port finishes; each failure also gets one line on stderr.)";

// Every rate, as the command line's words list them.
QString Rates() { return QString::fromStdString(RateList(Language::English)); }

// Whole kHz, no decimals: 433500.4 prints as 433500.
QString KHz(double kHz) { return QString::number(kHz, 'f', 0); }

// The frequencies a write takes, as the command line's words give them.
QString FrequencyRange() {
  return QStringLiteral("%1 to %2 kHz").arg(KHz(kMinFrequencyKHz), KHz(kMaxFrequencyKHz));
}

struct Options {
  // The last argument of each option is the value name the help prints after it; tick also carries
  // the default 500, which parser.value returns when --tick is absent.
  QCommandLineOption port{"port", "Port COM1 to COM16 (as the window numbers them), a device such as "
                                  "/dev/ttyUSB3, or a port on a serial device server: rfc2217://HOST:PORT, or "
                                  "tcp://HOST:PORT (raw, with --settings); repeat for several radios (default COM1).",
                          "P"};
  // The example is built from the last rate in kRates, so it names a rate the cycle knows.
  QCommandLineOption settings{"settings",
                              QStringLiteral("Skip the search: start up under the radio's line settings (e.g. %1,O); "
                                             "the start-up read confirms the radio.")
                                  .arg(QLatin1StringView(kRates.back().text)),
                              "BAUD,PARITY"};
  QCommandLineOption tick{"tick", "Detection tick in ms (default 500, at least 125).", "MS", "500"};
  QCommandLineOption json{"json", "One JSON object per port per line on stdout."};
  QCommandLineOption trace{"trace", "Append every frame sent and piece received to FILE.", "FILE"};
  QCommandLineOption quiet{"quiet", "No progress on stderr and no result text on stdout (failures are "
                                    "still reported on stderr; --json output is still printed)."};
  QCommandLineOption tx{"tx", QStringLiteral("write: transmit frequency, %1.").arg(FrequencyRange()), "KHZ"};
  QCommandLineOption rx{"rx", QStringLiteral("write: receive frequency, %1.").arg(FrequencyRange()), "KHZ"};
  QCommandLineOption rate{"rate", QStringLiteral("write: interface rate %1.").arg(Rates()), "BAUD"};
  QCommandLineOption air{"air", QStringLiteral("write: channel (air) rate %1.").arg(Rates()), "BAUD"};
  QCommandLineOption parity{"parity", "write: parity none, odd or even.", "PARITY"};
  QCommandLineOption from{"from", "write: the values in FILE, as `read --json` printed them; options "
                                  "given beside it override it.", "FILE"};
  QCommandLineOption plan{"plan", "provision: the plan, a CSV file (comma, semicolon or tab; UTF-8 or GB18030) "
                                  "with a name column and the columns tx_khz, rx_khz, interface_rate, "
                                  "channel_rate, parity, or the JSON lines `read --json` printed.", "FILE"};
  QCommandLineOption record{"record", "provision: the record, a CSV file each radio handled is appended to; "
                                      "rows it holds as ok are done (a second run resumes).", "FILE"};
  QCommandLineOption check{"check", "provision: check the plan, print what each row writes and the network's "
                                    "warnings; no port is opened."};
  QCommandLineOption watch{"watch", "provision: a bench station; each port waits for radio after radio until "
                                    "every row is done (Ctrl-C ends it)."};
  QCommandLineOption activate{"activate", "provision: send the activation command after each radio written."};
};

// Why an argument is wrong, and the window's notice when it says the same.
struct Problem {
  // Only problems the window reports the same way carry a notice; the rest carry text alone.
  explicit Problem(QString why, std::optional<NoticeId> windowNotice = std::nullopt)
      : text(std::move(why)), notice(windowNotice) {}
  QString text;
  std::optional<NoticeId> notice;
};

std::optional<RateCode> ParseRate(const QString& text) { return RateCodeFromText(text.toStdString()); }

std::optional<ParityCode> ParseParityName(const QString& name) { return ParityCodeFromName(name.toStdString()); }

// "COM" and digits, in any case; a device server's port; anything else names
// a device.
std::variant<PortArgument, Problem> ParsePort(const QString& text) {
  // One message serves the empty argument and COM numbers out of range.
  const Problem expected{
      QStringLiteral("--port %1: expected COM1 to COM16, a device such as /dev/ttyUSB0 or a device server's port "
                     "such as rfc2217://192.168.1.20:4001").arg(text)};
  if (text.isEmpty()) return expected;
  if (IsNetworkPortName(text.toStdString())) {
    const auto parsed = ParseNetworkPortName(text.toStdString());
    if (const auto* fault = std::get_if<NetworkPortNameError>(&parsed)) {
      return Problem{QStringLiteral("--port %1: %2").arg(text, QString::fromStdString(fault->why))};
    }
    return PortArgument{text.toStdString(), std::nullopt, std::get<NetworkPortName>(parsed)};
  }
  // For text shorter than three characters mid gives an empty view, which makes com false.
  const QStringView digits = QStringView(text).mid(3);
  // Only "COM" followed by digits alone, in any case, is a COM number: "com3" is one, while "COM",
  // "COM3a" and "/dev/ttyS0" stay device names as given.
  const bool com = text.startsWith(QLatin1StringView("COM"), Qt::CaseInsensitive) && !digits.isEmpty() &&
                   std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (!com) return PortArgument{text.toStdString(), std::nullopt, std::nullopt};
  bool isNumber = false;
  const int number = digits.toInt(&isNumber);
  // Digits too long for an int fail toInt; COM0 or any number past the last port fall outside the
  // range; both get the expected-form message.
  if (!isNumber || number < kFirstPortNumber || number > kLastPortNumber) return expected;
  return PortArgument{text.toStdString(), number, std::nullopt};
}

// Settings of the search cycle, in full or in the short form of baud rate
// and parity, the letter in either case.
std::optional<LineSettings> ParseSettings(const QString& text) {
  // The settings must both parse and be among those the detection cycle tries.
  const ParsedLineSettings parsed = ParseLineSettings(text.toStdString());
  const auto* settings = std::get_if<LineSettings>(&parsed);
  if (settings == nullptr || !InDetectionCycle(*settings)) return std::nullopt;
  // Written as the cycle writes it but for the case of the letter: no leading zeros.
  if (!QString::fromStdString(FormatLineSettings(*settings)).startsWith(text, Qt::CaseInsensitive)) {
    return std::nullopt;
  }
  return *settings;
}

// What a port argument stands for, to tell when two arguments name one port:
// the device file with every link followed where it exists, otherwise the
// path as given, made absolute; COM<n> without a device stands for itself.
QString PortIdentity(const PortArgument& port) {
  // A device server's port stands for its text; two identical texts collide.
  if (port.network) return QString::fromStdString(port.network->Text());
  const auto device = port.Device();
  // Device() gives nothing only for a COM number that resolves to no device, so comNumber is set
  // here.
  if (!device) return QStringLiteral("COM%1").arg(*port.comNumber);
  const QFileInfo info(QString::fromStdString(*device));
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath is empty when the file does not exist; then the cleaned absolute path stands
  // in, so "/dev/../dev/ttyUSB0" and "/dev/ttyUSB0" still match.
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Two sessions on one port would take each other's replies (or the second
// would find it busy): each port may be given once.
std::optional<Problem> CheckDistinct(const std::vector<PortArgument>& ports) {
  if (ports.size() < 2) return std::nullopt;
  QStringList identities;
  for (const PortArgument& port : ports) identities << PortIdentity(port);
  // indexOf finds the first occurrence, so earlier differs from later exactly when later repeats
  // an earlier port; only the first repeat is reported.
  for (qsizetype later = 1; later < identities.size(); ++later) {
    const qsizetype earlier = identities.indexOf(identities[later]);
    if (earlier == later) continue;
    const QString first = QString::fromStdString(ports[static_cast<std::size_t>(earlier)].given);
    const QString second = QString::fromStdString(ports[static_cast<std::size_t>(later)].given);
    const QString& device = identities[later];
    // The shared device is named in brackets only when it differs from what was typed; two
    // identical arguments need no brackets.
    const QString named = device == first && device == second ? QString() : QStringLiteral(" (%1)").arg(device);
    return Problem{QStringLiteral("--port %1 and --port %2 name the same port%3; give each port once")
                       .arg(first, second, named)};
  }
  return std::nullopt;
}

// A frequency checked as the window's write checks it.
std::optional<Problem> CheckFrequency(const QString& option, const QString& text) {
  bool isNumber = false;
  (void)text.toDouble(&isNumber);
  const auto kHz = isNumber ? ParseFrequencyEntry(text.toStdString()) : std::nullopt;
  if (!kHz) return Problem{QStringLiteral("--%1 %2: not a number of kHz").arg(option, text)};
  // The window's notice says what the range is.
  if (!FrequencyInRange(*kHz)) return Problem{QStringLiteral("--%1 %2").arg(option, text), NoticeId::FrequencyRange};
  return std::nullopt;
}

// What is wrong with a --from file, as the command line says it.
QString FromFileProblem(const ProfileError& error) {
  // Empty for errors that concern no single field.
  const QString key = error.field ? QString::fromUtf8(ProfileKey(*error.field)) : QString();
  const auto invalid = [&](const QString& why) {
    return QStringLiteral("\"%1\" is missing or not valid (%2)").arg(key, why);
  };
  switch (error.problem) {
    case ProfileProblem::TooLarge:
      // Reading stops one byte past kMaxProfileBytes, so a larger file is told apart without being
      // read whole.
      return QStringLiteral("larger than %1 bytes, not a file that `read --json` wrote").arg(kMaxProfileBytes);
    case ProfileProblem::Empty:
    case ProfileProblem::SeveralLines:
      // An empty file counts as a wrong number of lines, with the count found.
      return QStringLiteral("expected the one line that `read --json` prints for one port, found %1 lines")
          .arg(error.lines);
    case ProfileProblem::FailedRead: return QStringLiteral("holds a failed read, not a radio's values");
    case ProfileProblem::Missing: return invalid(QStringLiteral("absent or null"));
    case ProfileProblem::NotANumber: return invalid(QStringLiteral("expected a number of kHz"));
    case ProfileProblem::OutOfRange: return invalid(QStringLiteral("the frequency must lie between %1 and %2 kHz")
                                                        .arg(KHz(kMinFrequencyKHz), KHz(kMaxFrequencyKHz)));
    case ProfileProblem::UnknownRate: return invalid(QStringLiteral("expected %1").arg(Rates()));
    case ProfileProblem::UnknownParity: return invalid(QStringLiteral("expected \"none\", \"odd\" or \"even\""));
    // These, and any kind not listed, fall through to the general message after the switch.
    case ProfileProblem::Unreadable:
    case ProfileProblem::NotJsonObject:
    case ProfileProblem::TooLongForEntry:
    case ProfileProblem::SeveralFiles:
      break;
  }
  return QStringLiteral("not a file that `read --json` wrote");
}

// The values of a file that `read --json` wrote, checked as the page checks
// a profile it loads.
std::optional<Problem> ReadFromFile(const QString& path, ParameterChanges& changes) {
  QFile file(path);
  // One byte more than the limit is read, enough for ProfileLine to see that a file is too large.
  const QByteArray text = file.open(QIODevice::ReadOnly) ? file.read(kMaxProfileBytes + 1) : QByteArray();
  // A file that cannot be opened sets an error too, so both failures report through errorString.
  if (file.error() != QFileDevice::NoError) {
    return Problem{QStringLiteral("--from %1: cannot read it (%2)").arg(path, file.errorString())};
  }
  // ProfileLine returns either the single line to parse or what is wrong with the file's bytes.
  const auto line = ProfileLine(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (const auto* error = std::get_if<ProfileError>(&line)) {
    return Problem{QStringLiteral("--from %1: %2").arg(path, FromFileProblem(*error))};
  }
  const std::string_view json = std::get<std::string_view>(line);
  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
  // JSON that parses but is not an object, an array say, leaves NoError, and then no bracketed
  // reason is added.
  if (!document.isObject()) {
    const QString why =
        error.error == QJsonParseError::NoError ? QString() : QStringLiteral(" (%1)").arg(error.errorString());
    return Problem{QStringLiteral("--from %1: not a JSON object%2").arg(path, why)};
  }
  const QJsonObject object = document.object();
  // CheckProfile asks for each key through this lookup; ToProfileValue turns each JSON value into
  // the kinds the profile rules check, a missing key into Absent.
  const auto checked = CheckProfile([&](std::string_view key) {
    return ToProfileValue(object.value(QLatin1StringView(key.data(), static_cast<qsizetype>(key.size()))));
  });
  if (const auto* error = std::get_if<ProfileError>(&checked)) {
    return Problem{QStringLiteral("--from %1: %2").arg(path, FromFileProblem(*error))};
  }
  const ProfileValues& values = std::get<ProfileValues>(checked);
  // All five values are copied; the options handled after this overwrite them, so "--from FILE
  // --tx 434000" writes the file's values but that transmit frequency.
  changes.transmitKHz = values.transmitKHz;
  changes.receiveKHz = values.receiveKHz;
  changes.interfaceRate = values.interfaceRate;
  changes.channelRate = values.channelRate;
  changes.parity = values.parity;
  return std::nullopt;
}

std::optional<Problem> ReadChanges(const QCommandLineParser& parser, const Options& o, ParameterChanges& changes) {
  if (parser.isSet(o.from)) {
    if (auto problem = ReadFromFile(parser.value(o.from), changes)) return problem;
  }
  // The same checks serve --tx and --rx; the trimmed text is stored as given, not converted.
  for (const auto& [option, target] : {std::pair{&o.tx, &changes.transmitKHz}, {&o.rx, &changes.receiveKHz}}) {
    if (!parser.isSet(*option)) continue;
    const QString text = parser.value(*option).trimmed();
    // The option's first name, tx or rx, leads the problem text.
    if (auto problem = CheckFrequency(option->names().front(), text)) return problem;
    *target = text.toStdString();
  }
  for (const auto& [option, target] : {std::pair{&o.rate, &changes.interfaceRate}, {&o.air, &changes.channelRate}}) {
    if (!parser.isSet(*option)) continue;
    *target = ParseRate(parser.value(*option));
    if (!*target) {
      return Problem{QStringLiteral("--%1 %2: expected %3").arg(option->names().front(), parser.value(*option), Rates())};
    }
  }
  if (parser.isSet(o.parity)) {
    changes.parity = ParseParityName(parser.value(o.parity));
    if (!changes.parity) {
      return Problem{QStringLiteral("--parity %1: expected none, odd or even").arg(parser.value(o.parity))};
    }
  }
  // A --from file that passed sets every value, so this catches only a write given no values at
  // all.
  if (changes.empty()) {
    return Problem{QStringLiteral("write: nothing to write; give --tx, --rx, --rate, --air, --parity or --from")};
  }
  return std::nullopt;
}

// A plan and a record, or a plan alone to check; the plan's values take the
// place of write's options.
std::optional<Problem> CheckProvision(const QCommandLineParser& parser, const Options& o, CommandLine& line) {
  ProvisionLine provision;
  if (!parser.isSet(o.plan)) return Problem{QStringLiteral("provision: give the plan with --plan FILE")};
  provision.planPath = parser.value(o.plan);
  provision.check = parser.isSet(o.check);
  provision.watch = parser.isSet(o.watch);
  provision.activate = parser.isSet(o.activate);
  if (provision.check) {
    // --check opens no port, so options that need one are refused rather than ignored.
    for (const QCommandLineOption* option : {&o.record, &o.port, &o.watch, &o.activate, &o.settings}) {
      if (parser.isSet(*option)) {
        return Problem{QStringLiteral("--%1 does not go with --check, which opens no port")
                           .arg(option->names().front())};
      }
    }
  } else if (!parser.isSet(o.record)) {
    return Problem{QStringLiteral("provision: give the record with --record FILE (or --check to only check the "
                                  "plan)")};
  }
  // Empty when --record was absent, which by now happens only with --check.
  provision.recordPath = parser.value(o.record);
  // The plan gives each radio's values, so write's options, --from included, are refused.
  for (const QCommandLineOption* option : {&o.tx, &o.rx, &o.rate, &o.air, &o.parity, &o.from}) {
    if (parser.isSet(*option)) {
      return Problem{QStringLiteral("--%1 belongs to write; provision takes the values from the plan")
                         .arg(option->names().front())};
    }
  }
  // Provision is carried as a write job holding the plan.
  line.job = Job::Write;
  line.provision = std::move(provision);
  return std::nullopt;
}

std::optional<Problem> Check(const QCommandLineParser& parser, const Options& o, CommandLine& line) {
  const QStringList positional = parser.positionalArguments();
  // The first four names are cast to Job by their index, so they must follow the Job enumerators'
  // order.
  static const QStringList kJobs{"detect", "read", "write", "activate", "provision"};
  // Zero or several positional words are refused; several are joined in the message, e.g. "read
  // write".
  if (positional.size() != 1 || !kJobs.contains(positional.front())) {
    return Problem{positional.isEmpty()
                       ? QStringLiteral("no command; expected detect, read, write, activate or provision")
                       : QStringLiteral("expected one command (detect, read, write, activate or provision), "
                                        "got \"%1\"").arg(positional.join(u' '))};
  }
  const bool provision = positional.front() == QLatin1StringView("provision");
  if (provision) {
    if (auto problem = CheckProvision(parser, o, line)) return problem;
  } else {
    line.job = static_cast<Job>(kJobs.indexOf(positional.front()));
    // Provision's own options are refused for every other command.
    for (const QCommandLineOption* option : {&o.plan, &o.record, &o.check, &o.watch, &o.activate}) {
      if (parser.isSet(*option)) {
        return Problem{
            QStringLiteral("--%1 belongs to provision, not %2").arg(option->names().front(), positional.front())};
      }
    }
  }

  // Without --port, the single port COM1.
  const QStringList ports = parser.isSet(o.port) ? parser.values(o.port) : QStringList{QStringLiteral("COM1")};
  for (const QString& text : ports) {
    auto port = ParsePort(text);
    // The first bad port ends the check; later ones are not looked at.
    if (auto* problem = std::get_if<Problem>(&port)) return std::move(*problem);
    line.ports.push_back(std::get<PortArgument>(std::move(port)));
  }
  if (auto problem = CheckDistinct(line.ports)) return problem;
  if (parser.isSet(o.settings)) {
    line.settings = ParseSettings(parser.value(o.settings));
    if (!line.settings) {
      return Problem{QStringLiteral("--settings %1: expected a rate %2 and a parity N, O or E, as in %3,O")
                         .arg(parser.value(o.settings), Rates(), QLatin1StringView(kRates.back().text))};
    }
  }
  for (const PortArgument& port : line.ports) {
    // Checked after --settings is parsed, since only settings given up front make a raw TCP port
    // usable.
    if (port.network && port.network->scheme == NetworkScheme::RawTcp && !line.settings) {
      return Problem{QStringLiteral("--port %1: a raw TCP port keeps the line settings its server is set to, which "
                                    "the tool cannot change, so it cannot search for the radio's; give them with "
                                    "--settings (e.g. --settings 9600,O), or use the server's RFC 2217 mode "
                                    "(rfc2217://)").arg(QString::fromStdString(port.given))};
    }
  }
  bool isNumber = false;
  const int tick = parser.value(o.tick).toInt(&isNumber);
  // A tick outside kShortestTick..kLongestTick is refused; the message works the lower bound out
  // from the slowest rate, the first in kRates.
  if (!isNumber || tick < kShortestTick.count() || tick > kLongestTick.count()) {
    return Problem{QStringLiteral("--tick %1: expected %2 to %3 ms; a poll and its reply take %2 ms on the wire at "
                                  "%4 baud (15 bytes of 10 bits), so a shorter tick would step to the next line "
                                  "settings before any radio could answer")
                       .arg(parser.value(o.tick)).arg(kShortestTick.count()).arg(kLongestTick.count())
                       .arg(QLatin1StringView(kRates.front().text))};
  }
  line.tick = std::chrono::milliseconds(tick);
  line.json = parser.isSet(o.json);
  line.quiet = parser.isSet(o.quiet);
  // Empty when --trace was not given.
  line.tracePath = parser.value(o.trace).toStdString();

  // write ends here with ReadChanges's answer; provision has already refused write's options in
  // CheckProvision, so the loop below only catches them on detect, read and activate.
  if (line.job == Job::Write && !provision) return ReadChanges(parser, o, line.changes);
  for (const QCommandLineOption* option : {&o.tx, &o.rx, &o.rate, &o.air, &o.parity, &o.from}) {
    if (parser.isSet(*option) && !provision) {
      return Problem{QStringLiteral("--%1 belongs to write, not %2").arg(option->names().front(), positional.front())};
    }
  }
  return std::nullopt;
}

}  // namespace

// Arrays and objects both become Other; only bools, numbers and strings carry a value.
ProfileValue ToProfileValue(const QJsonValue& json) {
  ProfileValue value;
  switch (json.type()) {
    // QJsonObject::value returns Undefined for a missing key, which is how a key left out of the
    // file becomes Absent.
    case QJsonValue::Undefined: value.kind = ProfileValue::Kind::Absent; break;
    case QJsonValue::Null: value.kind = ProfileValue::Kind::Null; break;
    case QJsonValue::Bool:
      value.kind = ProfileValue::Kind::Bool;
      value.boolean = json.toBool();
      break;
    case QJsonValue::Double:
      value.kind = ProfileValue::Kind::Number;
      value.number = json.toDouble();
      break;
    case QJsonValue::String:
      value.kind = ProfileValue::Kind::Text;
      value.text = json.toString().toStdString();
      break;
    case QJsonValue::Array:
    case QJsonValue::Object: value.kind = ProfileValue::Kind::Other; break;
  }
  return value;
}

// The path the port opens: the network name's text, the device a COM number resolves to, or the
// name as given.
std::optional<std::string> PortArgument::Device() const {
  if (network) return network->Text();
  if (comNumber) return ResolvePortDevice(*comNumber);
#ifdef Q_OS_UNIX
  // A bare name such as ttyUSB0 is a device in /dev, as the port opens it.
  if (given.find('/') == std::string::npos) return "/dev/" + given;
#endif
  return given;
}

ParsedCommandLine ParseCommandLine(const QStringList& arguments, Language language) {
  ParsedCommandLine parsed;
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const Options o;
  // An option left out of this list is unknown to the parser, and parse would reject it.
  for (const QCommandLineOption* option : {&o.port, &o.settings, &o.tick, &o.json, &o.trace, &o.quiet, &o.tx, &o.rx,
                                           &o.rate, &o.air, &o.parity, &o.from, &o.plan, &o.record, &o.check,
                                           &o.watch, &o.activate}) {
    parser.addOption(*option);
  }
  parser.addPositionalArgument("command", "detect, read, write, activate or provision.",
                               "detect|read|write|activate|provision");

  const bool understood = parser.parse(arguments);
  // Filled before any early return, so they are there on help, version and parse errors as well.
  parsed.json = parser.isSet(o.json);
  parsed.givenPorts = parser.isSet(o.port) ? parser.values(o.port) : QStringList{QStringLiteral("COM1")};
  // Help and version are tested before the parse result, so they answer even beside an unknown
  // option.
  if (parser.isSet(help)) {
    parsed.action = ParsedCommandLine::Action::Help;
    parsed.text = parser.helpText();
    return parsed;
  }
  if (parser.isSet(version)) {
    parsed.action = ParsedCommandLine::Action::Version;
    parsed.text = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
    return parsed;
  }
  if (!understood) {
    // The parser's own reason, such as an unknown option or a missing value; action keeps its
    // initial value.
    parsed.text = parser.errorText();
    return parsed;
  }
  if (const auto problem = Check(parser, o, parsed.line)) {
    parsed.text = problem->text;
    // Made in the language given, so it reads as the window's notice would.
    if (problem->notice) parsed.notice = MakeNotice(*problem->notice, language).text;
    return parsed;
  }
  parsed.action = ParsedCommandLine::Action::Run;
  return parsed;
}

}  // namespace morvane

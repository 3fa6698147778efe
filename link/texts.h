#pragma once
// Every text the program shows, in each of its languages: one table, keyed
// by TextKey, a column per language. Chinese is the program's own language
// and the default everywhere. A text with places to fill marks each with its
// name in braces ("{port}"), so that each language puts it where its grammar
// wants; FillText fills them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/frames.h"

namespace morvane {

enum class Language : std::uint8_t { Chinese, English };
inline constexpr std::size_t kLanguageCount = 2;

enum class TextKey : std::uint8_t {
  // The window
  AppTitle,       // title of the notices that have none of their own
  WindowCaption,  // the main window's caption, also the About box's title line
  NewParametersGroup,
  CurrentParametersGroup,
  PortLabel,
  InterfaceRateLabel,
  ChannelRateLabel,
  ParityLabel,
  TransmitLabel,
  ReceiveLabel,
  KHzUnit,
  DetectButton,    // Command4
  ReadButton,      // Command1
  WriteButton,     // Command2
  ActivateButton,  // Command3
  HelpButton,      // Command5
  AboutButton,     // Command6
  ParityNone,      // the parity list's entries, also the display's
  ParityOdd,
  ParityEven,
  GreenLamp,
  AmberLamp,
  RedLamp,

  // Notices
  DeviceFoundNotice,
  NoDeviceNotice,
  ReadDoneNotice,
  WriteDoneNotice,
  ActivateDoneNotice,
  FailedNotice,  // the failure notice before any operation
  HandshakeFailedNotice,
  ReadFailedNotice,
  WriteFailedNotice,
  ActivateFailedNotice,
  PortBusyNotice,
  PortBusyAtStartUpNotice,  // {port}: the port list's text
  NetworkPortNotice,        // {port} {reason}: a device server that cannot be reached
  NetworkRefusedReason,     // the reasons of NetworkPortNotice
  NetworkUnresolvedReason,
  NetworkUnreachableReason,
  NetworkSilentReason,
  NetworkNoPortControlReason,
  NetworkBadNameReason,
  NetworkRawTcpReason,
  NetworkServerFailureReason,  // {said}: the server's own words
  FrequencyRangeNotice,
  HelpErrorNotice,
  ErrorTitle,  // the help error's title

  // The question before a write that changes how the radio talks
  WriteQuestionHead,
  WriteQuestionLine,  // {field} {from} {to}
  WriteQuestionTail,
  // The parameters' names, as the question and the profile notices name them
  InterfaceRateField,
  ChannelRateField,
  ParityField,
  TransmitField,
  ReceiveField,

  // Notices of a profile file that cannot be loaded
  ProfileUnreadableNotice,
  ProfileTooLargeNotice,
  ProfileEmptyNotice,
  ProfileSeveralLinesNotice,  // {lines}
  ProfileNotJsonNotice,
  ProfileFailedReadNotice,
  ProfileMissingNotice,     // {field}
  ProfileNotANumberNotice,  // {field}
  ProfileRangeNotice,       // {field}
  ProfileRateNotice,        // {field} {rates}
  ProfileParityNotice,      // {field}
  ProfileEntryNotice,       // {field} {value}
  ProfileSeveralFilesNotice,
  ProfileFieldWithKey,  // {field} {key}: a field the window has a caption for
  ProfileKeyOnly,       // {key}: one it has none for
  ListSeparator,        // between the items of a list of choices
  ListLastSeparator,    // before its last item

  // The About box
  AboutCaption,
  AboutOk,
  AboutOwnership,
  AboutAddress,
  AboutTelephone,
  AboutFax,
  AboutMail,
  AboutWeb,

  // The web page's own
  PortEntry,  // {n}: a granted serial port, numbered from 1
  AddPortEntry,
  SimulatedRadioEntry,
  TracePortName,            // {n}: the port of entry n in the frame log, one word
  TraceSimulatedRadioName,  // the simulated radio in the frame log, one word
  FirstVisitBegin,
  FirstVisitBeginAndroid,   // the same on Android; {chrome-android}
  FirstVisitNoWebSerial,    // {browsers}: one of the two below
  FirstVisitNotSecure,      // {browsers}
  FirstVisitBrowsers,       // on a desktop; {chrome} {firefox}
  FirstVisitBrowsersAndroid,  // {chrome-android}
  FirstVisitIos,            // on an iPhone or iPad, whatever the reason
  BluetoothPortEntry,       // {n}: a granted Bluetooth serial port
  BluetoothPortLine,        // the line below the window for a Bluetooth port
  FrameLogBluetoothLine,    // {port}: its note in the frame log
  SaveProfileButton,
  LoadProfileButton,
  FrameLogButton,
  DownloadButton,
  ClearButton,
  NoticeOkButton,
  NoticeCancelButton,
  FrameLogTitleLine,       // the heading lines of a downloaded frame log
  FrameLogVersionLine,     // {program} {site}
  FrameLogBrowserLine,     // {browser}
  FrameLogLoadedLine,      // {time}
  FrameLogDownloadedLine,  // {time}
  FrameLogFileName,        // {time}

  // The page's bench: a plan written to several radios at once
  ProvisionButton,
  BenchBackButton,
  BenchOpenPlanButton,
  BenchAddSimulatedButton,
  BenchStartButton,
  BenchStopButton,
  BenchActivateOption,
  BenchDownloadRecordButton,
  BenchNextRadioButton,  // a simulated radio taken away and another put in its place
  BenchRemovePortButton,
  BenchPlanHeading,
  BenchPortsHeading,
  BenchRecordHeading,
  BenchNoPlan,
  BenchPlanFile,
  BenchPlanErrors,
  BenchNetworkCheck,
  BenchTotal,
  BenchAllDone,
  BenchOtherPlanRecord,
  BenchRecordFileName,
  BenchStorageFailed,
  BenchColumnRow,
  BenchColumnColumn,
  BenchColumnProblem,
  BenchColumnName,
  BenchColumnState,
  BenchColumnPort,
  BenchColumnLabel,
  BenchColumnTime,
  BenchColumnResult,
  BenchKept,  // a value the plan leaves as the radio has it
  BenchRowOpen,
  BenchRowOnPort,
  BenchRowDone,
  BenchRowSetAside,
  BenchSimulatedPort,
  BenchPortIdle,
  BenchPortWaiting,
  BenchPortSearching,
  BenchPortWriting,
  BenchPortDone,
  BenchPortSetAside,
  BenchPortNoRow,
  BenchPortGone,
  BenchPortStopped,
  PlanTooLarge,
  PlanEmpty,
  PlanBinary,
  PlanUndecodable,
  PlanNoNameColumn,
  PlanNoRows,
  PlanNearMissColumn,
  PlanDuplicateColumn,
  PlanUnnamedColumn,
  PlanTooManyCells,
  PlanEmptyName,
  PlanDuplicateName,
  PlanBadName,
  PlanBadFrequency,
  PlanFrequencyRange,
  PlanBadRate,
  PlanBadParity,
  PlanNotJsonObject,
  PlanBadJsonValue,
  PlanNoJsonParser,
  PlanRecordColumn,
  BenchHearsNobody,  // {name} {row} {khz}
  BenchChannelRates,  // {name} {row} {other} {other-row} {khz}
};
inline constexpr std::size_t kTextCount = static_cast<std::size_t>(TextKey::BenchChannelRates) + 1;

struct TextValue {
  std::string_view name;  // without the braces
  std::string_view value;
};

// The first version of each browser that reaches serial ports from the web
// page, as its texts name them ("{chrome}"): Chrome and Edge on a desktop
// (Web Serial came with 89; the page's security policy lets its WebAssembly
// run from 97 on), Chrome on Android and Firefox. The page's texts come with
// these places filled.
inline constexpr TextValue kBrowserVersions[] = {
    {"chrome", "97"},
    {"chrome-android", "148"},
    {"firefox", "151"},
};

// The text of `key` in `language` (UTF-8).
[[nodiscard]] std::string_view Text(TextKey key, Language language);

// The key's stable name ("notice-no-device"), for the web page to fill its
// captions by and for tests.
[[nodiscard]] std::string_view TextName(TextKey key);
[[nodiscard]] std::optional<TextKey> TextKeyFromName(std::string_view name);

// Every rate's text, slowest first, as a list of choices in `language`:
// "A, B, C or D" in English, "A、B、C或D" in Chinese.
[[nodiscard]] std::string RateList(Language language);

// The parity list's entry for `code`, as the display also shows it.
[[nodiscard]] std::string_view ParityText(ParityCode code, Language language);

// "zh" and "en".
[[nodiscard]] std::string_view LanguageCode(Language language);

// `text` with each "{name}" of `values` replaced by its value. Places
// without a value stay as they are; values are not searched for places.
[[nodiscard]] std::string FillText(std::string_view text, std::span<const TextValue> values);
[[nodiscard]] std::string FillText(std::string_view text, std::initializer_list<TextValue> values);
// Text(key, language), filled.
[[nodiscard]] std::string Text(TextKey key, Language language, std::initializer_list<TextValue> values);

// The language of the window and the command line, from the environment as
// `variable(name)` gives it (nullopt for a variable not set). LANGUAGE, a
// colon-separated list as GNU gettext reads it, decides by its first entry
// that begins with "en" or "zh"; otherwise the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty: English when it begins with "en",
// Chinese for everything else (C, POSIX, zh_CN, a language without a column).
[[nodiscard]] Language LanguageFromEnvironment(
    const std::function<std::optional<std::string>(std::string_view name)>& variable);
// The same from the process's own environment.
[[nodiscard]] Language LanguageFromEnvironment();

// The web page's language: "lang=en" or "lang=zh" in its address's query
// (`query`, with or without its "?") decides; otherwise the first of the
// browser's languages (navigator.languages, comma-separated) that is English
// or Chinese; Chinese when it lists neither.
[[nodiscard]] Language LanguageForPage(std::string_view query, std::string_view browserLanguages);

}  // namespace morvane

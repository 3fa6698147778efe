// What the page's script sees of the core (the module's exports):
//
//   new Page(view, link, log, language)  the main window's controller, its
//       texts in `language` ("zh" or "en"). `view` carries out
//       MainView: selectListEntry(list, index), selectedListEntry(list),
//       selectedListText(list), fieldText(field), setFieldText(field, text),
//       caretPosition(field), setCaretPosition(field, position),
//       showLamp(lamp), setDeviceCommandsEnabled(enabled), startTimer(timer),
//       stopTimer(timer), showNotice(text, title, error, closeId).
//       `link` carries out SerialLink: setCommPort(port), commPort(),
//       setSettings(options) -> error (Web Serial's open() options, which
//       the link opens the port with from then on), setRTSEnable(on),
//       setDTREnable(on), setInputLen(length) -> error, portOpen(),
//       setPortOpen(open) -> error, output(bytes) -> error, commEvent(),
//       input() -> Uint8Array. An error is 0 or the SerialLink error number.
//       Lists are 0..3 for Combo1..Combo4, fields 0..6 for Text1..Text7,
//       timers 0..1, lamps 1 Green, 2 Amber, 3 Red.
//       `log` takes the port's frame trace (link/frame_trace.h), a line
//       at a time: portName(commPort) -> one word, record(line).
//     Members: startUp(portEntry), started(), readParameters(),
//       writeParameters(), writeQuestion() -> text or "" (asked before
//       writeParameters when not empty), activateDevice(), startDetection(),
//       listChosen(list), entryChanged(field), detectTick(), failureTick(),
//       comm(), portOpenFailed(number, detail), noticeClosed(closeId),
//       helpFailed() (shows the help error), hasReading(), savedProfile(),
//       savedProfileName(), loadProfile(text, parseJson),
//       refuseProfile(problem).
//       `view` also carries out showListEntry(list, index): a selection
//       without the list's handler.
//   new SimulatedRadio()  the radio inside the page: hear(bytes, options)
//       -> Uint8Array, the bytes written under a port opened with Web
//       Serial's open() `options`; lineChanged(), listeningSettings().
//   startUpOptions() -> Web Serial's open() options of the line settings
//       start-up opens the port under.
//   text(name, language) -> the text of the table (link/texts.h) named
//       `name` in "zh" or "en", the browsers' versions (kBrowserVersions)
//       filled in; "" for a name not in it.
//   fillText(name, language, values) -> the same with its places filled
//       from the members of the object `values` ({ n: 2 } for "{n}").
//   texts(language) -> every text of the table in "zh" or "en", in one
//       string: name, U+001F, text for each, U+001E between them.
//   listEntries(list, language) -> the entries of list 0..2 (Combo1 to
//       Combo3) in "zh" or "en", U+001F between them.
//   timerInterval: the window's timers' interval in ms.
//   pageLanguage(query, browserLanguages) -> "zh" or "en": the page's
//       language from its address's query (location.search) and the
//       browser's languages (navigator.languages, comma-separated).
//   profileReadLimit: the bytes of a profile file worth reading (one more
//       than a profile may have); profileUnreadable, profileSeveralFiles:
//       the problems the page finds with files before the core sees them.
//   errorPortInUse, errorPortNotOpen, errorInvalidSettings, errorIo,
//   commEventReceive, commEventDeviceLost: the numbers the link reports.

#include <emscripten/bind.h>

#include <iterator>
#include <vector>

#include "link/link_controller.h"
#include "link/main_view.h"
#include "link/serial_link.h"
#include "link/texts.h"
#include "web/core/binding_helpers.h"
#include "web/core/page.h"
#include "web/core/page_radio.h"
#include "web/core/serial_options.h"

namespace morvane::web {
namespace {

using emscripten::val;

val StartUpOptions() { return SerialOptions(kStartUpSettings); }

void RefuseProfile(Page& page, int problem) { page.RefuseProfile(static_cast<ProfileProblem>(problem)); }

Page* NewPage(val view, val link, val log, const std::string& language) {
  return new Page(std::move(view), std::move(link), std::move(log), LanguageOf(language));
}

std::string TextNamed(const std::string& name, const std::string& language) {
  const auto key = TextKeyFromName(name);
  if (!key) return {};
  return FillText(Text(*key, LanguageOf(language)), kBrowserVersions);
}

std::string FilledTextNamed(const std::string& name, const std::string& language, const val& values) {
  const auto key = TextKeyFromName(name);
  if (!key) return {};
  const val entries = val::global("Object").call<val>("entries", values);
  const auto count = entries["length"].as<unsigned>();
  std::vector<std::string> strings;  // each place's name, then its value
  strings.reserve(2 * count);
  for (unsigned i = 0; i < count; ++i) {
    const val entry = entries[i];
    strings.push_back(entry[0].as<std::string>());
    strings.push_back(val::global("String")(entry[1]).as<std::string>());
  }
  std::vector<TextValue> filled;
  filled.reserve(count + std::size(kBrowserVersions));
  for (unsigned i = 0; i < count; ++i) filled.push_back({strings[2 * i], strings[2 * i + 1]});
  filled.insert(filled.end(), std::begin(kBrowserVersions), std::end(kBrowserVersions));
  return FillText(Text(*key, LanguageOf(language)), filled);
}

// One string for the whole table: the page puts in all its texts at
// start-up, and one call costs less than one a text.
std::string AllTexts(const std::string& language) {
  const Language chosen = LanguageOf(language);
  std::string all;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto key = static_cast<TextKey>(i);
    if (i > 0) all += '\x1e';
    all += TextName(key);
    all += '\x1f';
    all += FillText(Text(key, chosen), kBrowserVersions);
  }
  return all;
}

std::string ListEntriesText(int list, const std::string& language) {
  if (list < 0 || list > static_cast<int>(ListId::Combo3)) return {};
  std::string joined;
  for (const auto& entry : ListEntries(static_cast<ListId>(list), LanguageOf(language))) {
    if (!joined.empty()) joined += '\x1f';
    joined += entry;
  }
  return joined;
}

std::string PageLanguage(const std::string& query, const std::string& browserLanguages) {
  return std::string(LanguageCode(LanguageForPage(query, browserLanguages)));
}

}  // namespace

EMSCRIPTEN_BINDINGS(morvane_web) {
  emscripten::class_<Page>("Page")
      .constructor(&NewPage, emscripten::allow_raw_pointers())
      .function("startUp", &Page::StartUp)
      .function("started", &Page::started)
      .function("readParameters", &Page::ReadParameters)
      .function("writeParameters", &Page::WriteParameters)
      .function("writeQuestion", &Page::WriteQuestion)
      .function("activateDevice", &Page::ActivateDevice)
      .function("startDetection", &Page::StartDetection)
      .function("listChosen", &Page::ListChosen)
      .function("entryChanged", &Page::EntryChanged)
      .function("detectTick", &Page::DetectTick)
      .function("failureTick", &Page::FailureTick)
      .function("comm", &Page::Comm)
      .function("portOpenFailed", &Page::PortOpenFailed)
      .function("noticeClosed", &Page::NoticeClosed)
      .function("helpFailed", &Page::HelpFailed)
      .function("hasReading", &Page::HasReading)
      .function("savedProfile", &Page::SavedProfile)
      .function("savedProfileName", &Page::SavedProfileName)
      .function("loadProfile", &Page::LoadProfile)
      .function("refuseProfile", &RefuseProfile);
  emscripten::constant("profileUnreadable", static_cast<int>(ProfileProblem::Unreadable));
  emscripten::constant("profileSeveralFiles", static_cast<int>(ProfileProblem::SeveralFiles));
  emscripten::constant("profileReadLimit", static_cast<double>(kMaxProfileBytes + 1));

  emscripten::class_<PageRadio>("SimulatedRadio")
      .constructor<>()
      .function("hear", &HearFromPage)
      .function("lineChanged", &PageRadio::LineChanged)
      .function("listeningSettings", &PageRadio::ListeningSettings);


  emscripten::function("startUpOptions", &StartUpOptions);
  emscripten::function("text", &TextNamed);
  emscripten::function("fillText", &FilledTextNamed);
  emscripten::function("texts", &AllTexts);
  emscripten::function("pageLanguage", &PageLanguage);
  emscripten::function("listEntries", &ListEntriesText);
  BindLinkNumbers();
}

}  // namespace morvane::web

// The table of texts: every key said in every language, with the same
// places to fill; the notices titled by their kind; and the rule that picks
// the language.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/main_view.h"
#include "link/notice.h"
#include "link/texts.h"

namespace morvane::testing {
namespace {

// The two languages that each table test walks.
constexpr Language kLanguages[] = {Language::Chinese, Language::English};

// Collects every brace-enclosed place of a text, braces included, in a multiset, so a place used
// twice must be used twice in every language. A brace that is never closed ends the search. For
// example, "{to} after {from}" gives {from} and {to}.
std::multiset<std::string> Places(std::string_view text) {
  std::multiset<std::string> places;
  // The search resumes one past each opening brace, so nested openings are found too: "{a{b}"
  // gives both "{a{b}" and "{b}".
  for (auto open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const auto close = text.find('}', open);
    if (close == std::string_view::npos) break;
    places.emplace(text.substr(open, close - open + 1));
  }
  return places;
}

TEST(Texts, EveryKeyHasANameAndEveryLanguageWithTheSamePlaces) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    // Keys are reached by casting each index below kTextCount, so the enumeration has to stay
    // dense from zero for every key to be checked.
    const auto key = static_cast<TextKey>(i);
    const std::string_view name = TextName(key);
    SCOPED_TRACE(std::string(name));
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second) << "named twice";
    EXPECT_EQ(TextKeyFromName(name), key);
    // Chinese is the reference that each language's places are compared with.
    const auto places = Places(Text(key, Language::Chinese));
    for (const Language language : kLanguages) {
      EXPECT_FALSE(Text(key, language).empty()) << LanguageCode(language);
      EXPECT_EQ(Places(Text(key, language)), places) << LanguageCode(language);
    }
  }
  // An unknown name gives no key rather than a default one.
  EXPECT_EQ(TextKeyFromName("no-such-text"), std::nullopt);
}

// The web page takes the whole table in one string, its entries and parts
// parted by control characters; and a text has no use for one.
TEST(Texts, NoTextHoldsAControlCharacter) {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto key = static_cast<TextKey>(i);
    for (const Language language : kLanguages) {
      for (const std::string_view text : {TextName(key), Text(key, language)}) {
        // Each char is cast to unsigned first, so the bytes of multibyte UTF-8 characters (0x80
        // and above) are not read as negative and mistaken for control characters; tab and newline
        // do count as control characters.
        EXPECT_TRUE(std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            << TextName(key) << " " << LanguageCode(language);
      }
    }
  }
}

// A frame trace line is read word by word: its port is one word.
TEST(Texts, TheFrameTraceNamesAPortInOneWord) {
  for (const Language language : kLanguages) {
    // The port name is filled with 12 so its template's place is exercised; a place left unfilled
    // would show up as a brace.
    const std::string names[] = {Text(TextKey::TracePortName, language, {{"n", "12"}}),
                                 std::string(Text(TextKey::TraceSimulatedRadioName, language))};
    for (const std::string& name : names) {
      EXPECT_EQ(name.find_first_of(" \t"), std::string::npos) << name;
      EXPECT_EQ(name.find('{'), std::string::npos) << name;
    }
  }
}

// The browsers that the web page names, each from its first version that
// reaches serial ports, taken from one place for both languages.
TEST(Texts, ThePagesBrowserWordsNameEachVersion) {
  const std::pair<TextKey, std::vector<std::string>> cases[] = {
      {TextKey::FirstVisitBrowsers, {"Chrome", "Edge", "97", "Firefox", "151"}},
      {TextKey::FirstVisitBrowsersAndroid, {"Chrome", "148"}},
      {TextKey::FirstVisitBeginAndroid, {"Chrome", "148", "OTG"}},
  };
  for (const Language language : kLanguages) {
    for (const auto& [key, words] : cases) {
      // kBrowserVersions fills the version places, so both languages take the same version
      // numbers.
      const std::string filled = FillText(Text(key, language), kBrowserVersions);
      SCOPED_TRACE(filled);
      EXPECT_EQ(filled.find('{'), std::string::npos);
      for (const std::string& word : words) EXPECT_NE(filled.find(word), std::string::npos) << word;
    }
  }
}

TEST(Texts, FillPutsEachValueInItsPlace) {
  EXPECT_EQ(Text(TextKey::PortBusyAtStartUpNotice, Language::Chinese, {{"port", "COM3"}}),
            "COM3已被占用，换其它端口号再试一次。");
  EXPECT_EQ(Text(TextKey::PortBusyAtStartUpNotice, Language::English, {{"port", "COM3"}}),
            "COM3 is in use. Choose another port and try again.");
  // Values are matched by name, not by order.
  EXPECT_EQ(FillText("{to} after {from}", {{"from", "a"}, {"to", "b"}}), "b after a");
  // A value is not searched for places, and a place without a value stays.
  EXPECT_EQ(FillText("{a} {b}", {{"a", "{b}"}}), "{b} {b}");
  // A brace without its closing partner is copied as it stands.
  EXPECT_EQ(FillText("{a", {{"a", "x"}}), "{a");
}

// The lists' order is the radio's: an entry's position is the code written.
TEST(Texts, TheListsHoldTheRatesAndParitiesInTheRadiosOrder) {
  const std::vector<std::string> rates{"1200", "2400", "4800", "9600"};
  for (const Language language : kLanguages) {
    EXPECT_EQ(ListEntries(ListId::Combo1, language), rates);
    EXPECT_EQ(ListEntries(ListId::Combo2, language), rates);
    // The port list Combo4 holds no table entries in either language.
    EXPECT_TRUE(ListEntries(ListId::Combo4, language).empty());
  }
  // Only the parity list differs by language; position 0 is none, 1 is odd and 2 is even.
  EXPECT_EQ(ListEntries(ListId::Combo3, Language::Chinese), (std::vector<std::string>{"无", "奇", "偶"}));
  EXPECT_EQ(ListEntries(ListId::Combo3, Language::English), (std::vector<std::string>{"None", "Odd", "Even"}));
}

TEST(Notices, EachKindHasItsTitleAndEachFailureNamesItsOperation) {
  struct Case {
    PendingOperation operation;
    const char* chinese;
    const char* english;
  };
  const Case cases[] = {
      {PendingOperation::None, "不成功!", "Failed."},
      {PendingOperation::Handshake, "握手不成功!", "Handshake failed."},
      {PendingOperation::Read, "读取不成功!", "Read failed."},
      {PendingOperation::Write, "写入不成功!", "Write failed."},
      {PendingOperation::Activate, "激活不成功!", "Activation failed."},
  };
  for (const Case& c : cases) {
    // Every operation, None included, maps to a failure notice of the App kind, titled with the
    // program name in its language; other notices carry their own kind and title, which may be
    // empty.
    const NoticeId id = FailureNoticeId(c.operation);
    EXPECT_TRUE(IsFailureNotice(id));
    EXPECT_EQ(MakeNotice(id, Language::Chinese),
              (Notice{id, NoticeKind::App, c.chinese, "Morvane电台参数设置程序"}));
    EXPECT_EQ(MakeNotice(id, Language::English), (Notice{id, NoticeKind::App, c.english, "Morvane Radio Setup"}));
  }
  EXPECT_EQ(MakeNotice(NoticeId::HelpError, Language::Chinese),
            (Notice{NoticeId::HelpError, NoticeKind::Error, "调用浏览器错误！", "错误："}));
  EXPECT_EQ(MakeNotice(NoticeId::NoDevice, Language::English),
            (Notice{NoticeId::NoDevice, NoticeKind::Plain, "No radio detected.", ""}));
  EXPECT_FALSE(IsFailureNotice(NoticeId::NoDevice));
}

TEST(LanguageChoice, TheEnvironmentChoosesOnce) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    Environment environment;
    Language language;
  };
  // The cases fix the lookup order. First comes a LANGUAGE list, whose first entry naming English
  // or Chinese decides. Then LC_ALL, LC_MESSAGES and LANG are tried, taking the first one that is
  // set and non-empty. Chinese is the result whenever the chosen value names neither language, C
  // and POSIX included.
  const Case cases[] = {
      {{}, Language::Chinese},
      {{{"LANG", "C"}}, Language::Chinese},
      {{{"LANG", "C.UTF-8"}}, Language::Chinese},
      {{{"LANG", "POSIX"}}, Language::Chinese},
      {{{"LANG", "zh_CN.UTF-8"}}, Language::Chinese},
      {{{"LANG", "de_DE.UTF-8"}}, Language::Chinese},
      {{{"LANG", "en_US.UTF-8"}}, Language::English},
      {{{"LANG", "en"}}, Language::English},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, Language::Chinese},
      {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "zh_CN"}}, Language::English},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", ""}}, Language::English},  // set but empty counts as unset
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, Language::English},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN"}}, Language::Chinese},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "fr:de:en_GB:zh"}}, Language::English},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:de"}}, Language::English},  // no column: the locale decides
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}}, Language::English},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    SCOPED_TRACE(shown);
    // The lookup reports an absent variable as nullopt and a present one by its value, even an
    // empty one, so the chooser can tell the two apart.
    const Language language = LanguageFromEnvironment([&](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(std::string(name));
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    });
    EXPECT_EQ(language, c.language);
  }
}

TEST(LanguageChoice, ThePageFollowsItsAddressThenTheBrowser) {
  struct Case {
    const char* query;
    const char* browser;
    Language language;
  };
  // The query's lang value wins when it names English or Chinese, with or without a leading
  // question mark and among other parameters. Otherwise the browser's comma-separated list is read
  // in order, ignoring case and region, and its first English or Chinese entry decides. With
  // neither, the result is Chinese.
  const Case cases[] = {
      {"", "zh-CN", Language::Chinese},
      {"", "en-US", Language::English},
      {"", "EN", Language::English},
      {"", "fr-FR", Language::Chinese},
      {"", "", Language::Chinese},
      {"", "de-DE,en-US,zh-CN", Language::English},  // the first the page has
      {"", "de-DE,zh-TW,en", Language::Chinese},
      {"", "de-DE,fr", Language::Chinese},
      {"?lang=en", "zh-CN", Language::English},
      {"?lang=zh", "en-US", Language::Chinese},
      {"lang=en", "", Language::English},
      {"?port=2&lang=en", "zh-CN", Language::English},
      {"?lang=fr", "en-US", Language::English},  // no column: the browser decides
      {"?language=en", "zh-CN", Language::Chinese},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageForPage(c.query, c.browser), c.language) << c.query << " " << c.browser;
  }
}

}  // namespace
}  // namespace morvane::testing

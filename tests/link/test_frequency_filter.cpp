/*
 * Tests the filter on the frequency entries, which keeps an entry to at most six ASCII digits.
 * Each case types an optional accepted text, then the entry's text and caret after one keystroke
 * or paste, and checks the entry's text, its caret and the text the controller records. As the
 * table expects, a non-digit just before the caret is undone with the caret one place back, a
 * seventh digit is undone with the caret kept but held within the text, and only the character
 * before the caret is judged.
 */
#include <gtest/gtest.h>

#include "fakes.h"

namespace morvane::testing {
namespace {

// One edit case; a rejected edit restores `before`, or the initial "227000" when `before` is
// empty.
struct Edit {
  const char* name;
  const char* before;   // accepted text before the edit ("" keeps the initial text)
  const char* after;    // the entry's text after the keystroke or paste
  int caret;            // caret after the keystroke
  const char* text;     // text once the filter has run
  // Caret after filtering, e.g. 5 - 1 = 4 for "2270a00".
  int finalCaret;
};

TEST(FrequencyEntryFilter, Edits) {
  const Edit edits[] = {
      // The first edit of an entry is judged against its initial text.
      {"letter as first edit", "", "2270a00", 5, "227000", 4},
      {"seventh digit as first edit", "", "2270100", 5, "227000", 5},
      {"letter after an accepted edit", "22700", "227x00", 4, "22700", 3},
      {"seventh digit at the end", "227000", "2270001", 7, "227000", 6},
      {"seventh digit in the middle", "227000", "2217000", 3, "227000", 3},
      {"full-width digit", "22700", "22700１", 6, "22700", 5},
      {"space", "22700", "227 00", 4, "22700", 3},
      {"minus", "22700", "-22700", 1, "22700", 0},
      {"decimal point", "22700", "22700.", 6, "22700", 5},
      {"digit accepted", "22700", "227005", 6, "227005", 6},
      {"delete leaving a digit before the caret", "227000", "22700", 4, "22700", 4},
      {"delete at the start", "227000", "27000", 0, "27000", 0},
      {"emptied entry", "2", "", 0, "", 0},
      {"paste letter then digit", "2270", "2270a5", 6, "2270a5", 6},
      {"paste digit then letter", "2270", "22705a", 6, "2270", 4},
  };
  for (const auto& e : edits) {
    // A fresh rig per case, so no case sees another's accepted text.
    Rig rig;
    // Typing the whole text with the caret at its end makes it the accepted text.
    if (*e.before) rig.view.Type(FieldId::Text1, e.before, static_cast<int>(std::string(e.before).size()));
    ASSERT_EQ(rig.view.fields[0], *e.before ? e.before : "227000") << e.name;
    rig.view.Type(FieldId::Text1, e.after, e.caret);
    EXPECT_EQ(rig.view.fields[0], e.text) << e.name;
    EXPECT_EQ(rig.view.carets[0], e.finalCaret) << e.name;
    // The controller's copy of the transmit entry must match what is shown, rejected or not.
    EXPECT_EQ(rig.controller.state().lastTxText, e.text) << e.name;
  }
}

// A rejected edit in the receive entry restores that entry's own last text and leaves the transmit
// entry and its recorded text untouched.
TEST(FrequencyEntryFilter, EntriesAreIndependent) {
  Rig rig;
  rig.view.Type(FieldId::Text1, "22700", 5);
  rig.view.Type(FieldId::Text2, "22850", 5);
  rig.view.Type(FieldId::Text2, "22850x", 6);
  EXPECT_EQ(rig.view.fields[1], "22850");
  EXPECT_EQ(rig.controller.state().lastRxText, "22850");
  EXPECT_EQ(rig.view.fields[0], "22700");
  EXPECT_EQ(rig.controller.state().lastTxText, "22700");
}

}  // namespace
}  // namespace morvane::testing

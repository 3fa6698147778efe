/*
 * Checks a frequency entry after each edit. If the character just before the caret is not an ASCII
 * digit, or the text grows past six characters, the last accepted text is put back and the caret
 * is placed. Whatever text then stands becomes the remembered one. Positions and lengths count
 * UTF-8 code points, not bytes.
 */
#include "link/frequency_entry_filter.h"

#include <exception>
#include <string_view>

namespace morvane {
namespace {

// Number of characters (code points) in UTF-8 text.
int CharCount(std::string_view text) {
  int count = 0;
  for (unsigned char c : text) {
    // Continuation bytes have the form 10xxxxxx, so counting only the other bytes counts
    // characters; "é1" is three bytes and counts 2.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The position-th character (from 1) of UTF-8 text, as its bytes.
std::string_view CharAt(std::string_view text, int position) {
  int index = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
    if (++index == position) return text.substr(i, len);
    i += len;
  }
  return {};
}

bool IsAsciiDigit(std::string_view character) {
  return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

void FilterSteps(MainView& view, FieldId entry, std::string& remembered) {
  const int p = view.CaretPosition(entry);
  // A caret at p has p characters before it, so CharAt(text, p) is the character just typed; at 0
  // nothing is checked.
  if (p > 0 && !IsAsciiDigit(CharAt(view.FieldText(entry), p))) {
    const int s = view.CaretPosition(entry);
    view.SetFieldText(entry, std::string(remembered));
    view.SetCaretPosition(entry, s > 0 ? s - 1 : 0);
  }
  const int c = view.CaretPosition(entry);
  if (CharCount(view.FieldText(entry)) > kMaxFrequencyChars) {
    view.SetFieldText(entry, std::string(remembered));
    view.SetCaretPosition(entry, c);
  }
  remembered = view.FieldText(entry);
}

}  // namespace

void FilterFrequencyEntry(MainView& view, FieldId entry, std::string& remembered) {
  try {
    FilterSteps(view, entry, remembered);
  } catch (const std::exception&) {
    // A failing run ends silently; the entry keeps what it shows.
  }
}

void FilterFrequencyEntry(MainView& view, FieldId entry, LinkState& state) {
  // Only Text1 and Text2 are filtered, and each keeps its own remembered text.
  if (entry == FieldId::Text1) FilterFrequencyEntry(view, entry, state.lastTxText);
  if (entry == FieldId::Text2) FilterFrequencyEntry(view, entry, state.lastRxText);
}

}  // namespace morvane

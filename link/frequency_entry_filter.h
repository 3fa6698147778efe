#pragma once
// Keeps a frequency entry to at most six characters with a digit just before
// the caret; otherwise the entry's last accepted text is put back. Runs on
// every change of the entry's text, including the change its own restoring
// causes (that nested run accepts the remembered text unchanged).

#include <string>

#include "link/link_state.h"
#include "link/main_view.h"

namespace morvane {

inline constexpr int kMaxFrequencyChars = 6;

// `remembered` is the entry's last accepted text (UTF-8).
void FilterFrequencyEntry(MainView& view, FieldId entry, std::string& remembered);
// The same for Text1 or Text2, with the remembered texts the controller
// keeps in `state`; any other field is left alone.
void FilterFrequencyEntry(MainView& view, FieldId entry, LinkState& state);

}  // namespace morvane

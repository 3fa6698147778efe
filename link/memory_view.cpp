/*
 * Keeps a window's state in memory: list entries and selections, field texts, carets and the lamp.
 * Timer, notice and lamp changes go to callbacks that may be unset. SelectListEntry passes a
 * selection on to the controller's OnListChosen when one is attached. ShowListEntry and
 * SetPortEntries change the lists without telling it.
 */
#include "link/memory_view.h"

#include <algorithm>

namespace morvane {
namespace {

// Characters (code points) of a UTF-8 text.
int Length(const std::string& text) {
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "é", bytes C3 A9, counts as
  // 1.
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The window's port list: COM1 to COM16.
constexpr int kPortEntries = 16;

}  // namespace

MemoryView::MemoryView(Language language) {
  for (const ListId list : {ListId::Combo1, ListId::Combo2, ListId::Combo3}) {
    entries_[Index(list)] = ListEntries(list, language);
  }
  for (int port = 1; port <= kPortEntries; ++port) entries_[Index(ListId::Combo4)].push_back("COM" + std::to_string(port));
}

void MemoryView::SetPortEntries(std::vector<std::string> entries) {
  entries_[Index(ListId::Combo4)] = std::move(entries);
  // A new port list drops the old selection, so SelectedListText gives an empty text until an
  // entry is chosen again.
  selected_[Index(ListId::Combo4)] = -1;
}

void MemoryView::ShowListEntry(ListId list, int index) {
  // Selects without running the controller's handler. An index outside the list is ignored and
  // keeps the old selection.
  if (index < 0 || index >= static_cast<int>(entries_[Index(list)].size())) return;
  selected_[Index(list)] = index;
}

void MemoryView::SelectListEntry(ListId list, int index) {
  if (index < 0 || index >= static_cast<int>(entries_[Index(list)].size())) return;
  selected_[Index(list)] = index;
  if (controller_ != nullptr) controller_->OnListChosen(list);
}

std::string MemoryView::SelectedListText(ListId list) const {
  const int index = selected_[Index(list)];
  return index < 0 ? std::string() : entries_[Index(list)][static_cast<std::size_t>(index)];
}

void MemoryView::SetFieldText(FieldId field, const std::string& text) {
  fields_[Index(field)] = text;
  carets_[Index(field)] = 0;
}

void MemoryView::SetCaretPosition(FieldId field, int position) {
  // Clamped to the text's length in characters, so a position past the end lands at the end.
  carets_[Index(field)] = std::clamp(position, 0, Length(fields_[Index(field)]));
}

void MemoryView::ShowLamp(IndicatorLamp lamp) {
  lamp_ = lamp;
  if (onLamp) onLamp(lamp);
}

void MemoryView::StartTimer(TimerId timer) {
  if (onTimer) onTimer(timer, true);
}

void MemoryView::StopTimer(TimerId timer) {
  if (onTimer) onTimer(timer, false);
}

void MemoryView::ShowNotice(const Notice& notice) {
  if (onNotice) onNotice(notice);
}

}  // namespace morvane

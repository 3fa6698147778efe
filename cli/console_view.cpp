#include "cli/console_view.h"

#include <algorithm>

#include "serial/port_names.h"

namespace morvane {
namespace {

// Characters (code points) of a UTF-8 text.
int Length(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

ConsoleView::ConsoleView(std::chrono::milliseconds tick, Language language) {
  for (QTimer& timer : timers_) timer.setInterval(tick);
  for (const ListId list : {ListId::Combo1, ListId::Combo2, ListId::Combo3}) {
    entries_[Index(list)] = ListEntries(list, language);
  }
  std::vector<std::string> ports;
  for (int port = kFirstPortNumber; port <= kLastPortNumber; ++port) ports.push_back("COM" + std::to_string(port));
  entries_[Index(ListId::Combo4)] = ports;
}

void ConsoleView::Bind(LinkController& controller) {
  controller_ = &controller;
  QObject::connect(&Timer(TimerId::Timer1), &QTimer::timeout, &Timer(TimerId::Timer1),
                   [&controller] { controller.OnDetectTick(); });
  QObject::connect(&Timer(TimerId::Timer2), &QTimer::timeout, &Timer(TimerId::Timer2),
                   [&controller] { controller.OnFailureTick(); });
}

void ConsoleView::SetPortEntries(std::vector<std::string> entries) {
  entries_[Index(ListId::Combo4)] = std::move(entries);
  selected_[Index(ListId::Combo4)] = -1;
}

void ConsoleView::ShowListEntry(ListId list, int index) {
  if (index < 0 || index >= static_cast<int>(Entries(list).size())) return;
  selected_[Index(list)] = index;
}

void ConsoleView::SelectListEntry(ListId list, int index) {
  if (index < 0 || index >= static_cast<int>(Entries(list).size())) return;
  selected_[Index(list)] = index;
  if (controller_ != nullptr) controller_->OnListChosen(list);
}

std::string ConsoleView::SelectedListText(ListId list) const {
  const int index = selected_[Index(list)];
  return index < 0 ? std::string() : Entries(list)[static_cast<std::size_t>(index)];
}

void ConsoleView::SetFieldText(FieldId field, const std::string& text) {
  fields_[Index(field)] = text;
  carets_[Index(field)] = 0;
}

void ConsoleView::SetCaretPosition(FieldId field, int position) {
  carets_[Index(field)] = std::clamp(position, 0, Length(fields_[Index(field)]));
}

void ConsoleView::ShowLamp(IndicatorLamp lamp) {
  lamp_ = lamp;
  if (onLamp) onLamp(lamp);
}

void ConsoleView::StopTimers() {
  for (QTimer& timer : timers_) timer.stop();
}

void ConsoleView::ShowNotice(const Notice& notice) {
  if (onNotice) onNotice(notice);
}

}  // namespace morvane

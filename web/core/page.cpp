#include "web/core/page.h"

#include <exception>

#include "ui/frequency_entry_filter.h"

namespace morvane::web {

Page::Page(emscripten::val view, emscripten::val link)
    : view_(std::move(view)), link_(std::move(link)), controller_(std::make_unique<LinkController>(view_, link_)) {
  link_.SetOnComm([this] { controller_->OnSerialEvent(); });
}

void Page::StartUp(int portEntry) {
  if (started_) return;
  started_ = true;
  controller_->StartUp(StartUpPlace{kStartUpSettings, portEntry});
}

void Page::ListChosen(int list) {
  // The channel rate is only read by the next write.
  if (static_cast<ListId>(list) == ListId::Combo2) return;
  controller_->ReopenPort();
}

void Page::EntryChanged(int field) {
  const auto entry = static_cast<FieldId>(field);
  if (entry != FieldId::Text1 && entry != FieldId::Text2) return;
  LinkState& state = controller_->state();
  FilterFrequencyEntry(view_, entry, entry == FieldId::Text1 ? state.lastTxText : state.lastRxText);
}

void Page::PortOpenFailed(int number, const std::string& detail) {
  controller_->OnPortOpenFailed(SerialError(number, detail));
}

}  // namespace morvane::web

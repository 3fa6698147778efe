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
  // Until now the controller has only kept the frequency entries' texts: it
  // goes on with them on the port chosen.
  auto controller = std::make_unique<LinkController>(view_, link_, StartUpPlace{kStartUpSettings, portEntry});
  controller->state() = controller_->state();
  controller_ = std::move(controller);
  controller_->StartUp();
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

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

void Page::ListChosen(int list) { controller_->OnListChosen(static_cast<ListId>(list)); }

void Page::EntryChanged(int field) {
  FilterFrequencyEntry(view_, static_cast<FieldId>(field), controller_->state());
}

void Page::PortOpenFailed(int number, const std::string& detail) {
  controller_->OnPortOpenFailed(SerialError(number, detail));
}

}  // namespace morvane::web

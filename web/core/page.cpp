/*
 * Connects the JavaScript view, port and log to one LinkController, which is driven through a
 * TracingSerialLink so that port traffic is written to the log's record(). Members are built in
 * declaration order: trace_ before tracing_, and tracing_ before controller_. Each event from the
 * page's script maps onto one controller call.
 */
#include "web/core/page.h"

#include <exception>

#include "link/frequency_entry_filter.h"

namespace morvane::web {

// The page's steady clock is its performance.now(), which counts from the
// page's load: the trace begins there.
Page::Page(emscripten::val view, emscripten::val link, emscripten::val log, Language language)
    : view_(std::move(view)),
      link_(std::move(link)),
      trace_([log](const std::string& line) { log.call<void>("record", line); }, FrameTrace::Clock::time_point{}),
      tracing_(link_, trace_, [log](int port) { return log.call<std::string>("portName", port); }),
      controller_(std::make_unique<LinkController>(view_, tracing_, StartUpPlace{}, language)) {
  // The handler captures this, which is why Page cannot be copied.
  link_.SetOnComm([this] { controller_->OnSerialEvent(); });
}

void Page::StartUp(int portEntry) {
  // Later calls do nothing, so a page loaded twice does not start the controller again.
  if (started_) return;
  started_ = true;
  controller_->StartUp(StartUpPlace{kStartUpSettings, portEntry});
}

void Page::ListChosen(int list) { controller_->OnListChosen(static_cast<ListId>(list)); }

void Page::EntryChanged(int field) {
  // The filter checks the edited entry against the controller's current state.
  FilterFrequencyEntry(view_, static_cast<FieldId>(field), controller_->state());
}

void Page::HelpFailed() { view_.ShowNotice(MakeNotice(NoticeId::HelpError, controller_->language())); }

void Page::PortOpenFailed(int number, const std::string& detail) {
  controller_->OnPortOpenFailed(SerialError(number, detail));
}

}  // namespace morvane::web

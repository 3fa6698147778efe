#pragma once
// What both of the page's modules (the window's core and the bench's) bind
// alike.

#include <emscripten/bind.h>

#include <string>

#include "link/link_controller.h"
#include "link/serial_link.h"
#include "link/texts.h"

namespace morvane::web {

// "en" is English; anything else Chinese.
inline Language LanguageOf(const std::string& code) {
  return code == LanguageCode(Language::English) ? Language::English : Language::Chinese;
}

// The window's timers' interval and the numbers the serial link reports, as
// constants of the module (inside its EMSCRIPTEN_BINDINGS).
inline void BindLinkNumbers() {
  emscripten::constant("timerInterval", static_cast<int>(kTimerInterval.count()));
  emscripten::constant("errorPortInUse", kErrorPortInUse);
  emscripten::constant("errorPortNotOpen", kErrorPortNotOpen);
  emscripten::constant("errorInvalidSettings", kErrorInvalidSettings);
  emscripten::constant("errorIo", kErrorIo);
  emscripten::constant("commEventReceive", kCommEventReceive);
  emscripten::constant("commEventDeviceLost", kCommEventDeviceLost);
}

}  // namespace morvane::web

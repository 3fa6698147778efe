#pragma once
// Line settings in the shape of Web Serial's open() options, the one place
// the page's port gets them from: {baudRate, dataBits, stopBits, parity},
// the parity as "none", "odd" or "even".

#include <emscripten/val.h>

#include <optional>

#include "protocol/line_settings.h"

namespace morvane::web {

// The open() options of line settings; null for settings Web Serial cannot
// open (mark or space parity, 5 or 6 data bits) or that are not valid.
[[nodiscard]] emscripten::val SerialOptions(const LineSettings& settings);

// The line settings of open() options with all four members given; nullopt
// for options that are not such line settings.
[[nodiscard]] std::optional<LineSettings> LineSettingsOf(const emscripten::val& options);

}  // namespace morvane::web

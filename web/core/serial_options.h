#pragma once
// Line settings in the shape of Web Serial's open() options:
// "9600,O,8,1" and {baudRate: 9600, dataBits: 8, stopBits: 1, parity: "odd"}.

#include <emscripten/val.h>

#include <string>

namespace morvane::web {

// The open() options of a line settings text; null for a text that is not
// line settings, or for settings Web Serial cannot open (mark or space
// parity, 5 or 6 data bits).
[[nodiscard]] emscripten::val SerialOptions(const std::string& settings);

// The line settings text of open() options with all four members given;
// empty for options that are not such line settings.
[[nodiscard]] std::string LineSettingsText(const emscripten::val& options);

}  // namespace morvane::web

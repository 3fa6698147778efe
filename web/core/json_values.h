#pragma once
// JSON values as the browser's JSON.parse gives them, seen as the core's
// ProfileValue: for profiles, and for the lines of a plan in JSON Lines.

#include <emscripten/val.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/profile.h"

namespace morvane::web {

// Whether `value` is a JSON object (not null, not an array).
[[nodiscard]] bool IsJsonObject(const emscripten::val& value);

// The member `key` of the object; Kind::Absent when it has none.
[[nodiscard]] ProfileValue JsonMember(const emscripten::val& object, std::string_view key);

// Every member of `value` in its own order; nullopt when it is no object.
[[nodiscard]] std::optional<std::vector<std::pair<std::string, ProfileValue>>> JsonMembers(
    const emscripten::val& value);

}  // namespace morvane::web

/*
 * Converts values from the browser's JSON.parse into the core's ProfileValue. IsJsonObject tells
 * plain objects apart. JsonMember reads one own member and records its kind. JsonMembers first
 * checks for an object, then calls JsonMember for each key that Object.keys lists, keeping that
 * order.
 */
#include "web/core/json_values.h"

namespace morvane::web {

using emscripten::val;

bool IsJsonObject(const val& value) {
  // JavaScript's typeof gives "object" for null and for arrays too, so both are excluded by the
  // later tests.
  return value.typeOf().as<std::string>() == "object" && !value.isNull() &&
         !val::global("Array").call<bool>("isArray", value);
}

ProfileValue JsonMember(const val& object, std::string_view key) {
  ProfileValue value;
  const std::string name(key);
  // hasOwn skips inherited members such as toString; when the key is missing, the value is
  // returned as default-built.
  if (!val::global("Object").call<bool>("hasOwn", object, name)) return value;
  const val member = object[name];
  if (member.isNull()) {
    value.kind = ProfileValue::Kind::Null;
  } else if (member.isTrue() || member.isFalse()) {
    value.kind = ProfileValue::Kind::Bool;
    value.boolean = member.isTrue();
  } else if (member.isNumber()) {
    value.kind = ProfileValue::Kind::Number;
    value.number = member.as<double>();
  } else if (member.isString()) {
    value.kind = ProfileValue::Kind::Text;
    value.text = member.as<std::string>();
  } else {
    // Arrays, nested objects and undefined all end up here.
    value.kind = ProfileValue::Kind::Other;
  }
  return value;
}

std::optional<std::vector<std::pair<std::string, ProfileValue>>> JsonMembers(const val& value) {
  if (!IsJsonObject(value)) return std::nullopt;
  const val keys = val::global("Object").call<val>("keys", value);
  const auto count = keys["length"].as<unsigned>();
  std::vector<std::pair<std::string, ProfileValue>> members;
  members.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    auto key = keys[i].as<std::string>();
    ProfileValue member = JsonMember(value, key);
    members.emplace_back(std::move(key), std::move(member));
  }
  return members;
}

}  // namespace morvane::web

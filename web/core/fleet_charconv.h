#pragma once
// For the web build of the fleet core only, forced into its sources: the
// C++ library of Debian's emscripten has no std::from_chars or std::to_chars
// for floating-point numbers (it declares them deleted). Both are routed
// here to the C library, which reads correctly rounded and writes the
// shortest text that reads back the same, as std::to_chars does.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

template <typename T>
from_chars_result morvane_from_chars(const char* first, const char* last, T& value) {
  if constexpr (is_floating_point_v<T>) {
    const string text(first, last);
    char* end = nullptr;
    const double read = strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    value = static_cast<T>(read);
    return {first + (end - text.c_str()), errc()};
  } else {
    return from_chars(first, last, value);
  }
}

template <typename T>
to_chars_result morvane_to_chars(char* first, char* last, T value) {
  if constexpr (is_floating_point_v<T>) {
    for (int precision = 1; precision <= 17; ++precision) {
      char buffer[40];
      const int length = snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
      if (length <= 0 || length >= static_cast<int>(sizeof buffer)) break;
      if (strtod(buffer, nullptr) != static_cast<double>(value) && precision < 17) continue;
      if (length > last - first) return {last, errc::value_too_large};
      for (int i = 0; i < length; ++i) first[i] = buffer[i];
      return {first + length, errc()};
    }
    return {last, errc::value_too_large};
  } else {
    return to_chars(first, last, value);
  }
}

}  // namespace std

#define from_chars morvane_from_chars
#define to_chars morvane_to_chars

#pragma once
// A file's bytes as text: what the standard library cannot tell of them.

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Whether the bytes are UTF-8 throughout: no overlong forms, no surrogates.
[[nodiscard]] bool IsUtf8(std::string_view bytes);

// UTF-16 (after its byte-order mark) as UTF-8; nullopt for an odd length or
// a lone surrogate.
[[nodiscard]] std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// A control character other than tab and the line ends, which no text file
// holds.
[[nodiscard]] bool HasControlCharacter(std::string_view text);

}  // namespace morvane

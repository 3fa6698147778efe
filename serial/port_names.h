#pragma once
// Which device a port number (1 to 16) stands for.

#include <optional>
#include <string>
#include <vector>

namespace morvane {

inline constexpr int kFirstPortNumber = 1;
inline constexpr int kLastPortNumber = 16;

// Serial port names in the order the port numbers follow: USB adapters first
// (ttyUSB*, then ttyACM*), each in numeric order, then all others in natural
// order (ttyS2 before ttyS10).
[[nodiscard]] std::vector<std::string> OrderPortNames(std::vector<std::string> names);

// The device behind port number `port`, looked up now: on Windows "COM<n>";
// elsewhere the environment variable MORVANE_COM<n> if set and not empty,
// otherwise the n-th port the system reports in the order above. nullopt if
// there is none.
[[nodiscard]] std::optional<std::string> ResolvePortDevice(int port);

}  // namespace morvane

#pragma once
// Ports on serial device servers, named like URLs: "rfc2217://HOST:PORT" for
// a server that speaks the Telnet Com Port Control option (line settings set
// from here), "tcp://HOST:PORT" (or "socket://HOST:PORT", as other serial
// tools name it) for one in raw mode (line settings fixed on the server).
// HOST is a name, an IPv4 address or an IPv6 address in brackets, a
// link-local one with its zone ("[fe80::1%eth0]"). Standard library only.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

enum class NetworkScheme : std::uint8_t { Rfc2217, RawTcp };

struct NetworkPortName {
  NetworkScheme scheme = NetworkScheme::Rfc2217;
  std::string host;  // without the brackets of an IPv6 address; its zone after '%'
  std::uint16_t port = 0;

  // "rfc2217://host:4001", "tcp://[::1]:4001": the name written the one way,
  // the host name in lower case.
  [[nodiscard]] std::string Text() const;
  friend bool operator==(const NetworkPortName&, const NetworkPortName&) = default;
};

// What is wrong with a network port name, in words: "the port number must be
// 1 to 65535".
struct NetworkPortNameError {
  std::string why;
};

using ParsedNetworkPortName = std::variant<NetworkPortName, NetworkPortNameError>;

// Whether `name` is meant as a network port (it has a scheme: "xyz://...");
// everything else names a local device.
[[nodiscard]] bool IsNetworkPortName(std::string_view name);

// The parts of a network port name, or what is wrong with it.
[[nodiscard]] ParsedNetworkPortName ParseNetworkPortName(std::string_view name);

}  // namespace morvane

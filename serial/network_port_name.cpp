/*
 * Splits a device server's port name into scheme, host and port, and turns the parts back into a
 * single written form. ParseNetworkPortName checks each part in turn and returns at the first
 * fault with a sentence naming it; only a name that passes every check yields a NetworkPortName.
 * The host is stored in lower case, with any zone appended after '%' in its own case, so two
 * spellings of one address compare equal.
 */
#include "serial/network_port_name.h"

#include <algorithm>
#include <cctype>

namespace morvane {
namespace {

constexpr std::string_view kSeparator = "://";
constexpr const char* kForms = "rfc2217://HOST:PORT, tcp://HOST:PORT or socket://HOST:PORT";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
// which it does not accept.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

// A host name (letters, digits, '-', '.', '_') or an IPv4 address.
bool IsHostName(std::string_view host) {
  // Besides the listed characters, allows at most 253 characters; digits and dots let an IPv4
  // address through unparsed.
  return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
  });
}

// What may stand between the brackets: hexadecimal digits, ':' and '.' (an
// embedded IPv4 address); the resolver judges the rest.
bool IsIpv6Text(std::string_view host) {
  // Needs at least one ':', so bracketed text such as "[host]" is rejected here rather than
  // treated as a name.
  return host.find(':') != std::string_view::npos && host.size() <= 45 &&
         std::all_of(host.begin(), host.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.'; });
}

// The zone of a link-local address: an interface's name or number.
bool IsZone(std::string_view zone) {
  return !zone.empty() && zone.size() <= 64 && std::all_of(zone.begin(), zone.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
  });
}

// The returned struct converts to the variant's error alternative, so every fault path reads as a
// plain return.
NetworkPortNameError Fault(std::string why) { return {std::move(why)}; }

}  // namespace

std::string NetworkPortName::Text() const {
  const std::string scheme_text = scheme == NetworkScheme::Rfc2217 ? "rfc2217" : "tcp";
  // Any ':' in the stored host marks IPv6; the zone after '%' stays inside the brackets, as in
  // "[fe80::1%eth0]".
  const bool ipv6 = host.find(':') != std::string::npos;
  return scheme_text + "://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool IsNetworkPortName(std::string_view name) { return name.find(kSeparator) != std::string_view::npos; }

ParsedNetworkPortName ParseNetworkPortName(std::string_view name) {
  const std::size_t separator = name.find(kSeparator);
  if (separator == std::string_view::npos) return Fault(std::string("expected ") + kForms);
  NetworkPortName parsed;
  const std::string scheme = Lowered(name.substr(0, separator));
  if (scheme == "rfc2217") {
    parsed.scheme = NetworkScheme::Rfc2217;
  } else if (scheme == "tcp" || scheme == "socket") {
    parsed.scheme = NetworkScheme::RawTcp;
  } else {
    return Fault("unknown scheme \"" + std::string(name.substr(0, separator)) + "\"; expected " + kForms);
  }
  std::string_view rest = name.substr(separator + kSeparator.size());
  if (rest.empty()) return Fault("no host and port after " + scheme + "://; expected " + scheme + "://HOST:PORT");
  if (const std::size_t slash = rest.find_first_of("/?#"); slash != std::string_view::npos) {
    return Fault("\"" + std::string(rest.substr(slash)) + "\" after the port; a device server's port takes no path");
  }
  if (rest.find('@') != std::string_view::npos) return Fault("a device server's port takes no user name");

  std::string_view host;
  std::string_view zone;
  std::string_view afterHost;
  if (rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return Fault("an IPv6 address lacks its closing ']'");
    host = rest.substr(1, close - 1);
    // A link-local address names its interface: [fe80::1%eth0], or
    // [fe80::1%25eth0] with the '%' written as in a URL.
    if (const std::size_t percent = host.find('%'); percent != std::string_view::npos) {
      zone = host.substr(percent + 1);
      // "%25eth0" becomes "eth0", but a bare "%25" is kept as the interface number 25.
      if (zone.substr(0, 2) == "25" && zone.size() > 2) zone.remove_prefix(2);
      host = host.substr(0, percent);
      if (!IsZone(zone)) return Fault("\"" + std::string(zone) + "\" is not a network interface");
    }
    if (!IsIpv6Text(host)) return Fault("\"" + std::string(host) + "\" is not an IPv6 address");
    afterHost = rest.substr(close + 1);
  } else {
    const std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    afterHost = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    if (std::count(rest.begin(), rest.end(), ':') > 1) {
      return Fault("an IPv6 address must stand in brackets, as in " + scheme + "://[::1]:4001");
    }
    if (host.empty()) return Fault("no host before the port; expected " + scheme + "://HOST:PORT");
    if (!IsHostName(host)) return Fault("\"" + std::string(host) + "\" is not a host name or address");
  }
  if (afterHost.empty()) return Fault("no port number after the host; expected " + scheme + "://HOST:PORT");
  if (afterHost.front() != ':') return Fault("expected ':' and the port number after the host");
  const std::string_view digits = afterHost.substr(1);
  // At most five digits keeps std::stoi from overflowing; "00000" passes here and fails the range
  // test below as 0.
  if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
    return Fault("the port number \"" + std::string(digits) + "\" must be 1 to 65535");
  }
  const int number = std::stoi(std::string(digits));
  if (number < 1 || number > 65535) return Fault("the port number " + std::string(digits) + " must be 1 to 65535");
  parsed.host = Lowered(host);
  // An interface's name keeps its case.
  if (!zone.empty()) parsed.host += "%" + std::string(zone);
  parsed.port = static_cast<std::uint16_t>(number);
  return parsed;
}

}  // namespace morvane

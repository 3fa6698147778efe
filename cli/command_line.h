#pragma once
// The command line of morvane-radio-cli, checked in full before any port is
// opened.

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/profile.h"
#include "link/radio_job.h"
#include "link/texts.h"
#include "protocol/frames.h"
#include "protocol/line_settings.h"
#include "serial/network_port_name.h"

namespace morvane {

// A port as given: "COM<n>" (n from 1 to 16), looked up as the window looks
// it up, the name or path of a device such as /dev/ttyUSB3, or a port on a
// serial device server, rfc2217://HOST:PORT, or tcp://HOST:PORT and
// socket://HOST:PORT for one in raw mode.
struct PortArgument {
  std::string given;
  std::optional<int> comNumber;  // set for COM<n>
  std::optional<NetworkPortName> network;  // set for a device server's port
  // A raw TCP port (tcp://, socket://): its server keeps its own line settings.
  [[nodiscard]] bool Raw() const { return network && network->scheme == NetworkScheme::RawTcp; }
  // The device it stands for now; nullopt when COM<n> has no device.
  [[nodiscard]] std::optional<std::string> Device() const;
};

// A poll and its reply, 15 bytes of 10 bits, take this long at the slowest
// rate: a shorter detection tick would step away before any reply could arrive.
inline constexpr std::chrono::milliseconds kShortestTick{15 * 10 * 1000 / kRates.front().baud};
inline constexpr std::chrono::milliseconds kLongestTick{60'000};

// The provision command: radios written from a plan, each one recorded.
struct ProvisionLine {
  QString planPath;
  QString recordPath;  // empty with check
  bool check = false;  // read and check the plan only; no port is opened
  bool watch = false;  // a bench station: each port serves radio after radio
  bool activate = false;
};

struct CommandLine {
  Job job = Job::Detect;
  std::optional<ProvisionLine> provision;  // set for the provision command; job is then unused
  std::vector<PortArgument> ports;
  std::optional<LineSettings> settings;  // no search, start up under these
  std::chrono::milliseconds tick{500};
  bool json = false;
  bool quiet = false;
  std::string tracePath;
  ParameterChanges changes;
};

struct ParsedCommandLine {
  enum class Action : std::uint8_t { Run, Help, Version, Usage };
  Action action = Action::Usage;
  CommandLine line;
  QString text;    // the help or version text, or what is wrong
  std::string notice;  // for a frequency out of range, the window's own notice in the language asked for
  // For a usage error: the ports as given and whether JSON was asked for, so
  // that each port still gets its line.
  QStringList givenPorts;
  bool json = false;
};

// Why a write that would change the radio's interface rate or parity is
// refused on a raw TCP port, before anything is written.
[[nodiscard]] std::string RawLineChangeRefusal();

// A value of a JSON object as the core's checks take it.
[[nodiscard]] ProfileValue ToProfileValue(const QJsonValue& json);

// `arguments` starts with the program name. A --from file is read here.
// The command line's own words are English; a notice is in `language`.
[[nodiscard]] ParsedCommandLine ParseCommandLine(const QStringList& arguments, Language language);

}  // namespace morvane

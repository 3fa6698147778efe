#pragma once
// What became of one port: the radio's line settings and parameters, or the
// kind of failure with the notice the system showed and what to try. Printed
// as a block of text, or as one JSON object on a line of its own.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/texts.h"
#include "protocol/frames.h"
#include "protocol/line_settings.h"

namespace morvane {

// In order of the exit statuses 0, 2, 3, 4, 5, 6.
enum class Failure : std::uint8_t { None, Usage, Port, NoDevice, Refused, Mismatch };

struct PortResult {
  std::string port;      // as given on the command line
  std::string device;    // the device opened, or that would have been; empty if none
  Failure failure = Failure::None;
  std::string notice;    // the notice the system showed for the failure, in its language; empty if none
  std::string explanation;  // what went wrong and what to try, in plain words
  std::optional<LineSettings> settings;  // line settings the radio answered under, where known
  std::optional<ParameterTexts> parameters;  // the radio's, as read
  // What is doubtful about a result that stands (stderr only), in plain words.
  std::vector<std::string> warnings;
};

[[nodiscard]] int ExitStatus(Failure failure);
// "usage", "port", "no-device", "refused", "mismatch"; empty for none.
[[nodiscard]] QString FailureName(Failure failure);

// port, device, ok, settings, interface_rate, channel_rate, parity, tx_khz,
// rx_khz, and on failure error and notice; null where nothing is known.
// Only the notice depends on the language.
[[nodiscard]] QJsonObject ToJson(const PortResult& result);
// A few lines for people, ending in a line feed; the parity also as the
// window names it in `language`.
[[nodiscard]] QString ToText(const PortResult& result, Language language);
// The one line on stderr for a failure: the port, the notice, what to try.
[[nodiscard]] QString ToErrorLine(const PortResult& result);
// A line on stderr for each warning: "PORT: warning: ...".
[[nodiscard]] QStringList ToWarningLines(const PortResult& result);

}  // namespace morvane

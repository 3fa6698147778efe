/*
 * Turns the argument list into a ProgramOptions and writes the help text. Each valued option maps
 * to a Setter that parses its text and stores the result into a field of the options being built
 * only when parsing succeeds. Each flag maps to a bool that is set true. Arguments are taken left
 * to right, so a repeated option keeps its last value. The first unknown name, missing value or
 * rejected value stops parsing with a message in `error`. UsageText fills placeholders in one raw
 * string with defaults from RadioConfig and sample settings.
 */
#include "sim/program_options.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>

#include "protocol/line_settings.h"

namespace morvane::sim {
namespace {

// Accepts only text that from_chars consumes whole: "12" gives 12, while "", "12x", "-1", " 5" and
// values beyond unsigned long give nullopt. With base 16, "F0" gives 240, but a "0x" prefix is
// refused.
std::optional<unsigned long> ParseUnsigned(std::string_view text, int base = 10) {
  unsigned long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// strtod needs a terminated string, hence the copy. The text must be consumed to its end and
// KHzToHz must also accept the value, so "145.5k" is refused whatever its number.
std::optional<double> ParseKHz(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || *end != '\0' || !KHzToHz(value)) return std::nullopt;
  return value;
}

std::optional<RateCode> ParseRate(std::string_view text) { return RateCodeFromText(text); }

// `text` with every "{name}" of `values` replaced.
std::string Filled(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  for (const auto& [name, value] : values) {
    const std::string place = "{" + std::string(name) + "}";
    for (auto at = text.find(place); at != std::string::npos; at = text.find(place, at + value.size())) {
      text.replace(at, place.size(), value);
    }
  }
  return text;
}

std::optional<ParityCode> ParseParity(std::string_view text) {
  const auto parity = ParseParityLetter(text);
  return parity ? ToParityCode(*parity) : std::nullopt;
}

// "a,b,c" into its parts, each parsed by `parse`; nullopt if any part fails.
template <typename T, typename Parse>
std::optional<std::vector<T>> ParseList(std::string_view text, Parse parse) {
  std::vector<T> values;
  while (true) {
    const auto comma = text.find(',');
    const auto value = parse(text.substr(0, comma));
    if (!value) return std::nullopt;
    values.push_back(static_cast<T>(*value));
    if (comma == std::string_view::npos) return values;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<ProgramOptions> ParseProgramOptions(std::span<const std::string_view> arguments, std::string& error) {
  ProgramOptions options;
  // Logging stays on unless --quiet turns it off.
  options.config.logToStderr = true;
  RadioParameters& parameters = options.config.parameters;
  RadioFaults& faults = options.config.faults;

  using Setter = std::function<bool(std::string_view)>;
  // Builds a Setter that writes `target` only when `parse` succeeds and reports whether it did. It
  // holds a reference to a field of `options`, so the setters are usable only within this call.
  auto set = [](auto& target, auto parse) {
    return Setter([&target, parse](std::string_view text) {
      auto value = parse(text);
      if (value) target = *value;
      return value.has_value();
    });
  };
  auto milliseconds = [](std::string_view text) -> std::optional<std::chrono::milliseconds> {
    if (auto value = ParseUnsigned(text)) return std::chrono::milliseconds(*value);
    return std::nullopt;
  };
  // Zero is refused, since a piece must carry at least one byte.
  auto pieceSize = [](std::string_view text) -> std::optional<unsigned long> {
    auto value = ParseUnsigned(text);
    return value && *value > 0 ? value : std::nullopt;
  };
  // Hex without a prefix, at most FF, so the value fits a Byte.
  auto hexByte = [](std::string_view text) -> std::optional<unsigned long> {
    auto value = ParseUnsigned(text, 16);
    return value && *value <= 0xFF ? value : std::nullopt;
  };
  const std::map<std::string_view, Setter> valued{
      {"--tx", set(parameters.transmitKHz, ParseKHz)},
      {"--rx", set(parameters.receiveKHz, ParseKHz)},
      {"--rate", set(parameters.interfaceRate, ParseRate)},
      {"--channel", set(parameters.channelRate, ParseRate)},
      {"--parity", set(parameters.parity, ParseParity)},
      {"--link", set(options.config.linkPath, [](std::string_view t) { return std::optional<std::string>(t); })},
      {"--delay", set(faults.replyDelay, milliseconds)},
      {"--pieces", set(faults.pieceSizes, [&](std::string_view t) { return ParseList<std::size_t>(t, pieceSize); })},
      {"--piece-gap", set(faults.pieceGap, milliseconds)},
      {"--noise", set(faults.noiseBeforeReply, [&](std::string_view t) { return ParseList<Byte>(t, hexByte); })},
  };
  // Options that take no value; --help and -h set the same field.
  const std::map<std::string_view, bool*> flags{
      {"--echo", &faults.echoCommands}, {"--wrong-acks", &faults.wrongAcks}, {"--silent", &faults.silent},
      {"--ignore-writes", &faults.ignoreWrites},
      {"--help", &options.help},        {"-h", &options.help}, {"--ignore-stdin", &options.ignoreStdin},
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view name = arguments[i];
    // Kept apart from the flags because it clears a field rather than setting one.
    if (name == "--quiet") {
      options.config.logToStderr = false;
    } else if (auto flag = flags.find(name); flag != flags.end()) {
      *flag->second = true;
    } else if (auto option = valued.find(name); option != valued.end()) {
      if (i + 1 == arguments.size()) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken as the value whatever it looks like, so "--link --echo" links
      // at a path named "--echo".
      const std::string_view value = arguments[++i];
      if (!option->second(value)) {
        error = "bad value for " + std::string(name) + ": " + std::string(value);
        return std::nullopt;
      }
    } else {
      error = "unknown option " + std::string(name);
      return std::nullopt;
    }
  }
  return options;
}

std::string DescribeParameters(const RadioParameters& parameters) {
  // A frequency that KHzToHz rejects is printed as zero.
  const auto hz = [](double kHz) { return FormatKHz(KHzToHz(kHz).value_or(0)); };
  return hz(parameters.transmitKHz) + " " + hz(parameters.receiveKHz) + " " +
         std::string(RateText(parameters.interfaceRate)) + " " + std::string(RateText(parameters.channelRate)) + " " +
         ParityLetter(ToLineParity(parameters.parity));
}

std::string UsageText() {
  const RadioConfig defaults;
  const RadioParameters& radio = defaults.parameters;
  std::string rates;
  for (const Rate& rate : kRates) {
    // Joins the rate texts as "a, b or c": a comma before each later entry and " or " before the
    // last one. A single entry stands alone.
    if (!rates.empty()) rates += &rate == &kRates.back() ? " or " : ", ";
    rates += rate.text;
  }
  // The examples: the radio as it starts, with another receive frequency and
  // channel rate, and a frame sent under other settings.
  RadioParameters example = radio;
  // Only the receive frequency and channel rate change, so the example's listening settings follow
  // the default interface rate and parity.
  example.receiveKHz = 228500;
  example.channelRate = kRates[2].code;
  const LineSettings listening = LineSettingsFor(example);
  // Sample settings for the "ignored" log line: kRates[2]'s baud, no parity, 8 data bits, 1 stop
  // bit.
  const LineSettings other{kRates[2].baud, LineParity::None, 8, 1};
  // Placeholders such as {tx} and {rates} are filled from the list below; one without a value
  // stays as written.
  return Filled(R"(usage: morvane-radio-sim [options]

A simulated data radio on a pseudo-terminal. Prints the port path (the --link
path if given, else the pty slave such as /dev/pts/7) as its first line on
stdout, then serves until stdin closes, "quit" is read, or SIGINT/SIGTERM.

The radio answers F0 CC 0D with its 12-byte parameter reply, a 12-byte
F0 AA ... write with F0 EE 0D after adopting the written parameters, and
F0 33 0D with F0 BB 0D. It hears only frames sent under its own line settings:
its interface rate, its parity, 8 data bits, 1 stop bit, as set on the pty at
the moment the bytes arrive. A pty shows odd parity but not the difference
between none and even, so a radio set to N or E hears frames sent with
PARODD clear, one set to O hears those sent with PARODD set. After a write
it listens under the new rate and parity from the next frame on.

Radio parameters:
  --tx KHZ            transmit frequency in kHz (default {tx})
  --rx KHZ            receive frequency in kHz (default {rx})
  --rate BAUD         interface rate: {rates} (default {rate})
  --channel BAUD      channel rate: {rates} (default {channel})
  --parity N|E|O      parity: none, even or odd (default {parity})

Port:
  --link PATH         keep a symlink at PATH pointing at the current pty slave;
                      it is replaced in one step when the radio returns and
                      removed on exit

Faults:
  --delay MS          wait MS milliseconds before each reply
  --pieces N[,N...]   send each reply in pieces of these sizes; the last size
                      repeats (e.g. --pieces 1 sends byte by byte)
  --piece-gap MS      wait MS milliseconds between pieces
  --echo              send the command's own bytes in front of each reply
                      (a read then gives the 15-byte F0 CC 0D F0 AA ... shape)
  --wrong-acks        acknowledge with F0 EE 00 and F0 BB 00; a write so
                      refused changes nothing
  --ignore-writes     acknowledge writes with F0 EE 0D but keep the parameters
  --silent            hear commands but never answer (writes change nothing)
  --noise HEX[,HEX..] send these bytes in front of each reply (e.g. 55,00,F0)

Other:
  --quiet             no log on stderr
  --ignore-stdin      do not read stdin and keep serving when it closes (for
                      `morvane-radio-sim ... &` in a script, where stdin is
                      /dev/null); control with signals then
  -h, --help          show this text

Control while running:
  stdin lines:  vanish   close the pty master, as when a USB adapter is pulled
                return   open a new pty (and repoint --link); prints
                         "returned PATH" on stdout with the new slave path
                status   prints "parameters TX RX RATE CHANNEL PARITY", e.g.
                         "parameters {example}"
                quit     exit
  SIGUSR1       toggles between vanish and return

Log (stderr): one line per frame heard, ignored and sent and per byte run
dropped while resynchronising, with the line settings in force, e.g.
  [    0.120] heard F0 CC 0D at {listening}
  [    0.620] ignored F0 CC 0D at {other} (listening at {listening})
The parity letter there is O when PARODD is set and N otherwise (none or even).
A partial frame is dropped after 100 ms without further bytes.
)",
                {{"tx", FormatKHz(KHzToHz(radio.transmitKHz).value_or(0))},
                 {"rx", FormatKHz(KHzToHz(radio.receiveKHz).value_or(0))},
                 {"rates", rates},
                 {"rate", std::string(RateText(radio.interfaceRate))},
                 {"channel", std::string(RateText(radio.channelRate))},
                 {"parity", std::string(1, ParityLetter(ToLineParity(radio.parity)))},
                 {"example", DescribeParameters(example)},
                 {"listening", FormatLineSettings(listening)},
                 {"other", FormatLineSettings(other)}});
}

}  // namespace morvane::sim

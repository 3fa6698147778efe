#pragma once
// Command line of morvane-radio-sim.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/simulated_radio.h"

namespace morvane::sim {

struct ProgramOptions {
  RadioConfig config;
  bool help = false;
  bool ignoreStdin = false;  // keep serving when stdin closes
};


// Parses the arguments after the program name; a std::string error on failure.
[[nodiscard]] std::optional<ProgramOptions> ParseProgramOptions(std::span<const std::string_view> arguments,
                                                                std::string& error);

[[nodiscard]] std::string UsageText();

// "TX RX RATE CHANNEL PARITY", the parameters as the status command prints
// them: the frequencies in kHz, the rates' texts, the parity letter.
[[nodiscard]] std::string DescribeParameters(const RadioParameters& parameters);

}  // namespace morvane::sim

#pragma once
// What the radio does with a command it hears: the reply bytes and, for a
// write it accepts, the parameters it adopts.

#include <optional>
#include <span>
#include <vector>

#include "protocol/frames.h"
#include "sim/simulated_radio.h"

namespace morvane::sim {

struct RadioAnswer {
  std::vector<Byte> bytes;  // everything sent back, noise and echo included; empty for none
  std::optional<RadioParameters> adopted;
};

// `command` is a complete frame as cut by CommandAssembler.
[[nodiscard]] RadioAnswer AnswerCommand(std::span<const Byte> command, const RadioParameters& current,
                                        const RadioFaults& faults);

// The parameters that a write frame carries; nullopt for parity code 3.
[[nodiscard]] std::optional<RadioParameters> DecodeWriteCommand(std::span<const Byte> command);

// Splits `bytes` into pieces of the given sizes, the last size repeating.
[[nodiscard]] std::vector<std::vector<Byte>> SplitIntoPieces(std::span<const Byte> bytes,
                                                             std::span<const std::size_t> sizes);

}  // namespace morvane::sim

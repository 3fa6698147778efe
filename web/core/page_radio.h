#pragma once
// The simulated radio inside the page ("模拟电台"): the same radio as
// morvane-radio-sim, answering with the simulated radio's own code, at its
// default parameters. It hears a frame only when the line settings it was
// sent under are the radio's own; unlike a pseudo-terminal, the page knows
// the whole settings, so none and even parity are told apart.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/frames.h"
#include "protocol/line_settings.h"
#include "sim/command_assembler.h"

namespace morvane::web {

class PageRadio {
 public:
  PageRadio();

  // Bytes sent to the radio under `settings`, nullopt for a line on which
  // nothing makes a frame; returns what the radio sends back, empty for nothing.
  [[nodiscard]] std::vector<Byte> Hear(std::span<const Byte> bytes, const std::optional<LineSettings>& settings);
  // The line was opened afresh: a partial frame heard before is dropped.
  void LineChanged() { assembler_.Clear(); }
  // The line settings the radio hears under now, as text.
  [[nodiscard]] std::string ListeningSettings() const;

 private:
  RadioParameters parameters_;
  sim::CommandAssembler assembler_;
};

}  // namespace morvane::web

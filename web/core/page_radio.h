#pragma once
// The simulated radio inside the page ("模拟电台"): the same radio as
// morvane-radio-sim, answering with the simulated radio's own code, at its
// default parameters. It hears a frame only when the line settings it was
// sent under are the radio's own; unlike a pseudo-terminal, the page knows
// the whole settings, so none and even parity are told apart.

#include <emscripten/val.h>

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
  // A radio of its own at the given interface rate and parity (its line
  // settings), otherwise at the simulated radio's defaults.
  PageRadio(RateCode interfaceRate, ParityCode parity);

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

// PageRadio::Hear for the page's script: the bytes (a Uint8Array) written
// under a port opened with Web Serial's open() `options`; the answer is a
// Uint8Array of its own.
[[nodiscard]] emscripten::val HearFromPage(PageRadio& radio, const emscripten::val& bytes,
                                           const emscripten::val& options);

}  // namespace morvane::web

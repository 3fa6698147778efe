#include "web/core/page_radio.h"

#include "protocol/line_settings.h"
#include "sim/radio_answer.h"
#include "sim/simulated_radio.h"

namespace morvane::web {

PageRadio::PageRadio() : parameters_(sim::RadioConfig{}.parameters) {}

std::string PageRadio::ListeningSettings() const { return FormatLineSettings(LineSettingsFor(parameters_)); }

std::vector<Byte> PageRadio::Hear(std::span<const Byte> bytes, const std::optional<LineSettings>& heardUnder) {
  if (!heardUnder) {
    // Nothing on such a line makes a frame.
    assembler_.Clear();
    return {};
  }
  std::vector<Byte> sent;
  for (const auto& piece : assembler_.Feed(bytes, *heardUnder, sim::Clock::now())) {
    if (!piece.isFrame || *heardUnder != LineSettingsFor(parameters_)) continue;
    const sim::RadioAnswer answer = sim::AnswerCommand(piece.bytes, parameters_, sim::RadioFaults{});
    // A write is adopted at once: the next frame must come under the new settings.
    if (answer.adopted) parameters_ = *answer.adopted;
    sent.insert(sent.end(), answer.bytes.begin(), answer.bytes.end());
  }
  return sent;
}

}  // namespace morvane::web

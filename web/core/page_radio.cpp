#include "web/core/page_radio.h"

#include <emscripten/bind.h>

#include "protocol/line_settings.h"
#include "sim/radio_answer.h"
#include "sim/simulated_radio.h"
#include "web/core/serial_options.h"

namespace morvane::web {

PageRadio::PageRadio() : parameters_(sim::RadioConfig{}.parameters) {}

PageRadio::PageRadio(RateCode interfaceRate, ParityCode parity) : PageRadio() {
  parameters_.interfaceRate = interfaceRate;
  parameters_.parity = parity;
}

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

emscripten::val HearFromPage(PageRadio& radio, const emscripten::val& bytes, const emscripten::val& options) {
  const auto heard = emscripten::convertJSArrayToNumberVector<Byte>(bytes);
  const std::vector<Byte> answer = radio.Hear(heard, LineSettingsOf(options));
  // A copy that outlives the call.
  return emscripten::val::global("Uint8Array").new_(emscripten::typed_memory_view(answer.size(), answer.data()));
}

}  // namespace morvane::web

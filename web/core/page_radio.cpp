#include "web/core/page_radio.h"

#include <cctype>
#include <charconv>

#include "sim/radio_answer.h"
#include "sim/simulated_radio.h"

namespace morvane::web {
namespace {

char ParityLetter(ParityCode parity) {
  switch (parity) {
    case ParityCode::Odd: return 'O';
    case ParityCode::Even: return 'E';
    case ParityCode::None: break;
  }
  return 'N';
}

// "9600,o,8,1" as "9600,O,8,1": the parity letter may come in either case.
std::string Normalised(std::string settings) {
  if (settings.size() > 5) settings[5] = static_cast<char>(std::toupper(static_cast<unsigned char>(settings[5])));
  return settings;
}

// What the frame assembler needs of the line: a change of settings drops a
// partial frame.
sim::LineSettings AssemblerSettings(const std::string& settings) {
  unsigned baud = 0;
  std::from_chars(settings.data(), settings.data() + settings.size(), baud);
  return {baud, settings.size() > 5 && settings[5] == 'O', false};
}

}  // namespace

PageRadio::PageRadio() : parameters_(sim::RadioConfig{}.parameters) {}

std::string PageRadio::ListeningSettings() const {
  return std::string(RateText(parameters_.interfaceRate)) + ',' + ParityLetter(parameters_.parity) + ",8,1";
}

std::vector<Byte> PageRadio::Hear(std::span<const Byte> bytes, const std::string& settings) {
  const std::string heardUnder = Normalised(settings);
  std::vector<Byte> sent;
  for (const auto& piece : assembler_.Feed(bytes, AssemblerSettings(heardUnder), sim::Clock::now())) {
    if (!piece.isFrame || heardUnder != ListeningSettings()) continue;
    const sim::RadioAnswer answer = sim::AnswerCommand(piece.bytes, parameters_, sim::RadioFaults{});
    // A write is adopted at once: the next frame must come under the new settings.
    if (answer.adopted) parameters_ = *answer.adopted;
    sent.insert(sent.end(), answer.bytes.begin(), answer.bytes.end());
  }
  return sent;
}

}  // namespace morvane::web

/*
 * Turns one heard command frame into the radio's reply bytes and any parameters it adopts, with
 * the fault settings shaping both, and splits a reply into timed pieces. A probe is answered with
 * the current parameters encoded as a write frame. A write is decoded and acknowledged, an
 * activate is acknowledged, and any other tag gets no reply.
 */
#include "sim/radio_answer.h"

#include <algorithm>
#include <cstdint>

namespace morvane::sim {
namespace {

constexpr Byte kAckRefused = 0x00;
constexpr std::size_t kTransmitOffset = 2;
constexpr std::size_t kReceiveOffset = 6;
constexpr std::size_t kModeOffset = 10;

double KHzAt(std::span<const Byte> frame, std::size_t offset) {
  std::uint32_t value = 0;
  // Four bytes, least significant first, are read as a signed 32-bit count and divided by 1000: 40
  // 42 0F 00 is 1000000, giving 1000.0.
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(frame[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(value) / 1000.0;
}

std::vector<Byte> Ack(Byte tag, bool done) { return {kStartByte, tag, done ? kAckOk2 : kAckRefused}; }

}  // namespace

std::optional<RadioParameters> DecodeWriteCommand(std::span<const Byte> command) {
  const Byte mode = command[kModeOffset];
  // The mode byte holds the interface rate in bits 0-1, the channel rate in bits 2-3 and the
  // parity code in bits 4-5.
  const auto parity = ParityCodeFromBits((mode >> 4) & 3U);
  if (!parity) return std::nullopt;
  return RadioParameters{KHzAt(command, kTransmitOffset), KHzAt(command, kReceiveOffset),
                         static_cast<RateCode>(mode & 3U), static_cast<RateCode>((mode >> 2) & 3U), *parity};
}

RadioAnswer AnswerCommand(std::span<const Byte> command, const RadioParameters& current,
                          const RadioFaults& faults) {
  RadioAnswer answer;
  if (faults.silent) return answer;
  std::vector<Byte> reply;
  switch (command[1]) {
    case kProbeTag:
      if (auto frame = EncodeWriteCommand(current)) reply.assign(frame->begin(), frame->end());
      break;
    case kParameterTag: {
      // With wrongAcks the write is not decoded, so it is refused and nothing is adopted. With
      // ignoreWrites it is acknowledged but not adopted.
      const auto written = faults.wrongAcks ? std::nullopt : DecodeWriteCommand(command);
      if (!faults.ignoreWrites) answer.adopted = written;
      reply = Ack(kWriteAckTag, written.has_value());
      break;
    }
    case kActivateTag:
      reply = Ack(kActivateAckTag, !faults.wrongAcks);
      break;
    default:
      break;
  }
  if (reply.empty()) return answer;
  answer.bytes = faults.noiseBeforeReply;
  if (faults.echoCommands) answer.bytes.insert(answer.bytes.end(), command.begin(), command.end());
  answer.bytes.insert(answer.bytes.end(), reply.begin(), reply.end());
  return answer;
}

std::vector<std::vector<Byte>> SplitIntoPieces(std::span<const Byte> bytes, std::span<const std::size_t> sizes) {
  std::vector<std::vector<Byte>> pieces;
  std::size_t next = 0;
  for (std::size_t offset = 0; offset < bytes.size();) {
    // Sizes {1, 4} on 12 bytes give pieces of 1, 4, 4 and 3: the last size repeats and the final
    // piece is clamped to what is left. No sizes means one piece.
    std::size_t size = sizes.empty() ? bytes.size() : sizes[std::min(next++, sizes.size() - 1)];
    size = std::clamp<std::size_t>(size, 1, bytes.size() - offset);
    pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    offset += size;
  }
  return pieces;
}

}  // namespace morvane::sim

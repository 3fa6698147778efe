#pragma once
// Assembly of the radio's replies from received pieces, and the judgement of
// the buffered bytes against the operation whose answer is awaited.

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/frames.h"

namespace morvane {

// The command whose answer is awaited. It also names the operation in the
// failure notice.
enum class PendingOperation : std::uint8_t { None, Handshake, Read, Write, Activate };

// Bytes received since the last reset. At the end of every notification the
// buffer is empty, or holds 1 to 15 bytes of which the first is F0.
class ReplyBuffer {
 public:
  static constexpr std::size_t kMaxLength = 15;

  // Appends a received piece. A reply begins with F0: whatever stands in
  // front of the first F0 of a new reply is line noise (an RS-485
  // converter's turnaround glitch, a radio's power-up byte) and is dropped,
  // so that a reply arriving behind it in the same piece is still found.
  // Bytes after an F0 already held are never dropped here.
  void Append(std::span<const Byte> piece);
  void Reset() { bytes_.clear(); }
  [[nodiscard]] std::size_t length() const { return bytes_.size(); }
  [[nodiscard]] bool empty() const { return bytes_.empty(); }
  [[nodiscard]] std::span<const Byte> bytes() const { return bytes_; }
  // Byte at position 1..length().
  [[nodiscard]] Byte at(std::size_t position) const { return bytes_.at(position - 1); }

 private:
  std::vector<Byte> bytes_;
};

enum class ReplyOutcome : std::uint8_t {
  Wait,  // keep the bytes and wait for more
  Drop,  // not the start of a reply, or too long: reset and wait
  DeviceFound,
  ParametersRead,
  ReadDiscarded,
  WriteConfirmed,
  WriteRefused,
  ActivateConfirmed,
  ActivateRefused,
};

// Judges the buffered bytes (after a piece has been appended) for the pending
// operation. Drop when byte 1 is not F0 or more than 15 bytes are held; Wait
// below 3 bytes; otherwise the dispatch on the pending operation. A stray F0
// in front of a reply makes the reply look like another frame and is judged
// as one: finding the reply behind it would mean guessing which F0 starts it.
[[nodiscard]] ReplyOutcome JudgeReply(const ReplyBuffer& buffer, PendingOperation pending);

}  // namespace morvane

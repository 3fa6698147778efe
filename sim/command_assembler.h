#pragma once
// Cuts the bytes heard on the line into command frames. Frames have fixed
// lengths chosen by their second byte and are never scanned for terminators.
// Bytes that cannot start a frame are dropped one at a time until an F0
// starts one; a partial frame is dropped when the line stays quiet for
// longer than kPartialFrameGap or when the line settings change under it.

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "protocol/frames.h"
#include "protocol/line_settings.h"

namespace morvane::sim {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kPartialFrameGap{100};

struct AssembledBytes {
  bool isFrame = false;  // false: bytes dropped while resynchronising
  std::vector<Byte> bytes;
  LineSettings settings;
};

class CommandAssembler {
 public:
  [[nodiscard]] std::vector<AssembledBytes> Feed(std::span<const Byte> bytes, const LineSettings& settings,
                                                 Clock::time_point now);
  // Drops a partial frame whose gap has run out.
  [[nodiscard]] std::optional<AssembledBytes> Expire(Clock::time_point now);
  // When the held partial frame goes stale, if one is held.
  [[nodiscard]] std::optional<Clock::time_point> deadline() const;
  void Clear() { pending_.clear(); }

 private:
  void Extract(std::vector<AssembledBytes>& out);
  void Drop(std::size_t count, std::vector<AssembledBytes>& out);

  std::vector<Byte> pending_;
  LineSettings settings_;
  Clock::time_point lastArrival_;
};

// Length of the command that starts with F0 and this tag, or 0 for none.
[[nodiscard]] std::size_t CommandLength(Byte tag);

}  // namespace morvane::sim

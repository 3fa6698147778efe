/*
 * Cuts received bytes into whole commands and into runs of bytes that fit no command. Feed first
 * expires a partial command that has waited too long, then appends the new bytes and extracts
 * every complete command. deadline tells the caller when the pending remnant would expire.
 */
#include "sim/command_assembler.h"

namespace morvane::sim {

std::size_t CommandLength(Byte tag) {
  switch (tag) {
    case kProbeTag:
    // 0 marks an unknown tag, which Extract discards together with its start byte.
    case kActivateTag: return kReadCommand.size();
    case kParameterTag: return kWriteCommandLength;
    default: return 0;
  }
}

std::vector<AssembledBytes> CommandAssembler::Feed(std::span<const Byte> bytes, const LineSettings& settings,
                                                   Clock::time_point now) {
  std::vector<AssembledBytes> out;
  // The expired remnant goes out first, which keeps the output in arrival order.
  if (auto stale = Expire(now)) out.push_back(std::move(*stale));
  // Bytes held under other line settings cannot join the new ones. Drop still sees the old
  // settings_ here, so those bytes are reported under the settings they arrived with.
  if (!pending_.empty() && !(settings == settings_)) Drop(pending_.size(), out);
  settings_ = settings;
  lastArrival_ = now;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  Extract(out);
  return out;
}

std::optional<AssembledBytes> CommandAssembler::Expire(Clock::time_point now) {
  if (pending_.empty() || now - lastArrival_ <= kPartialFrameGap) return std::nullopt;
  AssembledBytes dropped{false, std::move(pending_), settings_};
  pending_.clear();
  return dropped;
}

std::optional<Clock::time_point> CommandAssembler::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return lastArrival_ + kPartialFrameGap;
}

void CommandAssembler::Extract(std::vector<AssembledBytes>& out) {
  while (!pending_.empty()) {
    if (pending_[0] != kStartByte) {
      Drop(1, out);
      continue;
    }
    if (pending_.size() < 2) return;
    const std::size_t length = CommandLength(pending_[1]);
    if (length == 0) {
      Drop(1, out);
      continue;
    }
    if (pending_.size() < length) return;
    // Only the start byte is dropped, so a start byte inside the rejected span can still begin the
    // next command.
    if (pending_[length - 1] != kEndByte) {
      Drop(1, out);
      continue;
    }
    out.push_back({true, {pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length)}, settings_});
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
  }
}

// Consecutive dropped bytes under the same settings are reported together.
void CommandAssembler::Drop(std::size_t count, std::vector<AssembledBytes>& out) {
  // A new drop entry starts after a frame or after a change of settings.
  if (out.empty() || out.back().isFrame || !(out.back().settings == settings_)) out.push_back({false, {}, settings_});
  auto& dropped = out.back().bytes;
  dropped.insert(dropped.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace morvane::sim

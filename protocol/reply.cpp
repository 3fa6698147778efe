/*
 * Collects received bytes into a buffer that starts at a start byte, and classifies that buffer
 * for whichever command is awaited. Append trims any leading noise. JudgeReply then reads 1-based
 * positions and returns Wait until enough bytes for the pending operation have arrived.
 */
#include "protocol/reply.h"

#include <algorithm>

namespace morvane {

void ReplyBuffer::Append(std::span<const Byte> piece) {
  bytes_.insert(bytes_.end(), piece.begin(), piece.end());
  // Erases everything before the first start byte, and empties the buffer when there is none. A
  // buffer that already begins with one loses nothing.
  bytes_.erase(bytes_.begin(), std::find(bytes_.begin(), bytes_.end(), kStartByte));
}

ReplyOutcome JudgeReply(const ReplyBuffer& buffer, PendingOperation pending) {
  const std::size_t length = buffer.length();
  if (length == 0) return ReplyOutcome::Wait;
  // Length is at least 1 here, so position 1 exists. An oversized buffer is dropped before the
  // minimum-length test, so it is never waited on.
  if (buffer.at(1) != kStartByte || length > ReplyBuffer::kMaxLength) return ReplyOutcome::Drop;
  if (length < kAckLength) return ReplyOutcome::Wait;

  const Byte tag = buffer.at(2);
  const bool ackOk = buffer.at(3) == kAckOk1 || buffer.at(3) == kAckOk2;
  switch (pending) {
    case PendingOperation::Handshake:
      if (tag == kParameterTag && length >= kParameterReplyLength) return ReplyOutcome::DeviceFound;
      if (tag == kProbeTag && length >= kProbeEchoLength) return ReplyOutcome::DeviceFound;
      return ReplyOutcome::Wait;
    case PendingOperation::Read:
      if (length < kParameterReplyLength) return ReplyOutcome::Wait;
      return tag == kParameterTag ? ReplyOutcome::ParametersRead : ReplyOutcome::ReadDiscarded;
    case PendingOperation::Write:
      // Write and activate need only kAckLength bytes. Any other tag, or any other status byte,
      // counts as a refusal.
      return tag == kWriteAckTag && ackOk ? ReplyOutcome::WriteConfirmed : ReplyOutcome::WriteRefused;
    case PendingOperation::Activate:
      return tag == kActivateAckTag && ackOk ? ReplyOutcome::ActivateConfirmed : ReplyOutcome::ActivateRefused;
    case PendingOperation::None:
      break;
  }
  return ReplyOutcome::Wait;
}

}  // namespace morvane

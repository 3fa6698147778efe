#pragma once
// The controller's record, one per main window, discarded with it.

#include <optional>
#include <string>

#include "link/main_view.h"
#include "protocol/line_settings.h"
#include "protocol/reply.h"

namespace morvane {

struct LinkState {
  bool pollAllowed = false;    // a detection tick may send a poll
  bool awaitingReply = false;  // no reply accepted since the last detection tick
  // The reply being assembled, from its F0 on (noise in front of it is
  // dropped), at most ReplyBuffer::kMaxLength bytes.
  ReplyBuffer replyBuffer;
  PendingOperation pendingOperation = PendingOperation::None;
  PendingOperation failedOperation = PendingOperation::None;
  bool portEventsEnabled = false;  // while clear, ReopenPort does nothing
  // Last accepted texts of the frequency entries. They start as the entries'
  // initial text, so a rejected first edit restores it instead of emptying
  // the entry.
  std::string lastTxText = kInitialFrequencyText;
  std::string lastRxText = kInitialFrequencyText;
  // The port (as the port list names it) and line settings of the reply on
  // display; empty until the display is first filled.
  std::string displayPort;
  std::optional<LineSettings> displaySettings;
  // The reply on display as decoded: its rates and parity as codes, whatever
  // words the display shows for them. Empty until the display is first filled.
  std::optional<ParameterTexts> displayParameters;
  int detectTicks = 0;      // unanswered ticks of the current detection run
  bool blinkPhase = false;  // set shows Red, clear Amber on the next search tick
};

}  // namespace morvane

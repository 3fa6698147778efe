#pragma once
// The controller's record, one per main window, discarded with it.

#include <optional>
#include <string>

#include "link/main_view.h"
#include "protocol/reply.h"

namespace morvane {

struct LinkState {
  bool pollAllowed = false;    // a detection tick may send a poll
  bool awaitingReply = false;  // no reply accepted since the last detection tick
  ReplyBuffer replyBuffer;     // its length is the reply length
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
  std::string displaySettings;
  // The reply on display as decoded: its parity as a code, whatever word
  // the display shows for it.
  std::optional<ParameterTexts> displayParameters;
  int detectTicks = 0;      // unanswered ticks of the current detection run
  bool blinkPhase = false;  // set shows Red, clear Amber on the next search tick
};

}  // namespace morvane

#pragma once
// The in-memory window (MemoryView) with its two timers on the event loop,
// for the command line.

#include <QTimer>
#include <array>
#include <chrono>

#include "link/link_controller.h"
#include "link/memory_view.h"

namespace morvane {

class ConsoleView : public MemoryView {
 public:
  // Both timers tick every `tick` while started; the parity list names its
  // entries in `language`, as the controller's display does.
  explicit ConsoleView(std::chrono::milliseconds tick = kTimerInterval, Language language = Language::Chinese);

  // From now on a selection in the port, interface-rate or parity list
  // reopens the port and the timers' ticks run the controller's handlers, as
  // in the window.
  void Bind(LinkController& controller);

  [[nodiscard]] bool timerActive(TimerId timer) const { return timers_[Index(timer)].isActive(); }
  void StopTimers();

 private:
  QTimer& Timer(TimerId timer) { return timers_[Index(timer)]; }

  std::array<QTimer, 2> timers_;
};

}  // namespace morvane

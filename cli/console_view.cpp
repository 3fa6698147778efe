/*
 * Runs the command line's two timers on the Qt event loop: the constructor sets their interval and
 * lets the base view start or stop them through onTimer, Bind sends their ticks to the controller,
 * and StopTimers halts both.
 */
#include "cli/console_view.h"

namespace morvane {

ConsoleView::ConsoleView(std::chrono::milliseconds tick, Language language) : MemoryView(language) {
  for (QTimer& timer : timers_) timer.setInterval(tick);
  onTimer = [this](TimerId timer, bool run) {
    if (run) {
      Timer(timer).start();
    } else {
      Timer(timer).stop();
    }
  };
}

void ConsoleView::Bind(LinkController& controller) {
  MemoryView::Bind(&controller);
  // The lambda holds the controller by reference, so the controller must outlive these timers.
  QObject::connect(&Timer(TimerId::Timer1), &QTimer::timeout, &Timer(TimerId::Timer1),
                   [&controller] { controller.OnDetectTick(); });
  QObject::connect(&Timer(TimerId::Timer2), &QTimer::timeout, &Timer(TimerId::Timer2),
                   [&controller] { controller.OnFailureTick(); });
}

void ConsoleView::StopTimers() {
  for (QTimer& timer : timers_) timer.stop();
}

}  // namespace morvane

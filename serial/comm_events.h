#pragma once
// OnComm as both serial links raise it: every event reaches the handler from
// the event loop of the link's thread, never from inside the signal that
// caused it, one at a time and in order. A handler that waits in a modal
// notice would otherwise hold back the next arrival; while a notice waits,
// later events are handled inside its event loop, each to its end.

#include <QObject>
#include <deque>
#include <functional>

#include "link/serial_link.h"

namespace morvane {

class CommEvents {
 public:
  // `owner`: the link, whose thread and lifetime the delivery follows.
  // `bytesWaiting`: whether received bytes still wait; a receive event that
  // finds none (an earlier one took them) is dropped.
  CommEvents(QObject& owner, std::function<bool()> bytesWaiting);

  void Post(int event);
  // Why the handler is running now; kCommEventNone outside it.
  [[nodiscard]] int current() const { return current_; }
  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }

 private:
  void DispatchNext();

  QObject& owner_;
  std::function<bool()> bytesWaiting_;
  std::deque<int> queue_;  // events waiting to reach the handler
  int current_ = kCommEventNone;
  std::function<void()> handler_;
};

}  // namespace morvane

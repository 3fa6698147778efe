/*
 * Queues link events and hands each one to a single handler through the owner's event loop, with
 * one queued call per queue entry. Post appends and schedules; DispatchNext takes the oldest
 * entry, skips a receive event when nothing is left to read, and exposes the event through
 * current_ while the handler runs.
 */
#include "serial/comm_events.h"

#include <QMetaObject>
#include <QtGlobal>
#include <exception>
#include <utility>

namespace morvane {

CommEvents::CommEvents(QObject& owner, std::function<bool()> bytesWaiting)
    : owner_(owner), bytesWaiting_(std::move(bytesWaiting)) {}

void CommEvents::Post(int event) {
  // A receive directly behind a queued receive adds neither an entry nor a queued call, so entries
  // and calls stay one to one.
  if (event == kCommEventReceive && !queue_.empty() && queue_.back() == kCommEventReceive) return;
  queue_.push_back(event);
  QMetaObject::invokeMethod(&owner_, [this] { DispatchNext(); }, Qt::QueuedConnection);
}

void CommEvents::DispatchNext() {
  if (queue_.empty()) return;
  const int event = queue_.front();
  queue_.pop_front();
  if (event == kCommEventReceive && !bytesWaiting_()) return;
  if (!handler_) return;
  // Saved and restored because a handler waiting in a modal loop lets nested dispatches run; the
  // outer event shows again once they return.
  const int outer = std::exchange(current_, event);
  // A copy: the handler may replace itself while it runs (the window removes
  // it when it goes).
  const std::function<void()> handler = handler_;
  try {
    handler();
  } catch (const std::exception& error) {
    qWarning("serial event handler failed: %s", error.what());
  }
  current_ = outer;
}

}  // namespace morvane

/*
 * Keeps one state per plan row (Open, Taken or Done) under a mutex and hands rows out in plan
 * order. A port calls Take to get a row, then Done once the row is recorded ok, or Release to give
 * it back. Rows that the record lists as done start as Done.
 */
#include "fleet/station.h"

#include <algorithm>

namespace morvane {

RowQueue::RowQueue(const Plan& plan, const RecordState& record) {
  states_.reserve(plan.rows.size());
  // Rows are matched by name, so a recorded name that the plan lacks marks nothing.
  for (const PlanRow& row : plan.rows) states_.push_back(record.done.contains(row.name) ? State::Done : State::Open);
}

std::optional<std::size_t> RowQueue::Take() {
  const std::lock_guard lock(mutex_);
  const auto open = std::find(states_.begin(), states_.end(), State::Open);
  if (open == states_.end()) return std::nullopt;
  *open = State::Taken;
  return static_cast<std::size_t>(open - states_.begin());
}

void RowQueue::Done(std::size_t row) {
  const std::lock_guard lock(mutex_);
  // Any row in range becomes Done, whatever its state; an index out of range is ignored.
  if (row < states_.size()) states_[row] = State::Done;
}

void RowQueue::Release(std::size_t row) {
  const std::lock_guard lock(mutex_);
  // Only a Taken row reopens, so releasing a Done row leaves it done.
  if (row < states_.size() && states_[row] == State::Taken) states_[row] = State::Open;
}

bool RowQueue::IsDone(std::size_t row) const {
  const std::lock_guard lock(mutex_);
  return row < states_.size() && states_[row] == State::Done;
}

// This makes two separate reads; Size takes no lock, since only the constructor changes how many
// states there are.
bool RowQueue::AllDone() const { return DoneCount() == Size(); }

std::size_t RowQueue::DoneCount() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(states_.begin(), states_.end(), State::Done));
}

std::size_t RowQueue::Open() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(states_.begin(), states_.end(), State::Open));
}

std::size_t RowQueue::Size() const { return states_.size(); }

}  // namespace morvane

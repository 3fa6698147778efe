#pragma once
// Which plan row goes to the next radio, for a station with several ports at
// once. A row is taken by one port at a time and never by two; a radio that
// refuses its row or reads back differently gives the row back for the next
// radio. Safe to call from several threads.

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "fleet/plan.h"
#include "fleet/record.h"

namespace morvane {

class RowQueue {
 public:
  // The rows that `record` shows as done are done from the start.
  RowQueue(const Plan& plan, const RecordState& record);

  // The first row, in plan order, neither done nor taken (an index of
  // Plan::rows), now taken; nullopt when there is none.
  [[nodiscard]] std::optional<std::size_t> Take();
  // The taken row was written and recorded ok.
  void Done(std::size_t row);
  // The taken row goes back to open (the radio refused it, differed or went away).
  void Release(std::size_t row);

  [[nodiscard]] bool IsDone(std::size_t row) const;
  [[nodiscard]] bool AllDone() const;
  [[nodiscard]] std::size_t DoneCount() const;
  [[nodiscard]] std::size_t Open() const;  // neither done nor taken
  [[nodiscard]] std::size_t Size() const;

 private:
  enum class State : unsigned char { Open, Taken, Done };
  mutable std::mutex mutex_;
  std::vector<State> states_;
};

}  // namespace morvane

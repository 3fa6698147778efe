/*
 * Checks RowQueue, which hands out the open plan rows by index in plan order and skips any name
 * the record already marks done. A taken row goes back with Release unless it is done, and Done
 * closes it for good. Two threaded tests check that concurrent Take calls give no row to two ports
 * at once and that every row is finally done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "fleet/station.h"

namespace morvane {
namespace {

Plan PlanOf(std::size_t rows) {
  Plan plan;
  for (std::size_t i = 0; i < rows; ++i) {
    // Rows are numbered from 2, each named "Site i" with every other field empty.
    plan.rows.push_back(PlanRow{i + 2, "Site " + std::to_string(i), {}, {}, {}, {}, {}, {}});
  }
  return plan;
}

TEST(RowQueue, GivesEachOpenRowInPlanOrderAndTakesBackWhatARadioRefused) {
  RecordState record;
  record.done = {"Site 1"};
  RowQueue queue(PlanOf(4), record);
  // Four rows with one already done leaves three open.
  EXPECT_EQ(queue.Open(), 3u);
  EXPECT_EQ(queue.Take(), 0u);
  EXPECT_EQ(queue.Take(), 2u);  // Site 1 is done already
  queue.Release(0);             // the radio refused: the row waits for the next one
  EXPECT_EQ(queue.Take(), 0u);
  EXPECT_EQ(queue.Take(), 3u);
  // Once every open row is held by a taker, Take yields nothing until one is released.
  EXPECT_EQ(queue.Take(), std::nullopt);
  for (const std::size_t row : {0u, 2u, 3u}) {
    EXPECT_FALSE(queue.AllDone());
    queue.Done(row);
  }
  EXPECT_TRUE(queue.AllDone());
  // The count includes Site 1, done by the record, plus the three marked here.
  EXPECT_EQ(queue.DoneCount(), 4u);
  queue.Release(3);  // a done row stays done
  EXPECT_EQ(queue.Take(), std::nullopt);
}

TEST(RowQueue, TwoPortsRacingForTheLastRowOneGetsIt) {
  // The race is repeated 200 times to give a double hand-out a chance to show.
  for (int round = 0; round < 200; ++round) {
    RecordState record;
    record.done = {"Site 0", "Site 1"};
    RowQueue queue(PlanOf(3), record);
    std::atomic<int> got{0};
    std::vector<std::thread> ports;
    for (int port = 0; port < 2; ++port) {
      ports.emplace_back([&] {
        if (const auto row = queue.Take()) {
          EXPECT_EQ(*row, 2u);
          ++got;
        }
      });
    }
    for (std::thread& port : ports) port.join();
    EXPECT_EQ(got, 1);
  }
}

TEST(RowQueue, ManyPortsTakeEveryRowOnce) {
  constexpr std::size_t kRows = 500;
  RowQueue queue(PlanOf(kRows), RecordState{});
  std::vector<std::vector<std::size_t>> taken(8);
  std::vector<std::thread> ports;
  for (auto& mine : taken) {
    ports.emplace_back([&queue, &mine] {
      while (const auto row = queue.Take()) {
        mine.push_back(*row);
        // Rows divisible by 7 are released whenever this thread has taken an even number of rows,
        // so some rows are taken again by any thread. A thread ends only when Take returns
        // nothing.
        if (*row % 7 == 0 && mine.size() % 2 == 0) {
          queue.Release(*row);  // a radio that differed: someone takes the row again
        } else {
          queue.Done(*row);
        }
      }
    });
  }
  for (std::thread& port : ports) port.join();
  std::vector<std::size_t> done;
  for (const auto& mine : taken) done.insert(done.end(), mine.begin(), mine.end());
  std::sort(done.begin(), done.end());
  // Released rows appear in more than one list, so duplicates are removed before counting.
  done.erase(std::unique(done.begin(), done.end()), done.end());
  EXPECT_EQ(done.size(), kRows);
  EXPECT_TRUE(queue.AllDone());
}

}  // namespace
}  // namespace morvane

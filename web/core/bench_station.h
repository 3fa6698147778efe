#pragma once
// The page's bench: a plan read and checked by the fleet core, the record
// it resumes from and the queue of its rows, shared by every port of the
// bench (web/core/bench_port.h). The page keeps the record's lines in the
// browser's storage; this object words what it shows in the page's language.

#include <emscripten/val.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fleet/plan.h"
#include "fleet/record.h"
#include "fleet/station.h"
#include "link/texts.h"

namespace morvane::web {

class BenchStation {
 public:
  // Reads a plan file's bytes (a Uint8Array). `decode(bytes)` gives the text
  // of a file that is not UTF-8 as GB18030, or null where it cannot;
  // `parseJson(line)` a JSON Lines line's value, undefined where it is no JSON.
  BenchStation(const emscripten::val& bytes, emscripten::val decode, emscripten::val parseJson, Language language);
  BenchStation(const BenchStation&) = delete;
  BenchStation& operator=(const BenchStation&) = delete;

  [[nodiscard]] bool hasPlan() const { return plan_.has_value(); }
  // Every error: [{ row, column, text }], row 0 for the file as a whole.
  [[nodiscard]] emscripten::val errors() const;
  // The network check's warnings, as sentences.
  [[nodiscard]] emscripten::val warnings() const;
  // The rows as the page lists them: [{ name, tx, rx, interfaceRate,
  // channelRate, parity }], a kept value as the word for it.
  [[nodiscard]] emscripten::val rows() const;
  // The record's first bytes for this plan: byte-order mark and header line.
  [[nodiscard]] std::string recordStart() const;

  // Resumes from a record's bytes (a string of bytes as stored); "" when
  // they are this plan's record (its rows recorded ok are done from now
  // on), otherwise why not, as the fleet core says it.
  std::string resume(const std::string& recordBytes);
  // The record's text as a table to show: its records' fields, the
  // header's first, its byte-order mark left out.
  [[nodiscard]] static emscripten::val RecordTable(const std::string& recordText);

  [[nodiscard]] bool rowDone(std::size_t row) const { return queue_ && queue_->IsDone(row); }
  [[nodiscard]] std::size_t doneCount() const { return queue_ ? queue_->DoneCount() : 0; }
  [[nodiscard]] std::size_t size() const { return plan_ ? plan_->rows.size() : 0; }
  [[nodiscard]] bool allDone() const { return queue_ && queue_->AllDone(); }

  // For the ports.
  [[nodiscard]] const Plan& plan() const { return *plan_; }
  [[nodiscard]] Language language() const { return language_; }
  [[nodiscard]] RowQueue& queue() { return *queue_; }

 private:
  Language language_;
  std::optional<Plan> plan_;
  std::vector<PlanError> errors_;
  RecordState record_;
  std::optional<RowQueue> queue_;
};

}  // namespace morvane::web

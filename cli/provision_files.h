#pragma once
// The two files of a provision run as the command line meets them: the plan,
// read whole (bounded) and handed to the core with Qt's decoder for files
// that are not UTF-8 and Qt's JSON parser; and the record, locked for this
// station alone and appended to one synced line at a time.

#include <QFile>
#include <QLockFile>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "fleet/plan.h"
#include "fleet/record.h"

namespace morvane {

// The plan's reading, or why the file could not be read at all.
[[nodiscard]] std::variant<PlanReading, QString> LoadPlan(const QString& path);

// The record of one station, held until it is destroyed. Append may be
// called from any thread.
class RecordFile {
 public:
  // Locks the record ("<path>.lock"), reads what it holds for resuming under
  // `plan` and opens it for appending; a new or empty record gets the
  // byte-order mark and the header first, synced. nullopt-like failure: the
  // reason, for a record that is locked, unreadable or not this plan's.
  static std::variant<std::unique_ptr<RecordFile>, QString> Open(const QString& path, const Plan& plan);

  [[nodiscard]] const RecordState& state() const { return state_; }

  // Appends one complete line and returns once it is on the disk; the reason
  // when it could not be written.
  [[nodiscard]] std::optional<QString> Append(const std::string& line);

 private:
  RecordFile(const QString& path, std::unique_ptr<QLockFile> lock);
  [[nodiscard]] std::optional<QString> WriteSynced(const std::string& bytes);

  std::unique_ptr<QLockFile> lock_;
  QFile file_;
  RecordState state_;
  std::string repair_;  // ends a line a crash tore, before the first new line
  std::mutex mutex_;
};

}  // namespace morvane

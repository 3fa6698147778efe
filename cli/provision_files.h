#pragma once
// The two files of a provision run as the command line meets them: the plan,
// read whole (bounded) and handed to the core with Qt's decoder for files
// that are not UTF-8 and Qt's JSON parser; and the record, locked for this
// station alone and appended to one synced line at a time.

#include <QFile>
#include <QLockFile>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "fleet/plan.h"
#include "fleet/record.h"

namespace morvane {

// The plan's reading, or why the file could not be read at all.
[[nodiscard]] std::variant<PlanReading, QString> LoadPlan(const QString& path);

// The record of one station, held until it is destroyed. Its lines are
// written and synced on a thread of the record's own, so that a port whose
// radio is being recorded does not hold up the other ports of its thread,
// and lines that come while the disk syncs earlier ones share the next sync.
class RecordFile {
 public:
  // Called on the record's thread once the line is on the disk; with the
  // reason when it could not be written.
  using Written = std::function<void(const std::optional<QString>& why)>;

  // Locks the record ("<path>.lock"), reads what it holds for resuming under
  // `plan` and opens it for appending; a new or empty record gets the
  // byte-order mark and the header first, synced. The reason instead, for a
  // record that is locked, unreadable or not this plan's.
  static std::variant<std::unique_ptr<RecordFile>, QString> Open(const QString& path, const Plan& plan);
  // Writes what is queued, then lets the record go.
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  [[nodiscard]] const RecordState& state() const { return state_; }

  // Queues one complete line, from any thread, and returns its ticket at
  // once; lines are written in the order queued.
  [[nodiscard]] std::uint64_t Append(std::string line, Written written);
  // Returns once the line of `ticket` is handled and its Written has returned.
  void Wait(std::uint64_t ticket);

 private:
  RecordFile(const QString& path, std::unique_ptr<QLockFile> lock);
  [[nodiscard]] std::optional<QString> WriteSynced(const std::string& bytes);
  void WriteQueued();

  std::unique_ptr<QLockFile> lock_;
  QFile file_;
  RecordState state_;
  std::string repair_;  // ends a line a crash tore, before the first new line
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Written>> queued_;
  std::uint64_t tickets_ = 0;
  std::uint64_t handled_ = 0;
  bool ending_ = false;
  std::thread writer_;
};

}  // namespace morvane

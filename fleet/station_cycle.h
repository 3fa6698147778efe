#pragma once
// One port of a station that configures radios from a plan, for every front
// end: it finds its radio, takes the next open row of the plan when the radio
// has answered, writes it, reads it back, records it and, at a bench
// station, waits until the radio has gone before it looks for the next.
//
// The front end carries out what needs its port, its timers and its
// storage (PortCycle::Host), and hands back what came of each: a session's
// end (Visited), a wait's (Wake), a record line's (Stored). Everything runs
// on the front end's one thread for this port; the row queue may be shared
// by ports on other threads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fleet/plan.h"
#include "fleet/record.h"
#include "fleet/station.h"
#include "link/radio_job.h"

namespace morvane {

// Between two looks at a port without a radio (absent, or silent), and
// between two reads of a radio that is to be taken away.
inline constexpr std::chrono::milliseconds kLookAgainInterval{1000};

// What one session on the port came to.
struct RadioVisit {
  RecordResult result = RecordResult::NoDevice;  // Ok: the job was done
  std::string device;                            // the device opened, or empty
  std::optional<LineSettings> settings;          // the radio answered under these
  std::optional<ParameterTexts> parameters;      // as read, or read back after the write
  std::optional<ParameterTexts> before;          // what the radio held when its row was taken
};

// What the row of a plan writes, as a command line's options would.
[[nodiscard]] ParameterChanges ChangesOf(const PlanRow& row);

// A job's end as a record names it.
[[nodiscard]] RecordResult RecordResultOf(RadioJob::End end);
// What a job on the port came to, on `device`.
[[nodiscard]] RadioVisit VisitOf(const RadioJob::Outcome& outcome, std::string device);

class PortCycle {
 public:
  enum class Event : std::uint8_t {
    Waiting,    // looking for a radio (told once until a radio was handled)
    Writing,    // a radio answered and was given `row`
    NoRow,      // a radio answered, and no row was left for it
    Recorded,   // the radio's line (`entry`) is kept; `row` done, or open again
    Gone,       // the radio handled has been taken away
    Finished,   // without watching: the port's one radio has been dealt with
    Idle,       // without watching: no row was left for this port; it does nothing
    RecordFailed,  // the line could not be kept: the port has stopped
  };

  class Host {
   public:
    virtual ~Host() = default;
    // A session on the port, whose end comes back as Visited(). With
    // `settings`, a read under them (is the radio handled still there?);
    // without, the station's own look for a radio: the search (or the
    // settings the station was given), then TakeRow() once the radio has
    // answered, and the write of what it returns, read back and compared.
    virtual void StartSession(const std::optional<LineSettings>& settings) = 0;
    virtual void StopSession() = 0;
    // Wake() after `wait`; a negative wait cancels it.
    virtual void Later(std::chrono::milliseconds wait) = 0;
    // Keeps the line (RecordLine(entry)) for good, then Stored().
    virtual void Append(const RecordEntry& entry) = 0;
    virtual void Tell(Event event, const PortCycle& cycle) = 0;
    // The time as the record writes it.
    [[nodiscard]] virtual std::string Now() = 0;
  };

  // Without `watch` the port takes the radio on it now, with `reserved` as
  // its row (nullopt for a port left without one), and ends.
  PortCycle(Host& host, const Plan& plan, RowQueue& rows, std::string portName, bool watch,
            std::optional<std::size_t> reserved = std::nullopt);
  PortCycle(const PortCycle&) = delete;
  PortCycle& operator=(const PortCycle&) = delete;

  void Start();
  // Starts by waiting for this radio to be taken away (it was handled
  // before the front end started again).
  void StartHolding(const LineSettings& settings, const ParameterTexts& values);
  // Stops whatever runs; a row held and not on its way to the record goes back.
  void Stop();

  // Asked by the look's session once the radio has answered: the next open
  // row's values, or nullopt when none is left.
  std::optional<ParameterChanges> TakeRow();
  void Visited(const RadioVisit& visit);
  void Wake();
  void Stored(bool ok);

  // The row the port holds, if any.
  [[nodiscard]] std::optional<std::size_t> row() const { return row_; }
  // The last line recorded (for Recorded).
  [[nodiscard]] const std::optional<RecordEntry>& entry() const { return entry_; }
  // The session that ended last.
  [[nodiscard]] const RadioVisit& visit() const { return visit_; }
  // The radio handled that waits to be taken away, while it does.
  [[nodiscard]] bool holding() const { return stage_ == Stage::Resting || stage_ == Stage::Checking; }
  [[nodiscard]] const std::optional<LineSettings>& radioSettings() const { return radioSettings_; }
  [[nodiscard]] const std::optional<ParameterTexts>& radioValues() const { return radioValues_; }
  [[nodiscard]] bool stopped() const { return stage_ == Stage::Stopped; }
  // Started and neither stopped nor ended.
  [[nodiscard]] bool running() const {
    return stage_ != Stage::Idle && stage_ != Stage::Stopped && stage_ != Stage::Ended;
  }
  [[nodiscard]] bool watching() const { return watch_; }

 private:
  enum class Stage : std::uint8_t { Idle, Looking, Pausing, Storing, Resting, Checking, Ended, Stopped };

  void Look();
  void Record();
  void GoOn();
  void Pause();
  void WaitUntilGone();
  void Tell(Event event) { host_.Tell(event, *this); }

  Host& host_;
  const Plan& plan_;
  RowQueue& rows_;
  const std::string portName_;
  const bool watch_;
  Stage stage_ = Stage::Idle;
  bool looking_ = false;   // told Waiting since the last radio
  bool offered_ = false;   // the row went to a radio that answered
  std::optional<std::size_t> row_;
  RadioVisit visit_;
  std::optional<RecordEntry> entry_;
  // The radio to be taken away: where it answers and what it holds.
  std::optional<LineSettings> radioSettings_;
  std::optional<ParameterTexts> radioValues_;
};

}  // namespace morvane

#pragma once
// The ports of a provision run. Each port, on its own, finds its radio, takes
// the next row of the plan when the radio has answered, writes it, reads it
// back, records it and, at a bench station, waits until the radio has gone
// before it looks for the next. The ports are shared out among a few threads
// as the other commands share them (SessionThread); what they report comes
// back to the thread that made the StationThread.

#include <QObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/port_result.h"
#include "cli/provision_files.h"
#include "cli/radio_session.h"
#include "fleet/plan.h"
#include "fleet/record.h"
#include "fleet/station.h"
#include "fleet/station_cycle.h"

namespace morvane {

// What every port shares; the queue and the record are safe on any thread.
struct StationShared {
  const Plan* plan = nullptr;
  RowQueue* rows = nullptr;
  RecordFile* record = nullptr;
  SessionOptions session;  // line settings, tick, trace, language
  bool watch = false;
  bool activate = false;
  // Without --watch: the row each port (in argument order) writes, taken
  // before any port is opened; nullopt for a port left without one.
  std::vector<std::optional<std::size_t>> reserved;
  bool tellSearch = false;  // the search's steps too, for a person watching
};

struct StationEvent {
  enum class Kind : std::uint8_t {
    Progress,      // text: what the port does now
    Recorded,      // a radio handled and on the disk: entry, row, result
    NoRow,         // a radio answered, and no row was left for it
    Finished,      // without --watch: the port's one run has ended (result)
    RecordFailed,  // text: the record could not be written; the station must end
  };
  Kind kind = Kind::Progress;
  std::size_t port = 0;  // in argument order
  std::string text;
  std::optional<RecordEntry> entry;
  std::size_t row = 0;
  PortResult result;
};

class PortStation : public QObject, private PortCycle::Host {
  Q_OBJECT

 public:
  PortStation(std::size_t index, PortArgument port, const StationShared& shared,
              std::function<void(StationEvent)> report, QObject* parent = nullptr);
  ~PortStation() override;

  void Start();
  // Stops whatever runs, closing the port; nothing more is reported.
  void Stop();

 private:
  void StartSession(const std::optional<LineSettings>& settings) override;
  void StopSession() override;
  void Later(std::chrono::milliseconds wait) override;
  void Append(const RecordEntry& entry) override;
  void Tell(PortCycle::Event event, const PortCycle& cycle) override;
  [[nodiscard]] std::string Now() override;
  void SessionEnded();
  void Report(StationEvent::Kind kind, std::string text = {});

  const std::size_t index_;
  const PortArgument port_;
  const StationShared& shared_;
  std::function<void(StationEvent)> report_;
  PortCycle cycle_;
  std::unique_ptr<RadioSession> session_;
  PortResult result_;  // of the session that ended last
  QTimer later_;
  std::optional<std::uint64_t> recording_;  // the record's ticket of the line on its way to the disk
  std::string recordFailure_;               // why the record could not be written
};

class StationThread : public QThread {
  Q_OBJECT

 public:
  // `first` is the argument-order index of `ports.front()`.
  StationThread(std::size_t first, std::vector<PortArgument> ports, const StationShared& shared,
                QObject* parent = nullptr);
  ~StationThread() override;

  void Start();
  // Stops every port on its thread and waits until each is closed; nothing
  // is reported after this.
  void Stop();

  // On the thread that made this object.
  std::function<void(const StationEvent&)> onEvent;

 protected:
  void run() override;

 private:
  const std::size_t first_;
  const std::vector<PortArgument> ports_;
  const StationShared& shared_;
  bool stopped_ = false;
};

}  // namespace morvane

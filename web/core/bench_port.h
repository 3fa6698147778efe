#pragma once
// One port of the page's bench: a station's cycle (PortCycle, shared with
// the command line's provision), each of its sessions a job (RadioJob) on a
// link controller of its own, with the in-memory window, over the page's
// port. The page carries out what a port cannot do on its own (see `host`
// below): timers, deferral and the record's storage. Everything is on the
// page's one thread.

#include <emscripten/val.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/record.h"
#include "fleet/station_cycle.h"
#include "link/link_controller.h"
#include "link/memory_view.h"
#include "link/radio_job.h"
#include "web/core/js_adapters.h"

namespace morvane::web {

class BenchStation;

class BenchPort final : private PortCycle::Host {
 public:
  // `host` carries out, for this port: startTimer(timer), stopTimer(timer)
  // (the window's two timers, whose ticks come back as detectTick() and
  // failureTick()); later(ms), after which wake() is called, a later call
  // replacing an earlier one, and later(-1) cancelling it; defer(), after
  // which deferred() is called once the current handler has returned;
  // lamp(lamp); state(what, row, settings) (what the port does: "waiting",
  // "searching", "writing", "done", "set-aside", "no-row", "stopped"; the
  // row it holds, or -1; the line settings tried, as "9600,O,8,1");
  // record(row, line, ok), the record's line for `row`, which the page
  // stores and then answers with stored(ok); utcOffset() in minutes.
  // `link` carries out SerialLink as the window's (web/serial-link.js).
  BenchPort(BenchStation& station, emscripten::val host, emscripten::val link, std::string portName,
            std::string device, bool activate);
  BenchPort(const BenchPort&) = delete;
  BenchPort& operator=(const BenchPort&) = delete;
  ~BenchPort() override;

  void start();
  // The radio that waits to be taken away, as a key that startHolding
  // takes; "" when there is none.
  [[nodiscard]] std::string holding() const;
  // Starts by waiting for that radio to be taken away (the page was
  // reloaded while it waited); as start() for a key that is no such radio.
  void startHolding(const std::string& key);
  // Stops whatever runs and closes the port; the row it holds goes back.
  void stop();
  // The port's device changed (an adapter plugged in again).
  void setDevice(const std::string& device) { device_ = device; }

  void detectTick();
  void failureTick();
  void comm();
  void portOpenFailed(int number, const std::string& detail);
  void wake();
  void deferred();
  // The record's line given with record() is in storage (or could not be put there).
  void stored(bool ok);

 private:
  void StartSession(const std::optional<LineSettings>& settings) override;
  void StopSession() override;
  void Later(std::chrono::milliseconds wait) override;
  void Append(const RecordEntry& entry) override;
  void Tell(PortCycle::Event event, const PortCycle& cycle) override;
  [[nodiscard]] std::string Now() override;
  void Defer();
  void State(const char* what);

  BenchStation& station_;
  emscripten::val host_;
  JsSerialLink link_;
  std::string portName_;
  std::string device_;
  bool activate_;
  MemoryView view_;
  PortCycle cycle_;
  std::unique_ptr<LinkController> controller_;
  std::unique_ptr<RadioJob> job_;
  std::vector<Notice> notices_;     // raised, not yet acted on
  std::optional<RadioVisit> ended_;  // the session's end, not yet acted on
  bool deferring_ = false;
};

}  // namespace morvane::web

#pragma once
// One port of the page's bench: its own link controller, driven through its
// operations as an operator drives the window, on its own port, with each
// notice taken as the outcome of the step that raised it. The cycle of a
// bench station: wait for a radio (the port may be absent, or silent), find
// its line settings, take the next open row of the plan, write it, read it
// back and compare, activate if asked, record it, then wait until the radio
// has gone (it no longer answers, or what answers holds other values).
//
// The page carries out what a port cannot do on its own (see `host` below);
// everything is on the page's one thread.

#include <emscripten/val.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/record.h"
#include "link/link_controller.h"
#include "link/main_view.h"
#include "web/core/js_adapters.h"

namespace morvane::web {

class BenchStation;

// The window's lists and fields held in memory; the timers are the page's.
class BenchView final : public MainView {
 public:
  BenchView(emscripten::val host, Language language);

  void Bind(LinkController* controller) { controller_ = controller; }
  // Fills in the form without running any handler, as typing into it would.
  void ShowListEntry(ListId list, int index);

  void SelectListEntry(ListId list, int index) override;
  [[nodiscard]] int SelectedListEntry(ListId list) const override { return selected_[Index(list)]; }
  [[nodiscard]] std::string SelectedListText(ListId list) const override;
  [[nodiscard]] std::string FieldText(FieldId field) const override { return fields_[Index(field)]; }
  void SetFieldText(FieldId field, const std::string& text) override;
  [[nodiscard]] int CaretPosition(FieldId field) const override { return carets_[Index(field)]; }
  void SetCaretPosition(FieldId field, int position) override;
  void ShowLamp(IndicatorLamp lamp) override;
  void SetDeviceCommandsEnabled(bool) override {}
  void StartTimer(TimerId timer) override;
  void StopTimer(TimerId timer) override;
  void ShowNotice(const Notice& notice) override;

  std::function<void(const Notice&)> onNotice;

 private:
  template <typename E>
  static std::size_t Index(E e) { return static_cast<std::size_t>(e); }

  emscripten::val host_;
  LinkController* controller_ = nullptr;
  std::array<std::vector<std::string>, 4> entries_;
  std::array<int, 4> selected_{-1, -1, -1, -1};
  std::array<std::string, 7> fields_{kInitialFrequencyText, kInitialFrequencyText};
  std::array<int, 7> carets_{};
};

class BenchPort {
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
  ~BenchPort();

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
  enum class Stage : std::uint8_t {
    Idle,
    Searching,
    Reading,
    Writing,
    ReadingBack,
    Activating,
    Storing,
    Resting,    // the radio handled, to be looked at again for whether it has gone
    Confirming, // the start-up read under the radio's settings: is it still there?
    Pausing,    // no radio: looked for again soon
    Stopped,
  };

  void Look();
  void Session(const std::optional<LineSettings>& settings);
  void Send(Stage stage, std::chrono::milliseconds timeout, void (LinkController::*command)());
  void OnNotice(const Notice& notice);
  void TakeRow();
  void CompareReadBack();
  void Finish(RecordResult result);
  void Record(RecordResult result);
  void NoRadio();
  void Rest();
  void Confirmed(bool same);
  void EndSession();
  void State(const char* what);
  [[nodiscard]] ParameterTexts Displayed() const;

  BenchStation& station_;
  emscripten::val host_;
  JsSerialLink link_;
  std::string portName_;
  std::string device_;
  bool activate_;
  BenchView view_;
  std::unique_ptr<LinkController> controller_;
  Stage stage_ = Stage::Idle;
  std::vector<Notice> notices_;  // raised, not yet acted on
  bool looking_ = false;
  std::optional<std::size_t> row_;
  std::optional<LineSettings> settings_;
  std::optional<ParameterTexts> before_;
  std::optional<ParameterTexts> expected_;
  std::optional<ParameterTexts> readBack_;
  std::optional<ParameterTexts> radioValues_;  // the radio to be taken away
  RecordResult pending_ = RecordResult::Ok;    // the result being stored
};

}  // namespace morvane::web

#pragma once
// One job on one radio, driven through a link controller's operations as an
// operator drives the window, with each notice taken as the outcome of the
// step that raised it: find the radio (the search, or a start-up read under
// line settings already known), then read, write (fill in the form, write,
// read back and compare) or activate. For front ends that run radios
// without an operator: the command line, and the page's bench.
//
// The front end owns the controller, its in-memory window and the port. It
// hands each notice to OnNotice once the handler that raised it has
// returned (as after an operator's OK: a read fills the display only after
// its notice), and keeps one timer for the job's deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/link_controller.h"
#include "link/memory_view.h"
#include "link/serial_link.h"
#include "protocol/frames.h"
#include "protocol/line_settings.h"

namespace morvane {

enum class Job : std::uint8_t { Detect, Read, Write, Activate };

// What a write changes; everything not given keeps the radio's value.
struct ParameterChanges {
  std::optional<std::string> transmitKHz;  // entry texts, already checked
  std::optional<std::string> receiveKHz;
  std::optional<RateCode> interfaceRate;
  std::optional<RateCode> channelRate;
  std::optional<ParityCode> parity;

  [[nodiscard]] bool empty() const {
    return !transmitKHz && !receiveKHz && !interfaceRate && !channelRate && !parity;
  }
};

// A command that gets no answer fails after three ticks: the window waits
// for ever, a job must not. Never sooner than three of the window's ticks,
// though: a shorter tick speeds up the search, not the radio.
inline constexpr int kCommandTimeoutTicks = 3;
[[nodiscard]] std::chrono::milliseconds CommandTimeout(std::chrono::milliseconds tick);
// The search's own limit: each unanswered tick counts, and at most every
// other tick is an answered one.
[[nodiscard]] std::chrono::milliseconds SearchTimeout(std::chrono::milliseconds tick);

struct RadioJobOptions {
  Job job = Job::Detect;
  // Skip the search: the controller was started up under these settings, as
  // the radio's own, and the start-up read's answer confirms the radio.
  std::optional<LineSettings> settings;
  std::chrono::milliseconds tick = kTimerInterval;
  ParameterChanges changes;
  // A write whose values are chosen only once the radio has answered (the
  // next row of a plan), asked with the radio's values on display; `changes`
  // is then unused. nullopt writes nothing and ends the job as done.
  std::function<std::optional<ParameterChanges>(const ParameterTexts& current)> takeChanges;
  // A write read back equal goes on to the activation command.
  bool activateAfterWrite = false;
};

class RadioJob {
 public:
  enum class Stage : std::uint8_t {
    Idle,
    Searching,
    Confirming,  // under the settings given, the start-up read is awaited
    Reading,
    Writing,
    ReadingBack,
    Activating,
    Done,
  };

  enum class End : std::uint8_t {
    Done,
    NoDevice,        // the search ended without a radio
    Timeout,         // no answer within the deadline (see `stage`)
    Port,            // the port could not be opened, or went away
    Refused,         // the radio refused the write or the activation
    FrequencyRange,  // the radio holds a frequency the form cannot write back
    Mismatch,        // acknowledged, and read back otherwise
    Vetoed,          // the write was refused before anything went out (vetWrite)
  };

  struct Outcome {
    End end = End::Done;
    Stage stage = Stage::Idle;       // where it ended
    std::optional<Notice> notice;    // the notice that ended it, if one did
    std::optional<LineSettings> settings;      // the radio answered under these
    std::optional<ParameterTexts> parameters;  // as read, or read back after a write
    std::optional<ParameterTexts> before;      // what a write found on the radio
    std::string vetoed;                        // why, for End::Vetoed
  };

  // `deadline(ms)` (re)starts the front end's one-shot timer, whose expiry
  // comes back as OnDeadline(); a negative time stops it.
  RadioJob(LinkController& controller, MemoryView& view, SerialLink& link, RadioJobOptions options,
           std::function<void(std::chrono::milliseconds)> deadline);
  RadioJob(const RadioJob&) = delete;
  RadioJob& operator=(const RadioJob&) = delete;

  // After the controller's start-up, with the port open (or its opening
  // under way): the search, or the wait for the start-up read's answer,
  // `openingWait` longer while the port is still being opened.
  void Start(std::chrono::milliseconds openingWait = std::chrono::milliseconds(0));
  // A port whose opening was under way is open: an answer is waited for
  // from now.
  void PortOpened();
  void OnNotice(const Notice& notice);
  void OnDeadline();
  // Ends the job as the front end found it (End::Port, with the notice if
  // any); nothing happens once it has ended.
  void Finish(End end, const std::optional<Notice>& notice = std::nullopt);
  // Ends the job without an outcome.
  void Stop();

  [[nodiscard]] Stage stage() const { return stage_; }
  [[nodiscard]] const Outcome& outcome() const { return outcome_; }

  // Once the radio has answered under the settings given, its values on display.
  std::function<void(const ParameterTexts& radio)> onConfirmed;
  // Asked before a write goes out, with the radio's values and the form's:
  // a reason ends the job as End::Vetoed, with nothing sent.
  std::function<std::optional<std::string>(const ParameterTexts& radio, const RadioParameters& entered)> vetWrite;
  // Once, when the job has ended (not after Stop).
  std::function<void(const Outcome&)> onFinished;

 private:
  void Send(Stage stage, std::chrono::milliseconds timeout, void (LinkController::*command)());
  void Found();
  void Confirmed();
  void WriteChanges();
  void CompareReadBack();
  [[nodiscard]] ParameterTexts Displayed() const;

  LinkController& controller_;
  MemoryView& view_;
  SerialLink& link_;
  RadioJobOptions options_;
  std::function<void(std::chrono::milliseconds)> deadline_;
  Stage stage_ = Stage::Idle;
  std::optional<ParameterTexts> expected_;  // what the read-back must show
  Outcome outcome_;
};

// A notice that the port cannot be opened, of a device or a device server.
[[nodiscard]] bool IsPortNotice(NoticeId id);

}  // namespace morvane

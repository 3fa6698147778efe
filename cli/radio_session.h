#pragma once
// One port's run of a command-line job: its own serial port, in-memory
// window and link controller, driven through the controller's operations as
// an operator would drive the window, with each notice taken as the outcome
// of the step that raised it. A session and everything it owns belong to the
// thread that makes it, and run under that thread's event loop; the command
// line shares the ports out among a few threads (SessionThread), each
// running the sessions of its ports side by side.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/console_view.h"
#include "cli/port_result.h"
#include "link/link_controller.h"
#include "link/radio_job.h"
#include "link/frame_trace.h"
#include "serial/port_link.h"

namespace morvane {

struct SessionOptions {
  Job job = Job::Detect;
  // Skip the search: start up under these line settings, as the radio's own;
  // the start-up read's answer confirms the radio.
  std::optional<LineSettings> settings;
  std::chrono::milliseconds tick{500};
  ParameterChanges changes;
  FrameTrace* trace = nullptr;  // shared by every port's session, on any thread
  Language language = Language::Chinese;  // of the notices
  // A write whose values are chosen only once the radio has answered (the
  // next row of a plan): asked, on the session's thread, with the radio's
  // values on display; `changes` is then unused. nullopt writes nothing and
  // ends the run as a success.
  std::function<std::optional<ParameterChanges>(const ParameterTexts& current)> takeChanges;
  // A write read back equal goes on to the activation command.
  bool activateAfterWrite = false;
};

// Why a search ended without a radio, from what it tried: "no radio
// answered under any of the twelve line settings; check ...".
[[nodiscard]] std::string DescribeSearch(const SearchRecord& record);

class RadioSession : public QObject {
  Q_OBJECT

 public:
  RadioSession(PortArgument port, SessionOptions options, QObject* parent = nullptr);
  ~RadioSession() override;

  // Starts up the way the window does, with the port opened once, and goes
  // on from there; `onFinished` runs once the result is known and the port
  // is closed.
  void Start();
  // Stops at once and closes the port; `onFinished` does not run.
  void Stop();

  [[nodiscard]] const PortResult& result() const { return result_; }
  // How the job on the radio ended, with what it found on the radio.
  [[nodiscard]] const RadioJob::Outcome& outcome() const { return job_.outcome(); }

  std::function<void()> onFinished;
  // What is being tried, for a person watching (a line without the port).
  std::function<void(const std::string& line)> onProgress;

 private:
  void Conclude(const RadioJob::Outcome& outcome);
  void FailPort(const std::optional<Notice>& notice);
  [[nodiscard]] std::string PortExplanation() const;
  [[nodiscard]] std::string LostPortExplanation() const;
  [[nodiscard]] std::string TimeoutExplanation(RadioJob::Stage stage) const;
  [[nodiscard]] std::string AgreeingNotice(const std::optional<Notice>& notice) const;
  [[nodiscard]] std::optional<Notice> LastPortNotice() const;
  void ClosePort();
  [[nodiscard]] std::string DeviceName() const;

  PortArgument port_;
  SessionOptions options_;
  PortLink serial_;
  std::unique_ptr<TracingSerialLink> tracing_;
  SerialLink& link_;
  ConsoleView view_;
  LinkController controller_;
  QTimer deadline_;
  RadioJob job_;
  bool portOpened_ = false;  // the start-up opening has finished
  // A port failure the session itself found (an opening that failed, the
  // device gone): its notice, if any, as it was when found.
  std::optional<std::optional<Notice>> portFailure_;
  std::optional<Notice> lastNotice_;
  std::string lastProgress_;
  PortResult result_;
};

}  // namespace morvane

#pragma once
// One port's RadioSession on a thread of its own, so that the ports of a
// bench open, wait and answer side by side rather than one after another:
// opening a port takes a lock file and syncs it to disk, which would
// otherwise hold up every other port. The session and everything it owns
// (the serial port, the in-memory window's timers, its deadline) is made,
// run and destroyed on that thread, under the thread's own event loop; what
// it reports comes back to the thread that made this object, in order.

#include <QThread>
#include <functional>
#include <string>

#include "cli/command_line.h"
#include "cli/port_result.h"
#include "cli/radio_session.h"

namespace morvane {

class SessionThread : public QThread {
  Q_OBJECT

 public:
  SessionThread(PortArgument port, SessionOptions options, QObject* parent = nullptr);
  // Stops the session first if it still runs.
  ~SessionThread() override;

  // Starts the thread, and on it the session. Set the handlers first.
  void Start();
  // Stops the session on its thread and waits until its port is closed and
  // the session is gone. Nothing is reported after this, not even what was
  // already on its way.
  void Stop();

  // The session's outcome, once `onFinished` has run.
  [[nodiscard]] const PortResult& result() const { return result_; }

  // Both run on the thread that made this object (the main thread).
  std::function<void()> onFinished;
  std::function<void(const std::string& line)> onProgress;

 protected:
  void run() override;

 private:
  void Report(const PortResult& result);
  void Progress(const std::string& line);

  // Read by the session's thread once it runs, never written after Start().
  const PortArgument port_;
  const SessionOptions options_;
  bool tellProgress_ = false;
  // The making thread's own.
  bool stopped_ = false;
  bool finished_ = false;  // its result has come
  PortResult result_;
};

}  // namespace morvane

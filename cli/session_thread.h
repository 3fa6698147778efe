#pragma once
// The sessions of some of the ports on a thread of their own, so that the
// ports of a bench are served by all the machine's cores, and one thread's
// port waiting for its lock file to reach the disk does not hold up the
// others. Each session and everything it owns (the serial port, the
// in-memory window's timers, its deadline) is made, run and destroyed on that
// thread, under the thread's own event loop; what the sessions report comes
// back to the thread that made this object.

#include <QThread>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/port_result.h"
#include "cli/radio_session.h"

namespace morvane {

class SessionThread : public QThread {
  Q_OBJECT

 public:
  // One session for each of `ports`, all with the same options.
  SessionThread(std::vector<PortArgument> ports, SessionOptions options, QObject* parent = nullptr);
  // Stops the sessions first if any still runs.
  ~SessionThread() override;

  // Starts the thread, and on it the sessions. Set the handlers first.
  void Start();
  // Stops the sessions on their thread and waits until their ports are
  // closed and they are gone. Nothing is reported after this, not even what
  // was already on its way.
  void Stop();

  // Both run on the thread that made this object (the main thread); `port`
  // counts the ports given to this thread.
  std::function<void(std::size_t port, const PortResult& result)> onFinished;
  std::function<void(std::size_t port, const std::string& line)> onProgress;

 protected:
  void run() override;

 private:
  void Report(std::size_t port, const PortResult& result);
  void Progress(std::size_t port, const std::string& line);

  // Read by the sessions' thread once it runs, never written after Start().
  const std::vector<PortArgument> ports_;
  const SessionOptions options_;
  bool tellProgress_ = false;
  // The making thread's own.
  bool stopped_ = false;
  std::size_t finished_ = 0;  // sessions whose result has come
};

}  // namespace morvane

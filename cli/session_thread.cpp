#include "cli/session_thread.h"

#include <QMetaObject>
#include <memory>
#include <utility>

namespace morvane {

SessionThread::SessionThread(std::vector<PortArgument> ports, SessionOptions options, QObject* parent)
    : QThread(parent), ports_(std::move(ports)), options_(std::move(options)) {}

SessionThread::~SessionThread() { Stop(); }

void SessionThread::Start() {
  tellProgress_ = static_cast<bool>(onProgress);
  start();
}

void SessionThread::Stop() {
  // Once every session has finished the loop ends by itself; while one runs
  // it is told to end, and run() then stops the sessions where they live.
  // A thread that has not reached its loop yet leaves it at once.
  if (!stopped_ && finished_ < ports_.size()) quit();
  stopped_ = true;
  wait();
}

void SessionThread::run() {
  std::vector<std::unique_ptr<RadioSession>> sessions;
  std::size_t running = ports_.size();
  for (std::size_t port = 0; port < ports_.size(); ++port) {
    auto& session = *sessions.emplace_back(std::make_unique<RadioSession>(ports_[port], options_));
    session.onFinished = [this, &session, &running, port] {
      // Its port is closed by now.
      QMetaObject::invokeMethod(
          this, [this, port, result = session.result()] { Report(port, result); }, Qt::QueuedConnection);
      if (--running == 0) quit();
    };
    if (tellProgress_) {
      session.onProgress = [this, port](const std::string& line) {
        QMetaObject::invokeMethod(this, [this, port, line] { Progress(port, line); }, Qt::QueuedConnection);
      };
    }
  }
  for (const auto& session : sessions) session->Start();
  exec();
  for (const auto& session : sessions) session->Stop();
}

void SessionThread::Report(std::size_t port, const PortResult& result) {
  if (stopped_) return;
  ++finished_;
  if (onFinished) onFinished(port, result);
}

void SessionThread::Progress(std::size_t port, const std::string& line) {
  if (!stopped_ && onProgress) onProgress(port, line);
}

}  // namespace morvane

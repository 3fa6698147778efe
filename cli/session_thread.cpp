#include "cli/session_thread.h"

#include <QMetaObject>
#include <utility>

namespace morvane {

SessionThread::SessionThread(PortArgument port, SessionOptions options, QObject* parent)
    : QThread(parent), port_(std::move(port)), options_(std::move(options)) {}

SessionThread::~SessionThread() { Stop(); }

void SessionThread::Start() {
  tellProgress_ = static_cast<bool>(onProgress);
  start();
}

void SessionThread::Stop() {
  // A session that has finished ends its loop itself; one that runs is told
  // to end it, and run() then stops the session where it lives. One that has
  // not reached its loop yet leaves it at once.
  if (!stopped_ && !finished_) quit();
  stopped_ = true;
  wait();
}

void SessionThread::run() {
  RadioSession session(port_, options_);
  session.onFinished = [this, &session] {
    // Its port is closed by now; the thread has nothing left to do.
    QMetaObject::invokeMethod(this, [this, result = session.result()] { Report(result); }, Qt::QueuedConnection);
    quit();
  };
  if (tellProgress_) {
    session.onProgress = [this](const std::string& line) {
      QMetaObject::invokeMethod(this, [this, line] { Progress(line); }, Qt::QueuedConnection);
    };
  }
  session.Start();
  exec();
  session.Stop();
}

void SessionThread::Report(const PortResult& result) {
  if (stopped_) return;
  finished_ = true;
  result_ = result;
  if (onFinished) onFinished();
}

void SessionThread::Progress(const std::string& line) {
  if (!stopped_ && onProgress) onProgress(line);
}

}  // namespace morvane

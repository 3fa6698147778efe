#include "cli/interrupt.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace morvane {

#ifdef Q_OS_UNIX
namespace {

std::function<void(int)>& Handler() {
  static std::function<void(int)> handler;
  return handler;
}

// The signal handler only writes the signal's number to a socket; the event
// loop reads it and does the rest. A second signal is not left to the event
// loop, which may be waiting for a port that never closes.
int g_signalSocket[2] = {-1, -1};
std::string g_lastLine;  // set before the handler is installed, never after
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void WriteSignal(int number) {
  if (g_interrupted.exchange(true)) {
    [[maybe_unused]] const auto shown = ::write(STDERR_FILENO, g_lastLine.data(), g_lastLine.size());
    ::_exit(128 + number);
  }
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const auto written = ::write(g_signalSocket[0], &byte, 1);
}

}  // namespace

void OnInterrupt(std::function<void(int status)> handler, std::string lastLine) {
  Handler() = std::move(handler);
  g_lastLine = std::move(lastLine) + '\n';
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSocket) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalSocket[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    unsigned char number = 0;
    if (::read(g_signalSocket[1], &number, 1) != 1) return;
    Handler()(128 + number);
  });
  struct sigaction action {};
  action.sa_handler = WriteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

#else

// Nothing is caught: Ctrl-C ends the program the system's default way.
void OnInterrupt(std::function<void(int status)>, std::string) {}

#endif

}  // namespace morvane

#include "cli/interrupt.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QSocketNotifier>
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
// loop reads it and does the rest.
int g_signalSocket[2] = {-1, -1};

extern "C" void WriteSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const auto written = ::write(g_signalSocket[0], &byte, 1);
}

}  // namespace

void OnInterrupt(std::function<void(int status)> handler) {
  Handler() = std::move(handler);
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
void OnInterrupt(std::function<void(int status)>) {}

#endif

}  // namespace morvane

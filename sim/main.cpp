// morvane-radio-sim: the simulated radio as a program; see --help.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sim/program_options.h"
#include "sim/simulated_radio.h"

namespace {

using morvane::sim::SimulatedRadio;

// Acts on one stdin line; false when the program should end.
bool Obey(const std::string& line, SimulatedRadio& radio) {
  if (line == "vanish") {
    radio.Vanish();
  } else if (line == "return") {
    radio.Return();
    std::cout << "returned " << radio.slavePath() << std::endl;
  } else if (line == "status") {
    std::cout << "parameters " << morvane::sim::DescribeParameters(radio.parameters()) << std::endl;
  } else if (line == "quit") {
    return false;
  } else if (!line.empty()) {
    std::cerr << "unknown command \"" << line << "\" (vanish, return, status, quit)" << std::endl;
  }
  return true;
}

// Goes through Obey so that a signal-driven return prints the same "returned PATH" line as the
// stdin command does.
void Toggle(SimulatedRadio& radio) {
  Obey(radio.vanished() ? "return" : "vanish", radio);
}

int Serve(SimulatedRadio& radio, int signals, bool readStdin) {
  std::cout << radio.portPath() << std::endl;
  std::string pending;
  // With --ignore-stdin the first entry gets fd -1, which poll skips. Only the signalfd can then
  // wake the loop, and a closed stdin does not end the program.
  std::array<pollfd, 2> fds{pollfd{readStdin ? STDIN_FILENO : -1, POLLIN, 0}, pollfd{signals, POLLIN, 0}};
  while (true) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR only: every handled signal is blocked
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (read(signals, &info, sizeof info) == sizeof info) {
        // SIGINT, SIGTERM and SIGHUP end the program with status 0; SIGUSR1 flips between vanish
        // and return.
        if (info.ssi_signo != SIGUSR1) return 0;
        Toggle(radio);
      }
    }
    // POLLHUP and POLLERR also lead to a read, so a closed or failed stdin reads 0 or -1 and ends
    // the program.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::array<char, 256> buffer{};
      const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
      if (got <= 0) return 0;
      pending.append(buffer.data(), static_cast<std::size_t>(got));
      // Obeys each complete line in turn. Text after the last newline waits in `pending` until a
      // later read completes it. A trailing CR is stripped so CRLF input works.
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!Obey(line, radio)) return 0;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::string error;
  const auto options = morvane::sim::ParseProgramOptions(arguments, error);
  if (!options) {
    std::cerr << "morvane-radio-sim: " << error << "\n(see morvane-radio-sim --help)" << std::endl;
    // Status 2 marks a usage error; failures after parsing return 1.
    return 2;
  }
  if (options->help) {
    std::cout << morvane::sim::UsageText();
    return 0;
  }
  // Blocked before the radio's thread starts, so that only the signalfd sees them.
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal : {SIGUSR1, SIGINT, SIGTERM, SIGHUP}) sigaddset(&handled, signal);
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  // Serve reads these signals from this fd. Because the set is blocked, they no longer take their
  // default action.
  const int signals = signalfd(-1, &handled, SFD_CLOEXEC);
  if (signals < 0) {
    std::perror("morvane-radio-sim: signalfd");
    return 1;
  }
  try {
    SimulatedRadio radio(options->config);
    // The radio's destructor runs as the try block is left: it stops the serving thread and
    // removes any --link symlink.
    const int status = Serve(radio, signals, !options->ignoreStdin);
    close(signals);
    return status;
  } catch (const std::exception& failure) {
    std::cerr << "morvane-radio-sim: " << failure.what() << std::endl;
    return 1;
  }
}

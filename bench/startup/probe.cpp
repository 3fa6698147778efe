// Launches one program under X and reports, in milliseconds from the launch,
// when its first top-level window was mapped and when the read command
// F0 CC 0D arrived on the pseudo-terminal given to it as MORVANE_COM1, its
// peak resident memory in KiB and the CPU time it used in milliseconds (user
// and system, from wait4), on one line:
//   <mapped-ms> <read-command-ms> <max-rss-kib> <cpu-ms>
// A time that did not come within the limit is printed as -1.
// Usage: startup-probe <program> [arguments...]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kLimit{10};
// After both events, let the first paint finish before the peak is taken.
constexpr std::chrono::milliseconds kSettle{300};
constexpr std::array<unsigned char, 3> kReadCommand{0xF0, 0xCC, 0x0D};

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup-probe <program> [arguments...]\n");
    return 2;
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("startup-probe: pty");
    return 1;
  }
  const std::string slavePath = ptsname(master);
  // Held open so the master does not see a hang-up between the program's opens.
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);

  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "startup-probe: cannot connect to the X display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setenv("MORVANE_COM1", slavePath.c_str(), 1);
    execvp(argv[1], argv + 1);
    std::perror("startup-probe: exec");
    _exit(127);
  }

  double mapped = -1;
  double command = -1;
  std::vector<unsigned char> received;
  Clock::time_point settled = Clock::time_point::max();
  while (Clock::now() < std::min(start + kLimit, settled)) {
    std::array<pollfd, 2> fds{{{xcb_get_file_descriptor(x), POLLIN, 0}, {master, POLLIN, 0}}};
    poll(fds.data(), fds.size(), 20);
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && mapped < 0) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (!map->override_redirect) mapped = MillisecondsSince(start);
      }
      free(event);
    }
    std::array<unsigned char, 256> buffer{};
    ssize_t n;
    while ((n = read(master, buffer.data(), buffer.size())) > 0) {
      received.insert(received.end(), buffer.begin(), buffer.begin() + n);
      if (command < 0 &&
          std::search(received.begin(), received.end(), kReadCommand.begin(), kReadCommand.end()) !=
              received.end()) {
        command = MillisecondsSince(start);
      }
    }
    if (mapped >= 0 && command >= 0 && settled == Clock::time_point::max()) settled = Clock::now() + kSettle;
  }

  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  std::printf("%.1f %.1f %ld %.1f\n", mapped, command, usage.ru_maxrss, cpu);
  xcb_disconnect(x);
  if (slave >= 0) close(slave);
  close(master);
  return 0;
}

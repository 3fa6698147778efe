// Preloaded into a program (LD_PRELOAD), makes the closing of every terminal
// device hang for good, as it does on a USB serial adapter wedged in the
// kernel: the thread that closes takes no signal and never returns. It says
// so on stderr first, so that a test knows when the program is stuck.

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern "C" int close(int fd) {
  const int error = errno;
  if (::isatty(fd) != 0) {
    constexpr char kLine[] = "hanging-close: the close of a terminal device hangs\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) ::pause();
  }
  errno = error;
  using Close = int (*)(int);
  static const auto next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
  return next(fd);
}

// Preloaded into a program (LD_PRELOAD), refuses some openings of terminal
// devices, as a USB adapter that is resetting or a Bluetooth serial link that
// has just dropped refuses one: MORVANE_REFUSE_OPENINGS="4" refuses the
// fourth opening of a terminal device, "2+" the second and every later one.
// Each refused opening is said on stderr.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

std::atomic<int> openings{0};

bool Refused(int opening) {
  const char* value = std::getenv("MORVANE_REFUSE_OPENINGS");
  if (value == nullptr || *value == '\0') return false;
  const std::string text(value);
  const int first = std::atoi(text.c_str());
  return text.back() == '+' ? opening >= first : opening == first;
}

int Judge(int fd) {
  if (fd < 0 || ::isatty(fd) == 0) return fd;
  const int opening = ++openings;
  if (!Refused(opening)) return fd;
  using Close = int (*)(int);
  static const auto close = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
  close(fd);
  const std::string line = "refused-open: opening " + std::to_string(opening) + " refused\n";
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
  errno = EIO;
  return -1;
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// The system's own `name` (open or open64), then the verdict on what it opened.
int OpenThrough(const char* name, const char* path, int flags, mode_t mode) {
  using Open = int (*)(const char*, int, ...);
  const auto next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
  return Judge(next(path, flags, mode));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenThrough("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenThrough("open64", path, flags, mode);
}

}  // extern "C"

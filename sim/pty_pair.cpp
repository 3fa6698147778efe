/*
 * Creates a nonblocking pty master and its slave path, keeps one slave fd open in raw mode, and
 * closes both on destruction. A failed step closes what was already opened before throwing
 * std::system_error. ReplaceSymlink makes a link under a temporary name and renames it over the
 * target, so an existing link is swapped for the new one in a single rename.
 */
#include "sim/pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace morvane::sim {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) ThrowErrno("posix_openpt");
  std::array<char, 128> name{};
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name.data(), name.size()) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    close(master_);
    throw std::system_error(error, std::generic_category(), "pty setup");
  }
  slavePath_ = name.data();
  heldSlave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (heldSlave_ < 0 || tcgetattr(heldSlave_, &raw) != 0) {
    const int error = errno;
    if (heldSlave_ >= 0) close(heldSlave_);
    close(master_);
    throw std::system_error(error, std::generic_category(), "open " + slavePath_);
  }
  // A fresh pty echoes and maps CR to LF; a radio line carries bytes unchanged.
  cfmakeraw(&raw);
  tcsetattr(heldSlave_, TCSANOW, &raw);
}

PtyPair::~PtyPair() {
  close(heldSlave_);
  close(master_);
}

void ReplaceSymlink(const std::string& linkPath, const std::string& target) {
  // The pid keeps the temporaries of concurrent simulators apart. A leftover from an earlier run
  // is unlinked first, since symlink fails on an existing name.
  const std::string temporary = linkPath + ".new-" + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0) ThrowErrno("symlink " + temporary);
  if (std::rename(temporary.c_str(), linkPath.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    throw std::system_error(error, std::generic_category(), "rename to " + linkPath);
  }
}

}  // namespace morvane::sim

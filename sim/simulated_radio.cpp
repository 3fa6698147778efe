/*
 * Runs the simulated radio on its own thread behind a pty master. Public calls share state with
 * that thread through one mutex and condition variable. Changes to the pty are handed over as
 * tasks that the thread runs between polls, after an eventfd wakes it. Each poll round reads
 * master bytes with the line settings of that moment and cuts them into frames. It answers frames
 * heard under the listening settings and queues the replies as dated pieces, which are written
 * once due.
 */
#include "sim/simulated_radio.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "sim/command_assembler.h"
#include "sim/pty_line_settings.h"
#include "sim/pty_pair.h"
#include "sim/radio_answer.h"

namespace morvane::sim {
namespace {

constexpr std::size_t kReadChunk = 256;

// No deadline means waiting forever. Otherwise the wait is rounded up to whole milliseconds, so
// 2.3 ms gives 3, and capped at 60 s, after which the loop recomputes it.
int PollTimeout(std::optional<Clock::time_point> due, Clock::time_point now) {
  if (!due) return -1;
  if (*due <= now) return 0;
  // Round up so that a wake-up never comes before the deadline.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60'000));
}

struct Outgoing {
  Clock::time_point due;
  std::vector<Byte> bytes;
};

}  // namespace

struct SimulatedRadio::Impl {
  explicit Impl(RadioConfig radioConfig) : config(std::move(radioConfig)) {}

  // Shared with callers, under `mutex`.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  RadioConfig config;
  std::string slavePath;
  std::vector<HeardFrame> heard;
  std::size_t ignored = 0;
  bool isVanished = false;
  // Each entry points at a task on a caller's stack. It stays valid because that caller waits
  // until the task has run.
  std::deque<std::function<void()>*> tasks;
  bool stopping = false;

  // Owned by the serving thread once it runs.
  std::unique_ptr<PtyPair> pty;
  // Set when the master fails; it stops polling and writing the master until a return opens a new
  // pty.
  bool masterBroken = false;
  CommandAssembler assembler;
  std::deque<Outgoing> outgoing;
  const Clock::time_point started = Clock::now();

  int wakeFd = -1;
  std::thread thread;

  void Log(const std::string& line) const {
    if (!config.logToStderr) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::fprintf(stderr, "[%9.3f] %s\n", seconds, line.c_str());
    std::fflush(stderr);
  }

  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd, &one, sizeof one);
  }

  // Runs `task` on the serving thread and waits for it; rethrows its failure.
  void RunOnThread(const std::function<void()>& body) {
    std::exception_ptr failure;
    bool done = false;
    std::function<void()> task = [&] {
      try {
        body();
      } catch (...) {
        failure = std::current_exception();
      }
      done = true;
    };
    std::unique_lock lock(mutex);
    tasks.push_back(&task);
    Wake();
    changed.wait(lock, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
  }

  void OpenPty() {
    auto fresh = std::make_unique<PtyPair>();
    if (!config.linkPath.empty()) ReplaceSymlink(config.linkPath, fresh->slavePath());
    pty = std::move(fresh);
    masterBroken = false;
    slavePath = pty->slavePath();
  }

  void Serve() {
    std::unique_lock lock(mutex);
    while (true) {
      while (!tasks.empty()) {
        (*tasks.front())();
        tasks.pop_front();
        // Notifying after each task lets its waiting caller see `done`.
        changed.notify_all();
      }
      // Tasks are drained before `stopping` is checked, so any queued ahead of the destructor
      // still complete.
      if (stopping) return;
      lock.unlock();
      WaitAndServe();
      lock.lock();
    }
  }

  void WaitAndServe() {
    // While there is no usable master, only the wake eventfd is polled.
    std::array<pollfd, 2> fds{pollfd{wakeFd, POLLIN, 0}, pollfd{-1, 0, 0}};
    const auto now = Clock::now();
    std::optional<Clock::time_point> due = assembler.deadline();
    const bool canTalk = pty && !masterBroken;
    bool wantWrite = false;
    if (canTalk) {
      fds[1] = {pty->master(), POLLIN, 0};
      if (!outgoing.empty()) {
        // POLLOUT is asked for only when the front piece is due. Otherwise its due time joins the
        // assembler's deadline as the wake-up time.
        if (outgoing.front().due <= now) {
          wantWrite = true;
          fds[1].events |= POLLOUT;
        } else {
          due = due ? std::min(*due, outgoing.front().due) : outgoing.front().due;
        }
      }
    }
    const int timeout = wantWrite ? -1 : PollTimeout(due, now);
    // On a poll error other than EINTR the round ends and Serve starts another.
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = read(wakeFd, &count, sizeof count);
    }
    if (canTalk && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadMaster();
    // A partial frame that has been quiet too long is dropped and logged here.
    if (auto stale = assembler.Expire(Clock::now())) Handle(*stale, Clock::now());
    // Sending comes after reading so that replies queued with no delay go out in the same round.
    if (canTalk && !masterBroken) SendDue();
  }

  void ReadMaster() {
    // The settings in force when the bytes arrive decide whether they are heard.
    const auto settings = ReadLineSettings(pty->master());
    std::array<Byte, kReadChunk> buffer{};
    const ssize_t got = read(pty->master(), buffer.data(), buffer.size());
    // Bytes are fed only with the settings read just before them. A read of zero, a settings read
    // that failed, or a read error other than EAGAIN or EINTR falls through to marking the master
    // broken.
    if (got > 0 && settings) {
      const auto now = Clock::now();
      for (auto& piece : assembler.Feed({buffer.data(), static_cast<std::size_t>(got)}, *settings, now))
        Handle(piece, now);
      return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Cannot happen while the held slave is open; stop polling rather than spin.
    masterBroken = true;
    Log("the pty master failed; no longer listening");
  }

  void Handle(const AssembledBytes& piece, Clock::time_point now) {
    const std::string at = FormatLineSettings(piece.settings);
    if (!piece.isFrame) {
      Log("dropped " + HexText(piece.bytes) + " at " + at);
      return;
    }
    std::unique_lock lock(mutex);
    const LineSettings listening = ListeningSettings(config.parameters);
    // The frame must match the listening settings in full, with even parity counting as none: a
    // radio set to even parity ignores a frame sent with PARODD set.
    if (!(piece.settings == listening)) {
      ++ignored;
      changed.notify_all();
      lock.unlock();
      Log("ignored " + HexText(piece.bytes) + " at " + at + " (listening at " + FormatLineSettings(listening) + ")");
      return;
    }
    // Listening was computed before adopting, so new parameters apply from the next frame.
    const RadioAnswer answer = AnswerCommand(piece.bytes, config.parameters, config.faults);
    if (answer.adopted) config.parameters = *answer.adopted;
    // The faults are copied under the lock because setFaults may replace them from another thread.
    const RadioFaults faults = config.faults;
    heard.push_back({piece.bytes, at, !answer.bytes.empty()});
    changed.notify_all();
    lock.unlock();
    Log("heard " + HexText(piece.bytes) + " at " + at);
    if (answer.adopted)
      Log("adopted the written parameters; listening at " + FormatLineSettings(ListeningSettings(*answer.adopted)) +
          " from the next frame on");
    Schedule(answer.bytes, faults, now);
  }

  void Schedule(std::span<const Byte> bytes, const RadioFaults& faults, Clock::time_point now) {
    if (bytes.empty()) return;
    // A reply never starts before pieces already queued. With a 50 ms delay, piece size 1 and a 10
    // ms gap, three bytes are due at now+50, +60 and +70 ms.
    auto due = now + faults.replyDelay;
    if (!outgoing.empty()) due = std::max(due, outgoing.back().due);
    for (auto& piece : SplitIntoPieces(bytes, faults.pieceSizes)) {
      outgoing.push_back({due, std::move(piece)});
      due += faults.pieceGap;
    }
  }

  void SendDue() {
    while (!outgoing.empty() && outgoing.front().due <= Clock::now()) {
      auto& front = outgoing.front().bytes;
      const ssize_t written = write(pty->master(), front.data(), front.size());
      if (written < 0) {
        if (errno == EAGAIN || errno == EINTR) return;  // poll for POLLOUT
        masterBroken = true;
        Log("the pty master failed; no longer answering");
        return;
      }
      const std::span<const Byte> sent(front.data(), static_cast<std::size_t>(written));
      if (config.logToStderr) {
        // Settings are read only when logging, as they stand at the moment of sending.
        const auto settings = ReadLineSettings(pty->master());
        Log("sent " + HexText(sent) + (settings ? " at " + FormatLineSettings(*settings) : std::string()));
      }
      // After a partial write the rest stays at the front, to be resumed when poll reports
      // POLLOUT.
      front.erase(front.begin(), front.begin() + written);
      if (!front.empty()) return;
      outgoing.pop_front();
    }
  }
};

SimulatedRadio::SimulatedRadio(RadioConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
  // The eventfd is made before the pty and closed again if the pty cannot be opened.
  impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->wakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  try {
    impl_->OpenPty();
  } catch (...) {
    close(impl_->wakeFd);
    throw;
  }
  impl_->Log("listening on " + impl_->slavePath + " at " +
             FormatLineSettings(ListeningSettings(impl_->config.parameters)));
  // The thread starts last. From here on the pty, assembler and outgoing queue are touched only on
  // that thread.
  impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
}

SimulatedRadio::~SimulatedRadio() {
  {
    // `stopping` is set under the lock, so Serve sees it at its next check after the wake.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->Wake();
  }
  impl_->thread.join();
  // The pty is closed only after the join, when no thread uses it.
  impl_->pty.reset();
  if (!impl_->config.linkPath.empty()) unlink(impl_->config.linkPath.c_str());
  close(impl_->wakeFd);
}

std::string SimulatedRadio::slavePath() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->slavePath;
}

std::string SimulatedRadio::portPath() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->config.linkPath.empty() ? impl_->slavePath : impl_->config.linkPath;
}

RadioParameters SimulatedRadio::parameters() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->config.parameters;
}

void SimulatedRadio::setFaults(RadioFaults faults) {
  std::lock_guard lock(impl_->mutex);
  impl_->config.faults = std::move(faults);
}

void SimulatedRadio::Vanish() {
  impl_->RunOnThread([impl = impl_.get()] {
    // A second vanish does nothing. Otherwise the pty is closed, and partial frames and queued
    // replies are discarded so none reach a later pty.
    if (!impl->pty) return;
    impl->pty.reset();
    impl->isVanished = true;
    impl->assembler.Clear();
    impl->outgoing.clear();
    impl->Log("vanished");
  });
}

void SimulatedRadio::Return() {
  impl_->RunOnThread([impl = impl_.get()] {
    // Does nothing while a pty is open.
    if (impl->pty) return;
    impl->OpenPty();
    impl->isVanished = false;
    impl->Log("returned on " + impl->slavePath);
  });
}

bool SimulatedRadio::vanished() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->isVanished;
}

std::vector<SimulatedRadio::HeardFrame> SimulatedRadio::heardFrames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->heard;
}

std::size_t SimulatedRadio::ignoredFrames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ignored;
}

bool SimulatedRadio::waitForHeard(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // True once that many frames have been heard within the timeout; Handle notifies `changed` after
  // each heard frame.
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->heard.size() >= count; });
}

bool SimulatedRadio::waitForIgnored(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->ignored >= count; });
}

}  // namespace morvane::sim

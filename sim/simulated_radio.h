#pragma once
// A radio on a pseudo-terminal: it answers read, write and activate commands
// like the real one, but only those sent under its own line settings, and can
// misbehave on request. Standard library and POSIX only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/frames.h"

namespace morvane::sim {

struct RadioFaults {
  std::chrono::milliseconds replyDelay{0};     // before each reply
  std::vector<std::size_t> pieceSizes{};        // split each reply into pieces of these sizes (last size repeats)
  std::chrono::milliseconds pieceGap{0};       // between pieces
  bool echoCommands = false;                   // echo the command bytes in front of the reply
  bool wrongAcks = false;                      // F0 EE 00 / F0 BB 00; a refused write changes nothing
  bool silent = false;                         // hear but never answer (and change nothing)
  bool ignoreWrites = false;                   // acknowledge writes as done but keep the parameters
  std::vector<std::uint8_t> noiseBeforeReply{};  // bytes sent in front of each reply
};

struct RadioConfig {
  morvane::RadioParameters parameters{227000, 227000, RateCode::R9600, RateCode::R9600, ParityCode::Odd};
  RadioFaults faults;
  std::string linkPath;      // optional: a symlink kept pointing at the current slave
  bool logToStderr = false;  // one line per frame heard, ignored, dropped and sent
};

class SimulatedRadio {
 public:
  // Opens a pty pair and starts serving on a background thread; throws
  // std::system_error when the pty or the link cannot be made.
  explicit SimulatedRadio(RadioConfig config);
  ~SimulatedRadio();  // stops the thread, closes everything, removes linkPath
  SimulatedRadio(const SimulatedRadio&) = delete;
  SimulatedRadio& operator=(const SimulatedRadio&) = delete;

  [[nodiscard]] std::string slavePath() const;  // changes after Return()
  [[nodiscard]] std::string portPath() const;   // linkPath if set, else slavePath
  [[nodiscard]] morvane::RadioParameters parameters() const;
  void setFaults(RadioFaults faults);
  // Closes the master, as when a USB adapter is pulled out. Returns once done.
  void Vanish();
  // Opens a new pty and points linkPath at it; no-op unless vanished. Returns once done.
  void Return();
  [[nodiscard]] bool vanished() const;

  struct HeardFrame {
    std::vector<std::uint8_t> bytes;
    std::string lineSettings;  // as text; O means PARODD set, N means none or even
    bool answered;
  };
  [[nodiscard]] std::vector<HeardFrame> heardFrames() const;
  [[nodiscard]] std::size_t ignoredFrames() const;
  // Blocks up to `timeout` until at least `count` frames have been heard.
  bool waitForHeard(std::size_t count, std::chrono::milliseconds timeout) const;
  // Blocks up to `timeout` until at least `count` frames have been ignored.
  bool waitForIgnored(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::sim

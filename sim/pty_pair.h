#pragma once
// A pseudo-terminal pair seen from the radio's side. The radio keeps a slave
// fd of its own open so that the program may close and reopen the slave
// without the master seeing a hang-up.

#include <string>

namespace morvane::sim {

class PtyPair {
 public:
  // Opens a new pair with the slave in raw mode; throws std::system_error.
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  [[nodiscard]] int master() const { return master_; }
  [[nodiscard]] const std::string& slavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  int heldSlave_ = -1;
  std::string slavePath_;
};

// Points `linkPath` at `target`, replacing any existing link in one step.
void ReplaceSymlink(const std::string& linkPath, const std::string& target);

}  // namespace morvane::sim

#pragma once
// The provision command: radios written from a plan, each verified and
// appended to a record; or, with --check, the plan checked and described.

#include "cli/command_line.h"
#include "link/frame_trace.h"

namespace morvane {

// Runs `line` (whose provision is set) under the application's event loop
// and returns the exit status. On a `terminal` the ports' progress is shown
// in place, each step of a search included.
[[nodiscard]] int RunProvision(const CommandLine& line, Language language, FrameTrace* trace, bool terminal);

}  // namespace morvane

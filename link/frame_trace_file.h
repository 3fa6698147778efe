#pragma once
// The frame trace of the command line's --trace and the window's
// MORVANE_TRACE: lines appended to a file.

#include <memory>
#include <string>

#include "link/frame_trace.h"

namespace morvane {

// A trace that appends to the file at `path`, each line written through at
// once so that nothing is lost if the program ends abruptly; nullptr when the
// file cannot be opened.
[[nodiscard]] std::unique_ptr<FrameTrace> AppendFrameTrace(const std::string& path);

}  // namespace morvane

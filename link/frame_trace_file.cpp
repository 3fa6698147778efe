/*
 * Opens the file for appending and shares it with the sink, which flushes after every line.
 */
#include "link/frame_trace_file.h"

#include <fstream>

namespace morvane {

std::unique_ptr<FrameTrace> AppendFrameTrace(const std::string& path) {
  auto file = std::make_shared<std::ofstream>(path, std::ios::out | std::ios::app);
  if (!*file) return nullptr;
  return std::make_unique<FrameTrace>([file](const std::string& line) { *file << line << '\n' << std::flush; });
}

}  // namespace morvane

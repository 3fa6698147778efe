// The frame trace into a sink of the caller's (the web page's frame log):
// the controller's exchanges over a traced port, line by line.
#include <gtest/gtest.h>

#include "fakes.h"
#include "link/frame_trace.h"

namespace morvane::testing {
namespace {

struct TracedRig {
  explicit TracedRig(FrameTrace::Clock::time_point start = FrameTrace::Clock::now())
      : trace([this](const std::string& line) { lines.push_back(line); }, start) {
    view.onListClick = [this](ListId list) { controller.OnListChosen(list); };
    link.SetOnComm([this] { controller.OnSerialEvent(); });
  }

  std::vector<std::string> lines;
  FakeView view;
  FakeSerial serial;
  FrameTrace trace;
  TracingSerialLink link{serial, trace, [](int port) { return "串口" + std::to_string(port); }};
  LinkController controller{view, link};
};

// Each line without its time, which must be there ("%10.1f") and never go
// back.
std::vector<std::string> Frames(const std::vector<std::string>& lines) {
  std::vector<std::string> frames;
  double last = 0;
  for (const std::string& line : lines) {
    const std::size_t end = line.find(' ', line.find_first_not_of(' '));
    const std::string time = line.substr(0, end);
    const bool timed = end == 10 && time.find_first_not_of(" 0123456789.") == std::string::npos && time[8] == '.';
    if (!timed || line.find('\n') != std::string::npos) {
      ADD_FAILURE() << "not a trace line: \"" << line << '"';
      continue;
    }
    EXPECT_GE(std::stod(time), last) << line;
    last = std::stod(time);
    frames.push_back(line.substr(end + 1));
  }
  return frames;
}

TEST(FrameTrace, TheSinkGetsEveryFrameAsAWholeLineNamedAsThePortIsNow) {
  TracedRig rig;
  rig.controller.StartUp();
  const std::vector<std::uint8_t> reply = Bytes({0xF0, 0xAA, 0x7C, 0x2D, 0xDD, 0x19, 0x80, 0x50, 0xDE, 0x19, 0xC6, 0x0D});
  rig.serial.Receive({reply.begin(), reply.begin() + 5});
  rig.serial.Receive({reply.begin() + 5, reply.end()});
  rig.view.SelectListEntry(ListId::Combo4, 2);
  rig.serial.outputError = kErrorIo;
  rig.controller.ReadParameters();

  EXPECT_EQ(Frames(rig.lines), (std::vector<std::string>{
                                   "串口1 -> 4800,N,8,1 F0 CC 0D",
                                   "串口1 <- 4800,N,8,1 F0 AA 7C 2D DD",
                                   "串口1 <- 4800,N,8,1 19 80 50 DE 19 C6 0D",
                                   "串口3 -> 4800,N,8,1 F0 CC 0D (not sent: write failed)",
                               }));
}

// A search step that cannot open the port still shows its poll, as not sent.
TEST(FrameTrace, AStepWhoseOpeningFailedShowsItsPollAsNotSent) {
  TracedRig rig;
  rig.controller.StartUp();
  rig.controller.StartDetection();
  rig.controller.OnDetectTick();  // answered: start-up's reopenings cleared the flag
  rig.serial.openErrors = {kErrorPortNotOpen};
  rig.controller.OnDetectTick();
  rig.controller.OnDetectTick();
  EXPECT_EQ(Frames(rig.lines), (std::vector<std::string>{
                                   "串口1 -> 4800,N,8,1 F0 CC 0D",
                                   "串口1 -> 4800,O,8,1 F0 CC 0D (not sent: port not open)",
                                   "串口1 -> 4800,E,8,1 F0 CC 0D",
                               }));
}

TEST(FrameTrace, TimesCountFromTheStartGiven) {
  TracedRig rig(FrameTrace::Clock::now() - std::chrono::hours(1));
  rig.controller.StartUp();
  ASSERT_EQ(rig.lines.size(), 1U);
  EXPECT_GE(std::stod(rig.lines[0]), 3'600'000.0) << rig.lines[0];
}

}  // namespace
}  // namespace morvane::testing

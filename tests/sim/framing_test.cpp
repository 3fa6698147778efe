/*
 * Tests CommandAssembler, which cuts incoming bytes into command frames starting with 0xF0 and
 * ending with 0x0D and tags each piece with the line settings it arrived under. Bytes that cannot
 * start or complete a frame come out as dropped pieces. A partial frame is held until it
 * completes, until a quiet gap of kPartialFrameGap passes, or until the line settings change. Each
 * table case is fed byte by byte and all at once, and both must agree. Separate tests cover
 * SplitIntoPieces and the refusal of a write command by the radio answer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/command_assembler.h"
#include "sim/radio_answer.h"

namespace morvane::sim {
namespace {

using Bytes = std::vector<Byte>;

const LineSettings k9600Odd{9600, LineParity::Odd, 8, 1};
const Bytes kRead{0xF0, 0xCC, 0x0D};
// 227000 and 228500 kHz: 0D and F0-free bytes mixed, with 0D inside both frequencies.
const Bytes kWrite{0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D};

// `dropped` is the concatenation of every non-frame piece, not their split.
struct AssemblyCase {
  const char* name;
  Bytes input;
  std::vector<Bytes> frames;
  Bytes dropped;
};
// Makes gtest print the case name instead of a byte dump.
void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }

class Assembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(Assembly, CutsFixedLengthFramesAndDropsTheRest) {
  CommandAssembler assembler;
  const auto now = Clock::now();
  std::vector<Bytes> frames;
  Bytes dropped;
  // Byte by byte and all at once must agree.
  for (bool oneByOne : {true, false}) {
    frames.clear();
    dropped.clear();
    // Clearing between passes keeps bytes held from the byte-by-byte pass out of the all-at-once
    // pass.
    assembler.Clear();
    auto take = [&](const std::vector<AssembledBytes>& pieces) {
      for (const auto& piece : pieces) {
        EXPECT_EQ(piece.settings, k9600Odd);
        // Each frame piece gets its own entry, while dropped pieces are joined into one buffer.
        auto& into = piece.isFrame ? frames.emplace_back() : dropped;
        into.insert(into.end(), piece.bytes.begin(), piece.bytes.end());
      }
    };
    if (oneByOne) {
      for (Byte b : GetParam().input) take(assembler.Feed(std::span(&b, 1), k9600Odd, now));
    } else {
      take(assembler.Feed(GetParam().input, k9600Odd, now));
    }
    EXPECT_EQ(frames, GetParam().frames) << (oneByOne ? "byte by byte" : "at once");
    EXPECT_EQ(dropped, GetParam().dropped) << (oneByOne ? "byte by byte" : "at once");
  }
}

// "partialKept" expects no output at all because an incomplete write is held, not dropped.
INSTANTIATE_TEST_SUITE_P(
    Frames, Assembly,
    ::testing::Values(
        AssemblyCase{"read", kRead, {kRead}, {}},
        AssemblyCase{"writeWithTerminatorsInside", kWrite, {kWrite}, {}},
        AssemblyCase{"backToBack", {0xF0, 0x33, 0x0D, 0xF0, 0xCC, 0x0D}, {{0xF0, 0x33, 0x0D}, kRead}, {}},
        AssemblyCase{"garbageBefore", {0x55, 0x0D, 0xF0, 0xCC, 0x0D}, {kRead}, {0x55, 0x0D}},
        AssemblyCase{"unknownTag", {0xF0, 0x12, 0xF0, 0xCC, 0x0D}, {kRead}, {0xF0, 0x12}},
        AssemblyCase{"wrongEndThenFrame", {0xF0, 0xCC, 0x00, 0xF0, 0xCC, 0x0D}, {kRead}, {0xF0, 0xCC, 0x00}},
        AssemblyCase{"partialKept", {0xF0, 0xAA, 0xC0}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Assembly, DropsAPartialFrameAfterAQuietGap) {
  CommandAssembler assembler;
  const auto start = Clock::now();
  // Four of the twelve write bytes yield nothing and set the deadline to feed time plus
  // kPartialFrameGap.
  EXPECT_TRUE(assembler.Feed(std::span(kWrite).first(4), k9600Odd, start).empty());
  ASSERT_EQ(assembler.deadline(), start + kPartialFrameGap);
  // At exactly the deadline nothing expires.
  EXPECT_FALSE(assembler.Expire(start + kPartialFrameGap));

  const auto later = start + kPartialFrameGap + std::chrono::milliseconds(1);
  // One millisecond past the deadline, the held four bytes come out as dropped before the new read
  // frame in the same result.
  const auto pieces = assembler.Feed(kRead, k9600Odd, later);
  ASSERT_EQ(pieces.size(), 2U);
  EXPECT_FALSE(pieces[0].isFrame);
  EXPECT_EQ(pieces[0].bytes, Bytes(kWrite.begin(), kWrite.begin() + 4));
  EXPECT_TRUE(pieces[1].isFrame);
  EXPECT_EQ(pieces[1].bytes, kRead);
}

TEST(Assembly, DropsAPartialFrameWhenTheLineSettingsChange) {
  CommandAssembler assembler;
  const auto now = Clock::now();
  // Two bytes held under 4800,N are dropped with those old settings once bytes arrive under 9600
  // odd.
  EXPECT_TRUE(assembler.Feed(std::span(kRead).first(2), LineSettings{4800, LineParity::None, 8, 1}, now).empty());
  const auto pieces = assembler.Feed(kRead, k9600Odd, now);
  ASSERT_EQ(pieces.size(), 2U);
  EXPECT_FALSE(pieces[0].isFrame);
  EXPECT_EQ(pieces[0].settings, (LineSettings{4800, LineParity::None, 8, 1}));
  EXPECT_EQ(pieces[1].bytes, kRead);
  EXPECT_EQ(pieces[1].settings, k9600Odd);
}

TEST(Pieces, SplitsByTheGivenSizesAndRepeatsTheLast) {
  const Bytes reply{1, 2, 3, 4, 5, 6, 7};
  const std::vector<std::size_t> sizes{1, 2};
  // Sizes {1, 2} give 1, then 2, then the last size repeats: {2,3}, {4,5}, {6,7}; {5} leaves a
  // shorter tail of 2; no sizes give one piece.
  EXPECT_EQ(SplitIntoPieces(reply, sizes), (std::vector<Bytes>{{1}, {2, 3}, {4, 5}, {6, 7}}));
  EXPECT_EQ(SplitIntoPieces(reply, std::vector<std::size_t>{5}), (std::vector<Bytes>{{1, 2, 3, 4, 5}, {6, 7}}));
  EXPECT_EQ(SplitIntoPieces(reply, {}), (std::vector<Bytes>{reply}));
}

TEST(WriteDecoding, RefusesParityCodeThree) {
  Bytes write = kWrite;
  // Replaces the byte before the closing 0D with 0xF3.
  write[10] = 0xF3;
  EXPECT_FALSE(DecodeWriteCommand(write));
  const auto answer = AnswerCommand(write, RadioParameters{}, RadioFaults{});
  // `adopted` false means the radio keeps its parameters after answering F0 EE 00.
  EXPECT_EQ(answer.bytes, (Bytes{0xF0, 0xEE, 0x00}));
  EXPECT_FALSE(answer.adopted);
}

}  // namespace
}  // namespace morvane::sim

/*
 * Drives a SimulatedRadio through its pseudo-terminal with PtyClient, sending raw command frames
 * and comparing the exact bytes that come back. Each test builds a radio from parameters, faults
 * and an optional link path, opens the port it names, and sets the client's line to a rate and
 * parity before sending. The radio hears a frame only under line settings it takes for its own,
 * and even and none look alike because a pseudo-terminal drops PARENB. Frames that draw no reply
 * are waited for through the radio's heard and ignored counters instead of through Receive.
 */
#include "sim/simulated_radio.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/sim/pty_client.h"

namespace morvane::sim {
namespace {

using testing::Parity;
using testing::PtyClient;
using Bytes = std::vector<Byte>;
using namespace std::chrono_literals;

const Bytes kRead{0xF0, 0xCC, 0x0D};
const Bytes kActivate{0xF0, 0x33, 0x0D};
// 227000 / 228500 kHz, 9600 and 4800 bit/s, odd.
const RadioParameters kExample{227000, 228500, RateCode::R9600, RateCode::R4800, ParityCode::Odd};
// The frame the radio answers kRead with under kExample. Sent as a command, it is also a write of
// those same parameters, which the "write" case expects to be answered with F0 EE 0D.
const Bytes kExampleReply{0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D};
// 433925.5 / 100000 kHz, 4800 and 1200 bit/s, none.
const Bytes kWriteOther{0xF0, 0xAA, 0x7C, 0x2D, 0xDD, 0x19, 0x00, 0xE1, 0xF5, 0x05, 0xC2, 0x0D};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One row of the Exchange suite: the faults the radio starts with, the bytes sent, and the exact
// bytes expected back. Its name labels the test through PrintTo and the name generator.
struct ExchangeCase {
  const char* name;
  RadioFaults faults;
  Bytes command;
  Bytes expected;
};
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

// Each case is then checked for staying in step. A second command, activate, must draw exactly its
// own answer with the same faults applied, so a reply that sent extra bytes or left some behind
// fails the second comparison.
TEST_P(Exchange, AnswersLikeTheRadio) {
  SimulatedRadio radio({kExample, GetParam().faults, {}});
  PtyClient line(radio.portPath());
  ASSERT_TRUE(line.isOpen());
  line.SetLine(B9600, Parity::Odd);
  line.Send(GetParam().command);
  EXPECT_EQ(line.Receive(GetParam().expected.size()), GetParam().expected);
  // Nothing more follows: the next answer, with the same faults, comes straight after.
  const RadioFaults& faults = GetParam().faults;
  // The order mirrors the "noise" and "echo" cases: noise first, then the echoed command, then the
  // ack. With wrongAcks the ack ends in 0x00 instead of 0x0D. For "noise", next is 55 F0 0D F0 BB
  // 0D.
  const Bytes next = Concat({faults.noiseBeforeReply, faults.echoCommands ? kActivate : Bytes{},
                             {0xF0, 0xBB, faults.wrongAcks ? Byte{0x00} : Byte{0x0D}}});
  line.Send(kActivate);
  EXPECT_EQ(line.Receive(next.size()), next);
}

// "pieces" expects the same bytes as "read" though they arrive after 20 ms in pieces of 1 and 5
// bytes 10 ms apart, because Receive gathers until the count is met. In "splitCommand" the leading
// 00 F0 before a full read draws no reply of its own.
INSTANTIATE_TEST_SUITE_P(
    Faults, Exchange,
    ::testing::Values(
        ExchangeCase{"read", {}, kRead, kExampleReply},
        ExchangeCase{"activate", {}, kActivate, {0xF0, 0xBB, 0x0D}},
        ExchangeCase{"write", {}, kExampleReply, {0xF0, 0xEE, 0x0D}},
        ExchangeCase{"echo", {.echoCommands = true}, kRead, Concat({kRead, kExampleReply})},
        ExchangeCase{"wrongWriteAck", {.wrongAcks = true}, kExampleReply, {0xF0, 0xEE, 0x00}},
        ExchangeCase{"wrongActivateAck", {.wrongAcks = true}, kActivate, {0xF0, 0xBB, 0x00}},
        ExchangeCase{"noise", {.noiseBeforeReply = {0x55, 0xF0, 0x0D}}, kRead, Concat({{0x55, 0xF0, 0x0D}, kExampleReply})},
        ExchangeCase{"pieces", {.replyDelay = 20ms, .pieceSizes = {1, 5}, .pieceGap = 10ms}, kRead, kExampleReply},
        ExchangeCase{"splitCommand", {}, Concat({{0x00, 0xF0}, kRead}), kExampleReply}),
    [](const auto& info) { return std::string(info.param.name); });

// After kWriteOther is answered, the radio holds its parameters and listens only at 4800,N. The
// read under 4800,N is then answered with F0 AA followed by bytes 2 onward of kWriteOther.
TEST(SimulatedRadio, AdoptsAWriteAndListensUnderItsNewSettings) {
  SimulatedRadio radio({kExample, {}, {}});
  PtyClient line(radio.portPath());
  line.SetLine(B9600, Parity::Odd);
  line.Send(kWriteOther);
  ASSERT_EQ(line.Receive(3), (Bytes{0xF0, 0xEE, 0x0D}));
  const RadioParameters now = radio.parameters();
  EXPECT_DOUBLE_EQ(now.transmitKHz, 433925.5);
  EXPECT_DOUBLE_EQ(now.receiveKHz, 100000);
  EXPECT_EQ(now.interfaceRate, RateCode::R4800);
  EXPECT_EQ(now.channelRate, RateCode::R1200);
  EXPECT_EQ(now.parity, ParityCode::None);

  line.Send(kRead);  // the old settings no longer reach it
  // An ignored frame gets no answer, so the test waits on the radio's ignored count; heardFrames
  // afterwards holds only the write and the later read.
  ASSERT_TRUE(radio.waitForIgnored(1, testing::kReplyWait));
  line.SetLine(B4800, Parity::None);
  line.Send(kRead);
  EXPECT_EQ(line.Receive(12), Concat({{0xF0, 0xAA}, Bytes(kWriteOther.begin() + 2, kWriteOther.end())}));
  const auto heard = radio.heardFrames();
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_EQ(heard[0].lineSettings, "9600,O,8,1");
  EXPECT_EQ(heard[1].lineSettings, "4800,N,8,1");
}

struct LineCase {
  const char* name;
  RateCode rate;
  ParityCode parity;
  speed_t speed;
  Parity lineParity;
  bool heard;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineSettingsMatch : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSettingsMatch, HearsOnlyItsOwnRateAndParity) {
  const auto& c = GetParam();
  // Both frequencies are 227000 and the channel rate is fixed, so only the interface rate and
  // parity vary from case to case. A heard read yields the 12-byte reply.
  SimulatedRadio radio({{227000, 227000, c.rate, RateCode::R9600, c.parity}, {}, {}});
  PtyClient line(radio.portPath());
  line.SetLine(c.speed, c.lineParity);
  line.Send(kRead);
  if (c.heard) {
    EXPECT_EQ(line.Receive(12).size(), 12U);
    EXPECT_EQ(radio.ignoredFrames(), 0U);
  } else {
    ASSERT_TRUE(radio.waitForIgnored(1, testing::kReplyWait));
    EXPECT_TRUE(radio.heardFrames().empty());
  }
}

// Only PARODD survives on the pseudo-terminal. That is why noneForOdd and oddForNone are ignored,
// while evenLooksLikeNone and noneLooksLikeEven are heard.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineSettingsMatch,
    ::testing::Values(LineCase{"sameRateOdd", RateCode::R9600, ParityCode::Odd, B9600, Parity::Odd, true},
                      LineCase{"otherRate", RateCode::R9600, ParityCode::Odd, B4800, Parity::Odd, false},
                      LineCase{"noneForOdd", RateCode::R9600, ParityCode::Odd, B9600, Parity::None, false},
                      LineCase{"oddForNone", RateCode::R1200, ParityCode::None, B1200, Parity::Odd, false},
                      LineCase{"evenLooksLikeNone", RateCode::R2400, ParityCode::Even, B2400, Parity::None, true},
                      LineCase{"noneLooksLikeEven", RateCode::R2400, ParityCode::None, B2400, Parity::Even, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedRadio, SilentRadioHearsButNeitherAnswersNorAdopts) {
  SimulatedRadio radio({kExample, {.silent = true}, {}});
  PtyClient line(radio.portPath());
  line.SetLine(B9600, Parity::Odd);
  line.Send(kRead);
  line.Send(kWriteOther);
  // A silent radio still records both frames, each marked unanswered, and keeps its 9600 interface
  // rate, so the write was not adopted.
  ASSERT_TRUE(radio.waitForHeard(2, testing::kReplyWait));
  for (const auto& frame : radio.heardFrames()) EXPECT_FALSE(frame.answered);
  EXPECT_EQ(radio.parameters().interfaceRate, RateCode::R9600);

  // setFaults applies to the next frame without reopening the port.
  radio.setFaults({});
  line.Send(kActivate);
  // Had the silent commands been answered, their replies would come first.
  EXPECT_EQ(line.Receive(3), (Bytes{0xF0, 0xBB, 0x0D}));
}

// The first client is closed at the end of its block; the second must set the line again before
// sending.
TEST(SimulatedRadio, StaysUsableWhenTheProgramReopensThePort) {
  SimulatedRadio radio({kExample, {}, {}});
  {
    PtyClient first(radio.portPath());
    first.SetLine(B9600, Parity::Odd);
    first.Send(kRead);
    ASSERT_EQ(first.Receive(12), kExampleReply);
  }
  PtyClient again(radio.portPath());
  again.SetLine(B9600, Parity::Odd);
  again.Send(kActivate);
  EXPECT_EQ(again.Receive(3), (Bytes{0xF0, 0xBB, 0x0D}));
}

TEST(SimulatedRadio, VanishesAndReturnsBehindItsLink) {
  std::string folder = (std::filesystem::temp_directory_path() / "sim-link-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX inside folder's own buffer, so folder names the created directory
  // afterwards.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string link = folder + "/radio";
  {
    SimulatedRadio radio({kExample, {}, link});
    EXPECT_EQ(radio.portPath(), link);
    EXPECT_EQ(std::filesystem::read_symlink(link), radio.slavePath());

    PtyClient before(link);
    before.SetLine(B9600, Parity::Odd);
    // Vanish hangs up the open client and leaves the link unopenable. After Return, the link is
    // compared with slavePath again.
    radio.Vanish();
    EXPECT_TRUE(radio.vanished());
    EXPECT_TRUE(before.WaitForHangUp());
    EXPECT_FALSE(PtyClient(link).isOpen());

    radio.Return();
    EXPECT_FALSE(radio.vanished());
    EXPECT_EQ(std::filesystem::read_symlink(link), radio.slavePath());
    PtyClient after(link);
    ASSERT_TRUE(after.isOpen());
    after.SetLine(B9600, Parity::Odd);
    after.Send(kRead);
    EXPECT_EQ(after.Receive(12), kExampleReply);
  }
  // Destroying the radio removes its link; the directory is removed by the test itself.
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace morvane::sim

/*
 * Drives the link controller through serial input after start-up and checks what reaches the fake
 * view (notices, the seven fields and the timer flags) and the controller's LinkState. Every test
 * starts from Started, so a Read is already pending. Bytes go in through rig.serial.Receive; the
 * controller gathers them in its reply buffer and judges them against the pending operation. The
 * last test feeds random pieces and commands and checks the buffer's bound after every piece.
 */
#include <gtest/gtest.h>

#include <random>

#include "fakes.h"

namespace morvane::testing {
namespace {

// Twelve-byte parameter reply. test_frames encodes these same bytes for 227000 and 228500 kHz,
// 9600 and 4800 baud and odd parity, which are the field values expected below.
const std::vector<std::uint8_t> kReply =
    Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D});

// Start-up runs in the constructor, so each test begins with Read pending and no reply awaited, as
// test_startup checks.
struct Started : Rig {
  Started() { controller.StartUp(); }
};

TEST(SerialEvent, StartUpReadFilledFromPiecesAfterTheNoticeCloses) {
  Started rig;
  // One byte and then five: six bytes are held and no notice is raised, because a read keeps
  // waiting until twelve bytes are in.
  rig.serial.Receive({kReply.begin(), kReply.begin() + 1});
  rig.serial.Receive({kReply.begin() + 1, kReply.begin() + 6});
  EXPECT_TRUE(rig.view.notices.empty());
  EXPECT_EQ(rig.controller.state().replyBuffer.length(), 6u);
  rig.serial.Receive({kReply.begin() + 6, kReply.end()});
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "读取完毕！");
  EXPECT_EQ(rig.view.notices[0].kind, "plain");
  EXPECT_EQ(rig.view.fieldsAtNotice[0][5], "");  // filled only after OK
  // Fields 2 to 6 take the decoded interface rate, channel rate, parity text and the two
  // frequencies.
  const std::array<std::string, 7> expected{"227000", "227000", "9600", "4800", "奇", "227000", "228500"};
  EXPECT_EQ(rig.view.fields, expected);
  const LinkState& s = rig.controller.state();
  EXPECT_TRUE(s.replyBuffer.empty());
  EXPECT_TRUE(s.pollAllowed);
  EXPECT_FALSE(s.awaitingReply);
  EXPECT_EQ(s.pendingOperation, PendingOperation::Read);  // kept: a second reply is read again
  rig.serial.Receive(kReply);
  EXPECT_EQ(rig.view.notices.size(), 2u);
}

TEST(SerialEvent, OverlongInputAndNoiseAloneAreDroppedWhole) {
  Started rig;
  // Sixteen bytes from an F0 are dropped as a whole, the complete reply inside them included; the
  // three noise bytes after them hold no F0 and so are never kept.
  auto sixteen = kReply;
  sixteen.insert(sixteen.end(), {1, 2, 3, 4});
  rig.serial.Receive(sixteen);
  rig.serial.Receive(Bytes({0x00, 0x55, 0xAA}));
  EXPECT_TRUE(rig.view.notices.empty());
  EXPECT_EQ(rig.view.fields[5], "");
  EXPECT_TRUE(rig.controller.state().replyBuffer.empty());
}

TEST(SerialEvent, AReplyBehindStrayBytesIsReadAndShown) {
  Started rig;
  auto noisy = Bytes({0x55, 0x00});
  noisy.insert(noisy.end(), kReply.begin(), kReply.begin() + 4);
  // The two stray bytes before the F0 are discarded on arrival, so the reply completes once its
  // last eight bytes come.
  rig.serial.Receive(noisy);
  EXPECT_EQ(rig.controller.state().replyBuffer.length(), 4u);  // from its F0
  rig.serial.Receive({kReply.begin() + 4, kReply.end()});
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "读取完毕！");
  EXPECT_EQ(rig.view.fields[5], "227000");
  EXPECT_EQ(rig.view.fields[6], "228500");
}

TEST(SerialEvent, OtherEventsAndEmptyPiecesChangeNothing) {
  Started rig;
  // A device-lost event with input waiting leaves that input untouched, and an empty piece
  // afterwards raises no notice even with Read pending.
  rig.serial.pending = kReply;
  rig.serial.commEvent = kCommEventDeviceLost;
  rig.controller.OnSerialEvent();
  EXPECT_EQ(rig.serial.pending.size(), 12u);  // Input not read
  rig.serial.pending.clear();
  rig.serial.Receive({});
  EXPECT_TRUE(rig.view.notices.empty());
}

TEST(SerialEvent, AcknowledgementsJudgedForTheLastCommand) {
  // Each case gives the command run, the reply, the expected notice (nullptr when refused), and
  // whether timer 1 should be running afterwards.
  struct Case { void (LinkController::*command)(); std::vector<std::uint8_t> reply; const char* notice; bool timer; };
  const Case cases[] = {
      {&LinkController::WriteParameters, Bytes({0xF0, 0xEE, 0x0D}), "写入成功！", false},
      {&LinkController::WriteParameters, Bytes({0xF0, 0xEE, 0x3F, 0x55, 0x55}), "写入成功！", false},
      {&LinkController::WriteParameters, Bytes({0xF0, 0xEE, 0x00}), nullptr, true},
      {&LinkController::ActivateDevice, Bytes({0xF0, 0xBB, 0x3F}), "激活成功！", false},
      {&LinkController::ActivateDevice, Bytes({0xF0, 0xBB, 0x00}), nullptr, true},
  };
  for (const auto& c : cases) {
    Started rig;
    (rig.controller.*c.command)();
    // Forced true so that the refused cases can show the flag left standing and the confirmed
    // cases can show it cleared.
    rig.controller.state().awaitingReply = true;
    rig.serial.Receive(c.reply);
    EXPECT_EQ(rig.view.timerRunning[1], c.timer);
    if (c.notice) {
      ASSERT_EQ(rig.view.notices.size(), 1u);
      EXPECT_EQ(rig.view.notices[0].text, c.notice);
      EXPECT_FALSE(rig.controller.state().awaitingReply);
    } else {
      EXPECT_TRUE(rig.view.notices.empty());
      EXPECT_TRUE(rig.controller.state().awaitingReply);  // left to the failure tick
    }
    EXPECT_TRUE(rig.controller.state().replyBuffer.empty());
  }
}

TEST(SerialEvent, ReplyWithoutParityCodeClearsTheParityField) {
  Started rig;
  rig.serial.Receive(kReply);
  ASSERT_EQ(rig.view.fields[4], "奇");
  auto noParity = kReply;
  // Index 10 is the mode byte. 0x3E decodes as interface 4800, channel 9600 and parity code 3,
  // which has no text, so the parity field is emptied rather than left at its earlier value.
  noParity[10] = 0x3E;
  rig.controller.ReadParameters();
  rig.serial.Receive(noParity);
  EXPECT_EQ(rig.view.fields[2], "4800");
  EXPECT_EQ(rig.view.fields[3], "9600");
  EXPECT_EQ(rig.view.fields[4], "");
}

TEST(SerialEvent, StateIsSettledBeforeEachNotice) {
  Started rig;
  rig.controller.WriteParameters();
  bool settled = false;
  // Runs while the next notice is shown, so it sees the state exactly as any code running during
  // that notice would.
  rig.view.duringNextNotice.push_back([&] {
    const LinkState& s = rig.controller.state();
    settled = s.replyBuffer.empty() && s.pollAllowed && !s.awaitingReply;
  });
  rig.serial.Receive(Bytes({0xF0, 0xEE, 0x0D}));
  EXPECT_TRUE(settled);
}

// Whatever arrives, in whatever pieces and under whichever pending
// operation, the buffer is left empty or holding 1 to 15 bytes from an F0.
TEST(SerialEvent, RandomInputKeepsTheBufferInvariant) {
  std::mt19937 random(20261211);
  const std::uint8_t interesting[] = {0xF0, 0xAA, 0xCC, 0xEE, 0xBB, 0x0D, 0x3F, 0x00};
  void (LinkController::*commands[])() = {&LinkController::ReadParameters, &LinkController::WriteParameters,
                                          &LinkController::ActivateDevice, &LinkController::OnDetectTick,
                                          &LinkController::OnFailureTick};
  for (int round = 0; round < 300; ++round) {
    Started rig;
    for (int step = 0; step < 60; ++step) {
      if (random() % 4 == 0) (rig.controller.*commands[random() % 5])();
      std::vector<std::uint8_t> piece(random() % 18);
      // Half the bytes come from the frame starts, kinds, ends and acknowledgement codes, so
      // frames begin often enough to reach the sixteen-byte drop.
      for (auto& b : piece) b = random() % 2 ? interesting[random() % 8] : static_cast<std::uint8_t>(random());
      rig.serial.Receive(piece);
      const ReplyBuffer& buffer = rig.controller.state().replyBuffer;
      // at counts from 1 here: position 1 is the buffer's first byte.
      ASSERT_TRUE(buffer.empty() || (buffer.length() <= 15 && buffer.at(1) == 0xF0)) << round << ' ' << step;
    }
  }
}

}  // namespace
}  // namespace morvane::testing

/*
 * Tests JudgeReply, which classifies what a ReplyBuffer holds against the pending operation,
 * together with how ReplyBuffer assembles pieces. Wait means keep the buffer and read on; every
 * other outcome is final, and the caller then empties the buffer, as Feed does here. Append drops
 * bytes that come before a buffer's first F0, so a non-empty buffer begins at a frame start.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/reply.h"

namespace morvane {
namespace {

using Outcome = ReplyOutcome;
using Op = PendingOperation;

std::vector<Byte> Bytes(std::initializer_list<int> values) {
  std::vector<Byte> out;
  for (int v : values) out.push_back(static_cast<Byte>(v));
  return out;
}

// The same twelve-byte parameter reply that the link tests use.
const std::vector<Byte> kReply = Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D});

// Uses a fresh buffer per call, filled by a single Append.
Outcome Judge(const std::vector<Byte>& bytes, Op pending) {
  ReplyBuffer buffer;
  buffer.Append(bytes);
  return JudgeReply(buffer, pending);
}

std::vector<Byte> Concat(std::vector<Byte> a, const std::vector<Byte>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(JudgeReply, DispatchTable) {
  const auto echo = Concat(Bytes({0xF0, 0xCC, 0x0D}), kReply);  // 15 bytes
  struct Case { const char* name; std::vector<Byte> bytes; Op pending; Outcome outcome; };
  // A handshake accepts a parameter reply, with or without the read command's three-byte echo
  // before it, plus trailing bytes up to fifteen in all; an echo followed by only part of a reply
  // still waits. A read takes twelve bytes starting F0 AA, discards twelve bytes of any other
  // frame, and waits below twelve. A write is confirmed by F0 EE with 0D or 3F third, and an
  // activation by F0 BB 3F; a wrong third byte or the other command's kind refuses. With nothing
  // pending, even a full reply waits, and sixteen bytes drop.
  const Case cases[] = {
      {"handshake reply", kReply, Op::Handshake, Outcome::DeviceFound},
      {"handshake probe echo", echo, Op::Handshake, Outcome::DeviceFound},
      {"handshake echo incomplete", Bytes({0xF0, 0xCC, 0x0D}), Op::Handshake, Outcome::Wait},
      {"handshake echo of 12", std::vector<Byte>(echo.begin(), echo.begin() + 12), Op::Handshake, Outcome::Wait},
      {"handshake echo of 14", std::vector<Byte>(echo.begin(), echo.begin() + 14), Op::Handshake, Outcome::Wait},
      {"handshake reply with 1 more", Concat(kReply, Bytes({1})), Op::Handshake, Outcome::DeviceFound},
      {"handshake reply with 3 more", Concat(kReply, Bytes({1, 2, 3})), Op::Handshake, Outcome::DeviceFound},
      {"handshake partial reply", std::vector<Byte>(kReply.begin(), kReply.begin() + 11), Op::Handshake,
       Outcome::Wait},
      {"handshake ack", Bytes({0xF0, 0xEE, 0x0D}), Op::Handshake, Outcome::Wait},
      {"read reply", kReply, Op::Read, Outcome::ParametersRead},
      {"read reply with trailing bytes", Concat(kReply, Bytes({1, 2, 3})), Op::Read, Outcome::ParametersRead},
      {"read partial", std::vector<Byte>(kReply.begin(), kReply.begin() + 11), Op::Read, Outcome::Wait},
      {"read other frame short", Bytes({0xF0, 0xCC, 0x0D}), Op::Read, Outcome::Wait},
      {"read other frame of 12", std::vector<Byte>(echo.begin(), echo.begin() + 12), Op::Read,
       Outcome::ReadDiscarded},
      {"write ack 0D", Bytes({0xF0, 0xEE, 0x0D}), Op::Write, Outcome::WriteConfirmed},
      {"write ack 3F", Bytes({0xF0, 0xEE, 0x3F}), Op::Write, Outcome::WriteConfirmed},
      {"write ack with more", Bytes({0xF0, 0xEE, 0x0D, 0x55, 0x55}), Op::Write, Outcome::WriteConfirmed},
      {"write wrong ack", Bytes({0xF0, 0xEE, 0x00}), Op::Write, Outcome::WriteRefused},
      {"write gets activate ack", Bytes({0xF0, 0xBB, 0x0D}), Op::Write, Outcome::WriteRefused},
      {"write ack too short", Bytes({0xF0, 0xEE}), Op::Write, Outcome::Wait},
      {"activate ack", Bytes({0xF0, 0xBB, 0x3F}), Op::Activate, Outcome::ActivateConfirmed},
      {"activate gets write ack", Bytes({0xF0, 0xEE, 0x0D}), Op::Activate, Outcome::ActivateRefused},
      {"nothing pending", kReply, Op::None, Outcome::Wait},
      {"stray byte before F0 AA", Bytes({0x00, 0xF0, 0xAA}), Op::Read, Outcome::Wait},
      {"sixteen bytes", Concat(kReply, Bytes({1, 2, 3, 4})), Op::Read, Outcome::Drop},
      {"sixteen bytes, nothing pending", Concat(kReply, Bytes({1, 2, 3, 4})), Op::None, Outcome::Drop},
  };
  for (const auto& c : cases) EXPECT_EQ(Judge(c.bytes, c.pending), c.outcome) << c.name;
}

// Pieces fed as the receive handler feeds them: each appended, the buffer
// judged, and emptied on every outcome but Wait. The outcomes other than
// Wait, in order.
std::vector<Outcome> Feed(const std::vector<std::vector<Byte>>& pieces, Op pending) {
  ReplyBuffer buffer;
  std::vector<Outcome> outcomes;
  for (const auto& piece : pieces) {
    buffer.Append(piece);
    const Outcome outcome = JudgeReply(buffer, pending);
    // Wait keeps the buffer, so the next piece extends the same frame.
    if (outcome == Outcome::Wait) continue;
    outcomes.push_back(outcome);
    // Reset after each final outcome, so a later piece starts a new frame; bytes trailing a judged
    // frame in the same piece are lost along with it.
    buffer.Reset();
  }
  return outcomes;
}

TEST(ReplyAssembly, RepliesBehindLineNoiseAreFound) {
  const auto ack = Bytes({0xF0, 0xEE, 0x0D});
  // The reply cut after six bytes, for the cases that split it across pieces.
  const auto half = std::vector<Byte>(kReply.begin(), kReply.begin() + 6);
  const auto rest = std::vector<Byte>(kReply.begin() + 6, kReply.end());
  using Pieces = std::vector<std::vector<Byte>>;
  struct Case { const char* name; Pieces pieces; Op pending; std::vector<Outcome> outcomes; };
  // Noise before the first F0 is discarded, even when split across pieces, so the reply behind it
  // is judged as if it had come alone; noise with no F0 produces no outcome at all.
  const Case cases[] = {
      {"one stray byte", {Concat(Bytes({0x55}), kReply)}, Op::Read, {Outcome::ParametersRead}},
      {"two stray bytes", {Concat(Bytes({0x55, 0x00}), kReply)}, Op::Read, {Outcome::ParametersRead}},
      {"several stray bytes", {Concat(Bytes({0x00, 0xFF, 0x0D, 0xAA, 0x55}), kReply)}, Op::Read,
       {Outcome::ParametersRead}},
      {"noise and reply split across pieces", {Bytes({0x55}), Concat(Bytes({0x00}), half), rest}, Op::Read,
       {Outcome::ParametersRead}},
      {"noise alone in its piece", {Bytes({0x55, 0x00}), kReply}, Op::Read, {Outcome::ParametersRead}},
      {"noise before a handshake answer", {Concat(Bytes({0x55, 0x00}), kReply)}, Op::Handshake,
       {Outcome::DeviceFound}},
      {"noise before a write acknowledgement", {Concat(Bytes({0x55, 0x00}), ack)}, Op::Write,
       {Outcome::WriteConfirmed}},
      // More than fifteen bytes arrived, but the reply behind the noise is twelve.
      {"long noise before a reply", {Concat(Bytes({1, 2, 3, 4, 5, 6}), kReply)}, Op::Read,
       {Outcome::ParametersRead}},
      {"noise with no reply behind it", {Bytes({0x55, 0x00}), Bytes({0x12, 0x34, 0x56})}, Op::Read, {}},
      // Bytes after an F0 belong to the frame it starts: a stray F0 in the
      // noise is taken for a frame, as without noise.
      {"stray F0 before a reply", {Concat(Bytes({0xF0, 0x55}), kReply)}, Op::Read, {Outcome::ReadDiscarded}},
      {"stray F0 before an acknowledgement", {Concat(Bytes({0xF0, 0x55}), ack)}, Op::Write,
       {Outcome::WriteRefused}},
      {"a reply without noise", {kReply}, Op::Read, {Outcome::ParametersRead}},
      {"sixteen bytes from an F0", {Concat(kReply, Bytes({1, 2, 3, 4}))}, Op::Read, {Outcome::Drop}},
  };
  for (const auto& c : cases) EXPECT_EQ(Feed(c.pieces, c.pending), c.outcomes) << c.name;
}

TEST(ReplyAssembly, TheBufferKeepsTheReplyFromItsFirstByte) {
  ReplyBuffer buffer;
  // The two noise bytes are dropped, and the buffer begins at the F0.
  buffer.Append(Bytes({0x55, 0x00, 0xF0, 0xAA}));
  EXPECT_EQ(std::vector<Byte>(buffer.bytes().begin(), buffer.bytes().end()), Bytes({0xF0, 0xAA}));
  buffer.Append(Bytes({0x00, 0x55}));  // inside a reply: kept
  EXPECT_EQ(buffer.length(), 4u);
  buffer.Reset();
  // After Reset the buffer holds no frame start, so noise is dropped again.
  buffer.Append(Bytes({0x55, 0x00}));
  EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace morvane

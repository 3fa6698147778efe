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

const std::vector<Byte> kReply = Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D});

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
      {"first byte not F0", Bytes({0x00, 0xF0, 0xAA}), Op::Read, Outcome::Drop},
      {"sixteen bytes", Concat(kReply, Bytes({1, 2, 3, 4})), Op::Read, Outcome::Drop},
      {"sixteen bytes, nothing pending", Concat(kReply, Bytes({1, 2, 3, 4})), Op::None, Outcome::Drop},
  };
  for (const auto& c : cases) EXPECT_EQ(Judge(c.bytes, c.pending), c.outcome) << c.name;
}

TEST(OperationText, NamesEachOperation) {
  EXPECT_EQ(OperationText(Op::None), "");
  EXPECT_EQ(OperationText(Op::Handshake), "握手");
  EXPECT_EQ(OperationText(Op::Read), "读取");
  EXPECT_EQ(OperationText(Op::Write), "写入");
  EXPECT_EQ(OperationText(Op::Activate), "激活");
}

}  // namespace
}  // namespace morvane

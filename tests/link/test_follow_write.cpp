#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "fakes.h"

namespace morvane::testing {
namespace {

const std::vector<std::uint8_t> kWriteAck = Bytes({0xF0, 0xEE, 0x0D});

std::string WriteFrameOf(const LinkController& controller) {
  return "out " + HexText(*EncodeWriteCommand(*controller.EnteredParameters()));
}

// Start-up leaves the port at 4800,N,8,1. Once "写入成功！" is closed the port
// follows the radio to the rate and parity written, and the next read goes
// out there; otherwise it stays where it is.
TEST(FollowWrite, ThePortMovesToTheWrittenRateAndParityAfterTheNotice) {
  struct Case {
    const char* name;
    std::array<int, 3> lists;  // Combo1, Combo2, Combo3
    std::vector<std::uint8_t> ack;
    const char* movedTo;  // nullptr: the port stays
  };
  const Case cases[] = {
      {"rate and parity", {3, 2, 1}, kWriteAck, "9600,O,8,1"},
      {"rate only", {3, 2, 0}, kWriteAck, "9600,N,8,1"},
      {"parity only", {2, 2, 2}, kWriteAck, "4800,E,8,1"},
      {"neither", {2, 2, 0}, kWriteAck, nullptr},
      {"channel rate only", {2, 3, 0}, kWriteAck, nullptr},
      {"refused", {3, 2, 1}, Bytes({0xF0, 0xEE, 0x00}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started rig;
    rig.view.selected = {c.lists[0], c.lists[1], c.lists[2], 0};
    const std::string write = WriteFrameOf(rig.controller);
    rig.controller.WriteParameters();
    std::vector<std::string> logWhileShown;
    rig.view.duringNextNotice.push_back([&] { logWhileShown = rig.serial.log; });
    rig.serial.Receive(c.ack);
    if (rig.view.timerRunning[1]) rig.controller.OnFailureTick();
    ASSERT_EQ(rig.view.notices.size(), 1u);
    EXPECT_EQ(rig.view.notices[0].text, c.ack == kWriteAck ? "写入成功！" : "写入不成功!");
    EXPECT_EQ(logWhileShown, std::vector<std::string>{write});

    rig.controller.ReadParameters();
    std::vector<std::string> expected{write};
    if (c.movedTo) {
      expected.push_back("close");
      expected.push_back(std::string("open 1 ") + c.movedTo);
    }
    expected.push_back("out F0 CC 0D");
    EXPECT_EQ(rig.serial.log, expected);
    EXPECT_EQ(rig.serial.settings, c.movedTo ? c.movedTo : "4800,N,8,1");
  }
}

// The lists may change while the acknowledgement is on its way; the radio
// took what the frame carried.
TEST(FollowWrite, FollowsTheFrameSentNotTheListsAtTheAcknowledgement) {
  Started rig;
  rig.view.selected = {3, 2, 1, 0};
  rig.controller.WriteParameters();
  rig.view.SelectListEntry(ListId::Combo1, 0);
  rig.view.SelectListEntry(ListId::Combo3, 2);
  rig.serial.log.clear();
  rig.serial.Receive(kWriteAck);
  EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"close", "open 1 9600,O,8,1"}));
}

TEST(FollowWrite, AnAcknowledgementJudgedForAnotherOperationLeavesThePort) {
  Started rig;
  rig.view.selected = {3, 2, 1, 0};
  rig.controller.WriteParameters();
  rig.controller.ActivateDevice();
  rig.serial.log.clear();
  rig.serial.Receive(Bytes({0xF0, 0xBB, 0x0D}));
  rig.serial.Receive(kWriteAck);  // the write's, late: a wrong activation acknowledgement
  EXPECT_EQ(rig.view.notices.at(0).text, "激活成功！");
  EXPECT_TRUE(rig.serial.log.empty());
  EXPECT_EQ(rig.serial.settings, "4800,N,8,1");
}

// The radio's parameters read into the display, as a reply to a read brings them.
void ReadRadio(Started& rig, RateCode interfaceRate, RateCode channelRate, ParityCode parity) {
  const auto reply = EncodeWriteCommand({433500, 434000, interfaceRate, channelRate, parity});
  rig.controller.ReadParameters();
  rig.serial.Receive(std::vector<std::uint8_t>(reply->begin(), reply->end()));
  rig.view.notices.clear();
  rig.serial.log.clear();
}

TEST(WriteQuestion, NamesEachChangeOfRateOrParityAgainstWhatWasRead) {
  using R = RateCode;
  using P = ParityCode;
  struct Read {
    RateCode interfaceRate, channelRate;
    ParityCode parity;
  };
  struct Case {
    const char* name;
    std::optional<Read> read;
    std::array<int, 3> lists;  // Combo1, Combo2, Combo3
    const char* transmit;
    std::optional<std::string> question;
  };
  const Case cases[] = {
      {"nothing read yet", std::nullopt, {3, 2, 1}, "227000", std::nullopt},
      {"all alike", Read{R::R9600, R::R4800, P::Odd}, {3, 2, 1}, "435125", std::nullopt},
      {"rate and parity",
       Read{R::R9600, R::R9600, P::Odd},
       {0, 3, 0},
       "435125",
       "写入将改变以下参数：\n接口速率 9600 → 1200\n校验格式 奇 → 无\n确定要写入吗？"},
      {"all three",
       Read{R::R9600, R::R9600, P::Odd},
       {0, 0, 0},
       "227000",
       "写入将改变以下参数：\n接口速率 9600 → 1200\n信道速率 9600 → 1200\n校验格式 奇 → 无\n确定要写入吗？"},
      {"channel rate only", Read{R::R2400, R::R1200, P::Even}, {1, 3, 2}, "227000",
       "写入将改变以下参数：\n信道速率 1200 → 9600\n确定要写入吗？"},
      {"a frequency the write refuses", Read{R::R9600, R::R9600, P::Odd}, {0, 0, 0}, "99999", std::nullopt},
      {"a frequency too large to read", Read{R::R9600, R::R9600, P::Odd}, {0, 0, 0}, "1e999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started rig;
    if (c.read) ReadRadio(rig, c.read->interfaceRate, c.read->channelRate, c.read->parity);
    rig.view.selected = {c.lists[0], c.lists[1], c.lists[2], 0};
    rig.view.fields[0] = c.transmit;
    const auto pending = rig.controller.state().pendingOperation;
    EXPECT_EQ(rig.controller.WriteQuestion(), c.question);
    // Asking sends and shows nothing.
    EXPECT_TRUE(rig.serial.log.empty());
    EXPECT_TRUE(rig.view.notices.empty());
    EXPECT_EQ(rig.controller.state().pendingOperation, pending);
  }
}

// The question compares values: what the display's fields say, in whichever
// words, does not enter into it.
TEST(WriteQuestion, IsTheSameWhateverWordsTheDisplayShows) {
  Started rig;
  ReadRadio(rig, RateCode::R9600, RateCode::R4800, ParityCode::Odd);
  rig.view.selected = {0, 2, 1, 0};
  const std::optional<std::string> question = "写入将改变以下参数：\n接口速率 9600 → 1200\n确定要写入吗？";
  ASSERT_EQ(rig.controller.WriteQuestion(), question);
  // The display in English, as a window that switched its words would show it.
  for (const Language language : {Language::English, Language::Chinese}) {
    rig.view.fields[2] = "9600";
    rig.view.fields[3] = "4800";
    rig.view.fields[4] = std::string(ParityText(ParityCode::Odd, language));
    EXPECT_EQ(rig.controller.WriteQuestion(), question);
  }
  // Nor does a display emptied or overwritten by something else.
  rig.view.fields[2] = rig.view.fields[3] = rig.view.fields[4] = "";
  EXPECT_EQ(rig.controller.WriteQuestion(), question);
  rig.view.selected = {3, 2, 1, 0};
  rig.view.fields[4] = "Odd";
  EXPECT_EQ(rig.controller.WriteQuestion(), std::nullopt);
}

}  // namespace
}  // namespace morvane::testing

/*
 * Tests the radio frame codec. EncodeWriteCommand turns RadioParameters (two frequencies in kHz,
 * two rate codes and a parity code) into a twelve-byte frame, and DecodeParameterReply reads the
 * same layout back into texts. As the tests index it, bytes 2 to 5 hold the transmit frequency and
 * bytes 6 to 9 the receive frequency, both in Hz, and byte 10 is the mode byte. The rate and
 * parity tables map list positions, baud numbers and texts to codes, and ParseFrequencyEntry reads
 * a frequency typed as text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/frames.h"

namespace morvane {
namespace {

// Takes ints so that byte literals above 0x7F need no cast at each use.
std::vector<Byte> Bytes(std::initializer_list<int> values) {
  std::vector<Byte> out;
  for (int v : values) out.push_back(static_cast<Byte>(v));
  return out;
}

// Returns an empty vector when encoding fails, so the caller's comparisons fail instead of
// dereferencing an empty optional.
std::vector<Byte> Encoded(const RadioParameters& p) {
  const auto frame = EncodeWriteCommand(p);
  EXPECT_TRUE(frame.has_value());
  return frame ? std::vector<Byte>(frame->begin(), frame->end()) : std::vector<Byte>{};
}

TEST(WriteCommand, WorkedExampleByteForByte) {
  // List positions 3, 2 and 1 give 9600, 4800 and odd; the expected frame is the same reply that
  // the serial tests decode back to these values.
  const RadioParameters p{227000, 228500, RateCodeFromListIndex(3), RateCodeFromListIndex(2),
                          ParityCodeFromListIndex(1)};
  EXPECT_EQ(Encoded(p), Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D}));
}

TEST(WriteCommand, InitialEntriesFrame) {
  const RadioParameters p{227000, 227000, RateCodeFromListIndex(0), RateCodeFromListIndex(0),
                          ParityCodeFromListIndex(0)};
  // With all codes zero, only the mode byte's top two bits remain, giving C0.
  EXPECT_EQ(Encoded(p), Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0xC0, 0xBE, 0x87, 0x0D, 0xC0, 0x0D}));
}

TEST(WriteCommand, FrequencyBytes) {
  struct Case { double kHz; std::vector<Byte> bytes; };
  // Frequencies become Hz as kHz times 1000, rounded half to even, stored lowest byte first in
  // two's complement: -0.001 kHz is -1 Hz, so every byte is FF.
  const Case cases[] = {
      {227000, Bytes({0xC0, 0xBE, 0x87, 0x0D})},
      {100000, Bytes({0x00, 0xE1, 0xF5, 0x05})},
      {999999, Bytes({0x18, 0xC6, 0x9A, 0x3B})},
      {0, Bytes({0x00, 0x00, 0x00, 0x00})},
      {100000.0005, Bytes({0x00, 0xE1, 0xF5, 0x05})},  // 100000000.5 -> even 100000000
      {100000.0015, Bytes({0x02, 0xE1, 0xF5, 0x05})},  // 100000001.5 -> even 100000002
      {-0.001, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& c : cases) {
    const auto frame = Encoded({c.kHz, c.kHz, RateCode::R1200, RateCode::R1200, ParityCode::None});
    ASSERT_EQ(frame.size(), kWriteCommandLength);
    EXPECT_EQ(std::vector<Byte>(frame.begin() + 2, frame.begin() + 6), c.bytes) << c.kHz;
    EXPECT_EQ(std::vector<Byte>(frame.begin() + 6, frame.begin() + 10), c.bytes) << c.kHz;
  }
}

TEST(WriteCommand, FailsOutsideSigned32BitHz) {
  // 2147483.648 kHz is 2^31 Hz, one past the signed 32-bit range, while the exact limits still
  // encode. The empty braces give each code its zero value.
  EXPECT_FALSE(EncodeWriteCommand({2147483.648, 227000, {}, {}, {}}));
  EXPECT_FALSE(EncodeWriteCommand({227000, -2147483.649, {}, {}, {}}));
  EXPECT_TRUE(EncodeWriteCommand({2147483.647, -2147483.648, {}, {}, {}}));
}

TEST(WriteCommand, ModeByteFromListPositions) {
  struct Case { int interface, channel, parity; Byte mode; };
  // The cases fit this mode byte layout: interface code in bits 0-1, channel code in bits 2-3,
  // parity bits in 4-5, and bits 6-7 set. For example, 3, 2 and odd give 11, 10 and 10 under C0,
  // which is EB.
  const Case cases[] = {
      {0, 0, 0, 0xC0}, {3, 2, 1, 0xEB}, {0, 0, 2, 0xD0}, {1, 3, 0, 0xCD},
      {-1, -1, -1, 0xC0},  // lists without a selection count as their first entry
      {4, 7, 3, 0xC0},
  };
  for (const auto& c : cases) {
    const auto frame = Encoded({227000, 227000, RateCodeFromListIndex(c.interface),
                                RateCodeFromListIndex(c.channel), ParityCodeFromListIndex(c.parity)});
    EXPECT_EQ(frame.at(10), c.mode) << c.interface << ' ' << c.channel << ' ' << c.parity;
  }
}

// The rate lists hold the rates slowest first, so a list position is the
// code; the parity list is none, odd, even, so for odd and even it is not.
TEST(RateAndParityTables, ListPositionsLookupsAndCodesAgree) {
  const char* const texts[] = {"1200", "2400", "4800", "9600"};
  const int bauds[] = {1200, 2400, 4800, 9600};
  ASSERT_EQ(kRates.size(), std::size(texts));
  for (int i = 0; i < 4; ++i) {
    const RateCode code = RateCodeFromListIndex(i);
    EXPECT_EQ(static_cast<int>(code), i);
    EXPECT_EQ(ListIndexOf(code), i);
    EXPECT_EQ(RateText(code), texts[i]);
    EXPECT_EQ(RateBaud(code), bauds[i]);
    EXPECT_EQ(RateCodeFromBaud(bauds[i]), code);
    EXPECT_EQ(RateCodeFromText(texts[i]), code);
  }
  for (const int index : {-1, 4}) EXPECT_EQ(RateCodeFromListIndex(index), RateCode::R1200) << index;
  EXPECT_EQ(RateCodeFromBaud(19200), std::nullopt);
  // Lookup by baud takes a double and matches only an exact rate.
  EXPECT_EQ(RateCodeFromBaud(9600.5), std::nullopt);
  // Text lookup needs the exact text, so a leading zero fails.
  EXPECT_EQ(RateCodeFromText("09600"), std::nullopt);

  const ParityCode parities[] = {ParityCode::None, ParityCode::Odd, ParityCode::Even};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ParityCodeFromListIndex(i), parities[i]);
    EXPECT_EQ(ListIndexOf(parities[i]), i);
  }
  for (const int index : {-1, 3}) EXPECT_EQ(ParityCodeFromListIndex(index), ParityCode::None) << index;
  // Parity bits 1 and 2 read as even and odd, the reverse of list positions 1 and 2; bits value 3
  // has no parity.
  EXPECT_EQ(ParityCodeFromBits(1), ParityCode::Even);
  EXPECT_EQ(ParityCodeFromBits(2), ParityCode::Odd);
  EXPECT_EQ(ParityCodeFromBits(3), std::nullopt);
}

TEST(ParameterReply, DecodesWorkedExample) {
  const auto reply = Bytes({0xF0, 0xAA, 0xC0, 0xBE, 0x87, 0x0D, 0x20, 0xA2, 0x9E, 0x0D, 0xEB, 0x0D});
  const ParameterTexts texts = DecodeParameterReply(reply);
  EXPECT_EQ(texts.transmitText, "227000");
  EXPECT_EQ(texts.receiveText, "228500");
  EXPECT_EQ(RateText(texts.interfaceRate), "9600");
  EXPECT_EQ(RateText(texts.channelRate), "4800");
  EXPECT_EQ(texts.parity, ParityCode::Odd);
}

TEST(ParameterReply, ModeByteTexts) {
  struct Case { int mode; const char* interface; const char* channel; std::optional<ParityCode> parity; };
  const Case cases[] = {
      {0x2B, "9600", "4800", ParityCode::Odd}, {0xEB, "9600", "4800", ParityCode::Odd},  // bits 6 and 7 ignored
      {0x00, "1200", "1200", ParityCode::None}, {0x14, "1200", "2400", ParityCode::Even},
      {0x3E, "4800", "9600", std::nullopt},  // parity code 3 has no text
  };
  for (const auto& c : cases) {
    // Eleven bytes are enough: the decoder reads up to the mode byte at index 10 and needs no
    // closing byte.
    auto reply = Bytes({0xF0, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, c.mode});
    const ParameterTexts texts = DecodeParameterReply(reply);
    EXPECT_EQ(RateText(texts.interfaceRate), c.interface) << c.mode;
    EXPECT_EQ(RateText(texts.channelRate), c.channel) << c.mode;
    EXPECT_EQ(texts.parity, c.parity) << c.mode;
  }
}

TEST(ParameterReply, FrequencyTexts) {
  struct Case { std::vector<Byte> hz; const char* text; };
  const Case cases[] = {
      {Bytes({0xC0, 0xBE, 0x87, 0x0D}), "227000"},
      {Bytes({0x7C, 0x2D, 0xDD, 0x19}), "433925.5"},  // 433925500 Hz
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "-0.001"},    // -1 Hz
      {Bytes({0x00, 0x00, 0x00, 0x80}), "-2147483.648"},
      {Bytes({0x0C, 0xF0, 0x0D, 0xF0}), "-267522.036"},  // F0 and 0D inside the field
      {Bytes({0x0A, 0x00, 0x00, 0x00}), "0.01"},
      {Bytes({0x00, 0x00, 0x00, 0x00}), "0"},
  };
  for (const auto& c : cases) {
    std::vector<Byte> reply = Bytes({0xF0, 0xAA});
    reply.insert(reply.end(), c.hz.begin(), c.hz.end());
    reply.insert(reply.end(), c.hz.begin(), c.hz.end());
    reply.push_back(0xC0);
    const ParameterTexts texts = DecodeParameterReply(reply);
    EXPECT_EQ(texts.transmitText, c.text);
    EXPECT_EQ(texts.receiveText, c.text);
  }
}

TEST(ParameterReply, RoundTripsFramesContainingStartAndEndBytes) {
  // 227000 kHz carries 0D in its top byte; pick values with F0 and 0D inside.
  for (double kHz : {227000.0, 251662.0, 999999.0, 100000.0, 4027.853}) {
    const auto frame = Encoded({kHz, kHz, RateCode::R2400, RateCode::R9600, ParityCode::Even});
    // Decoding reads fixed positions, so an F0 or 0D inside a frequency does not cut the frame
    // short.
    const ParameterTexts texts = DecodeParameterReply(frame);
    EXPECT_EQ(ParseFrequencyEntry(texts.transmitText), kHz);
    EXPECT_EQ(texts.parity, ParityCode::Even);
  }
}

TEST(ParseFrequencyEntry, ReadsTheNumberTheTextBeginsWith) {
  struct Case { const char* text; double value; };
  const Case cases[] = {
      {"227000", 227000}, {"", 0}, {"abc", 0}, {"12ab", 12}, {"1 2 3", 123}, {" \t\n99", 99},
      {"1.5", 1.5}, {".5", 0.5}, {"5.", 5}, {"2e6", 2e6}, {"2E+3", 2000}, {"25e-1", 2.5},
      {"3e", 3}, {"3e+", 3}, {"1.2.3", 1.2}, {"1 e 3", 1000}, {"-5", 0}, {"１２", 0},
      {"1e-400", 0}, {"0e999", 0},
  };
  for (const auto& c : cases) {
    const auto value = ParseFrequencyEntry(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
  }
}

TEST(ParseFrequencyEntry, FailsOnlyForNumbersTooLargeToRepresent) {
  EXPECT_FALSE(ParseFrequencyEntry("1e999"));
  EXPECT_FALSE(ParseFrequencyEntry(std::string(400, '9')));
  EXPECT_TRUE(ParseFrequencyEntry("1e308"));
}

}  // namespace
}  // namespace morvane

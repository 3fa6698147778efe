/*
 * Tests the text form of serial line settings (baud rate, parity letter, data bits, stop bits),
 * the checks on it, the settings derived from radio parameters, and two controller calls built on
 * them. Parsing, formatting and checking are tested as pure functions against tables;
 * UseLineSettings and EnteredParameters run on a started rig and are judged by the fake port's
 * log, the controller state and the frames sent.
 */
#include "protocol/line_settings.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fakes.h"

namespace morvane {

// These overloads sit in namespace morvane so that googletest finds them by argument-dependent
// lookup and prints a failing value as its settings text or error description.
void PrintTo(const LineSettings& settings, std::ostream* os) { *os << FormatLineSettings(settings); }
void PrintTo(LineSettingsError error, std::ostream* os) { *os << Describe(error); }

namespace testing {
namespace {

// Each text must parse to its value, the value must format to one written form (uppercase parity,
// no leading zeros, all four parts) and that form must parse back to the same value.
TEST(LineSettingsText, ReadsEveryPartAndIsWrittenBackInOneForm) {
  struct Case {
    const char* text;
    LineSettings settings;
    const char* written;
  };
  const Case cases[] = {
      {"4800,N,8,1", {4800, LineParity::None, 8, 1}, "4800,N,8,1"},
      {"9600,o,8,1", {9600, LineParity::Odd, 8, 1}, "9600,O,8,1"},
      {"1200,e,7,2", {1200, LineParity::Even, 7, 2}, "1200,E,7,2"},
      {"19200,M,5,1", {19200, LineParity::Mark, 5, 1}, "19200,M,5,1"},
      {"4000000,s,6,2", {4'000'000, LineParity::Space, 6, 2}, "4000000,S,6,2"},
      {"1,N,8,1", {1, LineParity::None, 8, 1}, "1,N,8,1"},
      {"09600,N,08,1", {9600, LineParity::None, 8, 1}, "9600,N,8,1"},
      // The short form: 8 data bits and 1 stop bit.
      {"9600,o", {9600, LineParity::Odd, 8, 1}, "9600,O,8,1"},
      {"2400,M", {2400, LineParity::Mark, 8, 1}, "2400,M,8,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The parse result is compared whole, so a value and an error can never compare equal.
    EXPECT_EQ(ParseLineSettings(c.text), ParsedLineSettings(c.settings));
    EXPECT_EQ(FormatLineSettings(c.settings), c.written);
    EXPECT_EQ(ParseLineSettings(c.written), ParsedLineSettings(c.settings));
  }
}

// The rule shown by the table: only two or four comma-separated parts are a Form; otherwise the
// first wrong part is named, baud rate first, then parity, data bits and stop bits.
TEST(LineSettingsText, AnErrorNamesThePartThatIsWrong) {
  struct Case {
    const char* text;
    LineSettingsError error;
  };
  const Case cases[] = {
      {"", LineSettingsError::Form},
      {"9600,N,8", LineSettingsError::Form},
      {"9600", LineSettingsError::Form},
      {"9600,X", LineSettingsError::Parity},
      {"96OO,N", LineSettingsError::BaudRate},
      {"9600,N,8,1,", LineSettingsError::Form},
      {"9600;N;8;1", LineSettingsError::Form},
      {"abcd,N,8,1", LineSettingsError::BaudRate},
      {",N,8,1", LineSettingsError::BaudRate},
      {" 9600,N,8,1", LineSettingsError::BaudRate},
      {"0,N,8,1", LineSettingsError::BaudRate},
      {"-9600,N,8,1", LineSettingsError::BaudRate},
      {"4000001,N,8,1", LineSettingsError::BaudRate},
      {"9600,X,8,1", LineSettingsError::Parity},
      {"9600,NO,8,1", LineSettingsError::Parity},
      {"9600,,8,1", LineSettingsError::Parity},
      {"9600,N,9,1", LineSettingsError::DataBits},
      {"9600,N,4,1", LineSettingsError::DataBits},
      {"9600,N,,1", LineSettingsError::DataBits},
      {"9600,N,8,3", LineSettingsError::StopBits},
      {"9600,N,8,1x", LineSettingsError::StopBits},
      {"9600,N,8,0", LineSettingsError::StopBits},
      // The first part that is wrong is named.
      {"0,X,9,3", LineSettingsError::BaudRate},
      {"9600,X,9,3", LineSettingsError::Parity},
  };
  // Baud rates from 1 to 4000000 are taken, data bits 5 to 8 and stop bits 1 or 2, with no spaces
  // or signs allowed.
  for (const Case& c : cases) EXPECT_EQ(ParseLineSettings(c.text), ParsedLineSettings(c.error)) << c.text;
  // A value is judged as its text would be.
  EXPECT_EQ(CheckLineSettings({0, LineParity::None, 8, 1}), LineSettingsError::BaudRate);
  EXPECT_EQ(CheckLineSettings({9600, LineParity::None, 9, 1}), LineSettingsError::DataBits);
  EXPECT_EQ(CheckLineSettings({9600, LineParity::None, 8, 3}), LineSettingsError::StopBits);
  EXPECT_EQ(CheckLineSettings({9600, LineParity::Even, 7, 2}), std::nullopt);
}

// Each parity has one uppercase letter, and parsing also takes the lowercase one.
TEST(LineSettingsText, TheParityLetterIsReadInEitherCase) {
  const std::pair<LineParity, char> letters[] = {{LineParity::None, 'N'}, {LineParity::Odd, 'O'},
                                                 {LineParity::Even, 'E'}, {LineParity::Mark, 'M'},
                                                 {LineParity::Space, 'S'}};
  for (const auto& [parity, letter] : letters) {
    EXPECT_EQ(ParityLetter(parity), letter);
    EXPECT_EQ(ParseParityLetter(std::string(1, letter)), parity);
    // Turns the uppercase letter into lowercase, e.g. 'N' - 'A' + 'a' gives 'n'.
    EXPECT_EQ(ParseParityLetter(std::string(1, static_cast<char>(letter - 'A' + 'a'))), parity);
  }
  // Only a single letter is read: empty text, an unknown letter, two letters or a trailing space
  // give nullopt.
  for (const char* text : {"", "X", "x", "NO", "N "}) EXPECT_EQ(ParseParityLetter(text), std::nullopt) << text;
}

// The radio talks at its interface rate and parity, 8 data bits, 1 stop bit;
// only those of the detection cycle are the radio's.
TEST(LineSettingsFor, TheRadiosOwnAreInTheDetectionCycle) {
  // Interface and channel rates differ in the first two rows, so the expected baud rate (1200,
  // then 9600) shows that the interface rate is the one used.
  const RadioParameters parameters[] = {{227000, 227000, RateCode::R1200, RateCode::R9600, ParityCode::None},
                                        {227000, 227000, RateCode::R9600, RateCode::R1200, ParityCode::Odd},
                                        {227000, 227000, RateCode::R2400, RateCode::R2400, ParityCode::Even}};
  const char* const expected[] = {"1200,N,8,1", "9600,O,8,1", "2400,E,8,1"};
  for (std::size_t i = 0; i < std::size(parameters); ++i) {
    const LineSettings settings = LineSettingsFor(parameters[i]);
    EXPECT_EQ(FormatLineSettings(settings), expected[i]);
    EXPECT_TRUE(InDetectionCycle(settings)) << expected[i];
    // The parity maps back to the radio's code; Mark has no radio code at all.
    EXPECT_EQ(ToParityCode(settings.parity), parameters[i].parity);
  }
  EXPECT_EQ(ToParityCode(LineParity::Mark), std::nullopt);
  // Each of these leaves the cycle by one part: a 19200 rate, Mark parity, 7 data bits, 2 stop
  // bits.
  const LineSettings outside[] = {{19200, LineParity::None, 8, 1}, {9600, LineParity::Mark, 8, 1},
                                  {9600, LineParity::Odd, 7, 1}, {9600, LineParity::Odd, 8, 2}};
  for (const LineSettings& settings : outside) EXPECT_FALSE(InDetectionCycle(settings)) << FormatLineSettings(settings);
}

// A front end that knows the radio's settings moves the port there; the next
// detection tick then confirms the radio with a handshake instead of stepping.
TEST(UseLineSettings, MovesThePortAndTheNextTickConfirms) {
  Started rig;
  rig.controller.UseLineSettings({9600, LineParity::Odd, 8, 1});
  // The port is closed and reopened on the same port number under the new settings, with nothing
  // sent yet.
  EXPECT_EQ(rig.serial.log, (std::vector<std::string>{"close", "open 1 9600,O,8,1"}));
  // Polling is allowed and no reply is awaited, so the next tick polls instead of counting a
  // silent step.
  EXPECT_TRUE(rig.controller.state().pollAllowed);
  EXPECT_FALSE(rig.controller.state().awaitingReply);

  rig.controller.OnDetectTick();
  EXPECT_EQ(rig.serial.log.back(), "out F0 CC 0D");
  EXPECT_EQ(rig.serial.settings, "9600,O,8,1");
  // The tick sends a handshake poll under the new settings with the green lamp, and the step count
  // stays at 0.
  EXPECT_EQ(rig.controller.state().pendingOperation, PendingOperation::Handshake);
  EXPECT_EQ(rig.view.lamps.back(), IndicatorLamp::Green);
  EXPECT_EQ(rig.controller.state().detectTicks, 0);
}

TEST(UseLineSettings, AFailedOpeningTellsAsAListSelectionDoes) {
  Started rig;
  // The state is set beforehand so the test can show that a failed opening leaves both flags as
  // they were.
  rig.controller.state().pollAllowed = false;
  rig.controller.state().awaitingReply = true;
  rig.serial.openError = kErrorPortNotOpen;
  rig.controller.UseLineSettings({2400, LineParity::Even, 8, 1});
  EXPECT_FALSE(rig.serial.open);
  ASSERT_EQ(rig.view.notices.size(), 1u);
  EXPECT_EQ(rig.view.notices[0].text, "此串口已被占用，请换另一串口！");
  EXPECT_FALSE(rig.controller.state().pollAllowed);
  EXPECT_TRUE(rig.controller.state().awaitingReply);
}

TEST(EnteredParameters, AreWhatTheWriteSends) {
  Started rig;
  // List indices whose meanings the expectations below show: interface 9600, channel 4800, odd
  // parity.
  rig.view.selected = {3, 2, 1, 0};
  rig.view.fields[0] = "433925.5";
  rig.view.fields[1] = "228500";
  const auto entered = rig.controller.EnteredParameters();
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->transmitKHz, 433925.5);
  EXPECT_EQ(entered->receiveKHz, 228500);
  EXPECT_EQ(entered->interfaceRate, RateCode::R9600);
  EXPECT_EQ(entered->channelRate, RateCode::R4800);
  EXPECT_EQ(entered->parity, ParityCode::Odd);
  rig.controller.WriteParameters();
  // The write must send exactly the frame that encoding the entered parameters gives.
  const auto frame = EncodeWriteCommand(*entered);
  ASSERT_TRUE(frame);
  EXPECT_EQ(rig.serial.frames.back(), std::vector<std::uint8_t>(frame->begin(), frame->end()));

  // A receive text whose value overflows a double gives no parameters.
  rig.view.fields[1] = "1e999";
  EXPECT_FALSE(rig.controller.EnteredParameters());
}

}  // namespace
}  // namespace testing
}  // namespace morvane

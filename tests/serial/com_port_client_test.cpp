// The Telnet side of a device server's port, and the port names, without a
// network: bytes in, bytes out.

#include <gtest/gtest.h>

#include <random>
#include <variant>
#include <vector>

#include "serial/com_port_client.h"
#include "serial/network_port_name.h"

namespace morvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr std::uint8_t kComPort = 44;

struct Received {
  Bytes data;
  Bytes reply;
};

Received Feed(ComPortClient& client, const Bytes& bytes) {
  Received received;
  client.Receive(bytes, received.data, received.reply);
  return received;
}

Bytes Ack(std::uint8_t code, Bytes value) {
  Bytes sub{IAC, SB, kComPort, static_cast<std::uint8_t>(code + 100)};
  for (const std::uint8_t byte : value) sub.push_back(byte);
  sub.push_back(IAC);
  sub.push_back(SE);
  return sub;
}

Bytes AcksFor9600Odd() {
  Bytes all;
  for (const Bytes& each : {Ack(1, {0, 0, 0x25, 0x80}), Ack(2, {8}), Ack(3, {2}), Ack(4, {1})}) {
    all.insert(all.end(), each.begin(), each.end());
  }
  return all;
}

TEST(NetworkPortName, TakesNamesAddressesAndBracketedIpv6) {
  const auto parsed = [](const char* text) { return std::get<NetworkPortName>(ParseNetworkPortName(text)); };
  EXPECT_EQ(parsed("rfc2217://Server.LAN:4001"), (NetworkPortName{NetworkScheme::Rfc2217, "server.lan", 4001}));
  EXPECT_EQ(parsed("RFC2217://192.168.1.20:65535").Text(), "rfc2217://192.168.1.20:65535");
  EXPECT_EQ(parsed("tcp://[fe80::1]:1"), (NetworkPortName{NetworkScheme::RawTcp, "fe80::1", 1}));
  EXPECT_EQ(parsed("tcp://[fe80::1]:1").Text(), "tcp://[fe80::1]:1");
  // A link-local address with its interface, also written as in a URL; the
  // interface's name keeps its case.
  EXPECT_EQ(parsed("rfc2217://[FE80::1%eth0]:4001").Text(), "rfc2217://[fe80::1%eth0]:4001");
  EXPECT_EQ(parsed("rfc2217://[fe80::1%25Eth0]:4001").host, "fe80::1%Eth0");
  // socket:// is the name other serial tools give raw TCP.
  EXPECT_EQ(parsed("socket://10.0.0.5:4001"), (NetworkPortName{NetworkScheme::RawTcp, "10.0.0.5", 4001}));
  EXPECT_FALSE(IsNetworkPortName("/dev/ttyUSB0"));
  EXPECT_FALSE(IsNetworkPortName("COM3"));
}

TEST(NetworkPortName, NamesTheFaultOfABadName) {
  const struct {
    const char* name;
    const char* fault;
  } cases[] = {
      {"rfc2217://", "no host and port"},
      {"rfc2217://host", "no port number"},
      {"rfc2217://host:", "must be 1 to 65535"},
      {"rfc2217://host:0", "must be 1 to 65535"},
      {"rfc2217://host:65536", "must be 1 to 65535"},
      {"rfc2217://host:123456", "must be 1 to 65535"},
      {"rfc2217://host:40x", "must be 1 to 65535"},
      {"rfc2217://host:4001/ttyS0", "takes no path"},
      {"rfc2217://:4001", "no host"},
      {"rfc2217://::1:4001", "brackets"},
      {"rfc2217://[::1:4001", "closing ']'"},
      {"rfc2217://[zz]:4001", "not an IPv6 address"},
      {"rfc2217://[fe80::1%]:4001", "not a network interface"},
      {"rfc2217://[fe80::1%e 0]:4001", "not a network interface"},
      {"rfc2217://a b:4001", "not a host name"},
      {"rfc2217://user@host:4001", "no user name"},
      {"telnet://host:23", "unknown scheme \"telnet\""},
  };
  for (const auto& each : cases) {
    const auto parsed = ParseNetworkPortName(each.name);
    ASSERT_TRUE(std::holds_alternative<NetworkPortNameError>(parsed)) << each.name;
    EXPECT_NE(std::get<NetworkPortNameError>(parsed).why.find(each.fault), std::string::npos)
        << each.name << ": " << std::get<NetworkPortNameError>(parsed).why;
  }
}

TEST(ComPortClient, AsksForBinaryBothWaysAndPortControlAndRefusesTheRest) {
  ComPortClient client;
  EXPECT_EQ(client.Greeting(), (Bytes{IAC, WILL, 0, IAC, WILL, kComPort, IAC, DO, 0}));
  // What ser2net says first: WILL SGA, DO SGA, WILL ECHO, DONT ECHO, DO
  // BINARY, WILL BINARY, DO COM-PORT, and an option nobody asked for. The
  // answers to our own requests are not answered back.
  const Received first = Feed(client, {IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0,
                                       IAC, WILL, 0, IAC, DO, kComPort, IAC, DO, 24});
  EXPECT_EQ(first.reply, (Bytes{IAC, DO, 3, IAC, WILL, 3, IAC, DONT, 1, IAC, WONT, 24}));
  EXPECT_TRUE(first.data.empty());
  EXPECT_EQ(client.portControl(), ComPortClient::PortControl::Accepted);
  EXPECT_TRUE(client.TakeNotes().empty());
  // Said again, nothing changes, so nothing is answered; a refused option
  // offered again is not refused again.
  EXPECT_TRUE(Feed(client, {IAC, WILL, 3, IAC, DO, 0, IAC, DO, kComPort, IAC, WILL, 1, IAC, DO, 24}).reply.empty());
}

TEST(ComPortClient, ARefusalOfBinaryIsNotedAndNotAnswered) {
  ComPortClient client;
  (void)client.Greeting();
  const Received refused = Feed(client, {IAC, DONT, 0, IAC, WONT, 0, IAC, DO, kComPort});
  EXPECT_TRUE(refused.reply.empty());
  EXPECT_EQ(client.portControl(), ComPortClient::PortControl::Accepted);
  const auto notes = client.TakeNotes();
  ASSERT_EQ(notes.size(), 2U);
  EXPECT_NE(notes[0].find("DONT BINARY"), std::string::npos);
  EXPECT_NE(notes[1].find("WONT BINARY"), std::string::npos);
  EXPECT_TRUE(client.TakeNotes().empty());
}

TEST(ComPortClient, NoFlowControlIsAskedForAndARefusalNoted) {
  const struct {
    std::uint8_t answer;
    bool noted;
  } cases[] = {{1, false}, {3, true}};
  for (const auto& each : cases) {
    ComPortClient client;
    Bytes wire;
    client.RequestNoFlowControl(wire);
    EXPECT_EQ(wire, (Bytes{IAC, SB, kComPort, 5, 1, IAC, SE}));
    // The modem lines' answers (DTR on) are not the flow control's.
    (void)Feed(client, Ack(5, {8}));
    EXPECT_TRUE(client.TakeNotes().empty());
    (void)Feed(client, Ack(5, {each.answer}));
    const auto notes = client.TakeNotes();
    EXPECT_EQ(notes.size(), each.noted ? 1U : 0U) << int{each.answer};
    if (each.noted) {
      EXPECT_NE(notes[0].find("answered 3"), std::string::npos);
    }
  }
}

TEST(ComPortClient, AServerThatRefusesPortControlIsToldSo) {
  ComPortClient client;
  (void)client.Greeting();
  EXPECT_TRUE(Feed(client, {IAC, DONT, kComPort}).reply.empty());
  EXPECT_EQ(client.portControl(), ComPortClient::PortControl::Refused);
}

TEST(ComPortClient, DataByteFFTravelsDoubledBothWays) {
  Bytes wire;
  ComPortClient::EncodeData(Bytes{0xF0, 0xFF, 0x0D, 0xFF}, wire);
  EXPECT_EQ(wire, (Bytes{0xF0, 0xFF, 0xFF, 0x0D, 0xFF, 0xFF}));
  ComPortClient client;
  // Split anywhere, even between the two halves of a doubled byte.
  Received received;
  for (const std::uint8_t byte : Bytes{0xF0, 0xFF, 0xFF, 0x0D, IAC, 241, 0xFF, 0xFF}) {
    client.Receive(Bytes{byte}, received.data, received.reply);
  }
  EXPECT_EQ(received.data, (Bytes{0xF0, 0xFF, 0x0D, 0xFF}));
}

TEST(ComPortClient, SettingsAreAcknowledgedOnlyByTheValuesAskedFor) {
  ComPortClient client;
  Bytes wire;
  client.RequestSettings({9600, LineParity::Odd, 8, 1}, wire);
  EXPECT_EQ(wire, (Bytes{IAC, SB, kComPort, 1, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, kComPort, 2, 8, IAC, SE,
                         IAC, SB, kComPort, 3, 2, IAC, SE, IAC, SB, kComPort, 4, 1, IAC, SE}));
  EXPECT_FALSE(client.settingsAcknowledged());
  // The answers to an earlier request (4800) do not count for this one.
  (void)Feed(client, Ack(1, {0, 0, 0x12, 0xC0}));
  (void)Feed(client, Ack(2, {8}));
  (void)Feed(client, Ack(3, {2}));
  (void)Feed(client, Ack(4, {1}));
  EXPECT_FALSE(client.settingsAcknowledged());
  EXPECT_NE(client.disagreement().find("baud rate 4800"), std::string::npos);
  (void)Feed(client, Ack(1, {0, 0, 0x25, 0x80}));
  EXPECT_TRUE(client.settingsAcknowledged());
  // A new request waits for its own answers.
  wire.clear();
  client.RequestSettings({1200, LineParity::None, 8, 1}, wire);
  EXPECT_FALSE(client.settingsAcknowledged());
}

TEST(ComPortClient, AnFFInsideARequestIsDoubled) {
  ComPortClient client;
  Bytes wire;
  client.RequestSettings({0xFF, LineParity::None, 8, 1}, wire);
  const Bytes baud(wire.begin(), wire.begin() + 11);
  EXPECT_EQ(baud, (Bytes{IAC, SB, kComPort, 1, 0, 0, 0, 0xFF, 0xFF, IAC, SE}));
  (void)Feed(client, Ack(1, {0, 0, 0, 0xFF, 0xFF}));
  (void)Feed(client, Ack(2, {8}));
  (void)Feed(client, Ack(3, {1}));
  (void)Feed(client, Ack(4, {1}));
  EXPECT_TRUE(client.settingsAcknowledged());
}

TEST(TelnetDecoder, AnOverlongSubnegotiationIsDroppedAndDataGoesOn) {
  TelnetDecoder decoder;
  TelnetDecoder::Output out;
  Bytes stream{IAC, SB, kComPort};
  stream.insert(stream.end(), 10'000, 0x41);
  stream.insert(stream.end(), {IAC, SE, 0xF0, 0xAA});
  decoder.Feed(stream, out);
  EXPECT_TRUE(out.subnegotiations.empty());
  EXPECT_EQ(out.data, (Bytes{0xF0, 0xAA}));
  // A sub-negotiation broken off by a command: the command still counts.
  out = {};
  decoder.Feed(Bytes{IAC, SB, kComPort, 101, IAC, DO, 0, 0x55}, out);
  EXPECT_TRUE(out.subnegotiations.empty());
  ASSERT_EQ(out.commands.size(), 1U);
  EXPECT_EQ(out.commands[0].verb, DO);
  EXPECT_EQ(out.data, (Bytes{0x55}));
}

// Random and malformed streams, in random pieces: nothing crashes, the data
// never outgrows the bytes fed, every answer is a whole three-byte command,
// and the settings are acknowledged only after their four answers.
TEST(ComPortClient, RandomAndMalformedStreamsAreTakenSafely) {
  std::mt19937 random(2217);
  const Bytes pieces[] = {{IAC},     {IAC, IAC}, {IAC, SB},          {IAC, SE},        {IAC, SB, kComPort, 101},
                          {IAC, WILL}, {IAC, DO}, {IAC, DONT, kComPort}, {IAC, WONT, 0}, {SB, SE, 0, 1}};
  for (int run = 0; run < 2000; ++run) {
    ComPortClient client;
    (void)client.Greeting();
    Bytes wire;
    client.RequestSettings({9600, LineParity::Odd, 8, 1}, wire);
    std::size_t fed = 0;
    Received received;
    const int length = std::uniform_int_distribution<int>(0, 400)(random);
    Bytes stream;
    while (static_cast<int>(stream.size()) < length) {
      if (random() % 3 == 0) {
        const Bytes& piece = pieces[random() % std::size(pieces)];
        stream.insert(stream.end(), piece.begin(), piece.end());
      } else {
        stream.push_back(static_cast<std::uint8_t>(random()));
      }
    }
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t size = std::min<std::size_t>(stream.size() - at, 1 + random() % 17);
      client.Receive(std::span<const std::uint8_t>(stream).subspan(at, size), received.data, received.reply);
      at += size;
      fed += size;
    }
    ASSERT_LE(received.data.size(), fed);
    ASSERT_EQ(received.reply.size() % 3, 0U);
    for (std::size_t at = 0; at < received.reply.size(); at += 3) {
      ASSERT_EQ(received.reply[at], IAC);
      ASSERT_GE(received.reply[at + 1], WILL);
    }
    // Whatever came before, the real answers still get through.
    (void)Feed(client, {IAC, SE, IAC, SE});
    (void)Feed(client, AcksFor9600Odd());
    EXPECT_TRUE(client.settingsAcknowledged()) << "run " << run;
  }
}

}  // namespace
}  // namespace morvane

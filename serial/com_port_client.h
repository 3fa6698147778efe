#pragma once
// The client's side of a Telnet connection to a serial device server that
// takes its line settings through the Com Port Control option (RFC 2217):
// the Telnet framing both ways (a data byte FF travels doubled), option
// negotiation (binary transmission and suppress-go-ahead are taken, every
// other option is refused), and the requests for line settings and modem
// lines with the server's acknowledgements. Binary transmission is asked
// for both ways at once: in Telnet's text mode a CR is followed by NUL, which
// a server may drop, and frames carry 0D 00. No sockets here: the bytes
// received go in, the data bytes and the bytes to send come out. Standard
// library only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "protocol/line_settings.h"

namespace morvane {

// The Telnet decoder alone: splits received bytes into data, option
// commands and sub-negotiations. A sub-negotiation longer than
// kMaxSubnegotiation is dropped whole, so nothing a server sends grows the
// decoder beyond that.
class TelnetDecoder {
 public:
  static constexpr std::size_t kMaxSubnegotiation = 64;

  struct Command {
    std::uint8_t verb = 0;  // WILL, WONT, DO or DONT
    std::uint8_t option = 0;
  };
  struct Output {
    std::vector<std::uint8_t> data;
    std::vector<Command> commands;
    std::vector<std::vector<std::uint8_t>> subnegotiations;  // the option first, without IAC SB and IAC SE
  };

  // Decodes `bytes`, which may end anywhere (inside a command too), into `out`.
  void Feed(std::span<const std::uint8_t> bytes, Output& out);

 private:
  enum class State : std::uint8_t { Data, Iac, Verb, Sub, SubIac };
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::vector<std::uint8_t> sub_;
  bool subTooLong_ = false;
};

class ComPortClient {
 public:
  enum class PortControl : std::uint8_t { Unknown, Accepted, Refused };

  // What to send first: binary transmission both ways (WILL BINARY, DO
  // BINARY) and the offer to use the Com Port Control option.
  [[nodiscard]] std::vector<std::uint8_t> Greeting();

  // Takes the received `bytes`: their data bytes are appended to `data`,
  // the answers to the server's negotiation to `reply` (to be sent).
  void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data,
               std::vector<std::uint8_t>& reply);

  // Appends `bytes` as Telnet data (FF doubled) to `wire`.
  static void EncodeData(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& wire);

  // Appends the requests for baud rate, data size, parity and stop size to
  // `wire`; the settings are then pending until the server has acknowledged
  // each of the four with the value asked for.
  void RequestSettings(const LineSettings& settings, std::vector<std::uint8_t>& wire);
  // Appends the requests to raise or lower DTR and RTS. Their answers are
  // not waited for: many servers (one in front of a pseudo-terminal) never
  // give them.
  static void RequestModemLines(bool dtr, bool rts, std::vector<std::uint8_t>& wire);
  // Appends the request for no flow control (a port left in RTS/CTS mode by
  // an earlier client stalls every frame). Not waited for; a server that
  // keeps another is noted (notes()).
  void RequestNoFlowControl(std::vector<std::uint8_t>& wire);

  [[nodiscard]] PortControl portControl() const { return portControl_; }
  // Whether anything at all came from the server.
  [[nodiscard]] bool heardAnything() const { return heardAnything_; }
  // The settings last requested, and whether every part is acknowledged.
  [[nodiscard]] const std::optional<LineSettings>& requestedSettings() const { return requested_; }
  [[nodiscard]] bool settingsAcknowledged() const { return requested_ && pending_ == 0; }
  // What the server answered differently from what was asked, for a
  // diagnostic ("the server set the baud rate to 4800"); empty if nothing.
  [[nodiscard]] const std::string& disagreement() const { return disagreement_; }
  // What the server refused that is worth a line in the frame trace
  // (binary transmission, no flow control), oldest first; taking them
  // empties the list.
  [[nodiscard]] std::vector<std::string> TakeNotes() { return std::exchange(notes_, {}); }

 private:
  void OnCommand(const TelnetDecoder::Command& command, std::vector<std::uint8_t>& reply);
  void OnSubnegotiation(const std::vector<std::uint8_t>& sub);

  TelnetDecoder decoder_;
  TelnetDecoder::Output decoded_;
  std::array<bool, 256> ours_{};    // options enabled on our side
  std::array<bool, 256> theirs_{};  // options enabled on the server's side
  // Asked for and not yet answered (WILL on our side, DO on theirs).
  std::array<bool, 256> askedOurs_{};
  std::array<bool, 256> askedTheirs_{};
  // Refused once already: a server that repeats the offer is not answered
  // again, so two sides that disagree cannot keep answering each other.
  std::array<bool, 256> refusedOurs_{};
  std::array<bool, 256> refusedTheirs_{};
  PortControl portControl_ = PortControl::Unknown;
  bool heardAnything_ = false;
  std::optional<LineSettings> requested_;
  std::array<std::uint32_t, 5> expected_{};  // by request code 1 to 4
  unsigned pending_ = 0;                     // bit n: request code n unanswered
  std::string disagreement_;
  bool flowControlAsked_ = false;
  std::vector<std::string> notes_;
};

}  // namespace morvane

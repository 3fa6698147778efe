/*
 * Implements the client end of a Telnet connection that carries a serial line. TelnetDecoder
 * splits received bytes into data, option commands and sub-negotiations; ComPortClient answers the
 * commands and checks the sub-negotiations against the settings it requested. Receive is the only
 * path for incoming bytes, while Greeting and the Request methods only append bytes for the caller
 * to send. Per-option arrays record what each side has enabled, asked for and refused, and
 * expected_ with the pending_ bit mask tracks which of the four setting requests still lack a
 * matching answer.
 */
#include "serial/com_port_client.h"

#include <utility>

namespace morvane {
namespace {

// Telnet command bytes (RFC 854); WILL to DONT are contiguous, which the decoder's range test
// relies on.
enum : std::uint8_t {
  kSe = 240,
  kSb = 250,
  kWill = 251,
  kWont = 252,
  kDo = 253,
  kDont = 254,
  kIac = 255,
};

enum : std::uint8_t {
  kBinary = 0,
  kSuppressGoAhead = 3,
  kComPortOption = 44,
};

// Com Port Control requests; the server answers each with the code plus 100.
enum : std::uint8_t {
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kServerOffset = 100,
};

// SET-CONTROL values from RFC 2217; flow values are at most 3, modem-line values are 8 and above.
enum : std::uint8_t {
  kFlowNone = 1,
  kFlowHardware = 3,
  kDtrOn = 8,
  kDtrOff = 9,
  kRtsOn = 11,
  kRtsOff = 12,
};

// RFC 2217 parity numbering; a value outside the five enumerators falls back to 1, no parity.
std::uint8_t ParityValue(LineParity parity) {
  switch (parity) {
    case LineParity::None: return 1;
    case LineParity::Odd: return 2;
    case LineParity::Even: return 3;
    case LineParity::Mark: return 4;
    case LineParity::Space: return 5;
  }
  return 1;
}

// Only these two are agreed to unasked; Com Port Control is added for our side in the DO case.
bool Wanted(std::uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void AppendCommand(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& wire) {
  wire.insert(wire.end(), {kIac, verb, option});
}

// IAC SB COM-PORT-OPTION code value... IAC SE, FF in the value doubled.
void AppendRequest(std::uint8_t code, std::span<const std::uint8_t> value, std::vector<std::uint8_t>& wire) {
  wire.insert(wire.end(), {kIac, kSb, kComPortOption, code});
  // The value is escaped, so a baud rate of 65535 (00 00 FF FF) goes out as 00 00 FF FF FF FF.
  ComPortClient::EncodeData(value, wire);
  wire.insert(wire.end(), {kIac, kSe});
}

}  // namespace

// state_, verb_ and sub_ persist between calls, so IAC in one piece and WILL BINARY in the next
// still decode as one command.
void TelnetDecoder::Feed(std::span<const std::uint8_t> bytes, Output& out) {
  for (const std::uint8_t byte : bytes) {
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Iac;
        } else {
          out.data.push_back(byte);
        }
        break;
      case State::Iac:
        if (byte == kIac) {
          out.data.push_back(byte);
          state_ = State::Data;
        } else if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          state_ = State::Verb;
        } else if (byte == kSb) {
          sub_.clear();
          subTooLong_ = false;
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, go-ahead, a stray SE and the like
        }
        break;
      case State::Verb:
        out.commands.push_back({verb_, byte});
        state_ = State::Data;
        break;
      case State::Sub:
        if (byte == kIac) {
          state_ = State::SubIac;
        } else if (sub_.size() < kMaxSubnegotiation) {
          sub_.push_back(byte);
        } else {
          subTooLong_ = true;
        }
        break;
      case State::SubIac:
        if (byte == kIac) {
          // A doubled FF inside a sub-negotiation is one value byte.
          if (sub_.size() < kMaxSubnegotiation) {
            sub_.push_back(byte);
          } else {
            subTooLong_ = true;
          }
          state_ = State::Sub;
        } else if (byte == kSe) {
          // An empty sub-negotiation (IAC SB IAC SE) is dropped as well.
          if (!subTooLong_ && !sub_.empty()) out.subnegotiations.push_back(sub_);
          sub_.clear();
          state_ = State::Data;
        } else {
          // A sub-negotiation broken off by a command: dropped, and the
          // command taken as if it followed an IAC of its own.
          sub_.clear();
          state_ = State::Iac;
          // Recurses at most once: in the Iac state this byte is handled without a further call.
          Feed(std::span<const std::uint8_t>(&byte, 1), out);
        }
        break;
    }
  }
}

// The asked flags make the server's matching DO and WILL replies be taken silently rather than
// answered again. The result is nine bytes: WILL BINARY, WILL COM-PORT, DO BINARY.
std::vector<std::uint8_t> ComPortClient::Greeting() {
  std::vector<std::uint8_t> wire;
  for (const std::uint8_t option : {kBinary, kComPortOption}) {
    askedOurs_[option] = true;
    AppendCommand(kWill, option, wire);
  }
  askedTheirs_[kBinary] = true;
  AppendCommand(kDo, kBinary, wire);
  return wire;
}

void ComPortClient::Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data,
                            std::vector<std::uint8_t>& reply) {
  // Set even when every byte is negotiation rather than data.
  if (!bytes.empty()) heardAnything_ = true;
  // decoded_ is scratch reused each call; only the decoder keeps a partial command across calls.
  decoded_.data.clear();
  decoded_.commands.clear();
  decoded_.subnegotiations.clear();
  decoder_.Feed(bytes, decoded_);
  data.insert(data.end(), decoded_.data.begin(), decoded_.data.end());
  // Commands are answered before sub-negotiations, and data is appended to, not replacing, what
  // `data` holds.
  for (const auto& command : decoded_.commands) OnCommand(command, reply);
  for (const auto& sub : decoded_.subnegotiations) OnSubnegotiation(sub);
}

// An option is answered only when its state changes, an answer to our own
// request is not answered back, and a refusal is given once: two sides that
// disagree cannot keep answering each other.
void ComPortClient::OnCommand(const TelnetDecoder::Command& command, std::vector<std::uint8_t>& reply) {
  const std::uint8_t option = command.option;
  switch (command.verb) {
    case kWill:
      // Already enabled: no answer, so an echoed WILL cannot start a loop.
      if (theirs_[option]) return;
      // exchange reads and clears the asked flag in one step; a WILL answering our DO is accepted
      // without reply.
      if (std::exchange(askedTheirs_[option], false)) {
        theirs_[option] = true;
      } else if (Wanted(option)) {
        theirs_[option] = true;
        AppendCommand(kDo, option, reply);
      } else if (!std::exchange(refusedTheirs_[option], true)) {
        AppendCommand(kDont, option, reply);
      }
      return;
    case kWont:
      if (std::exchange(askedTheirs_[option], false)) {
        if (option == kBinary) {
          notes_.emplace_back("the server refused to send in binary (WONT BINARY); a CR NUL from the radio may lose its NUL");
        }
        return;
      }
      // WONT for an option we never enabled needs no acknowledgement; an enabled one is turned off
      // and confirmed with DONT.
      if (!theirs_[option]) return;
      theirs_[option] = false;
      AppendCommand(kDont, option, reply);
      return;
    case kDo:
      // Set before the ours_ check, so even a repeated DO marks Com Port Control accepted.
      if (option == kComPortOption) portControl_ = PortControl::Accepted;
      if (ours_[option]) return;
      if (std::exchange(askedOurs_[option], false)) {
        ours_[option] = true;
      } else if (Wanted(option) || option == kComPortOption) {
        ours_[option] = true;
        AppendCommand(kWill, option, reply);
      } else if (!std::exchange(refusedOurs_[option], true)) {
        AppendCommand(kWont, option, reply);
      }
      return;
    case kDont:
      if (option == kComPortOption) portControl_ = PortControl::Refused;
      if (std::exchange(askedOurs_[option], false)) {
        if (option == kBinary) {
          notes_.emplace_back("the server refused binary data (DONT BINARY); a CR NUL in a frame may lose its NUL");
        }
        return;
      }
      if (!ours_[option]) return;
      ours_[option] = false;
      AppendCommand(kWont, option, reply);
      return;
    default:
      return;
  }
}

// sub[0] is the option and sub[1] the server's code (request code plus 100); the value follows.
void ComPortClient::OnSubnegotiation(const std::vector<std::uint8_t>& sub) {
  if (sub.size() < 3 || sub[0] != kComPortOption) return;
  const std::uint8_t answer = sub[1];
  // The answer to the request for no flow control: one of the outbound flow
  // control values (the modem lines' answers have values of their own).
  if (answer == kServerOffset + kSetControl && flowControlAsked_ && sub.size() == 3 && sub[2] <= kFlowHardware) {
    flowControlAsked_ = false;
    if (sub[2] != kFlowNone) {
      notes_.push_back("the server kept its flow control (it answered " + std::to_string(sub[2]) +
                       " to the request for none, 1)");
    }
    return;
  }
  // Only answers 101 to 104 go on: 101 gives code 1, baud rate.
  if (answer <= kServerOffset + kSetBaudRate - 1 || answer > kServerOffset + kSetStopSize) return;
  const unsigned code = answer - kServerOffset;
  std::uint32_t value = 0;
  if (code == kSetBaudRate) {
    if (sub.size() != 6) return;
    // Big-endian: 00 00 25 80 gives 9600.
    value = (std::uint32_t{sub[2]} << 24) | (std::uint32_t{sub[3]} << 16) | (std::uint32_t{sub[4]} << 8) | sub[5];
  } else {
    if (sub.size() != 3) return;
    value = sub[2];
  }
  // An answer to a request not made, or already acknowledged, is ignored.
  if ((pending_ & (1U << code)) == 0) return;
  if (value == expected_[code]) {
    pending_ &= ~(1U << code);
    return;
  }
  // Even parity answers the intermediate step; the later None answer still clears the parity bit.
  if (code == kSetParity && value == ParityValue(LineParity::Even) && expected_[code] == ParityValue(LineParity::None)) {
    return;  // the answer to the step on the way to no parity
  }
  static constexpr const char* kNames[] = {"", "baud rate", "data size", "parity", "stop size"};
  // Keeps only the latest mismatch, for example "the server answered baud rate 4800 to 9600"; the
  // bit stays set, so settingsAcknowledged stays false.
  disagreement_ = std::string("the server answered ") + kNames[code] + " " + std::to_string(value) + " to " +
                  std::to_string(expected_[code]);
}

void ComPortClient::EncodeData(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& wire) {
  for (const std::uint8_t byte : bytes) {
    wire.push_back(byte);
    if (byte == kIac) wire.push_back(kIac);
  }
}

void ComPortClient::RequestSettings(const LineSettings& settings, std::vector<std::uint8_t>& wire) {
  const auto baud = static_cast<std::uint32_t>(settings.baudRate);
  expected_[kSetBaudRate] = baud;
  expected_[kSetDataSize] = static_cast<std::uint32_t>(settings.dataBits);
  expected_[kSetParity] = ParityValue(settings.parity);
  // Any stop count other than 2 is requested as 1.
  expected_[kSetStopSize] = settings.stopBits == 2 ? 2 : 1;
  const std::uint8_t baudBytes[] = {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                                    static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
  AppendRequest(kSetBaudRate, baudBytes, wire);
  if (settings.parity == LineParity::None) {
    // Some servers set no parity by clearing only the parity-enable flag and
    // leave the odd-parity flag as it was (ser2net on a pseudo-terminal,
    // whose far end then takes the line for odd); even parity on the way
    // clears it. Its answer is not waited for.
    const std::uint8_t even = ParityValue(LineParity::Even);
    // Sent before the parity request in the loop below, so the server ends at no parity.
    AppendRequest(kSetParity, std::span<const std::uint8_t>(&even, 1), wire);
  }
  for (const std::uint8_t code : {kSetDataSize, kSetParity, kSetStopSize}) {
    const auto value = static_cast<std::uint8_t>(expected_[code]);
    AppendRequest(code, std::span<const std::uint8_t>(&value, 1), wire);
  }
  requested_ = settings;
  // Replaces any earlier request: all four bits are pending again and an old disagreement is
  // cleared.
  pending_ = (1U << kSetBaudRate) | (1U << kSetDataSize) | (1U << kSetParity) | (1U << kSetStopSize);
  disagreement_.clear();
}

void ComPortClient::RequestNoFlowControl(std::vector<std::uint8_t>& wire) {
  const std::uint8_t none = kFlowNone;
  AppendRequest(kSetControl, std::span<const std::uint8_t>(&none, 1), wire);
  // Lets exactly one SET-CONTROL answer of 3 or less be read as the flow reply.
  flowControlAsked_ = true;
}

void ComPortClient::RequestModemLines(bool dtr, bool rts, std::vector<std::uint8_t>& wire) {
  const std::uint8_t dtrValue = dtr ? kDtrOn : kDtrOff;
  const std::uint8_t rtsValue = rts ? kRtsOn : kRtsOff;
  // DTR first, then RTS; nothing is recorded, since no answer is expected.
  AppendRequest(kSetControl, std::span<const std::uint8_t>(&dtrValue, 1), wire);
  AppendRequest(kSetControl, std::span<const std::uint8_t>(&rtsValue, 1), wire);
}

}  // namespace morvane

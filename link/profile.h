#pragma once
// A profile: one radio's values as a file, the one JSON line that
// `morvane-radio-cli read --json` prints for a port. The page saves the radio
// on display as one and loads one into the input group; the command line's
// `write --from` takes one. Each front end parses JSON with its own parser
// and hands the values to CheckProfile, so that all judge a file alike.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "link/texts.h"
#include "protocol/frames.h"
#include "protocol/line_settings.h"

namespace morvane {

// A file larger than this is no profile (a line is some 200 bytes); a front
// end reads at most one byte more.
inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;

// The values a profile must hold, in the order they are checked.
enum class ProfileField : std::uint8_t { Ok, InterfaceRate, ChannelRate, Parity, TransmitKHz, ReceiveKHz };

// "ok", "interface_rate", "channel_rate", "parity", "tx_khz", "rx_khz".
[[nodiscard]] std::string_view ProfileKey(ProfileField field);
// The field's name as the window names it ("发射频点"); nullopt for ok.
[[nodiscard]] std::optional<TextKey> ProfileCaption(ProfileField field);

// "none", "odd", "even": a parity as profiles and the command line name it.
[[nodiscard]] std::string_view ParityName(ParityCode code);
[[nodiscard]] std::optional<ParityCode> ParityCodeFromName(std::string_view name);

enum class ProfileProblem : std::uint8_t {
  Unreadable,     // the file could not be read at all
  TooLarge,       // more than kMaxProfileBytes
  Empty,          // nothing but blanks
  SeveralLines,   // more than one line (more than one radio)
  NotJsonObject,  // the line is not a JSON object
  FailedRead,     // "ok" is not true: the line of a read that failed
  Missing,        // the field is absent or null
  NotANumber,     // a frequency that is not a number
  OutOfRange,     // a frequency outside 100000 to 999999 kHz
  UnknownRate,    // a rate not in kRates
  UnknownParity,  // a parity other than "none", "odd" or "even"
  TooLongForEntry,  // a frequency the window's entries cannot hold
  SeveralFiles,   // several files given at once (dropped together)
};

struct ProfileError {
  ProfileProblem problem = ProfileProblem::NotJsonObject;
  std::optional<ProfileField> field;  // the field at fault, where there is one
  std::size_t lines = 0;              // for SeveralLines
  std::string value;                  // for TooLongForEntry: the frequency as the display shows it

  friend bool operator==(const ProfileError&, const ProfileError&) = default;
};

// The values of a profile that passed the checks.
struct ProfileValues {
  RateCode interfaceRate = RateCode::R1200;
  RateCode channelRate = RateCode::R1200;
  ParityCode parity = ParityCode::None;
  std::string transmitKHz;  // as the window shows a frequency read ("433925.5")
  std::string receiveKHz;

  friend bool operator==(const ProfileValues&, const ProfileValues&) = default;
};

// One value of the line's JSON object as the front end's parser read it.
struct ProfileValue {
  enum class Kind : std::uint8_t { Absent, Null, Bool, Number, Text, Other };
  Kind kind = Kind::Absent;
  bool boolean = false;
  double number = 0;
  std::string text;
};

// The one line of a file's text (its blank lines and a leading UTF-8 byte
// order mark left out), for the front end to parse.
[[nodiscard]] std::variant<std::string_view, ProfileError> ProfileLine(std::string_view fileText);

// Checks the object parsed from ProfileLine's line; `valueOf(key)` gives the
// value of one key.
[[nodiscard]] std::variant<ProfileValues, ProfileError> CheckProfile(
    const std::function<ProfileValue(std::string_view key)>& valueOf);

// What a profile records of a radio that was read.
struct RadioProfile {
  std::string port;                   // as the front end names it
  std::optional<std::string> device;  // the device opened, where there is one
  std::optional<LineSettings> settings;  // line settings the radio answered under, where known
  ParameterTexts parameters;          // as the display shows them
};

// The profile's JSON line, ending in a line feed: the keys sorted, without
// blanks, numbers as the display shows them, null where a value is unknown;
// byte for byte the line `read --json` prints for the same radio.
[[nodiscard]] std::string ProfileJsonLine(const RadioProfile& profile);

// "radio-<interface rate>-<parity letter>-<transmit kHz>.json".
[[nodiscard]] std::string ProfileFileName(const ParameterTexts& parameters);

// The notice (NoticeId::ProfileRefused) that says what is wrong with a
// file, naming the field as the window names it and by its key:
// “发射频点”（tx_khz）.
[[nodiscard]] std::string ProfileNotice(const ProfileError& error, Language language);

}  // namespace morvane

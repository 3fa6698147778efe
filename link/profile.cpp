/*
 * Reads, checks and writes profiles. ProfileLine drops a leading byte order mark and blank lines,
 * and returns the single remaining line trimmed; a front end parses that line as JSON.
 * CheckProfile then asks the front end's lookup for each key in ProfileField order and stops at
 * the first fault. ProfileJsonLine writes a radio's values back as one JSON line with sorted keys,
 * and ProfileNotice turns a ProfileError into words that name the faulty field by its caption and
 * its key.
 */
#include "link/profile.h"

#include <array>
#include <utility>

#include "protocol/line_settings.h"
#include "link/link_controller.h"

namespace morvane {
namespace {

// The UTF-8 byte order mark, dropped only at the very start of the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// An empty line, or one of only spaces, tabs, carriage returns, form feeds or vertical tabs, is
// blank; so a CRLF file's empty lines count as blank.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

// Precondition: the line is not blank; for a blank one `first` is npos, and substr would throw.
std::string_view Trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r\f\v");
  const auto last = line.find_last_not_of(" \t\r\f\v");
  return line.substr(first, last - first + 1);
}

// The text's kHz value when the text is exactly how FormatKHz writes it.
std::optional<double> CanonicalKHz(std::string_view text) {
  // ParseFrequencyEntry sees only the text after a leading minus; the sign is put back on the
  // value.
  const bool negative = text.starts_with('-');
  const auto magnitude = ParseFrequencyEntry(negative ? text.substr(1) : text);
  if (!magnitude) return std::nullopt;
  const double kHz = negative ? -*magnitude : *magnitude;
  const auto hz = KHzToHz(kHz);
  // Round trip: a text passes only if FormatKHz of its own Hz value gives it back byte for byte,
  // so one value has one accepted spelling; a failed Hz conversion also refuses it.
  if (!hz || FormatKHz(*hz) != text) return std::nullopt;
  return kHz;
}

// As QJsonDocument writes a string: the quote, the backslash and the control
// characters escaped, everything else as it is.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\b': json += "\\b"; break;
      case '\f': json += "\\f"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          constexpr char kHex[] = "0123456789abcdef";
          json += "\\u00";
          json += kHex[static_cast<unsigned char>(c) >> 4];
          json += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
          json += c;
        }
    }
  }
  return json + '"';
}


// A display text as a JSON number; values are written as the display shows
// them, which is also how QJsonDocument writes every kHz value a radio can hold.
std::string JsonNumberOrNull(std::string_view text) { return CanonicalKHz(text) ? std::string(text) : "null"; }

// Ok has no caption and is named by its key alone; every other field is named by its caption
// together with its key.
std::string FieldName(ProfileField field, Language language) {
  const std::string_view key = ProfileKey(field);
  const auto caption = ProfileCaption(field);
  if (!caption) return Text(TextKey::ProfileKeyOnly, language, {{"key", key}});
  return Text(TextKey::ProfileFieldWithKey, language, {{"field", Text(*caption, language)}, {"key", key}});
}

// Every problem has its own text; the final return only catches a value outside the enumeration.
TextKey NoticeText(ProfileProblem problem) {
  switch (problem) {
    case ProfileProblem::Unreadable: return TextKey::ProfileUnreadableNotice;
    case ProfileProblem::TooLarge: return TextKey::ProfileTooLargeNotice;
    case ProfileProblem::Empty: return TextKey::ProfileEmptyNotice;
    case ProfileProblem::SeveralLines: return TextKey::ProfileSeveralLinesNotice;
    case ProfileProblem::NotJsonObject: return TextKey::ProfileNotJsonNotice;
    case ProfileProblem::FailedRead: return TextKey::ProfileFailedReadNotice;
    case ProfileProblem::Missing: return TextKey::ProfileMissingNotice;
    case ProfileProblem::NotANumber: return TextKey::ProfileNotANumberNotice;
    case ProfileProblem::OutOfRange: return TextKey::ProfileRangeNotice;
    case ProfileProblem::UnknownRate: return TextKey::ProfileRateNotice;
    case ProfileProblem::UnknownParity: return TextKey::ProfileParityNotice;
    case ProfileProblem::TooLongForEntry: return TextKey::ProfileEntryNotice;
    case ProfileProblem::SeveralFiles: return TextKey::ProfileSeveralFilesNotice;
  }
  return TextKey::ProfileNotJsonNotice;
}

// `lines` stays 0 and `value` empty; a caller that needs them sets them afterwards, as ProfileLine
// does for SeveralLines.
ProfileError Fault(ProfileProblem problem, std::optional<ProfileField> field = std::nullopt) {
  ProfileError error;
  error.problem = problem;
  error.field = field;
  return error;
}

}  // namespace

// The same keys are read by CheckProfile and written by ProfileJsonLine, so a change here changes
// both.
std::string_view ProfileKey(ProfileField field) {
  switch (field) {
    case ProfileField::Ok: return "ok";
    case ProfileField::InterfaceRate: return "interface_rate";
    case ProfileField::ChannelRate: return "channel_rate";
    case ProfileField::Parity: return "parity";
    case ProfileField::TransmitKHz: return "tx_khz";
    case ProfileField::ReceiveKHz: return "rx_khz";
  }
  // An empty key for a value outside the enumeration.
  return {};
}

std::optional<TextKey> ProfileCaption(ProfileField field) {
  switch (field) {
    case ProfileField::Ok: break;
    case ProfileField::InterfaceRate: return TextKey::InterfaceRateField;
    case ProfileField::ChannelRate: return TextKey::ChannelRateField;
    case ProfileField::Parity: return TextKey::ParityField;
    case ProfileField::TransmitKHz: return TextKey::TransmitField;
    case ProfileField::ReceiveKHz: return TextKey::ReceiveField;
  }
  return std::nullopt;
}

std::string_view ParityName(ParityCode code) {
  switch (code) {
    case ParityCode::None: return "none";
    case ParityCode::Odd: return "odd";
    case ParityCode::Even: return "even";
  }
  return {};
}

// Only the exact lowercase names match: "None" or " odd" is refused, and only codes in kParities
// can be found.
std::optional<ParityCode> ParityCodeFromName(std::string_view name) {
  for (const ParityCode code : kParities) {
    if (ParityName(code) == name) return code;
  }
  return std::nullopt;
}

std::variant<std::string_view, ProfileError> ProfileLine(std::string_view fileText) {
  // The size is checked before the byte order mark is dropped, so the mark counts; a text of
  // exactly kMaxProfileBytes passes.
  if (fileText.size() > kMaxProfileBytes) return Fault(ProfileProblem::TooLarge);
  if (fileText.starts_with(kByteOrderMark)) fileText.remove_prefix(kByteOrderMark.size());
  std::string_view first;
  std::size_t lines = 0;
  while (!fileText.empty()) {
    const auto end = fileText.find('\n');
    const std::string_view line = fileText.substr(0, end);
    // Only the first non-blank line is kept, but counting goes on through the whole text, so the
    // count in a SeveralLines error is the total: "{a}\r\n\n{b}\n" counts 2.
    if (!IsBlank(line) && ++lines == 1) first = Trimmed(line);
    // A last line without a line feed is consumed whole; a final line feed leaves an empty text,
    // which ends the loop without counting another line.
    fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
  }
  if (lines == 0) return Fault(ProfileProblem::Empty);
  if (lines > 1) {
    ProfileError error = Fault(ProfileProblem::SeveralLines);
    error.lines = lines;
    return error;
  }
  // A view into the caller's text, valid only while that text lives.
  return first;
}

std::variant<ProfileValues, ProfileError> CheckProfile(
    const std::function<ProfileValue(std::string_view key)>& valueOf) {
  using Kind = ProfileValue::Kind;
  // valueOf runs once per field asked, in check order; after a fault, later keys are never asked
  // for.
  const auto valueAt = [&](ProfileField field) { return valueOf(ProfileKey(field)); };
  // Absent and null alike count as Missing for the rates, the parity and the frequencies; for "ok"
  // only an absent value passes.
  const auto absent = [](const ProfileValue& value) { return value.kind == Kind::Absent || value.kind == Kind::Null; };

  // A profile written by hand may leave "ok" out; the line of a read that
  // failed says so, and holds no radio's values.
  const ProfileValue ok = valueAt(ProfileField::Ok);
  // Absent passes; null, false, a number or a text is FailedRead. So "ok":null is FailedRead, not
  // Missing.
  if (ok.kind != Kind::Absent && (ok.kind != Kind::Bool || !ok.boolean)) {
    return Fault(ProfileProblem::FailedRead, ProfileField::Ok);
  }

  ProfileValues values;
  // The interface rate is checked first, so with both rates wrong it is the one reported. A rate
  // given as text, such as "9600", is UnknownRate rather than NotANumber.
  for (const auto& [field, target] : {std::pair{ProfileField::InterfaceRate, &values.interfaceRate},
                                      std::pair{ProfileField::ChannelRate, &values.channelRate}}) {
    const ProfileValue value = valueAt(field);
    if (absent(value)) return Fault(ProfileProblem::Missing, field);
    const auto rate = value.kind == Kind::Number ? RateCodeFromBaud(value.number) : std::nullopt;
    if (!rate) return Fault(ProfileProblem::UnknownRate, field);
    *target = *rate;
  }

  const ProfileValue parity = valueAt(ProfileField::Parity);
  if (absent(parity)) return Fault(ProfileProblem::Missing, ProfileField::Parity);
  // A parity that is not text, such as 0, is UnknownParity.
  const auto code = parity.kind == Kind::Text ? ParityCodeFromName(parity.text) : std::nullopt;
  if (!code) return Fault(ProfileProblem::UnknownParity, ProfileField::Parity);
  values.parity = *code;

  for (const auto& [field, target] : {std::pair{ProfileField::TransmitKHz, &values.transmitKHz},
                                      std::pair{ProfileField::ReceiveKHz, &values.receiveKHz}}) {
    const ProfileValue value = valueAt(field);
    if (absent(value)) return Fault(ProfileProblem::Missing, field);
    // Only frequencies distinguish a wrong type (NotANumber) from a wrong value.
    if (value.kind != Kind::Number) return Fault(ProfileProblem::NotANumber, field);
    // The range is checked on the kHz value, and a failed Hz conversion is reported the same way;
    // the value is stored as FormatKHz writes it, not as the file spelled it.
    if (!FrequencyInRange(value.number)) return Fault(ProfileProblem::OutOfRange, field);
    const auto hz = KHzToHz(value.number);
    if (!hz) return Fault(ProfileProblem::OutOfRange, field);
    *target = FormatKHz(*hz);
  }
  // Reached only once all six fields have passed.
  return values;
}

// The members are listed by hand in sorted key order (channel_rate, device, interface_rate, ok,
// parity, port, rx_khz, settings, tx_khz); a new key must go in its sorted place for the line to
// match `read --json`. "ok" is always true here.
std::string ProfileJsonLine(const RadioProfile& profile) {
  const ParameterTexts& p = profile.parameters;
  // An unknown parity is written as null, which CheckProfile would refuse as Missing.
  const auto& parity = p.parity;
  // In the order QJsonDocument writes keys: sorted.
  const std::pair<std::string_view, std::string> members[] = {
      {ProfileKey(ProfileField::ChannelRate), std::to_string(RateBaud(p.channelRate))},
      {"device", profile.device ? JsonString(*profile.device) : "null"},
      {ProfileKey(ProfileField::InterfaceRate), std::to_string(RateBaud(p.interfaceRate))},
      {ProfileKey(ProfileField::Ok), "true"},
      {ProfileKey(ProfileField::Parity), parity ? JsonString(ParityName(*parity)) : "null"},
      {"port", JsonString(profile.port)},
      {ProfileKey(ProfileField::ReceiveKHz), JsonNumberOrNull(p.receiveText)},
      {"settings", profile.settings ? JsonString(FormatLineSettings(*profile.settings)) : "null"},
      {ProfileKey(ProfileField::TransmitKHz), JsonNumberOrNull(p.transmitText)},
  };
  // Keys pass through JsonString as values do.
  std::string line = "{";
  for (const auto& [key, value] : members) {
    // A size over 1 means a member already follows the "{", so a comma goes before every member
    // but the first.
    if (line.size() > 1) line += ',';
    line += JsonString(key) + ':' + value;
  }
  return line + "}\n";
}

// Without a parity the letter and its dash are left out: "radio-<rate>-<transmit kHz>.json". The
// transmit text goes into the name as it is.
std::string ProfileFileName(const ParameterTexts& parameters) {
  std::string name = "radio-" + std::string(RateText(parameters.interfaceRate));
  if (const auto& parity = parameters.parity) name += std::string("-") + ParityLetter(ToLineParity(*parity));
  return name + '-' + parameters.transmitText + ".json";
}

// Every place is filled whether the problem's text uses it or not: an empty field name without a
// field, "0" lines unless SeveralLines, and `value` as the error holds it.
std::string ProfileNotice(const ProfileError& error, Language language) {
  const std::string field = error.field ? FieldName(*error.field, language) : std::string();
  const std::string lines = std::to_string(error.lines);
  const std::string rates = RateList(language);
  return Text(NoticeText(error.problem), language,
              {{"field", field}, {"lines", lines}, {"value", error.value}, {"rates", rates}});
}

}  // namespace morvane

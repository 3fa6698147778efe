/*
 * Checks a plan's column names and cell values, the same way for the CSV and JSON Lines readers. A
 * column name is first compared exactly with the known columns (name, then the five profile keys
 * of kValueFields). If that fails, it is folded to lower-case letters and digits and measured by
 * edit distance, which is how a near miss is found. Each Check function trims and parses its cell
 * and returns either the normalized value or a CellFault, whose text ends a sentence with what is
 * wrong and what is allowed.
 */
#include "fleet/plan_cells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "link/link_controller.h"

namespace morvane {
namespace {

// Only spaces and tabs count as blanks; any other whitespace stays in the cell.
constexpr std::string_view kBlanks = " \t";
// This order is the order KnownColumns and KnownColumnList give after name.
constexpr std::array<ProfileField, 5> kValueFields{ProfileField::TransmitKHz, ProfileField::ReceiveKHz,
                                                   ProfileField::InterfaceRate, ProfileField::ChannelRate,
                                                   ProfileField::Parity};

// Only ASCII letters change, so the bytes of UTF-8 text in other scripts pass through as they are.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The letters and digits of a column name in lower case: "Tx-kHz " is "txkhz".
std::string Folded(std::string_view name) {
  std::string folded;
  for (const char c : LowerAscii(name)) {
    if (c != ' ' && c != '\t' && c != '_' && c != '-' && c != '.') folded += c;
  }
  return folded;
}

// Levenshtein distance kept in a single row: before row[j] is overwritten, diagonal holds the
// previous row's value at j-1. For "txhz" and "txkhz" it is 1, one inserted letter.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string_view> KnownColumns() {
  std::vector<std::string_view> known{kNameColumn};
  for (const ProfileField field : kValueFields) known.push_back(ProfileKey(field));
  return known;
}

// The bounds are multiplied by 1000 and given to FormatKHz as Hz, so the range prints the same way
// a checked frequency cell does.
std::string FrequencyRangeText() {
  return "from " + FormatKHz(static_cast<std::int32_t>(kMinFrequencyKHz * 1000)) + " to " +
         FormatKHz(static_cast<std::int32_t>(kMaxFrequencyKHz * 1000));
}

}  // namespace

// All-blank text gives an empty view, so an empty cell and a cell of spaces read alike.
std::string_view TrimmedCell(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string QuotedText(std::string_view text) { return "\"" + std::string(text) + "\""; }

// An exact known name is no near miss, but the same letters in another case are: "Name" folds to
// "name" at distance 0 and is reported. A name made only of separators folds to nothing and is
// never a near miss. The first known column within reach wins.
std::optional<std::string_view> NearMissOf(std::string_view name) {
  const std::string folded = Folded(name);
  if (folded.empty()) return std::nullopt;
  for (const std::string_view known : KnownColumns()) {
    if (name == known) return std::nullopt;
  }
  for (const std::string_view known : KnownColumns()) {
    const std::string target = Folded(known);
    // "name" is short: two letters apart would take "note" or "date" for it.
    const std::size_t allowed = target.size() <= 4 ? 1 : 2;
    if (EditDistance(folded, target) <= allowed) return known;
  }
  return std::nullopt;
}

std::string KnownColumnList() {
  std::string list;
  for (const std::string_view known : KnownColumns()) {
    if (!list.empty()) list += ", ";
    list += known;
  }
  return list;
}

std::string RatesInWords() {
  std::string list;
  for (std::size_t i = 0; i < kRates.size(); ++i) {
    // Commas go between all but the last two, with " or " before the last: three rates a, b, c
    // give "a, b or c".
    if (i > 0) list += i + 1 == kRates.size() ? " or " : ", ";
    list += kRates[i].text;
  }
  return list;
}

Checked<std::string> CheckFrequencyText(std::string_view cell) {
  const std::string_view text = TrimmedCell(cell);
  const std::string allowed = "give a number of kHz " + FrequencyRangeText() +
                              ", such as 433925 or 433925.5, or leave the cell empty to keep the radio's own";
  const auto notNumber = CellFault{PlanProblem::BadFrequency, QuotedText(cell) + " is not a number of kHz; " + allowed + "."};
  // A comma also counts as the decimal mark, but only the first mark splits: "433,925.5" leaves
  // "925.5" as the fraction, which is not all digits, so the cell is no number. A trailing point
  // ("433925.") leaves an empty fraction and is refused too.
  const auto point = text.find_first_of(".,");
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) return notNumber;
  // The digits as the window's entry reads them, with a point for the fraction.
  std::string number(whole);
  if (!fraction.empty()) number += '.' + std::string(fraction);
  const auto parsed = ParseFrequencyEntry(number);
  if (!parsed) return notNumber;
  const double kHz = *parsed;
  // The range is checked before the fineness, so a cell that is both out of range and too fine
  // reports the range.
  if (!FrequencyInRange(kHz)) {
    return CellFault{PlanProblem::FrequencyRange, QuotedText(cell) + " kHz is out of range; " + allowed + "."};
  }
  // Trailing zeros do not count. In "433925.1230" the last significant digit is at index 2 and
  // passes; in "433925.0005" it is at index 3, a fourth decimal, and is too fine.
  const auto significant = fraction.find_last_not_of('0');
  if (significant != std::string_view::npos && significant >= 3) {
    return CellFault{PlanProblem::BadFrequency,
                     QuotedText(cell) + " is finer than the radio's 1 Hz (0.001 kHz); " + allowed + "."};
  }
  // The value is normalized through Hz, so "433925,50" and "433925.5" give the same text.
  return FormatKHz(*KHzToHz(kHz));
}

Checked<std::string> CheckFrequencyNumber(double kHz, std::string_view shown) {
  const auto hz = KHzToHz(kHz);
  if (!FrequencyInRange(kHz) || !hz) {
    return CellFault{PlanProblem::FrequencyRange,
                     std::string(shown) + " kHz is out of range; give a number of kHz " + FrequencyRangeText() + ", or null to keep the radio's own."};
  }
  // A JSON number has no digits to count, so fineness is judged by how far the value in Hz lies
  // from what KHzToHz gives; more than a millionth of a Hz apart is finer than 1 Hz.
  if (std::abs(kHz * 1000 - *hz) > 1e-6) {
    return CellFault{PlanProblem::BadFrequency, std::string(shown) + " is finer than the radio's 1 Hz (0.001 kHz)."};
  }
  return FormatKHz(*hz);
}

Checked<RateCode> CheckRateText(std::string_view cell) {
  if (const auto rate = RateCodeFromText(TrimmedCell(cell))) return *rate;
  return CellFault{PlanProblem::BadRate, QuotedText(cell) + " is not a rate of the radio; give " + RatesInWords() +
                                             ", or leave the cell empty to keep the radio's own."};
}

Checked<ParityCode> CheckParityText(std::string_view cell) {
  // The text is lower-cased first, so "Odd" and "ODD" are accepted; rates, by contrast, are
  // matched as trimmed text with no case folding.
  if (const auto parity = ParityCodeFromName(LowerAscii(TrimmedCell(cell)))) return *parity;
  return CellFault{PlanProblem::BadParity,
                   QuotedText(cell) + " is not a parity; give none, odd or even, or leave the cell empty to keep the radio's own."};
}

std::optional<ProfileField> ValueFieldOf(std::string_view column) {
  for (const ProfileField field : kValueFields) {
    if (ProfileKey(field) == column) return field;
  }
  return std::nullopt;
}

bool IsRecordColumn(std::string_view name) {
  // The four letters of "was_" are cut off and the rest must be a value field's exact key:
  // "was_tx_khz" is a record column, "was_name" is not.
  return name == "time" || name == "result" || (name.starts_with("was_") && ValueFieldOf(name.substr(4)));
}

}  // namespace morvane

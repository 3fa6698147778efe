#pragma once
// The columns and cells of a plan: which column is which, and the check of
// each value a plan writes, shared by its CSV and JSON Lines readers. Each
// check says what is wrong and what is allowed, in English, as the end of a
// sentence that names the row and column.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fleet/plan.h"
#include "link/profile.h"
#include "protocol/frames.h"

namespace morvane {

// Without the blanks and tabs around it.
[[nodiscard]] std::string_view TrimmedCell(std::string_view text);
// In double quotes, for a message.
[[nodiscard]] std::string QuotedText(std::string_view text);

// The profile's field that the column is, by its exact key.
[[nodiscard]] std::optional<ProfileField> ValueFieldOf(std::string_view column);
// The known column (name or a profile key) that `name` looks like a
// misspelling of: the same letters in another case or with other separators
// ("Tx-kHz", "rx_khz "), or a letter or two apart ("tx_hz"); nullopt for a
// known column itself and for names clearly apart ("note", "site").
[[nodiscard]] std::optional<std::string_view> NearMissOf(std::string_view name);
// The record's own columns, which a plan's extra column must not be named
// as: time, result, was_interface_rate ... was_rx_khz.
[[nodiscard]] bool IsRecordColumn(std::string_view name);
// "name, tx_khz, rx_khz, interface_rate, channel_rate, parity".
[[nodiscard]] std::string KnownColumnList();
// "1200, 2400, 4800 or 9600".
[[nodiscard]] std::string RatesInWords();

struct CellFault {
  PlanProblem problem;
  std::string what;  // "\"43392\" kHz is out of range; give ..."
};

template <typename T>
using Checked = std::variant<T, CellFault>;

// A frequency cell: digits, with a fraction after a point or a comma (Excel
// where the decimal mark is a comma), from kMinFrequencyKHz to
// kMaxFrequencyKHz, to the Hz at finest; as FormatKHz writes it.
[[nodiscard]] Checked<std::string> CheckFrequencyText(std::string_view cell);
// The same for a JSON number, `shown` as the message writes it.
[[nodiscard]] Checked<std::string> CheckFrequencyNumber(double kHz, std::string_view shown);
// A rate as its text ("9600"), blanks around it allowed.
[[nodiscard]] Checked<RateCode> CheckRateText(std::string_view cell);
// none, odd or even, in any case.
[[nodiscard]] Checked<ParityCode> CheckParityText(std::string_view cell);

}  // namespace morvane

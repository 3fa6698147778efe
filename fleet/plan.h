#pragma once
// A plan: tens of radios to configure, one row each, as a team keeps it in a
// spreadsheet (CSV) or as `read --json` prints radios (JSON Lines). The plan
// is read and checked here, the same for every front end; the front end
// reads the file's bytes and hands over the means it has for what the
// standard library lacks: a decoder for files that are not UTF-8 (a Chinese
// Excel saves CSV in GB18030) and a JSON parser.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/profile.h"
#include "protocol/frames.h"

namespace morvane {

// A larger file is no plan; a front end reads at most one byte more.
inline constexpr std::size_t kMaxPlanBytes = 4 * 1024 * 1024;

// The columns a plan's first row may name that the tool writes: "name" and
// the profile's keys (ProfileKey): tx_khz, rx_khz, interface_rate,
// channel_rate, parity.
inline constexpr std::string_view kNameColumn = "name";

// One radio of the plan. The values have the types of the command line's
// ParameterChanges: an absent value keeps the radio's own.
struct PlanRow {
  std::size_t line = 0;  // where a spreadsheet shows the row (the header is 1), or the JSON line
  std::string name;      // the label the radio gets
  std::optional<std::string> transmitKHz;  // checked, as FormatKHz writes it ("433925.5")
  std::optional<std::string> receiveKHz;
  std::optional<RateCode> interfaceRate;
  std::optional<RateCode> channelRate;
  std::optional<ParityCode> parity;
  std::vector<std::string> extra;  // one per Plan::extraColumns, as the file holds it

  friend bool operator==(const PlanRow&, const PlanRow&) = default;
};

struct Plan {
  std::vector<std::string> extraColumns;  // in the file's order
  std::vector<PlanRow> rows;              // at least one

  friend bool operator==(const Plan&, const Plan&) = default;
};

// What is wrong, for a front end that words it in its own language.
enum class PlanProblem : std::uint8_t {
  TooLarge,        // more than kMaxPlanBytes
  Empty,           // no text at all, or blanks only
  Binary,          // NUL or other control bytes: not a text file
  Undecodable,     // not UTF-8, and the legacy decoder could not read it either
  NoNameColumn,    // the first row names no "name" column: not a plan
  NoRows,          // a header and no radio
  NearMissColumn,  // a column named almost as a known one (value: the known one)
  DuplicateColumn, // a column named twice
  UnnamedColumn,   // a column without a name that holds values
  TooManyCells,    // a row with values beyond the last named column
  EmptyName,       // a row without a name
  DuplicateName,   // a name given to an earlier row too (value: that row's number)
  BadName,         // a name holding a line break or another control character
  BadFrequency,    // not a number of kHz, or finer than 1 Hz
  FrequencyRange,  // outside kMinFrequencyKHz to kMaxFrequencyKHz
  BadRate,         // not one of the radio's rates
  BadParity,       // not none, odd or even
  NotJsonObject,   // a JSON Lines line that is not an object
  BadJsonValue,    // a JSON value of a kind the column cannot take
  NoJsonParser,    // a JSON Lines plan, and the front end gave no parser
  RecordColumn,    // a column named as one the record writes itself (time, result, was_tx_khz ...)
};

struct PlanError {
  std::size_t row = 0;     // as PlanRow::line; 0 for the file as a whole
  std::string column;      // the column at fault, as the file names it; empty for none
  PlanProblem problem = PlanProblem::Empty;
  std::string value;       // the cell or column at fault, as the file holds it
  std::string message;     // one complete English sentence: where, what is wrong, what is allowed

  friend bool operator==(const PlanError&, const PlanError&) = default;
};

struct PlanReading {
  std::optional<Plan> plan;          // only when errors is empty
  std::vector<PlanError> errors;     // every one found, in the file's order
  std::vector<std::string> notes;    // English sentences: extra columns carried into the record, the encoding read
};

// The file's text in UTF-8, or nullopt when it cannot be read (the front end
// decodes GB18030 with QStringDecoder or the browser's TextDecoder and gives
// nullopt where the decoder met an invalid sequence).
using LegacyDecoder = std::function<std::optional<std::string>(std::string_view bytes)>;

// The members of one JSON Lines line, in any order, as the front end's JSON
// parser read them; nullopt when the line is not a JSON object. Text values in
// UTF-8; a nested array or object is ProfileValue::Kind::Other.
using JsonObjectParser =
    std::function<std::optional<std::vector<std::pair<std::string, ProfileValue>>>(std::string_view line)>;

// Reads and checks a plan file's bytes. A file whose first character other
// than a blank or the byte-order mark is "{" is JSON Lines, any other CSV.
// A UTF-16 file with its byte-order mark (Excel's "Unicode text") is read as
// such; a file that is not valid UTF-8 goes to `decoder`. The columns (keys
// of JSON Lines) port, device, settings and ok say where a radio was read and
// are ignored, with a note; any other unknown column is an extra column.
// Errors come in the order of their rows, the file's own first. Either
// function may be empty: such files are then refused with an error that says so.
[[nodiscard]] PlanReading ReadPlan(std::string_view fileBytes, const LegacyDecoder& decoder,
                                   const JsonObjectParser& parser);

// What may keep a plan from working as a network on its own. These are
// warnings, not errors: a plan may be part of a larger network. Values the
// plan keeps are unknown and warn of nothing.
struct NetworkWarning {
  enum class Kind : std::uint8_t {
    HearsNobody,   // no other radio of the plan transmits on the radio's receive frequency
    ChannelRates,  // one transmits on the other's receive frequency, with another channel rate
  };
  Kind kind = Kind::HearsNobody;
  std::size_t row = 0;                // an index of Plan::rows
  std::optional<std::size_t> other;   // ChannelRates: the other radio, a later row
  std::vector<std::string> sharedKHz; // HearsNobody: the receive frequency; ChannelRates: the frequencies they share

  friend bool operator==(const NetworkWarning&, const NetworkWarning&) = default;
};

// The warnings in plan order, for a front end that words them itself.
[[nodiscard]] std::vector<NetworkWarning> CheckNetwork(const Plan& plan);

// The same as English sentences naming the radios and their rows.
[[nodiscard]] std::vector<std::string> NetworkWarnings(const Plan& plan);

// What the row writes, in English:
// "tx 433925 kHz, rx 434925 kHz, interface rate 9600, parity odd; channel rate kept".
[[nodiscard]] std::string DescribeRow(const PlanRow& row);

}  // namespace morvane

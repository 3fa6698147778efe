#pragma once
// The record of a fleet's configuration: a CSV file that Excel opens (UTF-8
// with a byte-order mark), one line per radio handled, appended to and never
// rewritten. The front end creates the file, appends each line whole and
// syncs it before the next radio begins; this is the line's format and the
// reading of a record to resume from.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fleet/plan.h"
#include "protocol/frames.h"
#include "protocol/line_settings.h"

namespace morvane {

// Written first into a new record, before its header line.
inline constexpr std::string_view kRecordBom = "\xEF\xBB\xBF";
// Every line of the record ends in this (as Excel writes CSV).
inline constexpr std::string_view kRecordLineEnd = "\r\n";

enum class RecordResult : std::uint8_t {
  Ok,        // written and read back equal
  Differs,   // written, read back different
  Refused,   // the radio refused the write
  NoDevice,  // no radio answered on the port
  Port,      // the port could not be opened or failed
};

// "ok", "differs", "refused", "no-device", "port".
[[nodiscard]] std::string_view RecordResultName(RecordResult result);
[[nodiscard]] std::optional<RecordResult> RecordResultFromName(std::string_view name);

struct RecordEntry {
  std::string time;  // FormatRecordTime's text
  std::string name;  // the plan row's name
  std::string port;  // as the front end names it
  std::string device;  // the device opened, or empty
  RecordResult result = RecordResult::Ok;
  std::optional<LineSettings> settings;   // the line settings found
  std::optional<ParameterTexts> readBack;  // the values read back after the write
  std::optional<ParameterTexts> was;      // the values the radio had before
  std::vector<std::string> extra;  // the row's extra cells, one per Plan::extraColumns
};

// The header line for this plan, ending in kRecordLineEnd: time, name, port,
// device, result, settings, interface_rate, channel_rate, parity, tx_khz,
// rx_khz, was_interface_rate, was_channel_rate, was_parity, was_tx_khz,
// was_rx_khz, then the plan's extra columns in the plan's order.
[[nodiscard]] std::string RecordHeaderLine(const Plan& plan);

// One radio's complete line, ending in kRecordLineEnd, its fields CSV-quoted
// where needed: settings as "9600,O,8,1", rates as "9600", parity as none,
// odd or even, frequencies as the display shows them; empty where unknown.
[[nodiscard]] std::string RecordLine(const RecordEntry& entry);

// "2026-03-01T14:05:09+08:00": the local time at `utcOffset` from UTC, to
// the second, with the offset ("+00:00" for UTC).
[[nodiscard]] std::string FormatRecordTime(std::chrono::system_clock::time_point time,
                                           std::chrono::minutes utcOffset);

// What an existing record says for resuming.
struct RecordState {
  std::set<std::string> done;      // the names recorded ok: their rows are not taken again
  std::vector<std::string> names;  // every name of a whole line, once each, in the order met
  std::size_t lines = 0;           // whole radio lines
  bool needsHeader = false;        // empty (or a byte-order mark alone): write the header first
  // Appended before the next line when the record ends in a line torn by a
  // crash: it closes a quote left open and ends the line with something other
  // than kRecordLineEnd ("\n", "\"\n", or "\r\n" after a lone CR), so that
  // the torn line is still known as torn when the record is read again.
  // Empty when the record ends with a whole line.
  std::string repair;
  // Where torn lines start, as text lines of the record (the header is line
  // 1), the last one's included: they are left out. Such a line was never completed, so the
  // station never said to label its radio: its row is still open. Only a line
  // that ends in kRecordLineEnd is whole.
  std::vector<std::size_t> tornLines;
};

// Reads a record's bytes for resuming under `plan`. Refused, with an English
// sentence saying why, when the header is not this plan's record header (or
// does not end in kRecordLineEnd: the line ends were changed, and torn lines
// could no longer be told apart), when a whole line names a radio that is not
// in the plan (a record of another plan), holds another number of fields than
// the header, or an unknown result. Never to be appended to then.
[[nodiscard]] std::variant<RecordState, std::string> ReadRecord(std::string_view fileBytes, const Plan& plan);

}  // namespace morvane

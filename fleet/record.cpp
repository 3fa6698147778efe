/*
 * Writes and reads the record CSV, whose header HeaderFields builds for a plan. The header holds
 * six lead columns, the five values read back, the same five prefixed was_, then the plan's extra
 * columns. RecordLine fills the fields in that same order, padding an absent set of values with
 * empty fields so that every line is as wide as the header. ReadRecord checks an existing file
 * against that header and the plan before anything is appended. It counts whole lines and names,
 * marks rows recorded ok as done, and works out what to append after a torn last line.
 */
#include "fleet/record.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "fleet/csv.h"
#include "fleet/plan_cells.h"

namespace morvane {
namespace {

// AppendValues pushes the values in this same order, so the two must change together.
constexpr std::array<std::string_view, 5> kValueColumns{"interface_rate", "channel_rate", "parity", "tx_khz", "rx_khz"};
constexpr std::array<std::string_view, 6> kLeadColumns{"time", "name", "port", "device", "result", "settings"};
constexpr std::array<RecordResult, 5> kResults{RecordResult::Ok, RecordResult::Differs, RecordResult::Refused,
                                               RecordResult::NoDevice, RecordResult::Port};
// Indices into kLeadColumns of name and result, used to read those fields of a whole line.
constexpr std::size_t kNameField = 1;
constexpr std::size_t kResultField = 4;

std::vector<std::string> HeaderFields(const Plan& plan) {
  std::vector<std::string> fields(kLeadColumns.begin(), kLeadColumns.end());
  for (const std::string_view column : kValueColumns) fields.emplace_back(column);
  for (const std::string_view column : kValueColumns) fields.push_back("was_" + std::string(column));
  fields.insert(fields.end(), plan.extraColumns.begin(), plan.extraColumns.end());
  return fields;
}

void AppendValues(std::vector<std::string>& fields, const std::optional<ParameterTexts>& values) {
  if (!values) {
    // Unknown values still take five empty fields, keeping every line the header's width.
    fields.resize(fields.size() + kValueColumns.size());
    return;
  }
  fields.emplace_back(RateText(values->interfaceRate));
  fields.emplace_back(RateText(values->channelRate));
  fields.emplace_back(values->parity ? ParityName(*values->parity) : std::string_view());
  fields.push_back(values->transmitText);
  fields.push_back(values->receiveText);
}

// Gives the last two decimal digits, zero-padded: 5 gives "05", 2026 gives "26".
std::string TwoDigits(long value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

std::string_view RecordResultName(RecordResult result) {
  switch (result) {
    case RecordResult::Ok: return "ok";
    case RecordResult::Differs: return "differs";
    case RecordResult::Refused: return "refused";
    case RecordResult::NoDevice: return "no-device";
    case RecordResult::Port: return "port";
  }
  return {};
}

std::optional<RecordResult> RecordResultFromName(std::string_view name) {
  for (const RecordResult result : kResults) {
    if (RecordResultName(result) == name) return result;
  }
  return std::nullopt;
}

std::string RecordHeaderLine(const Plan& plan) { return CsvLine(HeaderFields(plan)) + std::string(kRecordLineEnd); }

std::string RecordLine(const RecordEntry& entry) {
  std::vector<std::string> fields{entry.time, entry.name, entry.port, entry.device,
                                  std::string(RecordResultName(entry.result)),
                                  entry.settings ? FormatLineSettings(*entry.settings) : std::string()};
  AppendValues(fields, entry.readBack);
  AppendValues(fields, entry.was);
  fields.insert(fields.end(), entry.extra.begin(), entry.extra.end());
  return CsvLine(fields) + std::string(kRecordLineEnd);
}

std::string FormatRecordTime(std::chrono::system_clock::time_point time, std::chrono::minutes utcOffset) {
  using namespace std::chrono;
  // The offset is added before splitting into day and time, so date and clock are both local:
  // 23:30 UTC at +480 minutes is 07:30 the next day.
  const auto local = floor<seconds>(time) + utcOffset;
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss clock{local - day};
  // This is the offset's size in minutes; its sign is written separately: -330 gives "-05:30", 0
  // gives "+00:00".
  const long offset = std::labs(static_cast<long>(utcOffset.count()));
  const int year = static_cast<int>(date.year());
  // The thousands digit, the hundreds digit and then the last two digits make a four-digit year:
  // 2026 gives "2", "0", "26".
  std::string text = std::to_string(year / 1000 % 10) + std::to_string(year / 100 % 10) + TwoDigits(year % 100);
  text += '-' + TwoDigits(static_cast<unsigned>(date.month())) + '-' + TwoDigits(static_cast<unsigned>(date.day()));
  text += 'T' + TwoDigits(clock.hours().count()) + ':' + TwoDigits(clock.minutes().count()) + ':' +
          TwoDigits(static_cast<long>(clock.seconds().count()));
  text += (utcOffset.count() < 0 ? '-' : '+') + TwoDigits(offset / 60) + ':' + TwoDigits(offset % 60);
  return text;
}

std::variant<RecordState, std::string> ReadRecord(std::string_view fileBytes, const Plan& plan) {
  RecordState state;
  // A record holding only the byte-order mark is treated as empty and asks for the header.
  if (fileBytes.starts_with(kRecordBom)) fileBytes.remove_prefix(kRecordBom.size());
  if (fileBytes.empty()) {
    state.needsHeader = true;
    return state;
  }
  const CsvTable table = ReadCsv(fileBytes, ',');
  const CsvRecord& header = table.records.front();
  const std::vector<std::string> expected = HeaderFields(plan);
  if (!header.ended) {
    return std::string("The record ends inside its header line and holds no radio; remove it to begin a new record.");
  }
  // The header is compared field by field, so a plan with other extra columns, or the same columns
  // in another order, refuses the record.
  if (header.fields != expected) {
    return "The record's header does not match this plan's (" + CsvLine(expected) +
           "): it belongs to another plan or another program; give a new record file.";
  }
  // Only the header's line end is checked here; each later line's own end decides whether that
  // line is whole.
  if (header.end != CsvLineEnd::CrLf) {
    return std::string("The record's lines no longer end as this program writes them (CRLF): it was converted, and "
                       "lines that a crash tore could be taken for whole ones; give a new record file.");
  }
  // These are views into the plan's row names; they serve only within this call, where plan is
  // alive.
  std::set<std::string_view> planNames;
  for (const PlanRow& row : plan.rows) planNames.insert(row.name);
  for (std::size_t r = 1; r < table.records.size(); ++r) {
    const CsvRecord& record = table.records[r];
    const auto& fields = record.fields;
    // A blank line is passed over before the line-end check, so it counts neither as torn nor as a
    // radio.
    if (fields.size() == 1 && fields.front().empty()) continue;  // a blank line
    // A line cut short by a crash: its radio was never labelled.
    if (record.end != CsvLineEnd::CrLf) {
      state.tornLines.push_back(record.line);
      // Only the last line needs a repair; a torn line in the middle is already followed by later
      // text. A last line ending in LF alone needs nothing, because it already ends in something
      // other than CRLF.
      if (r + 1 == table.records.size()) {
        switch (record.end) {
          // With no line end at all, a newline ends the line, after a closing quote if the file
          // stopped inside a quoted field.
          case CsvLineEnd::None: state.repair = table.openQuote ? "\"\n" : "\n"; break;
          case CsvLineEnd::Cr: state.repair = "\r\n"; break;  // a lone CR, then a blank line
          case CsvLineEnd::CrLf:
          case CsvLineEnd::Lf: break;
        }
      }
      continue;
    }
    const std::string where = "line " + std::to_string(record.line) + " of the record";
    if (fields.size() != expected.size()) {
      return "The record's " + where + " holds " + std::to_string(fields.size()) + " fields, its header " +
             std::to_string(expected.size()) + ": it was not written by this program; give a new record file.";
    }
    const auto result = RecordResultFromName(fields[kResultField]);
    if (!result) {
      return "The record's " + where + " has the result " + QuotedText(fields[kResultField]) +
             ", not one of ok, differs, refused, no-device or port; give a new record file.";
    }
    const std::string& name = fields[kNameField];
    if (!planNames.contains(name)) {
      return "The record's " + where + " names the radio " + QuotedText(name) +
             ", which this plan does not name: it is the record of another plan; give a new record file.";
    }
    // Every whole line counts, even a second one for the same radio; names keeps only the first
    // meeting, and a name once recorded ok stays done whatever later lines say.
    ++state.lines;
    if (std::find(state.names.begin(), state.names.end(), name) == state.names.end()) state.names.push_back(name);
    if (*result == RecordResult::Ok) state.done.insert(name);
  }
  return state;
}

}  // namespace morvane

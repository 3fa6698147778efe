/*
 * Turns a plan file's bytes into checked rows of radio settings, or into errors worded by row and
 * column. ReadPlan settles the encoding, refuses oversized, binary or blank input, and picks JSON
 * Lines when the first non-blank character is a brace, CSV otherwise. Both readers classify each
 * column or key with ClassifyColumn, check values into a PlanRow through StoreText or StoreJson,
 * and finish with CheckNames, all adding to one Errors object; any error drops the plan.
 * CheckNetwork then looks across finished rows for radios that cannot hear one another, and
 * NetworkWarnings words its findings.
 */
#include "fleet/plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "fleet/csv.h"
#include "fleet/file_text.h"
#include "fleet/plan_cells.h"

namespace morvane {
namespace {

// Removed before the UTF-8 check, so the mark never reaches the CSV reader.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Keys of a `read --json` line that say where the radio was read.
constexpr std::array<std::string_view, 4> kWhereReadColumns{"port", "device", "settings", "ok"};

// Form feed and vertical tab count as blank as well; empty text is blank.
bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Collects errors with the wording of where they are.
class Errors {
 public:
  explicit Errors(bool jsonLines) : jsonLines_(jsonLines) {}

  // A row of 0 stands for the plan as a whole; any other row prefixes the message with Row or Line
  // and its number, and the column when one is given.
  void Add(std::size_t row, std::string_view column, PlanProblem problem, std::string_view value,
           std::string_view what) {
    std::string message;
    if (row == 0) {
      // The plan as a whole: `what` is the sentence itself.
      message = what;
      // Capitalises only an ASCII lower-case first letter, so "the plan ..." becomes "The plan
      // ...".
      if (!message.empty() && message.front() >= 'a' && message.front() <= 'z') message.front() -= 'a' - 'A';
    } else {
      message = (jsonLines_ ? "Line " : "Row ") + std::to_string(row);
      if (!column.empty()) message += (jsonLines_ ? ", key " : ", column ") + std::string(column);
      message += ": " + std::string(what);
    }
    list.push_back(PlanError{row, std::string(column), problem, std::string(value), std::move(message)});
  }

  // What the file's rows are called: "row" in CSV, "line" in JSON Lines.
  [[nodiscard]] std::string_view RowWord() const { return jsonLines_ ? "line" : "row"; }

  std::vector<PlanError> list;

 private:
  bool jsonLines_;
};

// Stores a checked value into the row, or the fault into the errors.
template <typename T, typename Target>
void Store(Checked<T> checked, Target& target, Errors& errors, std::size_t row, std::string_view column,
           std::string_view value) {
  // On a fault the target is left as it was, so the field stays unset and the error carries the
  // raw cell.
  if (auto* fault = std::get_if<CellFault>(&checked)) {
    errors.Add(row, column, fault->problem, value, fault->what);
  } else {
    target = std::move(std::get<T>(checked));
  }
}

// Checks a text value of one of the profile's columns into the row.
void StoreText(ProfileField field, std::string_view cell, PlanRow& row, Errors& errors, std::string_view column) {
  // A blank cell leaves the optional unset, which is how a row keeps the radio's current value.
  if (TrimmedCell(cell).empty()) return;  // kept
  switch (field) {
    case ProfileField::TransmitKHz:
    case ProfileField::ReceiveKHz: {
      auto& target = field == ProfileField::TransmitKHz ? row.transmitKHz : row.receiveKHz;
      Store(CheckFrequencyText(cell), target, errors, row.line, column, cell);
      break;
    }
    case ProfileField::InterfaceRate:
    case ProfileField::ChannelRate: {
      auto& target = field == ProfileField::InterfaceRate ? row.interfaceRate : row.channelRate;
      Store(CheckRateText(cell), target, errors, row.line, column, cell);
      break;
    }
    case ProfileField::Parity: Store(CheckParityText(cell), row.parity, errors, row.line, column, cell); break;
    case ProfileField::Ok: break;
  }
}

// Checks each row's name and that no two rows share one; the rows at the
// lines in `reported` had their name reported already.
void CheckNames(const std::vector<PlanRow>& rows, Errors& errors, const std::set<std::size_t>& reported = {}) {
  // Keys view the rows' names, which stay in place while the map is used.
  std::map<std::string_view, std::size_t> firstRow;
  for (const PlanRow& row : rows) {
    // A row already reported is skipped entirely: no second error, and its name claims no place in
    // firstRow.
    if (reported.contains(row.line)) continue;
    if (row.name.empty()) {
      errors.Add(row.line, kNameColumn, PlanProblem::EmptyName, "",
                 "the name is empty; every radio needs a name, the label it gets.");
      continue;
    }
    // Tab and the line ends are tested apart because HasControlCharacter lets them through.
    if (HasControlCharacter(row.name) || row.name.find_first_of("\r\n\t") != std::string::npos) {
      errors.Add(row.line, kNameColumn, PlanProblem::BadName, row.name,
                 "the name " + QuotedText(row.name) + " holds a line break or another control character; a label is one line.");
      continue;
    }
    // The first row with a name keeps it; with rows 3 and 7 both named A, row 7 is reported citing
    // row 3.
    const auto [at, inserted] = firstRow.emplace(row.name, row.line);
    if (!inserted) {
      errors.Add(row.line, kNameColumn, PlanProblem::DuplicateName, row.name,
                 "the name " + QuotedText(row.name) + " is already the name of " + std::string(errors.RowWord()) + " " + std::to_string(at->second) +
                     "; every radio needs a name of its own.");
    }
  }
}

std::string ExtraColumnsNote(const std::vector<std::string>& columns) {
  std::string list;
  for (const std::string& column : columns) {
    if (!list.empty()) list += ", ";
    list += QuotedText(column);
  }
  return std::string(columns.size() == 1 ? "The column " : "The columns ") + list +
         (columns.size() == 1 ? " is" : " are") + " not written to the radios; carried into the record as " +
         (columns.size() == 1 ? "it stands." : "they stand.");
}

// What a column (a key of JSON Lines) is to the plan.
struct ColumnRole {
  enum class Kind : unsigned char { Name, Value, Extra, WhereRead, Refused };
  Kind kind = Kind::Extra;
  ProfileField field = ProfileField::Ok;  // for Value
};

// The role of a column; a column named almost as a known one, or as one the
// record writes itself, is reported and refused.
ColumnRole ClassifyColumn(std::string_view name, std::size_t row, Errors& errors, bool jsonLines) {
  using Kind = ColumnRole::Kind;
  const std::string column = jsonLines ? "key " + QuotedText(name) : "column " + QuotedText(name);
  // Exact names are tested first, so a known column is never refused as a near miss of another.
  if (name == kNameColumn) return {Kind::Name};
  if (const auto field = ValueFieldOf(name)) return {Kind::Value, *field};
  if (std::find(kWhereReadColumns.begin(), kWhereReadColumns.end(), name) != kWhereReadColumns.end()) {
    return {Kind::WhereRead};
  }
  // A near miss is refused rather than carried, so a misspelt value column does not quietly become
  // an extra one.
  if (const auto known = NearMissOf(name)) {
    errors.Add(row, name, PlanProblem::NearMissColumn, *known,
               "the " + column + " is not one the plan knows, but close to " + QuotedText(*known) + "; write " +
                   QuotedText(*known) + " exactly (the known " + (jsonLines ? "keys" : "columns") + " are " +
                   KnownColumnList() + "), or name it clearly apart.");
    return {Kind::Refused};
  }
  if (IsRecordColumn(name)) {
    errors.Add(row, name, PlanProblem::RecordColumn, name,
               "the " + column + " is one the record writes itself; give it another name.");
    return {Kind::Refused};
  }
  return {Kind::Extra};
}

constexpr std::string_view kWhereReadNote =
    "The port, device, settings and ok say where a radio was read; they are not written and not carried into the record.";

void ReadCsvPlan(std::string_view text, Errors& errors, PlanReading& reading) {
  const CsvTable table = ReadCsv(text);
  // A record of whitespace-only fields, such as a line of bare delimiters, counts as blank like an
  // empty line.
  const auto blank = [](const CsvRecord& record) {
    return std::all_of(record.fields.begin(), record.fields.end(), [](const std::string& f) { return IsBlankText(f); });
  };
  // Rows are numbered as a spreadsheet numbers them: one per record.
  std::size_t headerIndex = 0;
  while (headerIndex < table.records.size() && blank(table.records[headerIndex])) ++headerIndex;
  if (headerIndex == table.records.size()) {
    errors.Add(0, "", PlanProblem::Empty, "", "the plan holds no text but empty cells; its first row names the columns, each later row is a radio.");
    return;
  }
  const std::vector<std::string>& header = table.records[headerIndex].fields;
  // Records count from 1, so a header after two blank records is row 3.
  const std::size_t headerRow = headerIndex + 1;

  // What each column is: a value field, the name, an extra column, or none.
  enum class Kind : unsigned char { Name, Value, Extra, Ignored };
  struct Column {
    Kind kind = Kind::Ignored;
    ProfileField field = ProfileField::Ok;
    // Slot of an extra column in extraColumns and in each row's extra.
    std::size_t extra = 0;
  };
  std::vector<Column> columns(header.size());
  std::optional<std::size_t> nameColumn;
  std::vector<std::string> extraColumns;
  // Keys view the header's names, which outlive the map; the value is the first 0-based position.
  std::map<std::string_view, std::size_t> seen;
  bool whereRead = false;
  // An unnamed column is an error only if some later record has a non-blank cell in it; otherwise
  // it is ignored quietly.
  const auto holdsValues = [&](std::size_t column) {
    for (std::size_t r = headerIndex + 1; r < table.records.size(); ++r) {
      const auto& fields = table.records[r].fields;
      if (column < fields.size() && !IsBlankText(fields[column])) return true;
    }
    return false;
  };
  for (std::size_t c = 0; c < header.size(); ++c) {
    const std::string& name = header[c];
    if (IsBlankText(name)) {
      if (holdsValues(c)) {
        errors.Add(headerRow, "", PlanProblem::UnnamedColumn, "",
                   "column " + std::to_string(c + 1) + " has no name but holds values; name it in the first row.");
      }
      continue;
    }
    // The second occurrence stays Ignored, so its cells are dropped; the message gives both
    // positions counted from 1.
    if (const auto [at, inserted] = seen.emplace(name, c); !inserted) {
      errors.Add(headerRow, name, PlanProblem::DuplicateColumn, name,
                 "the column " + QuotedText(name) + " is named twice (columns " + std::to_string(at->second + 1) + " and " +
                     std::to_string(c + 1) + "); name each column once.");
      continue;
    }
    const ColumnRole role = ClassifyColumn(name, headerRow, errors, false);
    switch (role.kind) {
      case ColumnRole::Kind::Name:
        nameColumn = c;
        columns[c].kind = Kind::Name;
        break;
      case ColumnRole::Kind::Value: columns[c] = Column{Kind::Value, role.field, 0}; break;
      case ColumnRole::Kind::Extra:
        columns[c] = Column{Kind::Extra, ProfileField::Ok, extraColumns.size()};
        extraColumns.push_back(name);
        break;
      // Where-read columns stay Ignored: their cells are passed over and only a note is added.
      case ColumnRole::Kind::WhereRead: whereRead = true; break;
      case ColumnRole::Kind::Refused: break;
    }
  }
  // A refused near miss may be the name column misspelt, and its error already says what to write,
  // so the missing-name error below is held back then.
  const bool nearMiss = std::any_of(errors.list.begin(), errors.list.end(),
                                    [](const PlanError& e) { return e.problem == PlanProblem::NearMissColumn; });
  if (whereRead) reading.notes.emplace_back(kWhereReadNote);
  if (!nameColumn && !nearMiss) {
    std::string named;
    for (const std::string& name : header) {
      if (IsBlankText(name)) continue;
      if (!named.empty()) named += ", ";
      named += QuotedText(name);
    }
    errors.Add(0, "", PlanProblem::NoNameColumn, "",
               "the plan's first row names no \"name\" column (it names " + named +
                   "): a plan's first row names its columns, among them name and any of " +
                   KnownColumnList().substr(kNameColumn.size() + 2) + ".");
    // Without a name column no row could be named, so reading stops here and no plan is set.
    return;
  }

  std::vector<PlanRow> rows;
  for (std::size_t r = headerIndex + 1; r < table.records.size(); ++r) {
    const CsvRecord& record = table.records[r];
    // Skipped blank records still count, since row.line comes from the record index, as a
    // spreadsheet numbers rows.
    if (blank(record)) continue;
    PlanRow row;
    row.line = r + 1;
    // One slot per extra column, left empty when the record is shorter than the header.
    row.extra.resize(extraColumns.size());
    for (std::size_t c = 0; c < record.fields.size(); ++c) {
      const std::string& cell = record.fields[c];
      // Cells past the header are let through only when blank, as trailing delimiters leave them;
      // the first non-blank one is reported and the rest of the record is not read.
      if (c >= columns.size()) {
        if (!IsBlankText(cell)) {
          errors.Add(row.line, "", PlanProblem::TooManyCells, cell,
                     "cell " + std::to_string(c + 1) + " (" + QuotedText(cell) + ") stands beyond the " +
                         std::to_string(header.size()) + " columns the first row names; name its column or remove it.");
          break;
        }
        continue;
      }
      switch (columns[c].kind) {
        // The name is trimmed; an empty result is reported by CheckNames.
        case Kind::Name: row.name = std::string(TrimmedCell(cell)); break;
        case Kind::Value: StoreText(columns[c].field, cell, row, errors, header[c]); break;
        // Extra cells are carried untrimmed, as the file holds them.
        case Kind::Extra: row.extra[columns[c].extra] = cell; break;
        case Kind::Ignored: break;
      }
    }
    rows.push_back(std::move(row));
  }
  // Reached without a name column only when a near miss was refused; then every name is empty and
  // checking would add an error per row.
  if (nameColumn) CheckNames(rows, errors);
  if (rows.empty()) {
    errors.Add(0, "", PlanProblem::NoRows, "", "the plan names its columns but holds no radio; add a row for each radio.");
  }
  if (!extraColumns.empty()) reading.notes.push_back(ExtraColumnsNote(extraColumns));
  // Set even with errors; ReadPlan drops it when any error exists.
  reading.plan = Plan{std::move(extraColumns), std::move(rows)};
}

// A JSON number as a cell: a whole number in full, any other with the 15
// significant digits a double holds of every decimal. (Not to_chars: the
// C++ library of Debian's emscripten lacks it for double.)
std::string NumberText(double number) {
  // Whole numbers below 1e15 in magnitude print without a fraction, e.g. 433920.0 as 433920; the
  // bound keeps the cast within long long.
  if (std::abs(number) < 1e15 && number == std::trunc(number)) {
    return std::to_string(static_cast<long long>(number));
  }
  std::array<char, 32> buffer{};
  // With 15 significant digits 0.1 prints as 0.1, not 0.10000000000000001.
  std::snprintf(buffer.data(), buffer.size(), "%.15g", number);
  std::string text(buffer.data());
  std::replace(text.begin(), text.end(), ',', '.');  // a C locale with a decimal comma
  return text;
}

void StoreJson(ProfileField field, const ProfileValue& value, PlanRow& row, Errors& errors, std::string_view key) {
  using Kind = ProfileValue::Kind;
  if (value.kind == Kind::Absent || value.kind == Kind::Null) return;  // kept
  // A string goes through the CSV checks, so it is accepted exactly where the same cell in a CSV
  // plan would be.
  if (value.kind == Kind::Text) {
    StoreText(field, value.text, row, errors, key);
    return;
  }
  // shown is the number as text for the check and any error; it stays empty for booleans, arrays
  // and objects.
  const std::string shown = value.kind == Kind::Number ? NumberText(value.number) : "";
  if (value.kind == Kind::Number) {
    switch (field) {
      case ProfileField::TransmitKHz:
      case ProfileField::ReceiveKHz: {
        auto& target = field == ProfileField::TransmitKHz ? row.transmitKHz : row.receiveKHz;
        Store(CheckFrequencyNumber(value.number, shown), target, errors, row.line, key, shown);
        return;
      }
      case ProfileField::InterfaceRate:
      case ProfileField::ChannelRate: {
        auto& target = field == ProfileField::InterfaceRate ? row.interfaceRate : row.channelRate;
        // A number for a rate is read as a baud value and mapped to the radio's rate code; a value
        // with no code is reported.
        if (const auto rate = RateCodeFromBaud(value.number)) {
          target = *rate;
        } else {
          errors.Add(row.line, key, PlanProblem::BadRate, shown,
                     shown + " is not a rate of the radio; give " + RatesInWords() + ", or null to keep the radio's own.");
        }
        return;
      }
      default: break;
    }
  }
  // Reached for booleans, arrays and objects on any value field, and for numbers on the fields
  // that take no number.
  errors.Add(row.line, key, PlanProblem::BadJsonValue, shown,
             field == ProfileField::Parity
                 ? std::string("the parity must be \"none\", \"odd\" or \"even\", or null to keep the radio's own.")
                 : std::string("the value must be a number, or null to keep the radio's own."));
}

void ReadJsonLinesPlan(std::string_view text, const JsonObjectParser& parser, Errors& errors, PlanReading& reading) {
  // An empty parser refuses the whole file at row 0.
  if (!parser) {
    errors.Add(0, "", PlanProblem::NoJsonParser, "", "the plan is JSON Lines, which cannot be read here; give a CSV plan.");
    return;
  }
  using Kind = ProfileValue::Kind;
  std::vector<PlanRow> rows;
  std::vector<std::string> extraColumns;
  // Each row's extra pairs in the order met; the full set of extra keys is known only after every
  // line, so slots are filled after the loop.
  std::vector<std::vector<std::pair<std::string, std::string>>> extras;
  // Lines whose name was already reported, which CheckNames then skips.
  std::set<std::size_t> badNames;
  bool ignoredKeys = false;
  // Counts every line, blank ones too, so errors cite the file's own line numbers.
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (IsBlankText(line)) continue;
    // Cuts the CR of a CRLF line end, then trims, before parsing.
    const auto members = parser(TrimmedCell(line.substr(0, line.find_last_not_of('\r') + 1)));
    if (!members) {
      errors.Add(number, "", PlanProblem::NotJsonObject, "",
                 "the line is not a JSON object; a JSON Lines plan holds one object per line, as `read --json` prints it, with a \"name\".");
      continue;
    }
    PlanRow row;
    row.line = number;
    auto& rowExtras = extras.emplace_back();
    bool named = false;
    for (const auto& [key, value] : *members) {
      const ColumnRole role = ClassifyColumn(key, number, errors, true);
      if (role.kind == ColumnRole::Kind::WhereRead) ignoredKeys = true;
      if (role.kind == ColumnRole::Kind::Value) StoreJson(role.field, value, row, errors, key);
      if (role.kind == ColumnRole::Kind::Name) {
        named = true;
        if (value.kind == Kind::Text) {
          row.name = std::string(TrimmedCell(value.text));
        } else if (value.kind != Kind::Null) {
          errors.Add(number, key, PlanProblem::BadJsonValue, "", "the name must be a text.");
          badNames.insert(number);
        }
      }
      // Only extra keys go on to be carried; name, value, where-read and refused keys end here.
      if (role.kind != ColumnRole::Kind::Extra) continue;
      std::string cell;
      switch (value.kind) {
        case Kind::Text: cell = value.text; break;
        case Kind::Number: cell = NumberText(value.number); break;
        case Kind::Bool: cell = value.boolean ? "true" : "false"; break;
        case Kind::Absent:
        case Kind::Null: break;
        // Reported, yet the key still takes its slot with an empty cell.
        case Kind::Other:
          errors.Add(number, key, PlanProblem::BadJsonValue, "",
                     "the value is an array or an object; a column carried into the record takes a text, a number, true, false or null.");
          break;
      }
      // Extra columns are ordered by first appearance across all lines.
      if (std::find(extraColumns.begin(), extraColumns.end(), key) == extraColumns.end()) extraColumns.push_back(key);
      rowExtras.emplace_back(key, std::move(cell));
    }
    if (!named) {
      errors.Add(number, std::string(kNameColumn), PlanProblem::EmptyName, "",
                 "the object has no \"name\"; every radio needs a name, the label it gets.");
      // Marked so CheckNames does not add an empty-name error as well.
      badNames.insert(number);
    }
    // A row is kept even with errors, so its name still takes part in the duplicate check.
    rows.push_back(std::move(row));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    rows[r].extra.resize(extraColumns.size());
    for (auto& [key, cell] : extras[r]) {
      // Every key in extras[r] was added to extraColumns as it was met, so the find always lands
      // in range.
      const auto at = std::find(extraColumns.begin(), extraColumns.end(), key) - extraColumns.begin();
      rows[r].extra[static_cast<std::size_t>(at)] = std::move(cell);
    }
  }
  CheckNames(rows, errors, badNames);
  // Only when nothing else was reported: a file whose every line failed already has errors.
  if (rows.empty() && errors.list.empty()) {
    errors.Add(0, "", PlanProblem::NoRows, "", "the plan holds no radio; add a line for each radio.");
  }
  if (ignoredKeys) reading.notes.emplace_back(kWhereReadNote);
  if (!extraColumns.empty()) reading.notes.push_back(ExtraColumnsNote(extraColumns));
  reading.plan = Plan{std::move(extraColumns), std::move(rows)};
}

}  // namespace

PlanReading ReadPlan(std::string_view fileBytes, const LegacyDecoder& decoder, const JsonObjectParser& parser) {
  PlanReading reading;
  // Every refusal is one plan-wide error at row 0 and leaves no plan.
  const auto refuse = [&](PlanProblem problem, std::string message) {
    reading.errors.push_back(PlanError{0, "", problem, "", "The plan " + std::move(message)});
    return reading;
  };
  if (fileBytes.size() > kMaxPlanBytes) {
    return refuse(PlanProblem::TooLarge, "is larger than " + std::to_string(kMaxPlanBytes / (1024 * 1024)) +
                                             " MiB, too large for a plan of radios.");
  }
  std::string text;
  // Either of two two-byte marks opens UTF-16; the second one selects big-endian, and the mark is
  // dropped before decoding.
  if (fileBytes.starts_with("\xFF\xFE") || fileBytes.starts_with("\xFE\xFF")) {
    auto decoded = Utf16ToUtf8(fileBytes.substr(2), fileBytes.starts_with("\xFE\xFF"));
    if (!decoded) return refuse(PlanProblem::Undecodable, "begins as UTF-16 text but is not; save it as CSV or CSV UTF-8.");
    text = std::move(*decoded);
  } else {
    if (fileBytes.starts_with(kUtf8Bom)) fileBytes.remove_prefix(kUtf8Bom.size());
    // A NUL is refused before any fallback decoder is tried on bytes that are plainly not text.
    if (fileBytes.find('\0') != std::string_view::npos) {
      return refuse(PlanProblem::Binary, "holds NUL bytes: it is not a text file; save the spreadsheet as CSV.");
    }
    if (IsUtf8(fileBytes)) {
      text = fileBytes;
    } else {
      // The fallback runs only on bytes that are not UTF-8, and its result must pass IsUtf8 too;
      // an empty decoder refuses.
      auto decoded = decoder ? decoder(fileBytes) : std::nullopt;
      if (!decoded || !IsUtf8(*decoded)) {
        return refuse(PlanProblem::Undecodable,
                      "is neither UTF-8 nor GB18030 text; save the spreadsheet as CSV UTF-8.");
      }
      text = std::move(*decoded);
      reading.notes.push_back("The plan is not UTF-8; it was read as GB18030, as a Chinese Excel saves CSV.");
    }
  }
  // Checked after decoding, since UTF-16 can yield NULs or controls that its raw bytes did not
  // show as such.
  if (text.find('\0') != std::string::npos || HasControlCharacter(text)) {
    return refuse(PlanProblem::Binary, "holds control characters: it is not a text file; save the spreadsheet as CSV.");
  }
  if (IsBlankText(text)) return refuse(PlanProblem::Empty, "is empty; its first row names the columns, each later row is a radio.");

  // The blank and control checks above leave a non-whitespace character, so the index is valid; a
  // first such character of { means JSON Lines.
  const bool jsonLines = text[text.find_first_not_of(" \t\r\n")] == '{';
  Errors errors(jsonLines);
  if (jsonLines) {
    ReadJsonLinesPlan(text, parser, errors, reading);
  } else {
    ReadCsvPlan(text, errors, reading);
  }
  reading.errors = std::move(errors.list);
  // Stable, so errors of one row stay in the order found while plan-wide ones at row 0 come first.
  std::stable_sort(reading.errors.begin(), reading.errors.end(),
                   [](const PlanError& a, const PlanError& b) { return a.row < b.row; });
  // Any error, even on one row, drops the whole plan; the notes stay.
  if (!reading.errors.empty()) reading.plan.reset();
  return reading;
}

namespace {

std::string RowName(const PlanRow& row) { return QuotedText(row.name) + " (row " + std::to_string(row.line) + ")"; }

// a, b, c gives "a, b and c"; one part stands alone; no parts give empty text.
std::string JoinedWithAnd(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

std::vector<NetworkWarning> CheckNetwork(const Plan& plan) {
  using Kind = NetworkWarning::Kind;
  std::vector<NetworkWarning> warnings;
  const auto& rows = plan.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& receive = rows[i].receiveKHz;
    // A row without a receive frequency keeps the radio's own, which the plan cannot check.
    if (!receive) continue;
    bool heard = false;
    // Compares optionals, so an unset transmit never matches; the row's own transmit does not
    // count.
    for (std::size_t j = 0; j < rows.size(); ++j) heard = heard || (j != i && rows[j].transmitKHz == receive);
    if (!heard) warnings.push_back(NetworkWarning{Kind::HearsNobody, i, std::nullopt, {*receive}});
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      const PlanRow& a = rows[i];
      const PlanRow& b = rows[j];
      // Only pairs whose channel rates are both set and differ are compared.
      if (!a.channelRate || !b.channelRate || a.channelRate == b.channelRate) continue;
      std::vector<std::string> shared;
      if (a.transmitKHz && a.transmitKHz == b.receiveKHz) shared.push_back(*a.transmitKHz);
      // The last test keeps a frequency from being listed twice when both radios transmit on it;
      // with each sending and receiving on 100, only 100 is listed once.
      if (b.transmitKHz && b.transmitKHz == a.receiveKHz && b.transmitKHz != a.transmitKHz) shared.push_back(*b.transmitKHz);
      // other is set only for this kind; HearsNobody leaves it empty.
      if (!shared.empty()) warnings.push_back(NetworkWarning{Kind::ChannelRates, i, j, std::move(shared)});
    }
  }
  return warnings;
}

std::vector<std::string> NetworkWarnings(const Plan& plan) {
  std::vector<std::string> sentences;
  for (const NetworkWarning& warning : CheckNetwork(plan)) {
    const PlanRow& row = plan.rows[warning.row];
    if (warning.kind == NetworkWarning::Kind::HearsNobody) {
      sentences.push_back(RowName(row) + " receives on " + warning.sharedKHz.front() +
                          " kHz, on which no other radio of the plan transmits: it would hear nobody.");
      continue;
    }
    // Every ChannelRates warning has other set and both channel rates set, as CheckNetwork
    // required.
    const PlanRow& other = plan.rows[*warning.other];
    std::vector<std::string> frequencies;
    for (const std::string& kHz : warning.sharedKHz) frequencies.push_back(kHz + " kHz");
    sentences.push_back(RowName(row) + " and " + RowName(other) + " share " + JoinedWithAnd(frequencies) +
                        " with different channel rates (" + std::string(RateText(*row.channelRate)) + " and " +
                        std::string(RateText(*other.channelRate)) + "): they cannot understand each other.");
  }
  return sentences;
}

// Lists set values in the fixed order tx, rx, interface rate, channel rate, parity, then names the
// unset ones as kept; e.g. only tx set gives "tx 433920 kHz; rx, interface rate, channel rate and
// parity kept".
std::string DescribeRow(const PlanRow& row) {
  std::vector<std::string> written;
  std::vector<std::string> kept;
  const auto add = [&](std::string_view what, const std::optional<std::string>& value) {
    if (value) {
      written.push_back(std::string(what) + ' ' + *value);
    } else {
      kept.emplace_back(what);
    }
  };
  add("tx", row.transmitKHz ? std::optional(*row.transmitKHz + " kHz") : std::nullopt);
  add("rx", row.receiveKHz ? std::optional(*row.receiveKHz + " kHz") : std::nullopt);
  const auto rate = [](const std::optional<RateCode>& code) {
    return code ? std::optional(std::string(RateText(*code))) : std::nullopt;
  };
  add("interface rate", rate(row.interfaceRate));
  add("channel rate", rate(row.channelRate));
  add("parity", row.parity ? std::optional(std::string(ParityName(*row.parity))) : std::nullopt);
  if (written.empty()) return "nothing written; every value kept";
  std::string text;
  for (const std::string& part : written) text += (text.empty() ? "" : ", ") + part;
  if (!kept.empty()) text += "; " + JoinedWithAnd(kept) + " kept";
  return text;
}

}  // namespace morvane

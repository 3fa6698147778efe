/*
 * Splits delimiter-separated text into records and writes fields back under the same quoting
 * rules. CsvDelimiter counts the candidate separators outside quotes on the first line. ReadCsv
 * walks the text once, tracking whether it is inside quotes, at a field's start or inside a
 * started record, and closes fields and records through two shared lambdas. CsvField quotes only
 * what would otherwise split or lose its edge blanks, and CsvLine joins such fields.
 */
#include "fleet/csv.h"

#include <array>

namespace morvane {
namespace {

constexpr std::array<char, 3> kDelimiters{',', ';', '\t'};

}  // namespace

char CsvDelimiter(std::string_view text) {
  std::array<std::size_t, kDelimiters.size()> counts{};
  bool quoted = false;
  for (const char c : text) {
    // A doubled quote toggles twice and leaves the state unchanged.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    // Tested after the quote check, so a break inside quotes does not end the first record.
    if (c == '\r' || c == '\n') break;
    for (std::size_t i = 0; i < kDelimiters.size(); ++i) counts[i] += c == kDelimiters[i];
  }
  std::size_t best = 0;
  // The strict comparison keeps the earlier entry on a tie, and all counts at zero give the comma.
  for (std::size_t i = 1; i < kDelimiters.size(); ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  return kDelimiters[best];
}

CsvTable ReadCsv(std::string_view text, char delimiter) {
  CsvTable table;
  table.delimiter = delimiter;
  CsvRecord record;
  std::string field;
  std::size_t line = 1;
  bool started = false;    // the record holds something, if only an empty field
  bool atFieldStart = true;
  bool quoted = false;     // inside a quoted field
  record.line = line;

  const auto endField = [&] {
    record.fields.push_back(std::move(field));
    field.clear();
    atFieldStart = true;
  };
  // The new record takes the current line, which the loop has already advanced past this line end.
  const auto endRecord = [&](CsvLineEnd end) {
    endField();
    record.ended = end != CsvLineEnd::None;
    record.end = end;
    table.records.push_back(std::move(record));
    record = CsvRecord{};
    record.line = line;
    started = false;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool lineEnd = c == '\r' || c == '\n';
    // A CR followed by LF is one line end; the LF is skipped so the line count rises once.
    const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (lineEnd) {
      if (crlf) ++i;
      ++line;
    }
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else if (crlf) {
        field += "\r\n";  // a line break inside a cell is kept as the file holds it
      } else {
        field += c;
      }
      continue;
    }
    if (lineEnd) {
      endRecord(crlf ? CsvLineEnd::CrLf : c == '\n' ? CsvLineEnd::Lf : CsvLineEnd::Cr);
      continue;
    }
    started = true;
    if (c == delimiter) {
      endField();
    } else if (c == '"' && atFieldStart) {
      quoted = true;
      atFieldStart = false;
    } else {
      field += c;
      atFieldStart = false;
    }
  }
  table.openQuote = quoted;
  // Text without a final line end, as in a,b, flushes its last record here with ended false; text
  // ending in a line end adds nothing.
  if (started || quoted) endRecord(CsvLineEnd::None);
  return table;
}

CsvTable ReadCsv(std::string_view text) { return ReadCsv(text, CsvDelimiter(text)); }

std::string CsvField(std::string_view text) {
  const bool quote = text.find_first_of(",;\t\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

std::string CsvLine(const std::vector<std::string>& fields, char delimiter) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += delimiter;
    line += CsvField(fields[i]);
  }
  return line;
}

}  // namespace morvane

#pragma once
// The CSV that spreadsheets write and read: fields separated by a comma, a
// semicolon (Excel where the decimal mark is a comma) or a tab; a field in
// double quotes may hold the separator, line breaks and doubled quotes; lines
// end in CRLF, LF or CR. The reader takes text (UTF-8, its byte-order mark
// already left out) and never fails: whatever it is given, it returns records.
//
// Written here rather than taken from a library: of the kept ones, libcsv
// (libcsv-dev) comes built for Linux only, not for MinGW or emscripten, and
// fast-cpp-csv-parser (libfccp-dev) fixes the number of columns when it is
// compiled and reads files itself, while the page hands the core bytes. Nor
// does either say where a quote was left open, which the record's reader
// needs to end a line that a crash tore.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// How a record's line ends.
enum class CsvLineEnd : unsigned char { None, CrLf, Lf, Cr };

struct CsvRecord {
  std::vector<std::string> fields;  // at least one, perhaps empty
  std::size_t line = 0;             // the text line the record starts on, from 1
  bool ended = false;               // followed by its line end (false only for the last)
  CsvLineEnd end = CsvLineEnd::None;
};

struct CsvTable {
  char delimiter = ',';
  std::vector<CsvRecord> records;  // a blank line is a record of one empty field
  bool openQuote = false;          // the text ended inside a quoted field
};

// The delimiter of the first record: the one of comma, semicolon and tab
// that stands most often outside quotes in it; a comma when none does.
[[nodiscard]] char CsvDelimiter(std::string_view text);

// Splits the text into records with the given delimiter. A quote inside an
// unquoted field is taken as it stands; text after a closing quote joins the
// field. Text that ends without a line end gives a last record with ended
// false; empty text gives no record.
[[nodiscard]] CsvTable ReadCsv(std::string_view text, char delimiter);
// The same with the delimiter of the first record.
[[nodiscard]] CsvTable ReadCsv(std::string_view text);

// The field as written between delimiters: in quotes, with its quotes
// doubled, when it holds a comma, semicolon, tab, quote or line break, or
// begins or ends with a blank; as it is otherwise.
[[nodiscard]] std::string CsvField(std::string_view text);

// The fields joined by `delimiter`, each through CsvField, without a line end.
[[nodiscard]] std::string CsvLine(const std::vector<std::string>& fields, char delimiter = ',');

}  // namespace morvane

/*
 * Checks the CSV reader and writer that plans and records pass through. ReadCsv is expected to
 * find the delimiter itself, keep quoted delimiters and line breaks, number each record by the
 * line it starts on and flag a quote left open, while CsvField and CsvLine quote only fields that
 * need it. Two seeded random runs close the file: one feeds arbitrary fragments to ReadCsv,
 * ReadPlan and ReadRecord and checks only that what they return holds together, the other writes
 * random rows with CsvLine and expects ReadCsv to give them back unchanged.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fleet/csv.h"
#include "fleet/plan.h"
#include "fleet/record.h"

namespace morvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Drops line numbers and end flags so tables compare by their fields alone.
Rows FieldsOf(const CsvTable& table) {
  Rows rows;
  for (const CsvRecord& record : table.records) rows.push_back(record.fields);
  return rows;
}

struct CsvCase {
  const char* what;
  std::string text;
  char delimiter;
  Rows rows;
  // Whether the last record ended with a line break; false only where the text stops mid-line.
  bool lastEnded;
};

TEST(Csv, ReadsWhatSpreadsheetsWrite) {
  // Delimiter detection must hold even with a comma inside a semicolon field, "1,5"; a blank line
  // reads as a record of one empty field.
  const CsvCase cases[] = {
      {"comma and CRLF", "a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}, true},
      {"semicolon, no last line end", "a;b\nc;1,5", ';', {{"a", "b"}, {"c", "1,5"}}, false},
      {"tab and CR alone", "a\tb\rc\td\r", '\t', {{"a", "b"}, {"c", "d"}}, true},
      {"quoted delimiters and doubled quotes", "\"x,y\";\"say \"\"hi\"\"\"\n", ';', {{"x,y", "say \"hi\""}}, true},
      {"line breaks kept inside quotes", "\"l1\r\nl2\",\"l3\nl4\"\n", ',', {{"l1\r\nl2", "l3\nl4"}}, true},
      {"empty fields and a blank line", ",,\n\nz\n", ',', {{"", "", ""}, {""}, {"z"}}, true},
      {"a quote inside a field stays", "5\" disk,x\n", ',', {{"5\" disk", "x"}}, true},
      {"text after a closing quote joins the field", "\"ab\"c,d\n", ',', {{"abc", "d"}}, true},
      {"delimiters inside quotes do not count", "\"a;b;c\",d\n", ',', {{"a;b;c", "d"}}, true},
  };
  for (const CsvCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CsvTable table = ReadCsv(c.text);
    EXPECT_EQ(table.delimiter, c.delimiter);
    EXPECT_EQ(FieldsOf(table), c.rows);
    EXPECT_FALSE(table.openQuote);
    ASSERT_FALSE(table.records.empty());
    EXPECT_EQ(table.records.back().ended, c.lastEnded);
  }
}

TEST(Csv, NumbersRecordsByTheLineTheyStartOn) {
  const CsvTable table = ReadCsv("h\r\n\"two\r\nlines\"\r\nnext\r\n");
  ASSERT_EQ(table.records.size(), 3u);
  EXPECT_EQ(table.records[1].line, 2u);
  EXPECT_EQ(table.records[2].line, 4u);
}

TEST(Csv, SaysWhereAQuoteWasLeftOpen) {
  // The delimiter is given here; the open quote takes in the rest, CRLF included, and leaves the
  // record unended.
  const CsvTable table = ReadCsv("a,b\r\nc,\"d\r\ne", ',');
  EXPECT_TRUE(table.openQuote);
  ASSERT_EQ(table.records.size(), 2u);
  EXPECT_FALSE(table.records[1].ended);
  EXPECT_EQ(table.records[1].fields, (std::vector<std::string>{"c", "d\r\ne"}));
}

TEST(Csv, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(CsvField("Site 07"), "Site 07");
  EXPECT_EQ(CsvField("中文"), "中文");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("a;b"), "\"a;b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField(" padded"), "\" padded\"");
  EXPECT_EQ(CsvLine({"a", "b\nc", ""}), "a,\"b\nc\",");
}

// Any text at all, from a fixed seed: the readers end, and what they return
// holds together.
TEST(Csv, RandomAndMalformedTextIsReadWithoutFault) {
  const std::vector<std::string> pieces{"a", "中", ",", ";", "\t", "\"", "\"\"", "\r", "\n", "\r\n", " ",
                                        "\xEF\xBB\xBF", std::string(1, '\0'), "\xFF", "\xD6\xD0", "{", "}",
                                        "name", "tx_khz", "433925", "9600", "odd", "\x01"};
  // A fixed seed makes any failure repeat with the same text.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 60);
  // A one-row plan with an extra site column, a decoder that never decodes and a parser that
  // always returns one name let ReadPlan and ReadRecord run on any text.
  const Plan plan{{"site"}, {PlanRow{2, "a", {}, {}, {}, {}, {}, {""}}}};
  const auto decoder = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  const auto parser = [](std::string_view) -> std::optional<std::vector<std::pair<std::string, ProfileValue>>> {
    return std::vector<std::pair<std::string, ProfileValue>>{{"name", ProfileValue{ProfileValue::Kind::Text, false, 0, "x"}}};
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
    const CsvTable table = ReadCsv(text);
    for (std::size_t i = 0; i < table.records.size(); ++i) {
      ASSERT_FALSE(table.records[i].fields.empty());
      // Only the last record may lack a line end, and line numbers strictly rise.
      ASSERT_TRUE(table.records[i].ended || i + 1 == table.records.size());
      if (i > 0) {
        ASSERT_GT(table.records[i].line, table.records[i - 1].line);
      }
    }
    const PlanReading reading = ReadPlan(text, decoder, parser);
    // A reading holds a plan or errors, never both and never neither.
    ASSERT_NE(reading.plan.has_value(), !reading.errors.empty()) << text;
    const auto record = ReadRecord(RecordHeaderLine(plan) + text, plan);
    if (const auto* state = std::get_if<RecordState>(&record)) {
      // The plan's own header followed by noise can mark at most its one row as done.
      ASSERT_LE(state->done.size(), 1u);
    }
  }
}

// Whatever the writer writes, the reader gives back, under each delimiter.
TEST(Csv, ReadsBackWhatItWrites) {
  const std::vector<std::string> pieces{"a", "中", ",", ";", "\t", "\"", "\r", "\n", "\r\n", " ", "x y", ""};
  std::mt19937 random(4242);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> count(1, 5);
  for (int round = 0; round < 3000; ++round) {
    // The delimiter rotates each round; every row has two fields or more so the delimiter shows.
    const char delimiter = ",;\t"[round % 3];
    Rows rows(count(random));
    std::string text;
    for (auto& row : rows) {
      row.resize(count(random) + 1);  // two fields at least, so that the delimiter shows
      for (auto& field : row) {
        // count gives 1 to 5, so a field gets 0 to 4 pieces and may be empty.
        for (std::size_t n = count(random) - 1; n > 0; --n) field += pieces[piece(random)];
      }
      text += CsvLine(row, delimiter) + "\r\n";
    }
    const CsvTable table = ReadCsv(text);
    ASSERT_EQ(table.delimiter, delimiter) << text;
    ASSERT_EQ(FieldsOf(table), rows) << text;
  }
}

}  // namespace
}  // namespace morvane

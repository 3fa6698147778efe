/*
 * Builds the bench's shared state from a plan file's bytes and words it for the page's script. The
 * constructor copies the Uint8Array into a byte string and hands it to the fleet core's plan
 * reader, with two script callbacks wrapped as a legacy decoder and a JSON object parser. It keeps
 * every error, and when a plan came out it builds a row queue over the plan and the record.
 * errors, warnings and rows turn what the core found into plain script values in the page's
 * language. resume replaces the record with one read from stored bytes and then builds the queue
 * again over it.
 */
#include "web/core/bench_station.h"

#include "fleet/csv.h"
#include "link/main_view.h"
#include "link/profile.h"
#include "web/core/json_values.h"

namespace morvane::web {
namespace {

using emscripten::val;

// The return after the switch is reached only for a value outside the enumeration, which falls
// back to the empty-plan text.
constexpr TextKey ProblemText(PlanProblem problem) {
  switch (problem) {
    case PlanProblem::TooLarge: return TextKey::PlanTooLarge;
    case PlanProblem::Empty: return TextKey::PlanEmpty;
    case PlanProblem::Binary: return TextKey::PlanBinary;
    case PlanProblem::Undecodable: return TextKey::PlanUndecodable;
    case PlanProblem::NoNameColumn: return TextKey::PlanNoNameColumn;
    case PlanProblem::NoRows: return TextKey::PlanNoRows;
    case PlanProblem::NearMissColumn: return TextKey::PlanNearMissColumn;
    case PlanProblem::DuplicateColumn: return TextKey::PlanDuplicateColumn;
    case PlanProblem::UnnamedColumn: return TextKey::PlanUnnamedColumn;
    case PlanProblem::TooManyCells: return TextKey::PlanTooManyCells;
    case PlanProblem::EmptyName: return TextKey::PlanEmptyName;
    case PlanProblem::DuplicateName: return TextKey::PlanDuplicateName;
    case PlanProblem::BadName: return TextKey::PlanBadName;
    case PlanProblem::BadFrequency: return TextKey::PlanBadFrequency;
    case PlanProblem::FrequencyRange: return TextKey::PlanFrequencyRange;
    case PlanProblem::BadRate: return TextKey::PlanBadRate;
    case PlanProblem::BadParity: return TextKey::PlanBadParity;
    case PlanProblem::NotJsonObject: return TextKey::PlanNotJsonObject;
    case PlanProblem::BadJsonValue: return TextKey::PlanBadJsonValue;
    case PlanProblem::NoJsonParser: return TextKey::PlanNoJsonParser;
    case PlanProblem::RecordColumn: return TextKey::PlanRecordColumn;
  }
  return TextKey::PlanEmpty;
}

// The string is sized first, then a typed memory view over its own buffer is handed to the array's
// set(), which writes the bytes straight into it; an empty array gives an empty string.
std::string Bytes(const val& bytes) {
  const auto length = bytes["length"].as<std::size_t>();
  std::string text(length, '\0');
  // A view of the string's own bytes, filled in place.
  val(emscripten::typed_memory_view(length, reinterpret_cast<unsigned char*>(text.data()))).call<void>("set", bytes);
  return text;
}

}  // namespace

BenchStation::BenchStation(const val& bytes, val decode, val parseJson, Language language) : language_(language) {
  const LegacyDecoder decoder = [decode](std::string_view file) -> std::optional<std::string> {
    // The file's bytes reach the script as a view over the string's memory, valid only during this
    // call.
    const val text = decode(val(emscripten::typed_memory_view(file.size(),
                                                             reinterpret_cast<const unsigned char*>(file.data()))));
    // Anything but a string back, such as null where the bytes cannot be decoded, counts as no
    // text.
    if (!text.isString()) return std::nullopt;
    return text.as<std::string>();
  };
  const JsonObjectParser parser = [parseJson](std::string_view line) { return JsonMembers(parseJson(std::string(line))); };
  PlanReading reading = ReadPlan(Bytes(bytes), decoder, parser);
  errors_ = std::move(reading.errors);
  // With no plan, queue_ stays empty, so rowDone, doneCount and allDone answer false or 0, and
  // plan() and queue() must not be called.
  if (!reading.plan) return;
  plan_ = std::move(reading.plan);
  // The queue is built over the plan and the record as it stands here, still default-constructed;
  // resume builds it again.
  queue_.emplace(*plan_, record_);
}

val BenchStation::errors() const {
  val list = val::array();
  for (const PlanError& error : errors_) {
    val entry = val::object();
    // The row index goes to the script as a number, hence the double.
    entry.set("row", static_cast<double>(error.row));
    entry.set("column", error.column);
    entry.set("text", Text(ProblemText(error.problem), language_, {{"column", error.column}, {"value", error.value}}));
    list.call<void>("push", entry);
  }
  return list;
}

val BenchStation::warnings() const {
  val list = val::array();
  if (!plan_) return list;
  // Joins the shared frequencies with "/", so {"1200", "1300"} gives "1200/1300" and an empty list
  // gives "".
  const auto joined = [](const std::vector<std::string>& frequencies) {
    std::string text;
    for (const std::string& kHz : frequencies) text += (text.empty() ? "" : "/") + kHz;
    return text;
  };
  for (const NetworkWarning& warning : CheckNetwork(*plan_)) {
    const PlanRow& row = plan_->rows.at(warning.row);
    // The sentence names the row by its line in the file, not by its index in the plan.
    const std::string line = std::to_string(row.line);
    const std::string kHz = joined(warning.sharedKHz);
    // Only a channel-rate warning that names a second row gets the two-row wording; every other
    // warning, including a channel-rate one without `other`, takes the hears-nobody sentence.
    if (warning.kind == NetworkWarning::Kind::ChannelRates && warning.other) {
      const PlanRow& other = plan_->rows.at(*warning.other);
      const std::string otherLine = std::to_string(other.line);
      list.call<void>("push", Text(TextKey::BenchChannelRates, language_,
                                   {{"name", row.name}, {"row", line}, {"other", other.name},
                                    {"other-row", otherLine}, {"khz", kHz}}));
    } else {
      list.call<void>("push", Text(TextKey::BenchHearsNobody, language_,
                                   {{"name", row.name}, {"row", line}, {"khz", kHz}}));
    }
  }
  return list;
}

val BenchStation::rows() const {
  val list = val::array();
  if (!plan_) return list;
  // A value the row leaves unset shows as the word for kept.
  const std::string kept(Text(TextKey::BenchKept, language_));
  const auto parities = ListEntries(ListId::Combo3, language_);
  for (const PlanRow& row : plan_->rows) {
    val entry = val::object();
    entry.set("name", row.name);
    entry.set("tx", row.transmitKHz.value_or(kept));
    entry.set("rx", row.receiveKHz.value_or(kept));
    entry.set("interfaceRate", row.interfaceRate ? std::string(RateText(*row.interfaceRate)) : kept);
    entry.set("channelRate", row.channelRate ? std::string(RateText(*row.channelRate)) : kept);
    // Parity shows as the Combo3 entry at the parity's list index; at() throws if that index is
    // past the list.
    entry.set("parity", row.parity ? parities.at(static_cast<std::size_t>(ListIndexOf(*row.parity))) : kept);
    list.call<void>("push", entry);
  }
  return list;
}

std::string BenchStation::recordStart() const {
  return plan_ ? std::string(kRecordBom) + RecordHeaderLine(*plan_) : std::string();
}

std::string BenchStation::resume(const std::string& recordBytes) {
  if (!plan_) return "no plan";
  auto read = ReadRecord(recordBytes, *plan_);
  // ReadRecord gives either a refusal, returned as it stands, or the record's state.
  if (const auto* refusal = std::get_if<std::string>(&read)) return *refusal;
  record_ = std::move(std::get<RecordState>(read));
  // The queue is built again after the record is replaced, so it is made from the resumed record;
  // "" then means success.
  queue_.emplace(*plan_, record_);
  return {};
}

val BenchStation::RecordTable(const std::string& recordText) {
  std::string_view text = recordText;
  // The byte-order mark is dropped when present, so the header's first field reads without it.
  if (text.starts_with(kRecordBom)) text.remove_prefix(kRecordBom.size());
  val table = val::array();
  for (const CsvRecord& record : ReadCsv(text, ',').records) {
    // A record of one empty field, a blank line, is left out of the table.
    if (record.fields.size() == 1 && record.fields[0].empty()) continue;
    val fields = val::array();
    for (const std::string& field : record.fields) fields.call<void>("push", field);
    table.call<void>("push", fields);
  }
  return table;
}

}  // namespace morvane::web

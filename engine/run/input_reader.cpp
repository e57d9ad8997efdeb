// The frame of the input reader: the record protocol every section follows, the entry presets
// and the fixed order of the sections.
#include "engine/run/input_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/parameter_records.h"
#include "engine/run/input_refusals.h"
#include "engine/run/input_sections.h"
#include "engine/run/kept_records.h"
#include "records/field_ranges.h"
#include "records/number_list.h"
#include "records/record_kinds.h"
#include "records/record_table.h"
#include "records/record_values.h"

namespace torval {
namespace {

// The record the input reader read last in this run, named by its read errors.
FoundRecord g_last_input_record;
// The notes of values taken otherwise than typed that were written on the console before the
// listing's banner (the header's records); the listing gets them after its header.
std::vector<std::string> g_notes_before_banner;
bool g_banner_written = true;
// The codewords read in this run, by the address they were read into; the latest last.
std::vector<CodewordSource> g_codeword_sources;

}  // namespace

const CodewordSource* FindCodewordSource(const float* slot) {
  if (slot == nullptr) return nullptr;
  for (auto it = g_codeword_sources.rbegin(); it != g_codeword_sources.rend(); ++it) {
    if (it->slot == slot) return &*it;
  }
  return nullptr;
}

void NoteCodewordCopy(const float* to, const float* from) {
  const CodewordSource* source = FindCodewordSource(from);
  if (source == nullptr) return;
  CodewordSource copy = *source;
  copy.slot = to;
  g_codeword_sources.push_back(copy);
}

bool FindInputRecord(std::string_view keyword, RecordLine& data) {
  return FindRecord(keyword, data, g_last_input_record) == 1;
}

const FoundRecord& LastInputRecord() { return g_last_input_record; }

void WriteUnreadRecordNote(std::string_view keyword) {
  const std::string note = UnreadRecordNote(keyword);
  if (!note.empty()) WriteConsoleLine(" " + note);
}

void NameCodewordsNotTaken(const RecordLine& data, int count, std::string_view why) {
  std::array<float, 6> codes{};
  count = std::clamp(count, 1, static_cast<int>(codes.size()));
  std::vector<FieldTarget> fields;
  for (int k = 0; k < count; ++k) fields.emplace_back(&codes[static_cast<std::size_t>(k)]);
  const bool read = ReadFields(data.View(), Layout(std::to_string(count) + "F10.0"), std::span<const FieldTarget>(fields));
  if (read && std::all_of(codes.begin(), codes.end(), [](float code) { return code == 0.0f; })) return;
  NameRecordNotTaken(g_last_input_record.line_number, std::string(why));
}

void NameCodewordNotTaken(float code, int field, std::string_view what, std::string_view why) {
  if (code == 0.0f) return;
  const std::string typed = TypedRecordValue(g_last_input_record.line.View(), field - 1, code, false);
  NameRecordReadInPart(g_last_input_record.line_number, "is read in part: its " + std::string(what) + " codeword " +
                                                            typed + " (field " + std::to_string(field) +
                                                            ") is not taken, " + std::string(why));
}

std::string ZeroRelaxationReason(int field) {
  static constexpr const char* kGroups[] = {"atomic", "thermal", "profile", "other"};
  const int group = std::clamp(field, 3, 6) - 3;
  return std::string("RELX's relaxation factor for ") + kGroups[group] + " parameters (field " +
         std::to_string(group + 3) + ") is 0";
}

void WriteRecordMissing(std::string_view keyword, std::string_view whose) {
  // The line of PHNA alone has no leading blank.
  const std::string lead = keyword == "PHNA" ? "" : " ";
  WriteConsoleLine(FormatFields(Layout("A"), {lead + std::string(TrimRight(keyword)) + " record missing"}));
  if (!whose.empty()) WriteConsoleLine(" " + std::string(whose));
  WriteUnreadRecordNote(keyword);
}

namespace {

// The line of a note on record `r`: ` line 17 "XYZ       O …" ` and `what`.
std::string InputRecordNoteLine(const FoundRecord& r, std::string_view what) {
  return " line " + std::to_string(r.line_number) + " \"" + ShownLineText(r.line.View()) + "\" " + std::string(what);
}

}  // namespace

void WriteInputRecordNote(std::string_view what) {
  WriteConsoleAndListingLine(InputRecordNoteLine(g_last_input_record, what));
}

void WriteRecordNote(const FoundRecord& record, std::string_view absent, std::string_view what) {
  if (record.line_number == 0) {
    WriteConsoleAndListingLine(std::string(absent) + ": " + std::string(what));
  } else {
    WriteConsoleAndListingLine(InputRecordNoteLine(record, what));
  }
}

void WriteStopRecordLine(const FoundRecord& found, std::string_view why) { WriteValueCause(found, {}, why); }

void WriteReadError(const RecordLine& data, std::string_view reason) {
  WriteConsoleLine(FormatFields(Layout("A,A"), {" Error reading ", ShownLineText(data.View())}));
  std::string taken = g_last_input_record.Text();
  if (!reason.empty()) taken += (taken.empty() ? "" : ": ") + ShownLineText(reason);
  if (!taken.empty()) WriteConsoleLine(" " + taken);
}

namespace {

// WriteInputRecordNote, also for a record of the header, read before the listing's banner: its
// note goes to the console now and to the listing after its header.
void WriteEarlyRecordNote(std::string_view what) {
  if (g_banner_written) {
    WriteInputRecordNote(what);
    return;
  }
  const std::string line = InputRecordNoteLine(g_last_input_record, what);
  WriteConsoleLine(line);
  g_notes_before_banner.push_back(line);
}

}  // namespace

void NameRecordTakenAsMissing(std::string_view layout, std::span<const FieldTarget> targets, std::string_view taken) {
  const std::string reason = ReadRecordLine(g_last_input_record.line.View(), Layout(layout), targets).refusal;
  WriteEarlyRecordNote("does not read" + (reason.empty() ? std::string() : " (" + reason + ")") + ": " +
                       std::string(taken));
}

bool CheckFieldRanges(std::span<const FieldTarget> targets) {
  std::string keyword(g_last_input_record.line.View().substr(0, 4));
  for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int field = 0;
  std::string zero_notes;
  const RecordKind* kind = FindRecordKind(keyword);
  const bool codewords = keyword == "CWAV" || (kind != nullptr && kind->Has(kRefinementCodeword));
  for (const FieldTarget& target : targets) {
    double value = 0.0;
    bool whole = false;
    switch (target.type()) {
      case FieldTarget::Type::kInteger: value = *static_cast<int*>(target.pointer()); whole = true; break;
      case FieldTarget::Type::kFloat: value = *static_cast<float*>(target.pointer()); break;
      case FieldTarget::Type::kDouble: value = *static_cast<double*>(target.pointer()); break;
      default: continue;  // a label or a text is no field of the table
    }
    ++field;
    if (codewords && target.type() == FieldTarget::Type::kFloat) {
      g_codeword_sources.push_back({static_cast<const float*>(target.pointer()), g_last_input_record, field});
    }
    const FieldRange* range = FindFieldRange(keyword, field);
    if (range == nullptr) {
      NoteFieldReadWithoutRange(keyword, field);
      continue;
    }
    if (value == 0.0 && !range->zero_taken_as.empty()) {
      // A field left out reads as 0 too, as the records reference says; only a 0 typed is named.
      const std::string_view line = g_last_input_record.line.View();
      if (RecordValueStart(line, line.substr(0, 4), field - 1) == std::string_view::npos) continue;
      zero_notes += std::string(zero_notes.empty() ? "gives " : ", and ") + std::string(range->what) + " 0 (field " +
                    std::to_string(field) + "): it is taken as " + std::string(range->zero_taken_as);
      continue;
    }
    if (range->reader_tests || range->Holds(value)) continue;
    WriteValueOutOfRange(g_last_input_record, *range, field, value, whole);
    return false;
  }
  if (!zero_notes.empty()) WriteEarlyRecordNote(zero_notes);
  return true;
}

bool CheckFieldRanges(std::initializer_list<FieldTarget> targets) {
  return CheckFieldRanges(std::span<const FieldTarget>(targets.begin(), targets.size()));
}

namespace {

// What the record read last holds within its 80 columns after its fields (`reading`'s note):
// named once, as it is not read (` line 16 "XYZ       Si    14 …" holds "7 8" from column 72,
// after its fields; the run does not read it`).
void NameValuesBeyondFields(const RecordReading& reading) {
  if (reading.note.empty()) return;
  WriteInputRecordNote("holds \"" + reading.note + "\" from column " + std::to_string(reading.note_at + 1) +
                       ", after its fields; the run does not read it");
}

}  // namespace

bool ReadRecordValues(const RecordLine& data, std::string_view layout, std::span<const FieldTarget> targets,
                      std::string* not_as_it_stands) {
  const Layout parsed(layout);
  // The record is read by the one reader of record lines: its note apart, each field a number.
  const RecordReading reading = ReadRecordLine(g_last_input_record.line.View(), parsed, targets);
  if (!reading.Read()) {
    WriteReadError(data, reading.refusal);
    return false;
  }
  if (!CheckFieldRanges(targets)) return false;
  const std::string split = SplitNumberReason(reading.text.View(), parsed, targets);
  if (not_as_it_stands != nullptr) {
    *not_as_it_stands = split;
  } else if (!split.empty()) {
    WriteInputRecordNote("is not read as it stands: " + split);
  }
  NameValuesBeyondFields(reading);
  return true;
}

bool ReadRecordValues(const RecordLine& data, std::string_view layout, std::initializer_list<FieldTarget> targets,
                      std::string* not_as_it_stands) {
  return ReadRecordValues(data, layout, std::span<const FieldTarget>(targets.begin(), targets.size()),
                          not_as_it_stands);
}

int ReadRequiredRecord(std::string_view keyword, std::string_view layout, std::initializer_list<FieldTarget> targets,
                       int phase) {
  RecordLine data;
  if (!FindInputRecord(keyword, data)) {
    WriteRecordMissing(keyword, phase > 0 ? PhaseRecordMissing(keyword, phase) : std::string());
    return 1;
  }
  return ReadRecordValues(data, layout, targets) ? 0 : 1;
}

void ListFields(std::string_view layout, std::initializer_list<FieldArg> values) {
  const Layout parsed(layout);
  const std::string text = FormatFieldsShown(parsed, values);
  if (parsed.KeepsLineOpen()) {
    WriteListingText(text);
  } else {
    WriteListingLine(text);
  }
}

void ConsoleFields(std::string_view layout, std::initializer_list<FieldArg> values) {
  const Layout parsed(layout);
  const std::string text = FormatFieldsWhole(parsed, values);
  if (parsed.KeepsLineOpen()) {
    WriteConsoleText(text);
  } else {
    WriteConsoleLine(text);
  }
}

std::string CapacityRefusal(std::string_view what, int count, int limit) {
  return " Too many " + std::string(what) + ": " + std::to_string(count) + ", at most " + std::to_string(limit) +
         "; run refused";
}

namespace {

// The records of `keyword` in the loaded table before its end line, in file order, none of them
// consumed: `visit(text, row)` is called with the text FindRecord would give for each and its row
// until it returns false. Returns the number visited.
template <typename Visit>
int VisitRecords(std::string_view keyword, Visit&& visit) {
  const std::array<char, 4> key = UpperKeywordOf(keyword);
  int count = 0;
  ForEachLoadedLine([&](const NumberedLine& line) {
    if (!line.IsRecord() || line.keyword != key) return true;
    ++count;
    RecordLine text;
    RecordTextOf(g_record_table.rows[static_cast<std::size_t>(line.number)], text);
    return static_cast<bool>(visit(static_cast<const RecordLine&>(text), line.number));
  });
  return count;
}

int CountRecords(std::string_view keyword) { return CountInputRecords(keyword); }

// "the project holds none", or "the project holds 2 CELL records, read for the phases before
// it" (`what` "phase"): where the `count` records of `keyword` went, each read for one phase or
// atom before the one that finds none left.
std::string RecordsReadBefore(std::string_view keyword, int count, std::string_view what) {
  if (count < 1) return "the project holds none";
  const std::string k(TrimRight(keyword));
  return "the project holds " + std::to_string(count) + " " + k + " record" + (count == 1 ? "" : "s") +
         ", read for the " + std::string(what) + (count == 1 ? "" : "s") + " before it";
}

// The first record of `keyword` read by `layout` into `targets`; false when it is missing or
// does not read. `found`, when given, receives that record (line number 0 for none).
bool PeekFirstRecord(std::string_view keyword, std::string_view layout, std::initializer_list<FieldTarget> targets,
                     FoundRecord* found = nullptr) {
  bool read = false;
  VisitRecords(keyword, [&](const RecordLine&, int row) {
    const RecordLine& line = g_record_table.rows[static_cast<std::size_t>(row)];
    read = ReadRecordLine(line.View(), Layout(layout), std::span<const FieldTarget>(targets.begin(), targets.size())).Read();
    if (found != nullptr) *found = {row, line};
    return false;
  });
  return read;
}

// The atoms of the first `phases` phases (their PHNA records in order), as far as they read and
// are not negative.
int AtomsOfAllPhases(int phases) {
  int sum = 0;
  int phase = 0;
  VisitRecords("PHNA", [&](const RecordLine&, int row) {
    int atoms = 0;
    const FieldTarget target(&atoms);
    if (++phase > phases ||
        !ReadRecordLine(g_record_table.rows[static_cast<std::size_t>(row)].View(), Layout("I5"), {&target, 1}).Read() ||
        atoms < 0) {
      return false;
    }
    sum += atoms;
    return true;
  });
  return sum;
}

// Whether the run reads a record of a keyword, the `ordinal`-th of its kind (0 for a line that is
// no record, which a search passes over), as the first records tell before the run: a keyword
// the run never reads (an e.s.d., a tool's record), an atom record beyond the atoms of the
// phases, a codeword in a calculation or a comparison, an atom type without a count of types,
// a restraint without a weight are not read.
class RunReadsLine {
 public:
  RunReadsLine() {
    std::array<int, 8> job{};
    job_read_ =
        PeekFirstRecord("JOBT", "8I5", {&job[0], &job[1], &job[2], &job[3], &job[4], &job[5], &job[6], &job[7]});
    refinement_ = job[0] == 0 || job[0] == 1;
    atom_types_ = job[5] >= 1;
    const int phases = job[2] == 0 ? 1 : job[2];
    atoms_ = phases >= 1 && phases <= kMaxPhases ? AtomsOfAllPhases(phases) : 0;
    float weight = 0.0f;
    restraints_ = refinement_ && PeekFirstRecord("WRES", "F10.0", {&weight}) && weight > 0.0f;
  }
  bool operator()(const std::array<char, 4>& key, int ordinal) const {
    const std::string_view k(key.data(), key.size());
    const RecordKind* kind = FindRecordKind(k);
    if (kind == nullptr || !job_read_) return true;
    if (!kind->IsRead()) return false;
    if (kind->scope == RecordScope::kProject && kind->reads == RunReads::kFirst && ordinal > 1) return false;
    if (kind->Has(kRefinementCodeword) && !refinement_) return false;
    if (kind->scope == RecordScope::kAtom && ordinal > atoms_) return false;
    if ((k == "ANOM" || k == "AXTB" || k == "BXTB" || k == "CXTB") && !atom_types_) return false;
    if (k == "CRES" && !restraints_) return false;
    return true;
  }

 private:
  bool job_read_ = false;
  bool refinement_ = false;
  bool atom_types_ = false;
  bool restraints_ = false;
  int atoms_ = 0;
};

// The notes of the values of the calibration record `line` (its text as FindRecord gives it)
// that `layout` reads with implied decimals.
void AddImpliedDecimalNotes(const NumberedLine& line, std::string_view layout, std::size_t count,
                            std::vector<std::string>& notes) {
  RecordLine text;
  RecordTextOf(g_record_table.rows[static_cast<std::size_t>(line.number)], text);
  // One note for the line, naming each such value.
  std::string values;
  for (const ImpliedDecimalNumber& number : ImpliedDecimalNumbers(text.View(), Layout(layout), count)) {
    std::array<char, 32> value{};
    std::snprintf(value.data(), value.size(), "%.7G", number.value);
    values += (values.empty() ? "\"" : "; \"") + number.text + "\" has no decimal point and is read as " + value.data();
  }
  if (values.empty()) return;
  notes.push_back("line " + std::to_string(line.number) + " \"" + ShownLineText(line.text) + "\": " + values);
}

}  // namespace

std::string PhaseRecordMissing(std::string_view keyword, int phase) {
  const int phases = g_engine_controls.phase_count;
  return "phase " + std::to_string(phase) + " has no " + std::string(TrimRight(keyword)) + " record: JOBT counts " +
         std::to_string(phases) + (phases == 1 ? " phase" : " phases") + ", and " +
         RecordsReadBefore(keyword, phase - 1, "phase");
}

std::string AtomRecordMissing(std::string_view keyword, int rank, int count, int phase, int atoms_before) {
  const std::string p = std::to_string(phase);
  return "atom " + std::to_string(rank) + " of phase " + p + " has no " + std::string(TrimRight(keyword)) +
         " record: PHNA counts " + std::to_string(count) + (count == 1 ? " atom" : " atoms") + " in phase " + p +
         ", and " + RecordsReadBefore(keyword, atoms_before + rank - 1, "atom");
}

std::vector<std::string> LoadedLineNotes() {
  // The calibration records the run reads: every SPLC with a negative ICLT, the first two POLY
  // with a positive one.
  int calibration = 0;
  PeekFirstRecord("ICLT", "I5", {&calibration});
  int polynomial_records = 0;
  std::vector<std::string> notes;
  const RunReadsLine reads;
  std::map<std::array<char, 4>, int> ordinals;
  ForEachLoadedLine([&](const NumberedLine& line) {
    // One note a line: a control byte first, then how the line is read, for a line the run reads.
    const std::array<char, 4> near = line.IsRecord() ? line.keyword : NearRecordKeywordOf(line.text);
    const int ordinal = line.IsRecord() ? ++ordinals[line.keyword] : 0;
    // A record the run does not read is named once, by the pass that keeps it.
    const bool read = !line.IsRecord() || reads(near, ordinal);
    std::string note = read ? ControlByteNote(line.number, line.text) : std::string();
    if (note.empty() && read) note = NearRecordNote(line.number, line.text);
    if (note.empty() && reads(near, ordinal)) note = MisreadLabelNote(line.number, line.text);
    if (note.empty() && reads(near, ordinal)) note = CutValuesNote(line.number, line.text);
    const bool noted = !note.empty();
    if (noted) notes.push_back(std::move(note));
    if (!line.IsRecord()) return true;
    const std::string_view key(line.keyword.data(), line.keyword.size());
    std::vector<std::string> calibration_notes;
    if (calibration < 0 && key == "SPLC") AddImpliedDecimalNotes(line, kSplineKnotLayout, 3, calibration_notes);
    if (calibration > 0 && key == "POLY" && ++polynomial_records <= 2) {
      AddImpliedDecimalNotes(line, kPolynomialLayout, 5, calibration_notes);
    }
    if (!noted) notes.insert(notes.end(), calibration_notes.begin(), calibration_notes.end());
    return true;
  });
  return notes;
}

int RefuseInputBeyondCapacities() {
  struct Excess {
    std::string_view what;
    int count;
    int limit;
    int job_field = 0;  // the JOBT field that gives the count, 0 for a count of records
    std::string_view counted = {};  // what that field counts
  };
  std::vector<Excess> checks;
  std::array<int, 8> job{};
  FoundRecord job_record;
  const bool job_read = PeekFirstRecord("JOBT", "8I5",
                                        {&job[0], &job[1], &job[2], &job[3], &job[4], &job[5], &job[6], &job[7]},
                                        &job_record);
  if (job_read) {
    const int phases = job[2] == 0 ? 1 : job[2];
    checks.push_back({"phases (JOBT)", phases, kMaxPhases, 3, "phases"});
    checks.push_back({"excluded regions (JOBT)", job[4], kMaxExcludedRegions, 5, "excluded regions"});
    if (phases <= kMaxPhases) checks.push_back({"atoms in all phases (PHNA)", AtomsOfAllPhases(phases), kMaxAtoms});
    if (job[5] >= 1) checks.push_back({"scattering sets (ANOM records)", CountRecords("ANOM"), kMaxScatteringSets});
  }
  int calibration = 0;
  if (PeekFirstRecord("ICLT", "I5", {&calibration})) {
    if (calibration < 0) checks.push_back({"calibration knots (SPLC records)", CountRecords("SPLC"), kMaxSplineKnots});
    if (calibration > 0) checks.push_back({"POLY records", CountRecords("POLY"), kPolynomialRecords});
  }
  checks.push_back({"LIMP records", CountRecords("LIMP"), kMaxLimits});
  checks.push_back({"BLOK records", CountRecords("BLOK"), kMaxParameterBlocks});
  checks.push_back({"BKGR records", CountRecords("BKGR"), kBackgroundRecords});
  checks.push_back({"CBKG records", CountRecords("CBKG"), kBackgroundRecords});
  // Restraints are read by a refinement (job codes 0 and 1) with a positive WRES weight.
  float restraint_weight = 0.0f;
  if (job_read && (job[0] == 0 || job[0] == 1) && PeekFirstRecord("WRES", "F10.0", {&restraint_weight}) &&
      restraint_weight > 0.0f) {
    checks.push_back({"restraints (CRES records)", CountRecords("CRES"), kMaxRestraintGroups});
  }
  for (const Excess& e : checks) {
    if (e.count > e.limit) {
      WriteConsoleLine(CapacityRefusal(e.what, e.count, e.limit));
      if (e.job_field > 0) {
        const std::string counted(e.counted);
        WriteStopRecordLine(job_record, "the number of " + counted + " " +
                                            TypedRecordValue(job_record.line.View(), e.job_field - 1, e.count, true) +
                                            " (field " + std::to_string(e.job_field) + ") is more than a run holds; " +
                                            "give at most " + std::to_string(e.limit) + " " + counted);
      }
      return 1;
    }
  }
  return 0;
}

void PresetInput() {
  for (int i = 1; i <= kMaxLsParameters; ++i) g_normal_equations.rhs[static_cast<std::size_t>(i)] = 1.0E-20f;
  g_engine_labels.title.Assign("UNTITLED");
  ResetKeptParameterRecords();
}

namespace {

// A refinement whose working copy would hold more lines than a project is refused before any
// cycle: " The refined records would hold 2043 lines, more than the 1999 of a project; run
// refused". The result records: RVAL for each phase, CIF1, CIF2, and CRYS when a range asks for it.
int RefuseRefinedRecordsBeyondCapacity() {
  if (g_engine_file_names.params_file.IsBlank()) return 0;
  const CrystallinityRange& range = g_crystallinity_range;
  const int results = std::clamp(g_engine_controls.phase_count, 1, kMaxPhases) + 2 +
                      (range.low > 0.0f && range.high > 0.0f ? 1 : 0);
  const int lines = RefinedRecordsLines(results);
  if (lines < 0) return 1;
  if (lines <= kMaxRecordFileLines) return 0;
  WriteConsoleAndListingLine(" The refined records would hold " + std::to_string(lines) + " lines, more than the " +
                             std::to_string(kMaxRecordFileLines) + " of a project; run refused");
  return 1;
}

}  // namespace

void ReadEngineInput(int& refine_flag, int& status) {
  status = 0;
  g_last_input_record = FoundRecord{};
  ClearFieldsReadWithoutRange();
  g_notes_before_banner.clear();
  g_codeword_sources.clear();
  PresetInput();
  InputReaderState state;
  // Taken before the header's records are consumed: the notes judge the project as loaded.
  const std::vector<std::string> notes = LoadedLineNotes();
  g_banner_written = false;
  const int header = ReadRunHeader(state, refine_flag);
  g_banner_written = true;
  if (header != 0) {
    status = 1;
    return;
  }
  for (const std::string& note : notes) WriteListingLine(" " + note);
  for (const std::string& note : g_notes_before_banner) WriteListingLine(note);
  using Section = int (*)(InputReaderState&);
  static constexpr Section kSections[] = {
      ReadOutputControls,           // UTPT, DSPL
      ReadWavelengths,              // CWAV, ELAM or WAVE
      ReadInstrumentConstants,      // RLIM
      ReadRefinementControls,       // RELX
      ReadDampingLimitsAndRegions,  // DAMP, LIMP, BLOK, EXRG
      ReadScatteringSets,           // ANOM, with AXTB, BXTB and CXTB
      ReadGlobalParameters,         // ZETT, CZET, AXID, CAXI, CBKG, BKGR
      ReadCrystallinityRange,       // CRYS
      ReadCalibrationControls,      // ICLT, then SPLC or POLY
      SetUpPattern,                 // the measured pattern or the calculated grid
      ReadPhaseLoop,                // every phase: records, listing, codewords, set-up
      CompleteInput,                // restraints, global decoding, couplings
  };
  for (Section section : kSections) {
    if (section(state) != 0) {
      status = 1;
      return;
    }
  }
  KeepRecordsNotRead(refine_flag);
  if (refine_flag == 1 && RefuseRefinedRecordsBeyondCapacity() != 0) status = 1;
}

}  // namespace torval

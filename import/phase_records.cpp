#include "import/phase_records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/number_list.h"
#include "records/record_kinds.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "records/text_utils.h"
#include "project/dialog_numbers.h"
#include "project/project.h"
#include "project/status_line.h"

namespace torval {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }


// The records the reading found but could not read, with their line numbers; and those of them
// that the rewrite keeps whatever their values (KeepUnreadPhaseRecord).
std::vector<UnreadRecordLine> g_unread;
std::vector<int> g_unread_kept;

// Reads the data of the record `found` by `layout`; false, the record remembered among those
// that did not read, when its numbers do not read.
bool ReadFound(const FoundRecord& found, const Layout& layout, std::span<const FieldTarget> targets) {
  const RecordReading reading = ReadRecordLine(found.line.View(), layout, targets);
  if (reading.Read()) return true;
  RememberUnreadPhaseRecord(found, reading.refusal);
  return false;
}

// Takes the next record of `keyword` and reads its data by `layout`; false when there is no
// such record or its numbers do not read (the targets are then to be defaulted by the caller).
bool TakeRecord(std::string_view keyword, const Layout& layout, std::initializer_list<FieldTarget> targets) {
  RecordLine data;
  FoundRecord found;
  if (FindRecord(keyword, data, found) != 1) return false;
  return ReadFound(found, layout, std::span<const FieldTarget>(targets.begin(), targets.size()));
}

// The first `width` data characters of the next record of `keyword` into `text`; false when
// the record is missing.
template <int N>
bool TakeText(std::string_view keyword, FixedText<N>& text) {
  RecordLine data;
  if (FindRecord(keyword, data) != 1) return false;
  text.AssignCut(data.View());
  return true;
}

// The reason of the last refusal of the records (RefusePhaseRecords); empty for none.
std::string g_refusal;

// The console line alone: a write refused is no reading refused (PhaseRecordsRefusal).
void RefuseWrite(std::string_view reason) {
  static const Layout layout("(' Phase records not taken: ',A)");
  WriteConsoleLine(FormatFields(layout, {reason}));
}

void Refuse(std::string_view reason) { RefusePhaseRecords(reason); }

// The refusal of the record `found`, which does not read (`why`, the reader's refusal) and without
// which it is not known which records belong to which phase (`unknown` says so): it names the
// file's line.
void RefuseUnreadLine(const FoundRecord& found, std::string_view why, std::string_view unknown) {
  std::string line = UnreadLineText({found.line_number, found.line.View(), {}, why});
  line[0] = 'l';  // "line 14 does not read …" within the sentence
  Refuse(line + "; " + std::string(unknown));
}

// False when the phase's PHNA does not read (refused): its atom count is not known.
bool ReadPhaseHeader(int p) {
  PhaseTable& t = g_phase_table;
  const std::size_t i = U(p);
  if (!TakeText("PHTI", t.phase_title[i])) t.phase_title[i].Assign("untitled");

  static const Layout phna("(I5,9F5.0)");
  int count = 0;
  Reals1<6> vectors{};
  Reals1<3> anisotropy{};
  RecordLine phna_data;
  FoundRecord phna_found;
  const bool phna_present = FindRecord("PHNA", phna_data, phna_found) == 1;
  const std::array<FieldTarget, 10> phna_fields{&count,         &vectors[1],    &vectors[2],    &vectors[3], &anisotropy[1],
                                                &anisotropy[2], &anisotropy[3], &vectors[4],    &vectors[5], &vectors[6]};
  const RecordReading phna_reading =
      phna_present ? ReadRecordLine(phna_found.line.View(), phna, phna_fields) : RecordReading{};
  if (!phna_reading.Read()) {
    RefuseUnreadLine(phna_found, phna_reading.refusal,
                     "without every phase's atom count it is not known which atoms belong to which phase");
    return false;
  }
  if (phna_present) {
    t.atom_count[i] = count;
    t.orientation_vectors[i] = vectors;
    t.anisotropy_vector[i] = anisotropy;
  } else {
    t.atom_count[i] = 1;
    t.orientation_vectors[i] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    t.anisotropy_vector[i] = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  Reals1<6>& v = t.orientation_vectors[i];
  if (v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f) v[3] = 1.0f;
  if (v[4] == 0.0f && v[5] == 0.0f && v[6] == 0.0f) v[5] = 1.0f;
  Reals1<3>& a = t.anisotropy_vector[i];
  if (a[1] == 0.0f && a[2] == 0.0f && a[3] == 0.0f) a[3] = 1.0f;

  static const Layout phmw("(I5,3F15.0)");
  int operators = 0;
  float mass = 0.0f, absorption = 0.0f, f000 = 0.0f;
  if (TakeRecord("PHMW", phmw, {&operators, &mass, &absorption, &f000})) {
    t.operator_count[i] = operators;
    t.cell_mass[i] = mass;
    t.absorption_coefficient[i] = absorption;
    t.f000[i] = f000;
  } else {
    t.operator_count[i] = 0;
    t.cell_mass[i] = t.absorption_coefficient[i] = t.f000[i] = 0.0f;
  }

  if (!TakeText("SPGR", t.space_group[i])) t.space_group[i].Assign("P 1");
  return true;
}

// N reals of width `width` (after the columns `skip` passes over) from the next record of
// `keyword`; all N take `defaults` when the record is missing or does not read.
template <std::size_t N>
void TakeReals(std::string_view keyword, int width, std::array<float*, N> targets, std::array<float, N> defaults,
               std::string_view skip = "") {
  const Layout layout("(" + std::string(skip) + std::to_string(N) + "F" + std::to_string(width) + ".0)");
  std::array<float, N> values{};
  RecordLine data;
  FoundRecord found;
  bool ok = FindRecord(keyword, data, found) == 1;
  if (ok) {
    std::vector<FieldTarget> fields;
    for (float& value : values) fields.emplace_back(&value);
    ok = ReadFound(found, layout, std::span<const FieldTarget>(fields));
  }
  for (std::size_t k = 0; k < N; ++k) *targets[k] = ok ? values[k] : defaults[k];
}

template <std::size_t M>
std::array<float*, 6> Six(std::array<float, M>& r, int first) {
  return {&r[U(first)], &r[U(first + 1)], &r[U(first + 2)], &r[U(first + 3)], &r[U(first + 4)], &r[U(first + 5)]};
}

void ReadPhaseCodewords(int p) {
  PhaseTable& t = g_phase_table;
  const std::size_t i = U(p);
  TakeReals<2>("CSCA", 10, {&t.scale_cw[i], &t.overall_b_cw[i]}, {0.0f, 0.0f});
  TakeReals<3>("CASY", 10, {&t.orientation1_cw[i], &t.asymmetry_cw[i], &t.orientation2_cw[i]}, {});
  TakeReals<6>("CCEL", 10, Six(t.cell_cw[i], 1), {});
  TakeReals<6>("CPKS", 10, Six(t.shape_cw[i], 1), {});
  TakeReals<6>("CHWT", 10, Six(t.profile_cw[i], 1), {});
  TakeReals<2>("CSTS", 10, {&t.profile_cw[i][7], &t.profile_cw[i][8]}, {});
}

void ReadPhaseValues(int p) {
  PhaseTable& t = g_phase_table;
  const std::size_t i = U(p);
  TakeReals<2>("SCAL", 15, {&t.scale[i], &t.overall_b[i]}, {0.001f, 0.0f});
  TakeReals<3>("ASYM", 10, {&t.orientation1[i], &t.asymmetry[i], &t.orientation2[i]}, {1.0f, 0.0f, 1.0f});
  TakeReals<6>("CELL", 10, Six(t.cell[i], 1), {10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f});
  TakeReals<6>("PKSH", 10, Six(t.shape[i], 1), {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  TakeReals<6>("HWTH", 10, Six(t.profile[i], 1), {0.0f, 0.0f, 0.02f, 0.0f, 0.0f, 0.0f});
  TakeReals<2>("STSZ", 10, {&t.profile[i][7], &t.profile[i][8]}, {});
}


// Atoms in file order. An XYZ record whose numbers do not read is an atom all the same (the
// atom records go to the atoms by their order): its label as the line holds it, its values the
// defaults, the line remembered among those that did not read. A negative type ends the list
// for the phase commands; the phase editor reads it as 1 and says so.
void ReadAtoms(PhaseReading reading) {
  static const Layout xyz("(A4,6X,I3,5F9.0,4I3)");
  static const Layout label_only("(A4)");
  static const Layout negative("('Atom',I4,' (',A,'): atom type',I5,' read as 1')");
  AtomList& atoms = g_atom_list;
  int total = 0;
  for (int j = 1; j <= kMaxAtoms; ++j) {
    FoundRecord found;
    LabelText label;
    int type = 0;
    std::array<float, 5> v{};
    Ints1<kAtomSiteIntegers> site{};
    std::string refusal;
    const int read = FindRecordValues(
        "XYZ ", xyz, {&label, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &site[1], &site[2], &site[3], &site[4]}, found,
        &refusal);
    if (read == 0) break;
    if (read < 0) {
      RememberUnreadPhaseRecord(found, refusal);
      RecordLine data;
      RecordTextOf(found.line, data);
      label = LabelText{};
      ReadFields(data.View(), label_only, {&label});
      type = 1;
      v = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
      site = {};
    }
    if (type < 0) {
      if (reading == PhaseReading::kPhaseCommands) break;
      LogStatus(FormatFields(negative, {j, label.Trimmed(), type}));
    }
    const std::size_t a = U(j);
    atoms.label[a] = label;
    atoms.atom_type[a] = type;
    for (int k = 1; k <= 5; ++k) atoms.params[a][U(k)] = v[U(k - 1)];
    atoms.site[a] = site;
    atoms.record[a] = j;
    TakeReals<6>("BETA", 9, Six(atoms.params[a], 6), {}, "10X,");  // after its label
    TakeReals<5>("CXYZ", 10,
                 {&atoms.params_cw[a][1], &atoms.params_cw[a][2], &atoms.params_cw[a][3], &atoms.params_cw[a][4],
                  &atoms.params_cw[a][5]},
                 {});
    TakeReals<6>("CBET", 10, Six(atoms.params_cw[a], 6), {});
    total = j;
  }
  g_phase_table.atom_total = total;
}

// ---------------------------------------------------------------------------------------
// The records as read: their lines (before the reading consumed them) and their values.

constexpr bool IsPhaseEditorKind(const RecordKind& kind) { return kind.Has(kPhaseEditorRecord); }
constexpr auto kPhaseKeywords = RecordKeywords<CountRecordKinds(IsPhaseEditorKind)>(IsPhaseEditorKind);

int KeywordIndex(std::string_view keyword) {
  for (std::size_t k = 0; k < kPhaseKeywords.size(); ++k) {
    if (kPhaseKeywords[k] == keyword) return static_cast<int>(k);
  }
  return -1;
}

struct ReadState {
  std::array<std::vector<RecordLine>, kPhaseKeywords.size()> lines;
  std::array<std::vector<int>, kPhaseKeywords.size()> numbers;  // their line numbers
  JobControl job{};
  PhaseTable table{};
  AtomList atoms{};
  int phase_count = 0;  // phases read
  int atom_total = 0;   // atoms read
  int counted_atoms = 0;  // the atoms the phases' counts covered
};

ReadState g_read;

const std::vector<RecordLine>& ReadLines(std::string_view keyword) {
  return g_read.lines[U(KeywordIndex(keyword))];
}

// Every line of the loaded table up to the end line, sorted by keyword, in file order.
void RememberLines() {
  for (auto& list : g_read.lines) list.clear();
  for (auto& list : g_read.numbers) list.clear();
  ForEachLoadedLine([](const NumberedLine& line) {
    const int index = KeywordIndex(std::string_view(line.keyword.data(), line.keyword.size()));
    if (index >= 0) {
      g_read.lines[U(index)].push_back(g_record_table.rows[U(line.number)]);
      g_read.numbers[U(index)].push_back(line.number);
    }
    return true;
  });
}

// The line number of the index-th (1..) record of `keyword` as read; 0 for none.
int OldLineNumber(std::string_view keyword, int index) {
  const int k = KeywordIndex(keyword);
  if (k < 0) return 0;
  const std::vector<int>& numbers = g_read.numbers[U(k)];
  return index >= 1 && index <= static_cast<int>(numbers.size()) ? numbers[U(index - 1)] : 0;
}

// Whether the index-th record of `keyword` is one the reading could not read; `kept` when the
// rewrite keeps it whatever its values.
bool OldLineUnread(std::string_view keyword, int index, bool kept = false) {
  const int number = OldLineNumber(keyword, index);
  if (number == 0) return false;
  if (kept) return std::find(g_unread_kept.begin(), g_unread_kept.end(), number) != g_unread_kept.end();
  return std::any_of(g_unread.begin(), g_unread.end(), [&](const UnreadRecordLine& k) { return k.number == number; });
}

// The phase that the record on line `number` belongs to by its rank among the records of its
// keyword as read: a phase record's rank is its phase, an atom record's its atom; 0 for none.
int PhaseOfLine(int number) {
  for (std::size_t k = 0; k < kPhaseKeywords.size(); ++k) {
    const std::vector<int>& numbers = g_read.numbers[k];
    const auto at = std::find(numbers.begin(), numbers.end(), number);
    if (at == numbers.end()) continue;
    const int rank = static_cast<int>(at - numbers.begin()) + 1;
    const auto scope = [&](RecordScope wanted) {
      return RecordKindIs(kPhaseKeywords[k], [wanted](const RecordKind& kind) { return kind.scope == wanted; });
    };
    if (scope(RecordScope::kPhase)) return rank <= g_read.phase_count ? rank : 0;
    if (!scope(RecordScope::kAtom)) return 0;
    for (int p = 1, last = 0; p <= g_read.phase_count; ++p) {
      last += std::max(0, g_read.table.atom_count[U(p)]);
      if (rank <= last) return p;
    }
    return 0;
  }
  return 0;
}

void RememberValues() {
  g_read.job = g_job_control;
  g_read.table = g_phase_table;
  g_read.atoms = g_atom_list;
  g_read.phase_count = std::clamp(g_job_control.phase_count, 0, kMaxPhases);
  g_read.atom_total = g_phase_table.atom_total;
  int counted = 0;
  for (int p = 1; p <= g_read.phase_count; ++p) counted += std::max(0, g_phase_table.atom_count[U(p)]);
  g_read.counted_atoms = counted;
}

// The records of the loaded working copy among the phase keywords, each with its rank among
// those of its keyword, taken before they are read; and those of them the reading left.
struct PhaseRecordLine {
  KeptRecordLine record;
  int rank = 0;
};
std::vector<PhaseRecordLine> g_phase_record_lines;
std::vector<KeptRecordLine> g_kept_lines;

void TakePhaseRecordLines() {
  g_phase_record_lines.clear();
  g_kept_lines.clear();
  std::array<int, kPhaseKeywords.size()> ranks{};
  ForEachLoadedLine([&](const NumberedLine& line) {
    const int index = line.IsRecord() ? KeywordIndex(std::string_view(line.keyword.data(), 4)) : -1;
    if (index < 0) return true;
    PhaseRecordLine taken;
    taken.record.number = line.number;
    taken.record.line = g_record_table.rows[U(line.number)];
    taken.rank = ++ranks[U(index)];
    g_phase_record_lines.push_back(taken);
    return true;
  });
}

// The records that the reading did not take, and those of the atoms beyond the PHNA counts,
// which the blocks do not write (an atom record is told by its rank: the j-th XYZ, BETA, CXYZ
// or CBET is atom j's).
void SettleKeptLines(int counted_atoms) {
  g_kept_lines.clear();
  for (const PhaseRecordLine& taken : g_phase_record_lines) {
    const std::array<char, 4> upper = UpperKeywordOf(taken.record.line.View());
    const std::string_view key(upper.data(), 4);
    const bool atom = RecordKindIs(key, [](const RecordKind& kind) { return kind.scope == RecordScope::kAtom; });
    if (atom ? taken.rank > counted_atoms : !IsConsumedRow(taken.record.number)) g_kept_lines.push_back(taken.record);
  }
  g_phase_record_lines.clear();
}

}  // namespace

std::span<const KeptRecordLine> PhaseRecordsKept() { return g_kept_lines; }

std::string PhaseRecordsUnreadNotice() {
  std::vector<UnreadLine> lines;
  for (const UnreadRecordLine& k : g_unread) lines.push_back({k.number, k.line.View(), {}, k.refusal});
  return UnreadRecordsText(lines);
}

std::string PhaseRecordsUnreadKeptNotice(int leave_out) {
  std::vector<const UnreadRecordLine*> kept;
  for (const UnreadRecordLine& k : g_unread) {
    if (leave_out == 0 || PhaseOfLine(k.number) != leave_out) kept.push_back(&k);
  }
  std::sort(kept.begin(), kept.end(),
            [](const UnreadRecordLine* a, const UnreadRecordLine* b) { return a->number < b->number; });
  std::string text;
  for (const UnreadRecordLine* k : kept) text += UnreadLineText({k->number, k->line.View(), {}, k->refusal}) + ".\n";
  if (text.empty()) return text;
  return text + (kept.size() == 1 ? "The line is kept as it stands." : "Each of these lines is kept as it stands.");
}

void RefusePhaseRecords(std::string_view reason) {
  RefuseWrite(reason);
  g_refusal = reason;
}

void ClearPhaseRecordsRefusal() { g_refusal.clear(); }

std::string PhaseRecordsRefusal() {
  return g_refusal.empty() ? std::string() : "Phase records not taken: " + g_refusal + ". Nothing is written.";
}

bool PhaseRecordUnread(std::string_view keyword, int phase) { return OldLineUnread(keyword, phase); }

void RememberUnreadPhaseRecord(const FoundRecord& found, std::string_view refusal) {
  g_unread.push_back({{found.line_number, found.line}, std::string(refusal)});
}

void KeepUnreadPhaseRecord(std::string_view keyword, int phase, bool keep) {
  if (!OldLineUnread(keyword, phase)) return;
  const int number = OldLineNumber(keyword, phase);
  std::erase(g_unread_kept, number);
  if (keep) g_unread_kept.push_back(number);
}

void KeepPhaseRecordLines(std::span<const KeptRecordLine> lines) {
  g_kept_lines.insert(g_kept_lines.end(), lines.begin(), lines.end());
}

void DropKeptPhaseRecordLines(std::span<const int> numbers) {
  std::erase_if(g_kept_lines, [numbers](const KeptRecordLine& kept) {
    return std::find(numbers.begin(), numbers.end(), kept.number) != numbers.end();
  });
}

bool ReadPhaseRecords(PhaseReading reading) {
  ResetJobControl();
  ResetPhaseTable();
  ResetAtomList();
  for (auto& list : g_read.lines) list.clear();
  g_read.phase_count = g_read.atom_total = g_read.counted_atoms = 0;
  g_kept_lines.clear();
  g_unread.clear();
  g_unread_kept.clear();
  g_refusal.clear();

  PathText path;
  if (!PhaseWorkingCopyPath(path) || LoadRecordFileToRewrite(path) < 1) {
    LogStatus(" Error opening project file.");
    g_project_files.project_file.Clear();
    return false;
  }
  RememberLines();
  TakePhaseRecordLines();

  static const Layout jobt("(8I5)");
  JobControl job{};
  FoundRecord found;
  std::string job_refusal;
  const int job_read = FindRecordValues("JOBT", jobt,
                                        {&job.job_code, &job.profile_code, &job.phase_count, &job.background_type,
                                         &job.excluded_region_count, &job.atom_type_count, &job.weighting,
                                         &job.point_step},
                                        found, &job_refusal);
  if (job_read < 0) {
    RefuseUnreadLine(found, job_refusal, "without its phase count it is not known which records belong to which phase");
    return false;
  }
  if (job_read == 0) job = kDefaultJobControl;
  g_job_control = job;
  const int n = job.phase_count;
  if (n < 1 || n > kMaxPhases) {
    static const Layout bad_count("('JOBT gives',I6,' phases (1 to',I3,')')");
    Refuse(FormatFields(bad_count, {n, kMaxPhases}));
    return false;
  }

  int atoms = 0;
  for (int p = 1; p <= n; ++p) {
    if (!ReadPhaseHeader(p)) return false;
    const int count = g_phase_table.atom_count[U(p)];
    if (count < 0) {
      Refuse("a PHNA record gives a negative number of atoms");
      return false;
    }
    atoms += count;
    if (atoms > kMaxAtoms) {
      static const Layout too_many("('the phases hold more than',I4,' atoms')");
      Refuse(FormatFields(too_many, {kMaxAtoms}));
      return false;
    }
  }
  for (int p = 1; p <= n; ++p) ReadPhaseCodewords(p);
  for (int p = 1; p <= n; ++p) ReadPhaseValues(p);
  ReadAtoms(reading);
  RememberValues();
  SettleKeptLines(g_read.counted_atoms);
  // Atoms made up for the missing records would be written as if they were the user's.
  return reading != PhaseReading::kPhaseCommands || AtomCountsCovered(atoms, g_phase_table.atom_total);
}

bool AtomCountsCovered(int counted, int read) {
  if (counted <= read) return true;
  static const Layout missing("('the PHNA records count',I4,' atoms, the XYZ records give',I4)");
  Refuse(FormatFields(missing, {counted, read}));
  return false;
}

namespace {

// ---------------------------------------------------------------------------------------
// Building record lines.

// One value of a record: an integer or a real.
struct Value {
  bool integer = false;
  int i = 0;
  float f = 0.0f;
  friend bool operator==(const Value& a, const Value& b) {
    return a.integer == b.integer && (a.integer ? a.i == b.i : a.f == b.f);
  }
};
Value Int(int i) { return {true, i, 0.0f}; }
Value Real(float f) { return {false, 0, f}; }

// A numeric field of a layout: I (integer), F (fixed point) or E (exponent form); its width,
// its decimals (E: significant digits at least) and the width it may take when its digits need it.
struct Field {
  char kind;
  int width;
  int decimals;
  int max_width;
};

struct RecordSpec {
  std::string_view keyword;    // as the table sorts it
  std::string_view prefix;     // the columns before the label or the first number
  int label_gap = -1;          // blank columns after an A4 label; -1: no label
  std::vector<Field> fields;
};

std::vector<Field> Repeat(int n, Field f) { return std::vector<Field>(U(n), f); }

const RecordSpec& Spec(std::string_view keyword) {
  static const std::vector<RecordSpec> specs = [] {
    const Field f10_3{'F', 10, 3, 10}, f10_5{'F', 10, 5, 10}, f9_5{'F', 9, 5, 9};
    std::vector<RecordSpec> s;
    s.push_back({"JOBT", "JOBT      ", -1, Repeat(8, {'I', 5, 0, 5})});
    std::vector<Field> phna{{'I', 5, 0, 5}};
    for (int k = 0; k < 9; ++k) phna.push_back({'F', 5, 1, 5});
    s.push_back({"PHNA", "PHNA      ", -1, phna});
    s.push_back({"PHMW", "PHMW      ", -1, {{'I', 5, 0, 5}, {'F', 10, 2, 10}, {'F', 10, 2, 10}, {'F', 10, 2, 10}}});
    s.push_back({"CSCA", "CSCA      ", -1, Repeat(2, f10_3)});
    s.push_back({"CCEL", "CCEL      ", -1, Repeat(6, f10_3)});
    s.push_back({"CASY", "CASY      ", -1, Repeat(3, f10_3)});
    s.push_back({"CHWT", "CHWT      ", -1, Repeat(6, f10_3)});
    s.push_back({"CSTS", "CSTS      ", -1, Repeat(2, f10_3)});
    s.push_back({"CPKS", "CPKS      ", -1, Repeat(6, f10_3)});
    s.push_back({"CXYZ", "CXYZ ", 1, Repeat(5, f10_3)});
    s.push_back({"CBET", "CBET ", 1, Repeat(6, f10_3)});
    s.push_back({"SCAL", "SCAL      ", -1, {{'E', 12, 4, 15}, {'F', 10, 3, 10}}});
    s.push_back({"CELL", "CELL      ", -1, Repeat(6, f10_5)});
    s.push_back({"ASYM", "ASYM      ", -1, Repeat(3, f10_5)});
    s.push_back({"HWTH", "HWTH      ", -1, Repeat(6, f10_5)});
    s.push_back({"STSZ", "STSZ      ", -1, Repeat(2, f10_5)});
    s.push_back({"PKSH", "PKSH      ", -1, Repeat(6, f10_5)});
    std::vector<Field> xyz{{'I', 3, 0, 3}};
    for (int k = 0; k < 5; ++k) xyz.push_back(f9_5);
    for (int k = 0; k < 4; ++k) xyz.push_back({'I', 3, 0, 3});
    s.push_back({"XYZ ", "XYZ       ", 3, xyz});
    s.push_back({"BETA", "BETA      ", 6, Repeat(6, f9_5)});
    return s;
  }();
  for (const RecordSpec& s : specs) {
    if (s.keyword == keyword) return s;
  }
  return specs.front();
}

// The values of a per-phase record of phase p.
std::vector<Value> PhaseValues(std::string_view keyword, const JobControl& j, const PhaseTable& t, int p) {
  const std::size_t i = U(p);
  auto reals = [](auto first, auto last) {
    std::vector<Value> v;
    for (auto it = first; it != last; ++it) v.push_back(Real(*it));
    return v;
  };
  if (keyword == "JOBT") {
    return {Int(j.job_code), Int(j.profile_code), Int(j.phase_count), Int(j.background_type),
            Int(j.excluded_region_count), Int(j.atom_type_count), Int(j.weighting), Int(j.point_step)};
  }
  if (keyword == "PHNA") {
    const auto& v = t.orientation_vectors[i];
    const auto& w = t.anisotropy_vector[i];
    return {Int(t.atom_count[i]), Real(v[1]), Real(v[2]), Real(v[3]), Real(w[1]), Real(w[2]), Real(w[3]),
            Real(v[4]), Real(v[5]), Real(v[6])};
  }
  if (keyword == "PHMW") return {Int(t.operator_count[i]), Real(t.cell_mass[i]), Real(t.absorption_coefficient[i]), Real(t.f000[i])};
  if (keyword == "CSCA") return {Real(t.scale_cw[i]), Real(t.overall_b_cw[i])};
  if (keyword == "CCEL") return reals(t.cell_cw[i].begin() + 1, t.cell_cw[i].begin() + 7);
  if (keyword == "CASY") return {Real(t.orientation1_cw[i]), Real(t.asymmetry_cw[i]), Real(t.orientation2_cw[i])};
  if (keyword == "CHWT") return reals(t.profile_cw[i].begin() + 1, t.profile_cw[i].begin() + 7);
  if (keyword == "CSTS") return reals(t.profile_cw[i].begin() + 7, t.profile_cw[i].begin() + 9);
  if (keyword == "CPKS") return reals(t.shape_cw[i].begin() + 1, t.shape_cw[i].begin() + 7);
  if (keyword == "SCAL") return {Real(t.scale[i]), Real(t.overall_b[i])};
  if (keyword == "CELL") return reals(t.cell[i].begin() + 1, t.cell[i].begin() + 7);
  if (keyword == "ASYM") return {Real(t.orientation1[i]), Real(t.asymmetry[i]), Real(t.orientation2[i])};
  if (keyword == "HWTH") return reals(t.profile[i].begin() + 1, t.profile[i].begin() + 7);
  if (keyword == "STSZ") return reals(t.profile[i].begin() + 7, t.profile[i].begin() + 9);
  if (keyword == "PKSH") return reals(t.shape[i].begin() + 1, t.shape[i].begin() + 7);
  return {};
}

// The values of an atom record of an atom of type `type` with `q` (x … b23), their codewords
// `c` and its site integers.
std::vector<Value> AtomValues(std::string_view keyword, int type, const Reals1<kAtomParams>& q,
                              const Reals1<kAtomParams>& c, const Ints1<kAtomSiteIntegers>& site) {
  std::vector<Value> v;
  if (keyword == "XYZ ") {
    v.push_back(Int(type));
    for (int k = 1; k <= 5; ++k) v.push_back(Real(q[U(k)]));
    for (int k = 1; k <= 4; ++k) v.push_back(Int(site[U(k)]));
  } else if (keyword == "BETA") {
    for (int k = 6; k <= 11; ++k) v.push_back(Real(q[U(k)]));
  } else if (keyword == "CXYZ") {
    for (int k = 1; k <= 5; ++k) v.push_back(Real(c[U(k)]));
  } else if (keyword == "CBET") {
    for (int k = 6; k <= 11; ++k) v.push_back(Real(c[U(k)]));
  }
  return v;
}

// The values of an atom record of atom a.
std::vector<Value> AtomValues(std::string_view keyword, const AtomList& atoms, int a) {
  const std::size_t i = U(a);
  return AtomValues(keyword, atoms.atom_type[i], atoms.params[i], atoms.params_cw[i], atoms.site[i]);
}

// Value k (0-based) of an atom record as the atom's values count it: 0 the type, 1 to 11 the
// parameters (`codeword` for their codewords); -1 for a site integer.
int AtomValueIndex(std::string_view keyword, std::size_t k, bool& codeword) {
  const int i = static_cast<int>(k);
  codeword = keyword == "CXYZ" || keyword == "CBET";
  if (keyword == "XYZ ") return i <= 5 ? i : -1;
  if (keyword == "CXYZ") return i + 1;
  return i + 6;  // BETA, CBET
}

// The name of value k (0-based) of a record in a message: an atom value by its label in the
// atom dialog ("x", "b11 codeword"), a phase value by its label in the phase dialog ("a",
// "Scale factor codeword"), any other by its place ("JOBT item 3").
std::string ValueName(std::string_view keyword, std::size_t k) {
  if (keyword == "XYZ " || keyword == "BETA" || keyword == "CXYZ" || keyword == "CBET") {
    bool codeword = false;
    const int index = AtomValueIndex(keyword, k, codeword);
    if (index >= 0) return AtomValueLabel(index, codeword);
    return "site integer " + std::to_string(k - 5);
  }
  struct Names {
    std::string_view keyword, codeword_keyword;
    std::vector<std::string_view> labels;
  };
  static const std::vector<Names> kNames = {
      {"PHNA", "", {"atom count", "Vector 1", "Vector 1", "Vector 1", "Voigt vector", "Voigt vector", "Voigt vector",
                    "Vector 2", "Vector 2", "Vector 2"}},
      {"PHMW", "", {"operator count", "cell mass", "absorption coefficient", "F(000)"}},
      {"SCAL", "CSCA", {"Scale factor", "Overall temp."}},
      {"CELL", "CCEL", {"a", "b", "c", "alpha", "beta", "gamma"}},
      {"ASYM", "CASY", {"Par. 1", "Asym. corr.", "Par. 2"}},
      {"HWTH", "CHWT", {"u", "v", "w", "right u", "right v", "right w"}},
      {"STSZ", "CSTS", {"strain", "size"}},
      {"PKSH", "CPKS", {"g1", "g2", "g3", "right g1", "right g2", "right g3"}},
  };
  for (const Names& names : kNames) {
    const bool codeword = keyword == names.codeword_keyword;
    if ((keyword == names.keyword || codeword) && k < names.labels.size()) {
      return std::string(names.labels[k]) + (codeword ? " codeword" : "");
    }
  }
  return std::string(keyword) + " item " + std::to_string(k + 1);
}

// The texts of the numbers of an old record line before its note (WithoutRecordNote), in order;
// empty when the line's numbers cannot be told apart this way (then no old text is reused).
std::vector<std::string> NumberTexts(std::string_view keyword, const RecordLine& old) {
  RecordLine line;
  line.AssignCut(WithoutRecordNote(old.View()));
  std::size_t start = RecordDataStart(line.View());
  const std::size_t end = std::min<std::size_t>(80, start + 70);
  if (keyword == "XYZ " || keyword == "BETA") {
    // The label field: up to a control character or comma, for XYZ up to the type number.
    start += LabelledValueStart(keyword, line.View().substr(start));
  }
  std::vector<std::string> texts;
  std::string current;
  bool comma_before = true;  // a leading comma is dropped
  for (std::size_t c = start; c < end; ++c) {
    char ch = line[static_cast<int>(c)];
    if (IsControl(ch)) ch = ' ';
    if (!IsNumberClass(ch)) return {};
    if (ch == ' ' || ch == ',') {
      if (!current.empty()) {
        texts.push_back(current);
        current.clear();
        comma_before = false;
      }
      if (ch == ',') {
        if (comma_before) {
          if (!texts.empty()) return {};  // an empty field between two commas
        }
        comma_before = true;
      }
      continue;
    }
    current.push_back(ch);
  }
  if (!current.empty()) texts.push_back(current);
  return texts;
}

// True when `text` reads as exactly `value`.
bool TextReadsAs(const std::string& text, const Value& value) {
  char* end = nullptr;
  if (value.integer) {
    const long v = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() + text.size() && v == value.i;
  }
  const float v = std::strtof(text.c_str(), &end);
  return end == text.c_str() + text.size() && v == value.f;
}

// True when the old line's numbers read one by one as `values` (those it does not give as 0).
bool ReadsAsItStands(std::string_view keyword, const RecordLine& line, const std::vector<Value>& values) {
  const std::vector<std::string> texts = NumberTexts(keyword, line);
  if (texts.size() > values.size()) return false;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k < texts.size() ? !TextReadsAs(texts[k], values[k]) : !(values[k] == (values[k].integer ? Int(0) : Real(0.0f)))) {
      return false;
    }
  }
  return true;
}

std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Digits after the point (fixed) or significant digits (exponent) of the shortest text that
// reads back as `value`.
int ShortestDigits(float value, bool exponent) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          exponent ? std::chars_format::scientific : std::chars_format::fixed);
  if (error != std::errc()) return 0;
  const std::string text(buffer.data(), end);
  if (exponent) {
    int digits = 0;
    for (char c : text) {
      if (c == 'e') break;
      if (c >= '0' && c <= '9') ++digits;
    }
    return digits;
  }
  const std::size_t point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// A value's text in its field, at most the field's widest width less the blank (`gap`) that
// parts it from the value before it: with `all_digits` every digit the value holds and at
// least the field's decimals where they find room (WholeFixedField, WholeExponentField), else
// the field's decimals, fewer only down to the value's own to fit. Empty when it does not fit;
// `hint` then says what the field can hold (FieldHoldsText), and `offer`, when given, gets what
// it offers.
std::string ValueText(const Value& value, const Field& field, int gap, bool all_digits, std::string& hint,
                      const RecordPlace& place, RefusalOffer* offer = nullptr) {
  const int room = field.max_width - gap;
  if (value.integer) {
    std::string text = std::to_string(value.i);
    if (static_cast<int>(text.size()) <= room) return text;
    hint = HoldsNumbersText(room, false, {place.keyword, place.field, room, false}, offer);
    return {};
  }
  const bool exponent = field.kind == 'E';
  const bool blank = gap > 0;
  if (all_digits) {
    const std::string whole = exponent ? WholeExponentField(value.f, field.max_width, field.decimals, 2, blank)
                                       : WholeFixedField(value.f, field.max_width, field.decimals, blank);
    if (!whole.empty()) return Trim(whole);
    // A whole number without its point ("1000", not "1000."): the readers take these fields
    // with no implied decimals.
    const std::string integral = exponent ? std::string() : WholeNumberText(value.f);
    if (!integral.empty() && integral.find('.') == std::string::npos && static_cast<int>(integral.size()) <= room) {
      return integral;
    }
  } else if (std::isfinite(value.f)) {
    const int shortest = ShortestDigits(value.f, exponent);
    const int least = std::max(exponent ? 1 : 0, std::min(field.decimals, shortest));
    for (int d = field.decimals; d >= least; --d) {
      std::string text = Trim(exponent ? FormatExponentField(value.f, 40, d, 2) : FormatFixedField(value.f, 40, d));
      if (!exponent && d == 0 && !text.empty() && text.back() == '.') text.pop_back();  // "1000", not "1000."
      if (text.find('*') == std::string::npos && static_cast<int>(text.size()) <= room) return text;
    }
  }
  const RecordPlace held{place.keyword, place.field, room, false};
  if (!std::isfinite(value.f)) {
    hint = HoldsNumbersText(room, false, held, offer);
    return {};
  }
  // Without a nearest text the value's whole part needs more room: a whole number stands
  // without its point. A cell edge or angle that the space group copies into a later field is
  // offered as that field holds it, after a blank, so that both take the value offered.
  const bool offered_blank = blank || place.keyword == "CELL";
  hint = FieldHoldsText(exponent ? NearestExponentField(value.f, field.max_width, 2, offered_blank)
                                 : NearestFixedField(value.f, field.max_width, offered_blank),
                        offered_blank ? field.max_width - 1 : room, false, held, offer);
  return {};
}

// How the old line of a record was read: its values read, or it did not read (its values the
// defaults), or it did not read and the editor keeps it as it stands.
enum class OldState { kRead, kUnread, kUnreadKept };

OldState OldStateOf(std::string_view keyword, int index) {
  if (!OldLineUnread(keyword, index)) return OldState::kRead;
  return OldLineUnread(keyword, index, true) ? OldState::kUnreadKept : OldState::kUnread;
}

// The line of a record: the old line when every value (and the label) stands as read; else the
// layout's columns with each unchanged value in its old text and each changed one with all its
// digits. `old` and `then` are null for a record that was not read; its values are written
// with all their digits too, or with the layout's decimals when `new_values` says so.
// A value that cannot be written is refused with NotFittingText, naming it with `whose` after
// its name ("x of atom O"), and `offer` gets what the refusal offers (its field named without
// `whose`, as the dialogs name it).
bool BuildLine(std::string_view keyword, const std::vector<Value>& now, const LabelText* label, const RecordLine* old,
               const std::vector<Value>* then, const LabelText* then_label, NewRecordValues new_values,
               std::string_view whose, RecordLine& out, std::string& error, RefusalOffer& offer,
               OldState old_state = OldState::kRead) {
  const RecordSpec& spec = Spec(keyword);
  const bool labels_same = label == nullptr || then_label == nullptr || *label == *then_label;
  // A line that did not read stays as it stands while its defaults stand as read, or while the
  // editor keeps it (none of its values typed).
  if (old != nullptr && (old_state == OldState::kUnreadKept ||
                         (old_state == OldState::kUnread && then != nullptr && *then == now && labels_same))) {
    out = *old;
    UpperCaseKeyword(out.Data());
    return true;
  }
  if (old != nullptr && then != nullptr && *then == now && labels_same) {
    // Only a line that reads as it stands (no default took the place of what it says) and
    // holds data (a line with the keyword alone would delete its keyword).
    bool keep = ReadsAsItStands(keyword, *old, *then) && !IsDropLine(*old);
    if (keep && spec.label_gap >= 0 && spec.prefix.size() == 5) {
      // CXYZ, CBET: the label in columns 6-9 is blank or the atom's.
      const std::string_view old_label = old->View().substr(5, 4);
      keep = TrimRight(old_label).empty() || (label != nullptr && old_label == label->View());
    }
    if (keep) {
      // The keyword in capitals, so that the written block drops the old record whatever its case.
      out = *old;
      UpperCaseKeyword(out.Data());
      return true;
    }
  }
  std::vector<std::string> texts;
  if (old != nullptr && then != nullptr) texts = NumberTexts(keyword, *old);
  std::string line(spec.prefix);
  if (spec.label_gap >= 0) {
    line += label != nullptr ? std::string(label->View()) : std::string(4, ' ');
    line += std::string(U(spec.label_gap), ' ');
  }
  int slot_end = static_cast<int>(line.size());
  for (std::size_t k = 0; k < spec.fields.size() && k < now.size(); ++k) {
    const Field& field = spec.fields[k];
    slot_end += field.width;
    const int used = static_cast<int>(line.size());
    const int gap = k == 0 ? 0 : 1;
    std::string text;
    if (k < texts.size() && (*then)[k] == now[k] && TextReadsAs(texts[k], now[k])) {
      text = texts[k];
    } else {
      const bool all_digits = old != nullptr || new_values == NewRecordValues::kAllDigits;
      std::string hint;
      const RecordPlace place{keyword, static_cast<int>(k) + 1};
      offer = {};
      offer.field = ValueName(keyword, k);
      text = ValueText(now[k], field, gap, all_digits, hint, place, &offer);
      if (text.empty()) {
        error = NotFittingText(ValueName(keyword, k) + std::string(whose), hint, place);
        return false;
      }
    }
    const int start = std::max(slot_end - static_cast<int>(text.size()), used + gap);
    line += std::string(U(start - used), ' ');
    line += text;
  }
  if (line.size() > 80) {
    offer = {};  // no value offered
    const std::size_t last = std::min(now.size(), spec.fields.size()) - 1;
    error = NotFittingText(ValueName(keyword, last) + std::string(whose),
                           "It would end beyond column 80 of its record.", {keyword, static_cast<int>(last) + 1});
    return false;
  }
  out.AssignCut(line);
  return true;
}

// The line of a title or symbol record: the old line while the text stands as read; else the
// text left-adjusted (the default when blank, so that the record keeps its place: a line
// without data would be dropped and the later phases' records would move up one phase).
template <int N>
void TextLine(std::string_view keyword, const FixedText<N>& now, const RecordLine* old, const FixedText<N>* then,
              std::string_view fallback, RecordLine& out) {
  if (old != nullptr && then != nullptr && now == *then && !IsDropLine(*old)) {
    out = *old;
    UpperCaseKeyword(out.Data());
    return;
  }
  FixedText<N> copy = now;
  LeftAdjust(copy.Span());
  out.AssignCut(std::string(keyword) + "      " + (copy.IsBlank() ? std::string(fallback) : copy.Str()));
}

const RecordLine* OldLine(std::string_view keyword, int index) {
  const auto& lines = ReadLines(keyword);
  return index >= 1 && index <= static_cast<int>(lines.size()) ? &lines[U(index - 1)] : nullptr;
}

class BlockBuilder {
 public:
  explicit BlockBuilder(NewRecordValues new_values) : new_values_(new_values) {}

  // A record of phase p (read as phase `origin`, 0: not read).
  bool AddPhaseRecord(std::string_view keyword, int p, int origin) {
    RecordLine line;
    const PhaseTable& t = g_phase_table;
    const bool read = origin >= 1 && origin <= g_read.phase_count;
    const RecordLine* old = read ? OldLine(keyword, origin) : nullptr;
    if (keyword == "PHTI") {
      TextLine("PHTI", t.phase_title[U(p)], old, read ? &g_read.table.phase_title[U(origin)] : nullptr, "untitled", line);
    } else if (keyword == "SPGR") {
      TextLine("SPGR", t.space_group[U(p)], old, read ? &g_read.table.space_group[U(origin)] : nullptr, "P 1", line);
    } else {
      const std::vector<Value> now = PhaseValues(keyword, g_job_control, t, p);
      const std::vector<Value> then = read ? PhaseValues(keyword, g_read.job, g_read.table, origin) : std::vector<Value>{};
      const std::string whose = " of phase " + std::to_string(p);
      const OldState state = read ? OldStateOf(keyword, origin) : OldState::kRead;
      if (!BuildLine(keyword, now, nullptr, old, read ? &then : nullptr, nullptr, new_values_, whose, line, error_,
                     offer_, state)) {
        return false;
      }
    }
    lines_.push_back(line);
    return true;
  }
  bool AddJob(int phase_count) {
    RecordLine line;
    std::vector<Value> now = PhaseValues("JOBT", g_job_control, g_phase_table, 1);
    now[2] = Int(phase_count);
    const std::vector<Value> then = PhaseValues("JOBT", g_read.job, g_read.table, 1);
    const RecordLine* old = OldLine("JOBT", 1);
    if (!BuildLine("JOBT", now, nullptr, old, old != nullptr ? &then : nullptr, nullptr, new_values_, "", line,
                   error_, offer_)) {
      return false;
    }
    lines_.push_back(line);
    return true;
  }
  // A record of atom a, read as atom `origin` (0: not read).
  bool AddAtomRecord(std::string_view keyword, int a, int origin) {
    RecordLine line;
    const bool read = origin >= 1 && origin <= g_read.atom_total;
    const std::vector<Value> now = AtomValues(keyword, g_atom_list, a);
    const std::vector<Value> then = read ? AtomValues(keyword, g_read.atoms, origin) : std::vector<Value>{};
    const RecordLine* old = read ? OldLine(keyword, origin) : nullptr;
    const std::string whose = " of atom " + std::string(TrimRight(g_atom_list.label[U(a)].View()));
    OldState state = read ? OldStateOf(keyword, origin) : OldState::kRead;
    if (state == OldState::kUnread && keyword == "XYZ ") {
      // An atom line that did not read stays as it stands while nothing of the atom is typed:
      // its site integers, which follow the phase's group and cell, aside, and its blank label
      // that the blocks write as "X".
      const LabelText& then_label = g_read.atoms.label[U(origin)];
      const bool label_kept = g_atom_list.label[U(a)] == then_label ||
                              (then_label.IsBlank() && g_atom_list.label[U(a)].Trimmed() == "X");
      if (label_kept && std::equal(now.begin(), now.begin() + 6, then.begin())) state = OldState::kUnreadKept;
    }
    if (!BuildLine(keyword, now, &g_atom_list.label[U(a)], old, read ? &then : nullptr,
                   read ? &g_read.atoms.label[U(origin)] : nullptr, new_values_, whose, line, error_, offer_, state)) {
      return false;
    }
    lines_.push_back(line);
    return true;
  }
  // A line with the keyword alone: it drops the keyword's old records and is not written.
  void AddDropMarker(std::string_view keyword) {
    RecordLine line;
    line.AssignCut(keyword);
    lines_.push_back(line);
    ++markers_;
  }
  int Count() const { return static_cast<int>(lines_.size()); }
  void MoveTo(PhaseRecordBlocks& blocks) {
    const int count = Count();
    blocks.Add(std::move(lines_), count - markers_);
    lines_.clear();
    markers_ = 0;
  }
  const std::string& Error() const { return error_; }
  // What the refusal of Error offers (RefusalOffer).
  const RefusalOffer& Offer() const { return offer_; }

 private:
  NewRecordValues new_values_;
  std::vector<RecordLine> lines_;
  int markers_ = 0;
  std::string error_;
  RefusalOffer offer_;
};

bool PhasesFit(int leave_out) {
  const int n = g_job_control.phase_count;
  if (n < 1 || n > kMaxPhases) {
    RefuseWrite("the phase count lies outside 1 to 10; nothing written");
    return false;
  }
  if (leave_out < 0 || leave_out > n || (leave_out != 0 && n < 2)) {
    RefuseWrite("no such phase to leave out, or it is the only phase; nothing written");
    return false;
  }
  int atoms = 0;
  for (int p = 1; p <= n; ++p) {
    const int count = g_phase_table.atom_count[U(p)];
    if (count < 0 || count > kMaxAtoms - atoms) {
      RefuseWrite("the atom counts of the phases exceed the atom list; nothing written");
      return false;
    }
    atoms += count;
  }
  return true;
}

// The place of the atom records that atom a was read from (AtomList.record), when they were
// among the atoms the phases' counts held; 0 otherwise: a new or copied atom takes no other
// record's text, whatever its label and values, and neither do records that no count held
// (peak lines appended to the working copy), nor a place that an earlier atom has taken.
int AtomOrigin(int a, std::vector<bool>& taken) {
  const int r = g_atom_list.record[U(a)];
  if (r < 1 || r > g_read.counted_atoms || r > g_read.atom_total || taken[U(r)]) return 0;
  taken[U(r)] = true;
  return r;
}

using WrittenPhases = std::vector<std::pair<int, int>>;  // phase, its atoms' first entry

// The keywords of the phase blocks, from the table of record kinds in its order: per phase the
// control records and the parameter records, per atom its codewords and its parameters. PHMW,
// which the run writes and never reads, is among the phase editor's parameters; the phase
// commands carry it among the control records, after PHNA, where they have always written it.
constexpr bool IsPhaseBlockKind(const RecordKind& kind) {
  return kind.scope == RecordScope::kPhase && kind.Has(kPhaseEditorRecord);
}
constexpr bool IsAtomBlockKind(const RecordKind& kind) {
  return kind.scope == RecordScope::kAtom && kind.Has(kPhaseEditorRecord);
}
constexpr auto EditorControls = [](const RecordKind& k) { return IsPhaseBlockKind(k) && !k.Has(kParameterRecord); };
constexpr auto EditorParameters = [](const RecordKind& k) { return IsPhaseBlockKind(k) && k.Has(kParameterRecord); };
constexpr auto Derived = [](const RecordKind& k) { return IsPhaseBlockKind(k) && k.IsDerived(); };
constexpr auto CommandParameters = [](const RecordKind& k) { return EditorParameters(k) && !k.IsDerived(); };
constexpr auto AtomCodewords = [](const RecordKind& k) { return IsAtomBlockKind(k) && !k.Has(kParameterRecord); };
constexpr auto AtomParameters = [](const RecordKind& k) { return IsAtomBlockKind(k) && k.Has(kParameterRecord); };
constexpr auto kEditorControlKeywords = RecordKeywords<CountRecordKinds(EditorControls)>(EditorControls);
constexpr auto kEditorParameterKeywords = RecordKeywords<CountRecordKinds(EditorParameters)>(EditorParameters);
constexpr auto kCommandControlKeywords = [] {
  constexpr auto controls = kEditorControlKeywords;
  constexpr auto derived = RecordKeywords<CountRecordKinds(Derived)>(Derived);
  std::array<std::string_view, controls.size() + derived.size()> keywords{};
  std::size_t n = 0;
  for (std::string_view keyword : controls) {
    keywords[n++] = keyword;
    if (keyword == "PHNA") {
      for (std::string_view d : derived) keywords[n++] = d;
    }
  }
  return keywords;
}();
static_assert(kCommandControlKeywords.back().size() == 4, "the phase commands' control records hold PHNA");
constexpr auto kCommandParameterKeywords = RecordKeywords<CountRecordKinds(CommandParameters)>(CommandParameters);
constexpr auto kAtomCodewordKeywords = RecordKeywords<2>(AtomCodewords);
constexpr auto kAtomParameterKeywords = RecordKeywords<2>(AtomParameters);
static_assert(CountRecordKinds(AtomCodewords) == 2 && CountRecordKinds(AtomParameters) == 2,
              "an atom's block records come in pairs");
using KeywordPair = std::pair<std::string_view, std::string_view>;
constexpr KeywordPair kAtomCodewordPair{kAtomCodewordKeywords[0], kAtomCodewordKeywords[1]};
constexpr KeywordPair kAtomParameterPair{kAtomParameterKeywords[0], kAtomParameterKeywords[1]};

// How many of the written atoms, in the order they are written, take a record of `keyword`, the
// second of an atom's pair (BETA, CBET): every one up to the last whose values of it are not all
// 0 or whose record the file gave. Such records go to the atoms by rank (the k-th BETA is the
// k-th atom's), so each atom before that one has one too; the atoms after it need none, and a
// phase of as many atoms as a project holds stays within its lines. While the file keeps records
// of the keyword that the blocks do not write (those of atoms beyond the PHNA counts), every
// written atom takes one, so that those are still read after them.
int AtomsTakingRecord(const WrittenPhases& written, std::string_view keyword, const std::vector<int>& origin) {
  const bool kept = std::any_of(g_kept_lines.begin(), g_kept_lines.end(), [&](const KeptRecordLine& line) {
    const std::array<char, 4> upper = UpperKeywordOf(line.line.View());
    return std::string_view(upper.data(), upper.size()) == keyword;
  });
  int rank = 0;
  int last = 0;
  for (const auto& [p, first] : written) {
    for (int j = first; j < first + g_phase_table.atom_count[U(p)]; ++j) {
      ++rank;
      const std::vector<Value> values = AtomValues(keyword, g_atom_list, j);
      const bool set = std::any_of(values.begin(), values.end(), [](const Value& v) { return v.f != 0.0f || v.i != 0; });
      const int o = origin[U(j)];
      const bool read = o >= 1 && o <= g_read.atom_total && OldLine(keyword, o) != nullptr;
      if (set || read || kept) last = rank;
    }
  }
  return last;
}

// Per written phase its records `keywords`, then the records `atom_pair` of each of its atoms,
// the second of the pair for the atoms that take one (AtomsTakingRecord); when none does, a
// marker drops the file's records of that keyword.
bool AddPhases(BlockBuilder& block, const WrittenPhases& written, std::span<const std::string_view> keywords,
               std::pair<std::string_view, std::string_view> atom_pair, const std::vector<int>& origin) {
  const int taking = atom_pair.second.empty() ? 0 : AtomsTakingRecord(written, atom_pair.second, origin);
  int rank = 0;
  bool any_atom = false;
  for (const auto& [p, first] : written) {
    for (std::string_view keyword : keywords) {
      if (!block.AddPhaseRecord(keyword, p, p)) return false;
    }
    for (int j = first; j < first + g_phase_table.atom_count[U(p)]; ++j) {
      any_atom = true;
      if (!block.AddAtomRecord(atom_pair.first, j, origin[U(j)]) ||
          (++rank <= taking && !block.AddAtomRecord(atom_pair.second, j, origin[U(j)]))) {
        return false;
      }
    }
  }
  if (any_atom && taking == 0) block.AddDropMarker(atom_pair.second);
  return true;
}

}  // namespace

void PhaseRecordBlocks::Add(std::vector<RecordLine> block, int add_count) {
  if (block.empty()) return;
  lines.push_back(std::move(block));
  add_counts.push_back(add_count);
}

bool BuildPhaseRecordBlocks(PhaseBlockLayout layout, int leave_out, PhaseRecordBlocks& blocks, std::string* problem,
                            NewRecordValues new_values, RefusalOffer* offer) {
  blocks = {};
  if (!PhasesFit(leave_out)) return false;
  const int n = g_job_control.phase_count;
  PhaseTable& t = g_phase_table;
  AtomList& atoms = g_atom_list;
  const bool editor = layout == PhaseBlockLayout::kPhaseEditor;
  const bool add_atoms = layout == PhaseBlockLayout::kAddAtoms;

  // Written phases with their atoms' first entry; blank labels become "X" in every record.
  WrittenPhases written;
  int total = 0;
  for (int p = 1, a = 0; p <= n; ++p) {
    const int count = t.atom_count[U(p)];
    if (p != leave_out) {
      written.emplace_back(p, a + 1);
      for (int j = a + 1; j <= a + count; ++j) {
        if (atoms.label[U(j)].IsBlank()) atoms.label[U(j)].Assign("X");
      }
      total += count;
    }
    a += count;
  }
  // The atoms of a phase that was not read (the one Add Phase adds) are new, whatever their
  // labels: no atom of another phase lends them its records' texts.
  std::vector<int> origin(U(kMaxAtoms + 1), 0);
  std::vector<bool> taken(U(kMaxAtoms + 1), false);
  for (const auto& [p, first] : written) {
    if (p > g_read.phase_count) continue;
    for (int j = first; j < first + t.atom_count[U(p)]; ++j) origin[U(j)] = AtomOrigin(j, taken);
  }
  const int phases_written = leave_out != 0 ? n - 1 : n;
  const auto refuse = [problem, offer](const BlockBuilder& block) {
    if (problem != nullptr) *problem = block.Error();
    else WriteConsoleLine(" Phase records not written: " + block.Error());
    if (offer != nullptr) *offer = block.Offer();
    return false;
  };

  if (add_atoms) {
    BlockBuilder phna(new_values);
    for (const auto& [p, first] : written) {
      if (!phna.AddPhaseRecord("PHNA", p, p)) return refuse(phna);
    }
    phna.MoveTo(blocks);
    for (const KeywordPair& pair : {kAtomParameterPair, kAtomCodewordPair}) {
      BlockBuilder block(new_values);
      if (!AddPhases(block, written, {}, pair, origin)) return refuse(block);
      if (block.Count() == 0) {
        block.AddDropMarker(pair.first);
        block.AddDropMarker(pair.second);
      }
      block.MoveTo(blocks);
    }
    return true;
  }

  // First block.
  {
    BlockBuilder block(new_values);
    if (editor && !block.AddJob(phases_written)) return refuse(block);
    const std::span<const std::string_view> keywords =
        editor ? std::span<const std::string_view>(kEditorControlKeywords) : kCommandControlKeywords;
    if (!AddPhases(block, written, keywords, kAtomCodewordPair, origin)) return refuse(block);
    if (total == 0) {
      block.AddDropMarker(kAtomCodewordPair.first);
      block.AddDropMarker(kAtomCodewordPair.second);
    }
    block.MoveTo(blocks);
  }
  // Second block.
  {
    BlockBuilder block(new_values);
    const std::span<const std::string_view> keywords =
        editor ? std::span<const std::string_view>(kEditorParameterKeywords) : kCommandParameterKeywords;
    if (!AddPhases(block, written, keywords, kAtomParameterPair, origin)) return refuse(block);
    if (total == 0) {
      block.AddDropMarker(kAtomParameterPair.first);
      block.AddDropMarker(kAtomParameterPair.second);
    }
    block.MoveTo(blocks);
  }
  if (!editor) {
    BlockBuilder block(new_values);
    if (!block.AddJob(phases_written)) return refuse(block);
    block.MoveTo(blocks);
  }
  if (editor && phases_written >= 2) blocks.in_place_count = blocks.lines.size();
  return true;
}

RecordPlace AtomValuePlace(int k, bool codeword) {
  // The first number of a record stands right after the label's blanks.
  // A whole number stands without its point (ValueText).
  const auto real = [](std::string_view keyword, int field, int room) {
    return RecordPlace{.keyword = keyword, .field = field, .room = room, .whole_without_point = true};
  };
  if (codeword) return k <= 5 ? real("CXYZ", k, k == 1 ? 10 : 9) : real("CBET", k - 5, k == 6 ? 10 : 9);
  if (k == 0) return {"XYZ ", 1, 3, false};
  return k <= 5 ? real("XYZ ", k + 1, 8) : real("BETA", k - 5, k == 6 ? 9 : 8);
}

std::string AtomValueLabel(int k, bool codeword) {
  static constexpr std::array<const char*, 12> kNames{"Type", "x",   "y",   "z",   "SOF", "B",
                                                      "b11",  "b22", "b33", "b12", "b13", "b23"};
  const std::string name = k >= 0 && k <= kAtomParams ? kNames[U(k)] : "?";
  return codeword ? name + " codeword" : name;
}

std::string AtomRecordsRefusal(const AtomNumbers& now, const AtomNumbers* before,
                               const std::function<std::string(int k, bool codeword)>& label) {
  const Ints1<kAtomSiteIntegers> site{};
  std::string out_of_range;
  for (std::string_view keyword : {"XYZ ", "BETA", "CXYZ", "CBET"}) {
    const RecordSpec& spec = Spec(keyword);
    const std::vector<Value> values = AtomValues(keyword, now.type, now.params, now.codewords, site);
    const std::vector<Value> then =
        before != nullptr ? AtomValues(keyword, before->type, before->params, before->codewords, site)
                          : std::vector<Value>{};
    for (std::size_t k = 0; k < values.size() && k < spec.fields.size(); ++k) {
      bool codeword = false;
      const int index = AtomValueIndex(keyword, k, codeword);
      if (index < 0) continue;
      // A value outside the range a run holds its field to is refused, shown or typed, once
      // every value that changed is known to fit.
      const float number = values[k].integer ? static_cast<float>(values[k].i) : values[k].f;
      const std::string label_text = label ? label(index, codeword) : AtomValueLabel(index, codeword);
      if (out_of_range.empty()) out_of_range = OutOfRangeText(label_text, keyword, static_cast<int>(k) + 1, number);
      if (k < then.size() && then[k] == values[k]) continue;
      std::string hint;
      // The first value after the label's blanks, the others after a value.
      const int gap = k == 0 ? 0 : 1;
      const RecordPlace place{keyword, static_cast<int>(k) + 1};
      if (ValueText(values[k], spec.fields[k], gap, true, hint, place).empty()) {
        return NotFittingText(label_text, hint, place);
      }
    }
  }
  return out_of_range;
}

std::string PhaseRecordsRangeRefusal(const PhaseTable& table, int phase) {
  for (std::string_view keyword : {"PHNA", "SCAL", "CSCA", "ASYM", "CASY", "CELL", "CCEL", "HWTH", "CHWT", "STSZ",
                                   "CSTS", "PKSH", "CPKS"}) {
    const std::vector<Value> values = PhaseValues(keyword, g_job_control, table, phase);
    for (std::size_t k = 0; k < values.size(); ++k) {
      const float number = values[k].integer ? static_cast<float>(values[k].i) : values[k].f;
      std::string refused = OutOfRangeText(ValueName(keyword, k), keyword, static_cast<int>(k) + 1, number);
      if (!refused.empty()) return refused;
    }
  }
  return {};
}

bool PhaseWorkingCopyPath(PathText& path) {
  path = g_project_files.work_file;
  return !path.IsBlank() && PrefixDirectory(path, g_project_files.project_dir) == 1;
}

namespace {

std::vector<RecordBlockEdit> PhaseBlockEdits(const PhaseRecordBlocks& blocks) {
  std::vector<RecordBlockEdit> edits;
  for (std::size_t b = 0; b < blocks.lines.size(); ++b) {
    edits.push_back({std::span<const RecordLine>(blocks.lines[b]), blocks.add_counts[b], b < blocks.in_place_count});
  }
  return edits;
}

}  // namespace

bool PhaseRecordBlocksBytes(const PhaseRecordBlocks& blocks, std::string& old_bytes, std::string& new_bytes) {
  PathText file;
  if (!PhaseWorkingCopyPath(file)) return false;
  const std::vector<RecordBlockEdit> edits = PhaseBlockEdits(blocks);
  PreparedRewrite rewrite;
  const KeptLoadedRecords loaded;
  const QuietConsole quiet;
  if (!PrepareRecordBlocks(file.View(), std::span<const RecordBlockEdit>(edits), rewrite, PhaseRecordsKept()) ||
      !rewrite.changes) {
    return false;
  }
  old_bytes = std::move(rewrite.loaded);
  new_bytes = std::move(rewrite.bytes);
  return true;
}

bool WritePhaseRecordBlocks(const PhaseRecordBlocks& blocks) {
  PathText file;
  if (!PhaseWorkingCopyPath(file)) return false;
  const std::vector<RecordBlockEdit> edits = PhaseBlockEdits(blocks);
  if (RewriteRecordBlocks(file, std::span<const RecordBlockEdit>(edits), PhaseRecordsKept())) return true;
  // The record library has named the file and what failed; the rewrite is all or nothing.
  WriteConsoleLine(" Phase records not written: the working copy could not be rewritten and is unchanged");
  return false;
}

bool WritePhaseRecords(int leave_out, NewRecordValues new_values) {
  PhaseRecordBlocks blocks;
  if (!BuildPhaseRecordBlocks(PhaseBlockLayout::kPhaseCommands, leave_out, blocks, nullptr, new_values)) return false;
  if (!WritePhaseRecordBlocks(blocks)) return false;
  if (leave_out != 0) --g_job_control.phase_count;
  return true;
}

}  // namespace torval

// The project's records that a run does not read, or reads but does not write back: named on
// the console and in the listing, and kept by the parameter block as they stood.
#include "engine/run/kept_records.h"

#include <algorithm>
#include <limits>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/parameter_records.h"
#include "engine/run/engine_files.h"
#include "engine/state.h"
#include "records/file_buffer.h"
#include "records/fixed_layout.h"
#include "records/record_kinds.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "records/record_values.h"

namespace torval {
namespace {

// The project's lines as loaded, before the run read any of them (row r at index r - 1): the row
// as the record table holds it, and the line whole, past column 80 too.
struct LoadedLine {
  RecordLine row;
  std::string whole;
};
std::vector<LoadedLine> g_loaded_rows;

// The records the input reader found but whose values the run does not take: line number, why;
// and the kinds of which it takes no record it found: keyword, why.
std::vector<std::pair<int, std::string>> g_records_not_taken;
std::vector<std::pair<std::string, std::string>> g_kinds_not_taken;

// The atoms that the project's PHNA records count, every one of them (as far as they read and
// are not negative), and the number of those records: the atoms of the phases beyond JOBT's
// phase count as well.
struct ListedAtoms {
  int atoms = 0;
  int phases = 0;
};
ListedAtoms g_listed_atoms;

// Tests of the row of a keyword of a project (the kept-records pass sees records only).
bool KindIs(std::string_view keyword, bool (*test)(const RecordKind&)) { return RecordKindIs(keyword, test); }
bool IsRead(const RecordKind& kind) { return kind.IsRead(); }
bool IsReadFirstOnly(const RecordKind& kind) { return kind.reads == RunReads::kFirst; }
bool IsRefinementCodeword(const RecordKind& kind) { return kind.Has(kRefinementCodeword); }
bool IsPhaseRecord(const RecordKind& kind) { return kind.scope == RecordScope::kPhase; }
bool IsAtomRecord(const RecordKind& kind) { return kind.scope == RecordScope::kAtom; }
bool IsDerived(const RecordKind& kind) { return kind.IsDerived(); }
bool IsWrittenAsResult(const RecordKind& kind) { return kind.writes == RunWrites::kResult; }
bool IsResult(const RecordKind& kind) {
  return kind.writes == RunWrites::kResult || kind.writes == RunWrites::kResultWhenAsked;
}

int PhaseCount() { return std::clamp(g_engine_controls.phase_count, 1, kMaxPhases); }

std::string Counted(int n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

bool BackgroundModelOff() { return g_pattern_setup.background_type >= 1; }

// Whether a refinement writes records of `keyword` into the working copy: the parameter block,
// and after it the result records.
bool RunWritesAnew(std::string_view keyword) {
  if (ParameterBlockWrites(keyword) || KindIs(keyword, IsWrittenAsResult)) return true;
  // The result written only when asked: the crystallinity of a range.
  const CrystallinityRange& range = g_crystallinity_range;
  return keyword == "CRYS" && range.low > 0.0f && range.high > 0.0f;
}

// Why the record numbered `ordinal` among those of `keyword` was not read.
std::string WhyNotRead(std::string_view keyword, int ordinal, int read) {
  const bool first_read = read > 0;
  const std::string k = std::string(TrimRight(keyword));
  if (keyword == "SDBI") return "the run neither reads nor writes SDBI";
  const int atoms = AtomsOfPhases(PhaseCount());
  if (KindIs(keyword, IsAtomRecord) && ordinal > atoms) {
    // An atom of a phase that JOBT does not count: the phase is not read.
    if (g_listed_atoms.phases > PhaseCount() && ordinal <= g_listed_atoms.atoms) {
      return "JOBT counts " + Counted(PhaseCount(), "phase");
    }
    return (PhaseCount() == 1 ? "PHNA counts " : "the PHNA records count ") + Counted(atoms, "atom");
  }
  if (KindIs(keyword, IsPhaseRecord) && ordinal > PhaseCount()) return "JOBT counts " + Counted(PhaseCount(), "phase");
  if (keyword == "WAVE" && !first_read) return "without a CWAV codeword the wavelengths come from ELAM";
  if (keyword == "ELAM" && !first_read) return "with a CWAV codeword the wavelength comes from WAVE";
  if ((keyword == "BKGR" || keyword == "SDBK") && BackgroundModelOff()) {
    return "the background is not refined under a positive JOBT background type";
  }
  if (KindIs(keyword, IsReadFirstOnly) && ordinal > 1) return "only the first " + k + " record is read";
  if (keyword == "EXRG") return "JOBT counts " + Counted(read, "excluded region");
  if (keyword == "SPLC" || keyword == "POLY") return "ICLT asks for no such calibration";
  if (KindIs(keyword, IsDerived)) return "the run neither reads nor writes these " + k + " records";
  return "the run does not ask for it";
}

// A record that an editor writes in its neutral form, which the run passes over without a note
// (`ordinal`: its place among the records of its kind; `consumed`: whether the run read it;
// `read`: the records of the kind that were read): the first wavelength record of the kind that
// CWAV does not choose (the Globals editor writes WAVE and the Controls editor ELAM, whatever
// CWAV says), a BKGR read under a positive background type (the fixed background, kept as it
// stands), and the first CRYS when it gives no range. Any other record of those kinds (a second
// one, one beyond those read) is named.
bool PassedOverQuietly(std::string_view keyword, int ordinal, bool consumed, int read) {
  if ((keyword == "WAVE" || keyword == "ELAM") && read == 0 && ordinal == 1) return true;
  if (keyword == "BKGR" && BackgroundModelOff() && consumed) return true;
  const CrystallinityRange& range = g_crystallinity_range;
  return keyword == "CRYS" && ordinal == 1 && consumed && range.low == 0.0f && range.high == 0.0f;
}

// The atoms the project's PHNA records count, all of them (g_listed_atoms).
ListedAtoms CountListedAtoms() {
  ListedAtoms listed;
  for (const LoadedLine& loaded : g_loaded_rows) {
    if (KindOfLine(loaded.row.View()) != RecordLineKind::kRecord) continue;
    const std::array<char, 4> key = UpperKeywordOf(loaded.row.View());
    if (std::string_view(key.data(), key.size()) != "PHNA") continue;
    ++listed.phases;
    int atoms = 0;
    const FieldTarget target(&atoms);
    if (ReadRecordLine(loaded.row.View(), Layout("I5"), {&target, 1}).Read() && atoms > 0) listed.atoms += atoms;
  }
  return listed;
}

// Why a record that was read is not written back.
std::string WhyNotUsed(std::string_view keyword) {
  if (keyword == "CRYS") return "it gives no crystallinity range";
  return "the run does not write it back";
}

// How many records of `keyword`, a kind the run writes, it writes: in the block one for each
// phase or atom the input read; every record of a global kind and of the results (each of those
// the project holds is replaced).
int WrittenSlots(std::string_view keyword) {
  if (KindIs(keyword, IsResult)) return std::numeric_limits<int>::max();
  if (KindIs(keyword, IsPhaseRecord)) return PhaseCount();
  if (KindIs(keyword, IsAtomRecord)) return AtomsOfPhases(PhaseCount());
  return std::numeric_limits<int>::max();
}

// The phase after whose records the block keeps a record numbered `ordinal` among those of
// `keyword`; 0 for the records after the block.
int KeptPhase(std::string_view keyword, int ordinal) {
  const int phases = PhaseCount();
  if (KindIs(keyword, IsPhaseRecord)) return std::min(ordinal, phases);
  if (!KindIs(keyword, IsAtomRecord)) return 0;
  for (int p = 1; p <= phases; ++p) {
    if (ordinal <= AtomsOfPhases(p)) return p;
  }
  return phases;
}

}  // namespace

void NameRecordReadInPart(int line_number, std::string what) {
  for (const auto& [number, reason] : g_records_not_taken) {
    if (number == line_number) return;
  }
  g_records_not_taken.emplace_back(line_number, std::move(what));
}

void NameRecordNotTaken(int line_number, std::string why) {
  NameRecordReadInPart(line_number, "is not read: " + why);
}

void NameRecordsNotTaken(std::string_view keyword, std::string why) {
  g_kinds_not_taken.emplace_back(std::string(keyword), "is not read: " + why);
}

void RememberLoadedProject() {
  g_loaded_rows.clear();
  g_records_not_taken.clear();
  g_kinds_not_taken.clear();
  // The loader left the project's bytes in the whole-file buffer, cut into the lines of the rows.
  const std::string_view bytes(g_whole_file_buffer.data.data() + 1,
                               static_cast<std::size_t>(std::max(g_whole_file_buffer.byte_count, 0)));
  RecordFileLines lines(bytes);
  RecordFileLine whole;
  ForEachLoadedLine([&](const NumberedLine& line) {
    LoadedLine loaded{g_record_table.rows[static_cast<std::size_t>(line.number)], {}};
    while (whole.number < line.number && lines.Next(whole)) {
    }
    loaded.whole = whole.number == line.number ? std::string(whole.text) : std::string(loaded.row.View());
    g_loaded_rows.push_back(std::move(loaded));
    return true;
  });
}

std::string_view LoadedProjectLine(int line_number) {
  if (line_number < 1 || line_number > static_cast<int>(g_loaded_rows.size())) return {};
  return g_loaded_rows[static_cast<std::size_t>(line_number - 1)].whole;
}

void KeepRecordsNotRead(int refine_flag) {
  ResetKeptParameterRecords();
  struct Kind {
    std::array<char, 4> keyword;
    int count = 0;
    int read = 0;  // the records of the kind that were read
  };
  std::vector<Kind> kinds;
  auto kind_of = [&](const std::array<char, 4>& keyword) -> Kind& {
    for (Kind& k : kinds) {
      if (k.keyword == keyword) return k;
    }
    return kinds.emplace_back(Kind{keyword});
  };
  for (std::size_t i = 0; i < g_loaded_rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    const RecordLine& line = g_loaded_rows[i].row;
    if (KindOfLine(line.View()) == RecordLineKind::kRecord && IsConsumedRow(row)) {
      ++kind_of(UpperKeywordOf(line.View())).read;
    }
  }
  g_listed_atoms = CountListedAtoms();
  const auto not_taken = [](int row, std::string_view keyword) {
    for (const auto& [number, why] : g_records_not_taken) {
      if (number == row) return why;
    }
    for (const auto& [kind, why] : g_kinds_not_taken) {
      if (kind == keyword) return why;
    }
    return std::string();
  };
  std::vector<std::string> notes;
  // The entry (kept or replaced, by index) of the record before the line at hand when that is a
  // parameter record that takes the lines after it (TakesLinesAfter): they go to its lines_after.
  struct Owner {
    bool any = false;
    bool kept = false;
    std::size_t index = 0;
  } owner;
  for (std::size_t i = 0; i < g_loaded_rows.size(); ++i) {
    const RecordLine& line = g_loaded_rows[i].row;
    const RecordLineKind line_kind = KindOfLine(line.View());
    if (line_kind == RecordLineKind::kProse && owner.any) {
      KeptParameterRecords& entries = g_kept_parameter_records;
      std::string& text = owner.kept ? entries.records[owner.index].lines_after : entries.replaced[owner.index].lines_after;
      text += g_loaded_rows[i].whole;
      text += "\r\n";
    }
    if (line_kind != RecordLineKind::kRecord) continue;
    owner.any = false;
    const int row = static_cast<int>(i) + 1;
    const std::array<char, 4> upper = UpperKeywordOf(line.View());
    const std::string_view keyword(upper.data(), upper.size());
    Kind& kind = kind_of(upper);
    const int ordinal = ++kind.count;
    const bool consumed = IsConsumedRow(row);
    const bool parameter = IsParameterKeyword(keyword);
    const bool derived = KindIs(keyword, IsDerived);
    // An e.s.d. or a result of a phase or an atom the run did not read is not written anew.
    const bool written = parameter && RunWritesAnew(keyword) && (!derived || ordinal <= WrittenSlots(keyword));
    const bool codeword_unasked = refine_flag != 1 && KindIs(keyword, IsRefinementCodeword);
    const std::string why_not_taken = consumed && !codeword_unasked ? not_taken(row, keyword) : "";
    if (!why_not_taken.empty()) {
      notes.push_back(KeptRecordNote(row, line.View(), why_not_taken));
    } else if (PassedOverQuietly(keyword, ordinal, consumed, kind.read)) {
      // An editor's neutral record: no note.
    } else if (!consumed && KindIs(keyword, IsRead) && !codeword_unasked) {
      notes.push_back(KeptRecordNote(row, line.View(), "is not read: " + WhyNotRead(keyword, ordinal, kind.read)));
    } else if (consumed && parameter && !written) {
      notes.push_back(KeptRecordNote(row, line.View(), "is not used: " + WhyNotUsed(keyword)));
    } else if (refine_flag == 1 && derived && !written) {
      notes.push_back(KeptRecordNote(row, line.View(), "is not read: " + WhyNotRead(keyword, ordinal, kind.read)));
    }
    if (refine_flag != 1 || !parameter) continue;
    owner.kept = !written || (!consumed && !derived);
    if (owner.kept) {
      g_kept_parameter_records.records.push_back({KeptPhase(keyword, ordinal), g_loaded_rows[i].whole, {}});
      owner.index = g_kept_parameter_records.records.size() - 1;
    } else {
      g_kept_parameter_records.replaced.push_back({upper, ordinal, g_loaded_rows[i].whole, {}, false, row});
      owner.index = g_kept_parameter_records.replaced.size() - 1;
    }
    owner.any = TakesLinesAfter(line.View());
  }
  for (const std::string& note : notes) {
    WriteConsoleLine(" " + note);
    WriteListingLine(" " + note);
  }
  // Taken for this run only.
  g_loaded_rows.clear();
  g_records_not_taken.clear();
  g_kinds_not_taken.clear();
}

}  // namespace torval

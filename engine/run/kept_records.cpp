// The project's records that a run does not read, or reads but does not write back: named on
// the console and in the listing, and kept by the parameter block as they stood.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/lsq/parameter_records.h"
#include "engine/run/engine_files.h"
#include "engine/run/input_reader.h"
#include "engine/state.h"
#include "records/record_lines.h"
#include "records/record_table.h"

namespace torval {
namespace {

// The project's lines as loaded, before the run read any of them (row r at index r - 1).
std::vector<RecordLine> g_loaded_rows;

template <std::size_t N>
bool Among(const std::string_view (&keywords)[N], std::string_view keyword) {
  return std::find(std::begin(keywords), std::end(keywords), keyword) != std::end(keywords);
}

// Every kind of record the input reader reads (in some project).
constexpr std::string_view kReadKeywords[] = {
    "TITL", "FRMT", "JOBT", "UTPT", "DSPL", "CWAV", "ELAM", "WAVE", "RLIM", "RELX", "DAMP", "LIMP", "BLOK", "EXRG",
    "ANOM", "AXTB", "BXTB", "CXTB", "ZETT", "CZET", "AXID", "CAXI", "CBKG", "BKGR", "CRYS", "SPLC", "POLY", "ICLT",
    "PHTI", "PHNA", "SPGR", "SCAL", "HWTH", "STSZ", "CELL", "ASYM", "PKSH", "CSCA", "CCEL", "CASY", "CHWT", "CSTS",
    "CPKS", "XYZ ", "BISO", "BETA", "CXYZ", "CBET", "WRES", "CRES", "LRES", "PWDT", "PWBG", "PWWG", "PWPR", "PWUT",
    "PWSM", "PWFO"};
// Kinds of which the run reads one record.
constexpr std::string_view kSingleKeywords[] = {"TITL", "FRMT", "JOBT", "UTPT", "DSPL", "CWAV", "ELAM", "WAVE", "RLIM",
                                      "RELX", "DAMP", "ZETT", "CZET", "AXID", "CAXI", "CRYS", "ICLT", "WRES",
                                      "PWDT", "PWBG", "PWWG", "PWPR", "PWUT", "PWSM", "PWFO"};
// Codewords, which a calculation or a comparison does not read.
constexpr std::string_view kCodewordKeywords[] = {"CXYZ", "CBET", "CSCA", "CCEL", "CASY", "CHWT",
                                                  "CSTS", "CPKS", "CZET", "CAXI", "CBKG"};
// Kinds read once per phase, and once per atom.
constexpr std::string_view kPhaseKeywords[] = {"PHTI", "PHNA", "SPGR", "SCAL", "HWTH", "STSZ", "CELL", "ASYM",
                                     "PKSH", "CSCA", "CCEL", "CASY", "CHWT", "CSTS", "CPKS", "SDSC",
                                     "SDCE", "SDHW", "SDTZ", "SDAS", "SDPK", "PHMW"};
constexpr std::string_view kAtomKeywords[] = {"XYZ ", "BISO", "BETA", "CXYZ", "CBET", "SDXY", "SDBI", "SDBE"};
// Parameter records that the run writes anew and never reads: e.s.d.s and results.
constexpr std::string_view kDerivedKeywords[] = {"SDSC", "SDCE", "SDHW", "SDTZ", "SDAS", "SDPK", "PHMW", "SDXY",
                                       "SDBI", "SDBE", "SDBK", "CNOM", "RVAL", "CIF1", "CIF2"};

int PhaseCount() { return std::clamp(g_engine_controls.phase_count, 1, kMaxPhases); }

int AtomsOfPhases() {
  int atoms = 0;
  for (int p = 1; p <= PhaseCount(); ++p) atoms += std::max(g_pattern_setup.atoms_in_phase[static_cast<std::size_t>(p)], 0);
  return atoms;
}

std::string Counted(int n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

bool BackgroundModelOff() { return g_pattern_setup.background_type >= 1; }

// Whether a refinement writes records of `keyword` into the working copy: the parameter block,
// and after it the result records.
bool RunWrites(std::string_view keyword) {
  if (ParameterBlockWrites(keyword)) return true;
  if (keyword == "RVAL" || keyword == "CIF1" || keyword == "CIF2") return true;
  const CrystallinityRange& range = g_crystallinity_range;
  return keyword == "CRYS" && range.low > 0.0f && range.high > 0.0f;
}

// Why the record numbered `ordinal` among those of `keyword` was not read.
std::string WhyNotRead(std::string_view keyword, int ordinal, int read) {
  const bool first_read = read > 0;
  const std::string k = std::string(TrimRight(keyword));
  if (keyword == "SDBI") return "the run neither reads nor writes SDBI";
  const int atoms = AtomsOfPhases();
  if (Among(kAtomKeywords, keyword) && ordinal > atoms) {
    return (PhaseCount() == 1 ? "PHNA counts " : "the PHNA records count ") + Counted(atoms, "atom");
  }
  if (Among(kPhaseKeywords, keyword) && ordinal > PhaseCount()) return "JOBT counts " + Counted(PhaseCount(), "phase");
  if (keyword == "WAVE" && !first_read) return "without a CWAV codeword the wavelengths come from ELAM";
  if (keyword == "ELAM" && !first_read) return "with a CWAV codeword the wavelength comes from WAVE";
  if ((keyword == "BKGR" || keyword == "SDBK") && BackgroundModelOff()) return "JOBT asks for no background model";
  if (Among(kSingleKeywords, keyword) && ordinal > 1) return "only the first " + k + " record is read";
  if (keyword == "EXRG") return "JOBT counts " + Counted(read, "excluded region");
  if (keyword == "SPLC" || keyword == "POLY") return "ICLT asks for no such calibration";
  if (Among(kDerivedKeywords, keyword)) return "the run neither reads nor writes these " + k + " records";
  return "the run does not ask for it";
}

// Why a record that was read is not written back.
std::string WhyNotUsed(std::string_view keyword) {
  if (keyword == "BKGR" && BackgroundModelOff()) return "JOBT asks for no background model";
  if (keyword == "CRYS") return "it gives no crystallinity range";
  return "the run does not write it back";
}

// The phase after whose records the block keeps a record numbered `ordinal` among those of
// `keyword`; 0 for the records after the block.
int KeptPhase(std::string_view keyword, int ordinal) {
  const int phases = PhaseCount();
  if (Among(kPhaseKeywords, keyword)) return std::min(ordinal, phases);
  if (!Among(kAtomKeywords, keyword)) return 0;
  int last = 0;
  for (int p = 1; p <= phases; ++p) {
    last += std::max(g_pattern_setup.atoms_in_phase[static_cast<std::size_t>(p)], 0);
    if (ordinal <= last) return p;
  }
  return phases;
}

}  // namespace

void RememberLoadedProject() {
  g_loaded_rows.clear();
  ForEachLoadedLine([](const NumberedLine& line) {
    g_loaded_rows.push_back(g_record_table.rows[static_cast<std::size_t>(line.number)]);
    return true;
  });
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
    if (KindOfLine(g_loaded_rows[i].View()) == RecordLineKind::kRecord && IsConsumedRow(row)) {
      ++kind_of(UpperKeywordOf(g_loaded_rows[i].View())).read;
    }
  }
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < g_loaded_rows.size(); ++i) {
    const RecordLine& line = g_loaded_rows[i];
    if (KindOfLine(line.View()) != RecordLineKind::kRecord) continue;
    const int row = static_cast<int>(i) + 1;
    const std::array<char, 4> upper = UpperKeywordOf(line.View());
    const std::string_view keyword(upper.data(), upper.size());
    Kind& kind = kind_of(upper);
    const int ordinal = ++kind.count;
    const bool consumed = IsConsumedRow(row);
    const bool parameter = IsParameterKeyword(keyword);
    const bool derived = Among(kDerivedKeywords, keyword);
    const bool written = parameter && RunWrites(keyword);
    const bool codeword_unasked = refine_flag != 1 && Among(kCodewordKeywords, keyword);
    if (!consumed && Among(kReadKeywords, keyword) && !codeword_unasked) {
      notes.push_back(KeptRecordNote(row, line.View(), "is not read: " + WhyNotRead(keyword, ordinal, kind.read)));
    } else if (consumed && parameter && !written) {
      notes.push_back(KeptRecordNote(row, line.View(), "is not used: " + WhyNotUsed(keyword)));
    } else if (refine_flag == 1 && derived && !written) {
      notes.push_back(KeptRecordNote(row, line.View(), "is not read: " + WhyNotRead(keyword, ordinal, kind.read)));
    }
    if (refine_flag == 1 && parameter && (!written || (!consumed && !derived))) {
      g_kept_parameter_records.records.push_back({KeptPhase(keyword, ordinal), line});
    }
  }
  for (const std::string& note : notes) {
    WriteConsoleLine(" " + note);
    WriteListingLine(" " + note);
  }
  // Taken for this run only.
  g_loaded_rows.clear();
}

}  // namespace torval

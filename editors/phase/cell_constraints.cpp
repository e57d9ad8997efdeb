/*
 * Derives a constraint code from a phase's space group symbol, applies it to the cell, and words
 * the reasons for which a run would refuse the symbol, the cell or the reflections. Fixed angles
 * go to g_phase_table and to the field texts together, while lengths tied to a change only as
 * texts, so a caller has to read the fields back for them to reach the table.
 * ApplyCellSymmetryConstraintsUnedited does this read-back without a dialog. The refusal functions
 * leave the table unchanged and return one message, empty when there is nothing to refuse.
 */
#include "editors/phase/cell_constraints.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "editors/phase/dialog_fields.h"
#include "engine/model/reflection_generation.h"
#include "engine/run/input_refusals.h"
#include "engine/symmetry/cell_constraints.h"
#include "import/phase_records.h"
#include "project/dialog_numbers.h"
#include "spacegroup/library_state.h"
#include "spacegroup/laue_class.h"
#include "spacegroup/symbol_interpreter.h"
#include "project/project.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

// A length's codeword field is the next id.
constexpr int kA = kCellAId, kB = kCellBId, kBCw = kCellBId + 1, kC = kCellCId, kCCw = kCellCId + 1;
constexpr int kAlpha = kCellAlphaId, kBeta = kCellBetaId, kGamma = kCellGammaId;

// Writes angle `column` (4 alpha, 5 beta, 6 gamma) with codeword 0 into the table and fields.
void WriteAngle(CellDialogFields& fields, int phase, int column, float degrees) {
  // Table and texts change together, so the fixed angle holds even before the dialog reads its
  // fields.
  const std::size_t p = static_cast<std::size_t>(phase);
  const std::size_t c = static_cast<std::size_t>(column);
  g_phase_table.cell[p][c] = degrees;
  g_phase_table.cell_cw[p][c] = 0.0f;
  // Values and codewords alternate from alpha's id 445: column 5 gives 447 for beta, and 448 for
  // its codeword.
  const int id = kAlpha + 2 * (column - 4);
  fields.Text(id) = DialogRealText(degrees, 0);
  fields.Text(id + 1) = DialogRealText(0.0f, 0);
}

// Both ends count. As each codeword id follows its value's, a range from a value to a codeword
// covers whole pairs.
void Enable(CellDialogFields& fields, int first, int last, bool on) {
  for (int id = first; id <= last; ++id) fields.Enabled(id) = on;
}

}  // namespace

int CellConstraintCode(const SymbolText& symbol) {
  SymbolText upper = symbol;
  for (char& ch : upper.Span()) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  // The interpreter works on its own copy, so GetLaueClassFromSymbol below still gets the
  // capitalised symbol as typed.
  SymbolText interpreted = upper;
  SymbolReporter silent;
  GeneratorList generators{};
  SymbolInterpretation result;
  result.generators = &generators;
  // Rhombohedral axes are looked for first, because they need a code of their own, 17, outside the
  // Laue codes 1 to 16. A symbol that the interpreter refuses falls through to the plain lookup.
  if (InterpretSymbol(interpreted, InterpreterMode::kLibrary, silent, result) == kSymbolOk &&
      (result.laue_code == kLaueRhombohedralLow || result.laue_code == kLaueRhombohedralHigh)) {
    return kRhombohedralAxesCode;
  }
  const int code = GetLaueClassFromSymbol(upper);
  // A symbol without a class counts as 1, triclinic, which fixes no angle and leaves all twelve
  // fields open.
  return code == kLaueClassNone ? 1 : code;
}

void ApplyCellSymmetryConstraints(CellDialogFields& fields, int phase, int code) {
  if (phase < 1 || phase > kMaxPhases) return;
  if (code == 0) code = 1;  // the library's "not classified" (a symbol shorter than 3): triclinic
  // From code 5 up the angles are fixed, except on rhombohedral axes, where alpha is free. Code 9
  // gives 90, 90, 120; code 6 gives 90, 90, 90.
  if (code >= 5 && code != kRhombohedralAxesCode) {
    const bool hexagonal = code >= 8 && code <= 14;
    WriteAngle(fields, phase, 4, 90.0f);
    WriteAngle(fields, phase, 5, 90.0f);
    WriteAngle(fields, phase, 6, hexagonal ? 120.0f : 90.0f);
  }
  // The starting state is angles locked and lengths open. It has to come before the switch, whose
  // cases only open or lock what differs from it, so that nothing remains from the symbol set
  // before.
  Enable(fields, kAlpha, kGamma + 1, false);
  Enable(fields, kA, kCCw, true);
  switch (code) {
    case 1:
      Enable(fields, kAlpha, kGamma + 1, true);
      break;
    // Codes 2, 3 and 4 each leave one angle free, alpha, beta or gamma in turn, and set the other
    // two to 90.
    case 2:
      WriteAngle(fields, phase, 5, 90.0f);
      WriteAngle(fields, phase, 6, 90.0f);
      Enable(fields, kAlpha, kAlpha + 1, true);
      break;
    case 3:
      WriteAngle(fields, phase, 4, 90.0f);
      WriteAngle(fields, phase, 6, 90.0f);
      Enable(fields, kBeta, kBeta + 1, true);
      break;
    case 4:
      WriteAngle(fields, phase, 4, 90.0f);
      WriteAngle(fields, phase, 5, 90.0f);
      Enable(fields, kGamma, kGamma + 1, true);
      break;
    default:
      // Code 5 matches no case and stops here with three free lengths. Codes 6 to 14 tie b to a,
      // and 15 to 17 tie c as well.
      if (code >= 6 && code <= kRhombohedralAxesCode) {
        // b (and c) show a's text as it stands, so that they read as a does; a and its codeword
        // keep their texts: a rewrite would round them, or hide a text that does not read.
        fields.Text(kB) = fields.Text(kA);
        fields.Text(kBCw) = DialogRealText(0.0f, 1);
        Enable(fields, kB, kBCw, false);
        if (code >= 15) {  // cubic, and rhombohedral axes
          fields.Text(kC) = fields.Text(kA);
          fields.Text(kCCw) = DialogRealText(0.0f, 1);
          Enable(fields, kC, kCCw, false);
        }
        if (code == kRhombohedralAxesCode) {
          // alpha stays free with its codeword; beta and gamma follow it with codeword 0. An
          // alpha that does not read as a number (an empty field too) leaves the table's angles
          // for OK to name.
          const std::size_t p = static_cast<std::size_t>(phase);
          const TypedNumber alpha = ReadTypedNumber(fields.Text(kAlpha));
          // Only a readable alpha is copied to the three angles in the table; the codewords of
          // beta and gamma become 0 either way.
          if (alpha.kind == TypedNumberKind::kNumber) {
            g_phase_table.cell[p][4] = g_phase_table.cell[p][5] = g_phase_table.cell[p][6] = alpha.value;
          }
          g_phase_table.cell_cw[p][5] = g_phase_table.cell_cw[p][6] = 0.0f;
          fields.Text(kBeta) = fields.Text(kGamma) = fields.Text(kAlpha);
          fields.Text(kBeta + 1) = fields.Text(kGamma + 1) = DialogRealText(0.0f, 0);
          // Alpha was locked with the other angles before the switch and is opened again here.
          Enable(fields, kAlpha, kAlpha + 1, true);
        }
      }
      break;
  }
}

void ApplyCellSymmetryConstraintsUnedited(int phase) {
  if (phase < 1 || phase > kMaxPhases) return;
  const std::size_t p = static_cast<std::size_t>(phase);
  // Field kCellFieldFirstId + 2 (k - 1) holds cell value k, the next its codeword.
  const auto target = [p](int id) -> float& {
    // Even offsets are values, odd ones codewords: id 443 has offset 4 and gives cell[p][3], id
    // 446 has offset 7 and gives cell_cw[p][4].
    const int offset = id - kCellFieldFirstId;
    const std::size_t k = static_cast<std::size_t>(offset / 2 + 1);
    return offset % 2 == 0 ? g_phase_table.cell[p][k] : g_phase_table.cell_cw[p][k];
  };
  CellDialogFields shown;
  for (int id = kCellFieldFirstId; id < kCellFieldFirstId + kCellFieldCount; ++id) {
    shown.Text(id) = WholeNumberText(target(id));
    shown.Enabled(id) = true;
  }
  // The untouched copy in shown is what tells afterwards which texts the constraints changed.
  CellDialogFields fields = shown;
  ApplyCellSymmetryConstraints(fields, phase, CellConstraintCode(g_phase_table.space_group[p]));
  for (int id = kCellFieldFirstId; id < kCellFieldFirstId + kCellFieldCount; ++id) {
    // Skipping equal texts keeps the stored numbers from passing through text and back. With a
    // 5.43 and b 5.4 under code 6, b's text becomes 5.43 and only then is read into the table.
    if (fields.Text(id) == shown.Text(id)) continue;
    const TypedNumber typed = ReadTypedNumber(fields.Text(id));
    // A text that is neither a number nor empty leaves the stored value alone.
    if (typed.kind == TypedNumberKind::kNumber || typed.kind == TypedNumberKind::kEmpty) target(id) = typed.value;
  }
}

namespace {

// Keeps the first reason the interpreter gives for a refusal.
class RefusalReporter final : public SymbolReporter {
 public:
  void Refused(std::string_view reason) override {
    // Only a view is kept, so the interpreter's text has to live until SymbolRefusal copies it
    // into its message.
    if (reason_.empty()) reason_ = reason;
  }
  std::string_view reason_;
};

// The symbol of `phase` read as the space group library reads it: the interpreter's status
// and results, the first reason it gave for a refusal.
int InterpretPhaseSymbol(std::size_t p, SymbolInterpretation& result, GeneratorList& generators,
                         RefusalReporter& reporter) {
  // Normalising a copy leaves the table's symbol as typed, which is the form the messages quote.
  // The result points to the caller's generators, so these must outlive it.
  SymbolText symbol = g_phase_table.space_group[p];
  NormalizeSpaceGroupSymbol(symbol);
  result.generators = &generators;
  return InterpretSymbol(symbol, InterpreterMode::kLibrary, reporter, result);
}

// Only these two statuses, or a unique axis above 3, count as unread; other statuses pass.
// SymbolRefusal speaks when this is true and CellRefusal only when it is false, so one phase never
// gets both messages.
bool Unread(int status, const SymbolInterpretation& result) {
  return status == kSymbolBadCharacter || status == kSymbolRejected || result.unique_axis > 3;
}

// A number as a message shows it: in fixed point unless that is long (1e-30).
std::string Shown(float value) {
  const std::string fixed = WholeNumberText(value);
  return fixed.size() <= 12 ? fixed : NumberAsTyped(value);
}

}  // namespace

std::string SymbolRefusal(int phase) {
  if (phase < 1 || phase > kMaxPhases) return {};
  const std::size_t p = static_cast<std::size_t>(phase);
  RefusalReporter reporter;
  GeneratorList generators{};
  SymbolInterpretation result;
  const int status = InterpretPhaseSymbol(p, result, generators, reporter);
  if (!Unread(status, result)) return {};
  // The interpreter's own reason comes first; the status picks a general wording only when it gave
  // none.
  const std::string why = !reporter.reason_.empty()       ? std::string(reporter.reason_)
                          : status == kSymbolBadCharacter ? "it holds a character that no symbol holds"
                                                          : "its fields make no space group";
  return "The space group symbol \"" + std::string(g_phase_table.space_group[p].Trimmed()) +
         "\" (SPGR) does not read as a space group: " + why +
         ". Give a symbol such as P 1 or P 21/C, its lattice letter and each axis field apart.";
}

std::string CellRefusal(int phase) {
  if (phase < 1 || phase > kMaxPhases) return {};
  const std::size_t p = static_cast<std::size_t>(phase);
  RefusalReporter reporter;
  GeneratorList generators{};
  SymbolInterpretation result;
  // Without a readable symbol there is no Laue code to test the cell against, and SymbolRefusal
  // reports that case.
  if (Unread(InterpretPhaseSymbol(p, result, generators, reporter), result)) return {};
  const std::string typed(g_phase_table.space_group[p].Trimmed());
  std::array<float, 7> cell{};
  // ConstrainCell is given a copy, so testing the cell cannot alter the one in the table.
  for (std::size_t k = 1; k <= 6; ++k) cell[k] = g_phase_table.cell[p][k];
  std::array<float, 7> metric{};
  if (ConstrainCell(cell, result.laue_code, result.unique_axis, metric)) return {};
  std::string values;
  for (std::size_t k = 1; k <= 6; ++k) values += (k > 1 ? " " : "") + Shown(cell[k]);
  return "The cell " + values + " (CELL fields 1 to 6) describes no cell under the space group " + typed +
         ": a cell needs edges above 0, angles between 0 and 180 and a volume above 0.";
}

ReflectionTrial WorkingCopyReachLostBy(const std::function<void(ReflectionReachRecords&)>& change, int phase_count) {
  PathText work;
  std::string bytes;
  // The default result means no stop, so a working copy that cannot be read raises no refusal.
  if (!PhaseWorkingCopyPath(work) || !ReadWholeFile(NativePath(work.Str()), bytes)) return {};
  return ReflectionReachLostBy(bytes, g_project_files.project_dir.Trimmed(), change, phase_count);
}

std::string PhaseReachRefusal(int phase) {
  const PhaseTable& t = g_phase_table;
  const JobControl& j = g_job_control;
  // At least one phase and no more than the table holds, which keeps the indexing below in range.
  const int phases = std::clamp(j.phase_count, 1, kMaxPhases);
  const ReflectionTrial found = WorkingCopyReachLostBy([&](ReflectionReachRecords& records) {
    records.job_code = j.job_code;
    records.profile_code = j.profile_code;
    records.phases.resize(static_cast<std::size_t>(phases));
    // The table counts phases from 1 and records.phases from 0. All phases are filled, not just
    // the edited one, since the table may differ from the working copy in each.
    for (int p = 1; p <= phases; ++p) {
      PhaseReachRecords& r = records.phases[static_cast<std::size_t>(p - 1)];
      const auto i = static_cast<std::size_t>(p);
      r.symbol = t.space_group[i];
      const auto& profile = t.profile[i];
      const auto& v = t.orientation_vectors[i];
      const auto& a = t.anisotropy_vector[i];
      for (std::size_t k = 1; k <= 6; ++k) {
        r.cell[k] = t.cell[i][k];
        r.widths[k] = profile[k];
        r.shape[k] = t.shape[i][k];
      }
      r.strain = profile[7];
      r.size = profile[8];
      // The order is fixed: slot 0 is unused, 1 to 3 hold the first orientation vector, 4 to 6 the
      // anisotropy vector, 7 to 9 the second orientation vector.
      r.directions = {0.0f, v[1], v[2], v[3], a[1], a[2], a[3], v[4], v[5], v[6]};
    }
  });
  // The phase edited and the phase that stops the run can differ, so messages may name both.
  const std::string with = "With the cell, space group and peak widths of phase " + std::to_string(phase) + ", ";
  const std::string named = std::to_string(found.phase);
  switch (found.stop) {
    case ReflectionStop::kNone:
      return {};
    case ReflectionStop::kIndexLimits:
      return "The cell of phase " + named + " (CELL fields 1 to 3) needs indices beyond " +
             std::to_string(kMaxReflectionIndex) + " to reach the end of the refinement range (RELX field 9), and a "
             "run stops (" + found.run_line + "): check the cell edges in Angstrom, or end the range lower.";
    case ReflectionStop::kTooManyReflections:
      return "The cell of phase " + named + " (CELL fields 1 to 6) gives more than " +
             std::to_string(kMaxReflections - 1) + " reflections in the refinement range (RELX fields 7 and 9), and a "
             "run stops (Too many reflections): check the cell, or narrow the range.";
    case ReflectionStop::kPhaseWithout:
      return with + "no reflection of phase " + named +
             " reaches a point of the refinement range (RELX fields 7 and 9) that no region excludes, and a run stops "
             "(NO REFLECTIONS FOUND FOR PHASE " + named + "): check the cell (CELL) and the space group (SPGR) of phase " +
             named + ".";
    case ReflectionStop::kNoneListed:
      return with +
             "no reflection lies in the refinement range (RELX fields 7 and 9), and a run finds none (NO REFLECTIONS "
             "FOUND): check the cell (CELL) and the space group (SPGR).";
    // Its message is the return after the switch.
    case ReflectionStop::kNoneReached:
      break;
  }
  return with +
         "every reflection reaches only points that the excluded regions (EXRG) hold, and a run finds none (NO "
         "REFLECTIONS FOUND): check the cell (CELL), the space group (SPGR) and the widths (HWTH, STSZ).";
}

}  // namespace torval

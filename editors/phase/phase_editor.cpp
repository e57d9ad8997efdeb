#include "editors/phase/phase_editor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "editors/phase/atom_commands.h"
#include "editors/phase/cell_constraints.h"
#include "editors/phase/phase_atoms.h"
#include "editors/phase/site_symmetry.h"
#include "engine/run/input_refusals.h"
#include "import/phase_records.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_kinds.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "records/text_utils.h"
#include "project/dialog_numbers.h"
#include "project/project.h"
#include "project/site_integers.h"
#include "project/status_line.h"

namespace torval {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The next record of `keyword` into values[first..first + n - 1] (n = the layout's fields);
// all of them 0 when the record is missing or does not read.
template <std::size_t M>
void TakeRealsOrZero(std::string_view keyword, const Layout& layout, std::array<float, M>& values, int first, int n) {
  std::array<float, 6> v{};
  std::vector<FieldTarget> targets;
  for (int k = 0; k < n; ++k) targets.emplace_back(&v[U(k)]);
  FoundRecord found;
  const bool ok = FindRecordValues(keyword, layout, std::span<const FieldTarget>(targets), found) == 1;
  for (int k = 0; k < n; ++k) values[U(first + k)] = ok ? v[U(k)] : 0.0f;
}

void SetDefaultAtom(int j) {
  const std::size_t a = U(j);
  g_atom_list.label[a].Assign("H");
  g_atom_list.atom_type[a] = 1;
  g_atom_list.params[a] = {};
  g_atom_list.params[a][4] = 1.0f;
  g_atom_list.params[a][5] = 1.0f;
  g_atom_list.params_cw[a] = {};
  g_atom_list.site[a] = {0, 1, 0, 0, 0};
}

void Refuse(std::string_view reason) { RefusePhaseRecords(reason); }

// Completes the atom list that ReadPhaseRecords left: the default atom, clamped types and the
// entries that the phases' atom counts cover but no XYZ record filled.
bool CompleteAtoms() {
  PhaseTable& t = g_phase_table;
  if (t.atom_total == 0) {
    SetDefaultAtom(1);
    static const Layout beta("(10X,6F9.0)");
    static const Layout cxyz("(5F10.0)");
    static const Layout cbet("(6F10.0)");
    TakeRealsOrZero("BETA", beta, g_atom_list.params[1], 6, 6);
    TakeRealsOrZero("CXYZ", cxyz, g_atom_list.params_cw[1], 1, 5);
    TakeRealsOrZero("CBET", cbet, g_atom_list.params_cw[1], 6, 6);
    t.atom_total = 1;
  }
  for (int j = 1; j <= t.atom_total; ++j) {
    int& type = g_atom_list.atom_type[U(j)];
    type = std::clamp(type, 1, kMaxAtomTypeNumber);
  }
  int covered = 0;
  for (int p = 1; p <= g_job_control.phase_count; ++p) covered += t.atom_count[U(p)];
  // Atoms made up here would be written at OK as if they were the user's.
  return AtomCountsCovered(covered, t.atom_total);
}

// The WRES line as the reading found it when it did not read (blank otherwise): the restraint
// block keeps it while the weight stands as read.
RecordLine g_unread_weight;

// The restraint records as the reading read them: their values, the WRES line (blank when there
// was none) and each restraint's CRES and LRES lines, for the block to keep a record whose
// values stand as read byte for byte.
struct RestraintsRead {
  RestraintList list;
  RecordLine weight;
  std::vector<std::array<RecordLine, 2>> groups;
};
RestraintsRead g_restraints_read;

// `old` in place of a record written anew while its values stand as read (`same`): the keyword in
// capitals, so that the written block drops the old record whatever its case. A line that
// carries no value (the keyword alone, which drops its keyword) is written anew.
bool KeepReadLine(bool same, const RecordLine& old, std::vector<RecordLine>& block) {
  if (!same || old.IsBlank() || IsDropLine(old)) return false;
  block.push_back(old);
  UpperCaseKeyword(block.back().Data());
  return true;
}

void ReadRestraints() {
  RestraintList& r = g_restraint_list;
  static const Layout wres("(F10.0)");
  static const Layout cres("(A4,6X,2F10.0)");
  static const Layout lres("(6(A4,I6,1X))");
  float weight = 0.0f;
  g_unread_weight.Clear();
  g_restraints_read.weight.Clear();
  g_restraints_read.groups.clear();
  RecordLine weight_data;
  FoundRecord weight_found;
  std::string weight_refusal;
  const int weight_read = FindRecordValues("WRES", wres, {&weight}, weight_found, &weight_refusal);
  if (weight_read == -1) {
    weight = 0.0f;
    g_unread_weight = weight_found.line;
    RememberUnreadPhaseRecord(weight_found, weight_refusal);
  } else if (weight_read == 1) {
    g_restraints_read.weight = weight_found.line;
  }
  r.restraint_weight = weight;
  r.restraint_count = kMaxRestraintGroups;
  for (int n = 1; n <= kMaxRestraintGroups; ++n) {
    const std::size_t k = U(n);
    auto& labels = r.atom_labels[k];
    auto& codes = r.symmetry_codes[k];
    LabelText centre;
    float w = 0.0f, d = 0.0f;
    FoundRecord found;
    const bool centre_ok = FindRecordValues("CRES", cres, {&centre, &w, &d}, found) == 1;
    std::array<LabelText, 7> ligands{};
    std::array<int, 7> ligand_codes{};
    FoundRecord ligands_found;
    const bool ligands_ok =
        centre_ok && FindRecordValues("LRES", lres,
                                      {&ligands[1], &ligand_codes[1], &ligands[2], &ligand_codes[2], &ligands[3],
                                       &ligand_codes[3], &ligands[4], &ligand_codes[4], &ligands[5], &ligand_codes[5],
                                       &ligands[6], &ligand_codes[6]},
                                      ligands_found) == 1;
    if (!ligands_ok) {
      r.restraint_count = n - 1;
      // A CRES taken without its LRES is not written as a restraint: it stays as it stands.
      if (found.line_number > 0) KeepPhaseRecordLines(std::array{KeptRecordLine{found.line_number, found.line}});
      break;
    }
    r.values[k][1] = w;
    r.values[k][2] = d;
    labels[1] = centre;
    codes[1] = 0;
    for (int l = 1; l <= 6; ++l) {
      labels[U(l + 1)] = ligands[U(l)];
      codes[U(l + 1)] = ligand_codes[U(l)];
    }
    g_restraints_read.groups.push_back({found.line, ligands_found.line});
  }
  g_restraints_read.list = r;
}

// A blank label would leave columns 11-20 of a CRES line blank, and the rewrite would drop the
// line; it names an atom whose blank label the atom block writes as "X".
LabelText WrittenLabel(const LabelText& label) {
  if (!label.IsBlank()) return label;
  LabelText x;
  x.Assign("X");
  return x;
}

// The restraint block WRES, CRES, LRES; nothing when no restraint is held.
void AddRestraintBlock(PhaseRecordBlocks& blocks) {
  const RestraintList& r = g_restraint_list;
  const int count = std::min(r.restraint_count, kMaxRestraintGroups);
  if (count < 1) return;
  static const Layout wres("('WRES      ',F10.2)");
  static const Layout cres("('CRES      ',A4,6X,F10.0,F10.3)");
  static const Layout lres("('LRES      ',6(A4,I6,1X))");
  std::vector<RecordLine> block;
  auto add = [&](const std::string& text) {
    block.emplace_back();
    block.back().AssignCut(text);
  };
  // The numbers with every digit they hold (a weight or distance typed in the set-up dialog, or
  // read), as the layout writes them only where a field cannot hold them so.
  // A record whose values stand as read keeps its line as it stands.
  const RestraintsRead& read = g_restraints_read;
  const std::string weight = WholeFixedField(r.restraint_weight, 10, 2, false);
  if (!g_unread_weight.IsBlank() && r.restraint_weight == 0.0f) {
    block.push_back(g_unread_weight);  // it did not read, and no weight was typed
    UpperCaseKeyword(block.back().Data());
  } else if (!KeepReadLine(r.restraint_weight == read.list.restraint_weight, read.weight, block)) {
    add(weight.empty() ? FormatRecordFields(wres, {r.restraint_weight}) : "WRES      " + weight);
  }
  for (int n = 1; n <= count; ++n) {
    const std::size_t k = U(n);
    const auto& labels = r.atom_labels[k];
    const auto& codes = r.symmetry_codes[k];
    const bool was_read = k <= read.groups.size();
    const auto& old = was_read ? read.groups[k - 1] : std::array<RecordLine, 2>{};
    const bool centre_same = was_read && labels[1] == read.list.atom_labels[k][1] && r.values[k] == read.list.values[k];
    bool ligands_same = was_read;
    for (int l = 2; l <= 7 && ligands_same; ++l) {
      ligands_same = labels[U(l)] == read.list.atom_labels[k][U(l)] && codes[U(l)] == read.list.symmetry_codes[k][U(l)];
    }
    static const Layout cres_label("('CRES      ',A4,6X)");
    if (!KeepReadLine(centre_same, old[0], block)) {
      const std::string w = WholeFixedField(r.values[k][1], 10, 0, false);
      const std::string d = WholeFixedField(r.values[k][2], 10, 3, true);
      add(w.empty() || d.empty() ? FormatRecordFields(cres, {WrittenLabel(labels[1]), r.values[k][1], r.values[k][2]})
                                 : FormatFields(cres_label, {WrittenLabel(labels[1])}) + w + d);
    }
    if (KeepReadLine(ligands_same, old[1], block)) continue;
    std::array<LabelText, 7> ligands{};
    for (int l = 2; l <= 7; ++l) ligands[U(l - 1)] = codes[U(l)] != 0 ? WrittenLabel(labels[U(l)]) : labels[U(l)];
    add(FormatFields(lres, {ligands[1], codes[2], ligands[2], codes[3], ligands[3], codes[4], ligands[4], codes[5],
                            ligands[5], codes[6], ligands[6], codes[7]}));
  }
  const int lines = static_cast<int>(block.size());
  blocks.Add(std::move(block), lines);
}

}  // namespace

bool ReadPhaseEditorRecords() {
  ClearPhaseRecordsRefusal();
  PathText path;
  if (!PhaseWorkingCopyPath(path) || LoadRecordFileToRewrite(path) < 1) {
    WriteConsoleLine(" Error opening parfile ");
    return false;
  }
  ResetRestraintList();
  g_restraints_read = {};
  if (!ReadPhaseRecords(PhaseReading::kPhaseEditor)) return false;
  RecordLine data;
  // A PWDT record without a file name names no raw data.
  g_project_files.raw_data_present = FindRecord("PWDT", data) == 1 && !data.IsBlank() ? 1 : 0;
  if (!CompleteAtoms()) return false;
  if (FindRecord("XYZ ", data) == 1) {
    // Atoms beyond the list's capacity would be dropped when the atom block is rewritten.
    Refuse("the working copy holds more than 500 atoms");
    return false;
  }
  ReadRestraints();
  if (g_restraint_list.restraint_count == kMaxRestraintGroups && FindRecord("CRES", data) == 1) {
    Refuse("the working copy holds more than 500 restraints");
    return false;
  }
  // The restraint records the reading left (a second WRES, an LRES without its CRES) stay as
  // they stand when the restraint block is rewritten.
  std::vector<KeptRecordLine> restraints_not_read;
  for (const KeptRecordLine& line : RecordLinesNotRead()) {
    const std::array<char, 4> key = UpperKeywordOf(line.line.View());
    const auto restraint = [](const RecordKind& kind) { return kind.Has(kRestraintRecord); };
    if (RecordKindIs(std::string_view(key.data(), key.size()), restraint)) restraints_not_read.push_back(line);
  }
  KeepPhaseRecordLines(restraints_not_read);
  CountSiteSymmetry();
  return true;
}

bool WritePhaseEditorRecords() {
  PhaseRecordBlocks blocks;
  if (!BuildPhaseRecordBlocks(PhaseBlockLayout::kPhaseEditor, 0, blocks)) return false;
  AddRestraintBlock(blocks);
  return WritePhaseRecordBlocks(blocks);
}

bool WritePhaseEditorRecordsUnedited() {
  if (!ReadPhaseEditorRecords()) return false;
  const int phase = g_editor_requests.current_phase;
  // Nothing is typed: a record of the phase that did not read stays as it stands.
  for (std::string_view keyword : {"PHNA", "PHMW", "SCAL", "CSCA", "ASYM", "CASY", "CELL", "CCEL", "HWTH", "CHWT",
                                   "STSZ", "CSTS", "PKSH", "CPKS"}) {
    KeepUnreadPhaseRecord(keyword, phase);
  }
  if (phase >= 1 && phase <= g_job_control.phase_count) {
    const auto cell = g_phase_table.cell[U(phase)];
    ApplyCellSymmetryConstraintsUnedited(phase);
    int first = 0, count = 0;
    if (g_phase_table.cell[U(phase)] != cell && PhaseAtomRange(phase, first, count)) {
      for (int j = first; j < first + count; ++j) StoreSiteIntegers(j);
    }
    CountSiteSymmetry();
  }
  return WritePhaseEditorRecords();
}

namespace {

constexpr std::string_view kPhaseWriteFailedStatus = "Error writing phase records";

// Whether the dialog now running has written the records.
bool g_written_by_dialog = false;

}  // namespace

namespace {

// The working copy as it stands and as the phase editor's records would make it; false when the
// records do not build.
bool PhaseEditedBytes(std::string& bytes, std::string& edited) {
  PhaseRecordBlocks blocks;
  if (!BuildPhaseRecordBlocks(PhaseBlockLayout::kPhaseEditor, 0, blocks)) return false;
  AddRestraintBlock(blocks);
  return PhaseRecordBlocksBytes(blocks, bytes, edited);
}

}  // namespace

std::string PhaseFewerPointsRefusal() {
  std::string bytes;
  std::string edited;
  if (!PhaseEditedBytes(bytes, edited)) return {};
  const std::string few = FewerPointsLostBy(bytes, edited, g_project_files.project_dir.Trimmed());
  if (few.empty()) return {};
  return "A refinement of these values stops (Too few points for the refined parameters): " + few + ".";
}

std::string PhaseAsymmetryRefusal() {
  std::string bytes;
  std::string edited;
  if (!PhaseEditedBytes(bytes, edited)) return {};
  const std::string unused = AsymmetryUnusedLostBy(bytes, edited, g_project_files.project_dir.Trimmed());
  if (unused.empty()) return {};
  return "A refinement of these values stops: " + unused + ".";
}

std::string WritePhaseEditorRecordsFromDialog() {
  const std::string unwritten = DialogWriteFailure(WritePhaseEditorRecords, kPhaseWriteFailedStatus);
  g_written_by_dialog = unwritten.empty();
  return unwritten;
}

int EditPhaseRecords(const PhaseDialogRunner& run_dialog) {
  if (g_project_files.project_type != kProjectFile) return -1;
  if (!ReadPhaseEditorRecords()) return -1;
  g_editor_requests.dialog_result = kDialogCancel;
  g_written_by_dialog = false;
  if (run_dialog) run_dialog();
  const int result = g_editor_requests.dialog_result;
  if (result != kDialogOk && result != kDialogRun) return kDialogCancel;
  if (g_written_by_dialog) return result;
  if (!WritePhaseEditorRecords()) {
    // Nothing was written: no success to report and no run on the old records.
    LogStatus(kPhaseWriteFailedStatus);
    return -1;
  }
  return result;
}

}  // namespace torval

/*
 * Turns the first phase of a record file into phase slot n. The file is loaded into the record
 * table, its records are taken keyword by keyword into the phase table, and last its atoms go into
 * the shared atom list behind those already there. Since each lookup takes the next record of its
 * keyword, the first one found belongs to the first phase. A refusal on PHNA, SPGR or CELL
 * restores the shared tables, while the other phase records fall back to defaults.
 */
#include "import/phase_from_project.h"

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "import/import_frame.h"
#include "records/cell_records.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/record_values.h"
#include "project/project.h"

namespace torval {

namespace {

// Slots, atoms and parameters count from 1 here; entry 0 of their arrays is padding.
std::size_t U(int i) { return static_cast<std::size_t>(i); }

template <int N>
void TakeText(std::string_view keyword, FixedText<N>& text, std::string_view fallback) {
  RecordLine data;
  if (FindRecord(keyword, data) == 1) {
    text.AssignCut(data.View());
  } else {
    text.Assign(fallback);
  }
}

// A missing record (0) and an unreadable one (negative) both give false, and the caller then sets
// every target to its default. CELL has to tell the two apart, so it calls FindRecordValues
// itself.
bool TakeRecord(std::string_view keyword, const Layout& layout, std::initializer_list<FieldTarget> targets) {
  FoundRecord found;
  return FindRecordValues(keyword, layout, targets, found) == 1;
}

}  // namespace

int LoadPhaseFromRecFile(int n, const PathText& file) {
  if (n < 1 || n > kMaxPhases) {
    static const Layout bad_slot("(' No phase slot',I6,' (1 to',I3,')')");
    WriteConsoleLine(FormatFields(bad_slot, {n, kMaxPhases}));
    return 1;
  }
  // Must be taken before the atom count and phase count are stored below, or the new atoms would
  // count as their own predecessors. With phases of 5 and 7 atoms present it is 12, and the first
  // new atom goes to entry 13.
  const int offset = ImportAtomOffset(n);
  const int lines = LoadRecordFile(file);
  if (lines < 1) {
    const std::string path(file.Trimmed());
    WriteConsoleLine(" Error opening rec-file " + NameInFolderText(path) + ": " +
                     RecordFileLoadFailure(NativePath(path), lines));
    return 1;
  }
  // Stands before the first write to the phase table: every return from here on without Keep()
  // puts the shared tables back.
  ImportRollback rollback;
  PhaseTable& t = g_phase_table;
  const std::size_t i = U(n);

  TakeText("PHTI", t.phase_title[i], "untitled");

  // A PHNA record that does not read refuses the file: which of its atoms are the first phase's
  // is not known. A file without PHNA gives one atom.
  static const Layout phna("(I5,9F5.0)");
  int count = 1;
  // The values set here are what a file without PHNA gets. The six reals that follow the first
  // vector land in rest, which is not carried over.
  float v1 = 0.0f, v2 = 0.0f, v3 = 1.0f;
  std::array<float, 6> rest{};
  RecordLine phna_data;
  FoundRecord phna_found;
  if (FindRecord("PHNA", phna_data, phna_found) == 1 &&
      !ReadRecordLine(phna_found.line.View(), phna,
                      std::array<FieldTarget, 10>{&count, &v1, &v2, &v3, &rest[0], &rest[1], &rest[2], &rest[3],
                                                  &rest[4], &rest[5]})
           .Read()) {
    WriteConsoleLine(" PHNA record not read, the file is not imported: " + phna_found.Text());
    return 1;
  }
  t.orientation_vectors[i][1] = v1;
  t.orientation_vectors[i][2] = v2;
  t.orientation_vectors[i][3] = v3;

  static const Layout phmw("(I5,F15.0)");
  int operators = 0;
  float mass = 0.0f;
  if (!TakeRecord("PHMW", phmw, {&operators, &mass})) {
    operators = 0;
    mass = 0.0f;
  }
  t.operator_count[i] = operators;
  t.cell_mass[i] = mass;

  // A symbol the space-group library does not build refuses the file: the phase would have no
  // symmetry to refine with. A file without SPGR gets P 1.
  RecordLine spgr_data;
  FoundRecord spgr;
  t.space_group[i].Assign("P 1");
  if (FindRecord("SPGR", spgr_data, spgr) == 1) {
    t.space_group[i].AssignCut(spgr_data.View());
    if (!ImportSymbolBuilds(t.space_group[i])) {
      WriteConsoleLine(" SPGR record not read as a space group, the file is not imported: " + spgr.Text());
      return 1;
    }
  }

  static const Layout scal("(2F15.0)");
  float scale = 0.0f, overall_b = 0.0f;
  if (!TakeRecord("SCAL", scal, {&scale, &overall_b})) {
    scale = 0.001f;
    overall_b = 0.0f;
  }
  t.scale[i] = scale;
  t.overall_b[i] = overall_b;

  static const Layout three("(3F10.0)");
  float o1 = 0.0f, asymmetry = 0.0f, o2 = 0.0f;
  if (!TakeRecord("ASYM", three, {&o1, &asymmetry, &o2})) {
    o1 = 1.0f;
    asymmetry = 0.0f;
    o2 = 1.0f;
  }
  t.orientation1[i] = o1;
  t.asymmetry[i] = asymmetry;
  t.orientation2[i] = o2;

  static const Layout six("(6F10.0)");
  const auto take_six = [](std::string_view keyword, const Reals1<6>& fallback) {
    Reals1<6> r{};
    if (!TakeRecord(keyword, six, {&r[1], &r[2], &r[3], &r[4], &r[5], &r[6]})) r = fallback;
    return r;
  };
  // A CELL record that does not read, or gives no metric, refuses the file: the phase would
  // otherwise take a cell the file does not hold. A file without CELL gets the 10 A cube.
  Reals1<6> cell{0.0f, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f};
  FoundRecord found;
  const int cell_read = FindRecordValues("CELL", six, {&cell[1], &cell[2], &cell[3], &cell[4], &cell[5], &cell[6]}, found);
  // 0 means that the file has no CELL record: the default cube stands and needs no check.
  if (cell_read != 0) {
    const std::string as_written = found.Text();
    if (cell_read < 0) {
      WriteConsoleLine(" CELL record not read, the file is not imported: " + as_written);
      return 1;
    }
    const std::string fault = ImportCellFault(cell);
    if (!fault.empty()) {
      WriteConsoleLine(" " + fault + ", the file is not imported: " + as_written);
      return 1;
    }
  }
  t.cell[i] = cell;
  // The leading 0 of each default list fills the padding entry, so 0.5 is shape value 1 and 0.02
  // is half-width 3.
  t.shape[i] = take_six("PKSH", {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  const Reals1<6> half_widths = take_six("HWTH", {0.0f, 0.0f, 0.0f, 0.02f, 0.0f, 0.0f, 0.0f});
  for (int k = 1; k <= 6; ++k) t.profile[i][U(k)] = half_widths[U(k)];

  static const Layout two("(2F10.0)");
  float strain = 0.0f, size = 0.0f;
  if (!TakeRecord("STSZ", two, {&strain, &size})) strain = size = 0.0f;
  // Strain and size share the profile row with the six half-widths, as entries 7 and 8.
  t.profile[i][7] = strain;
  t.profile[i][8] = size;

  // Atoms: the k-th XYZ and the k-th BETA record of the file belong to the same atom.
  static const Layout beta("(10X,6F10.0)");
  AtomList& atoms = g_atom_list;
  int stored = 0;
  for (int k = 1; k <= count; ++k) {
    RecordLine data;
    if (FindRecord("XYZ ", data) != 1) break;
    CoordinateValues c;
    ReadCoordinateRecord(data.View(), c);
    if (c.type < 0) break;
    if (!ImportAtomRoom(offset + stored + 1)) break;
    const std::size_t a = U(offset + stored + 1);
    ++stored;
    atoms.label[a] = c.label;
    atoms.atom_type[a] = c.type;
    auto& q = atoms.params[a];
    q[1] = c.x;
    q[2] = c.y;
    q[3] = c.z;
    q[4] = c.fourth;
    q[5] = c.fifth;
    std::array<float, 6> b{};
    // Runs only for an atom that is stored, and takes one BETA record each time, which keeps the
    // two kinds in step. The six values go to parameters 6 to 11.
    if (!TakeRecord("BETA", beta, {&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]})) b = {};
    for (int m = 0; m < 6; ++m) q[U(6 + m)] = b[U(m)];
  }
  // The atoms stored, not the PHNA count: the loop ends early at a missing XYZ, a negative type or
  // a full list. Even 0 atoms return 0 here; ImportPhaseFailure reports that case.
  t.atom_count[i] = stored;
  g_job_control.phase_count = n;
  rollback.Keep();
  return 0;
}

}  // namespace torval

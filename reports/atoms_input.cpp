/*
 * Turns a loaded record file into the text of an ATOMS input file: a title line, then for each
 * phase its cell, space group and atom lines. Loading must come first, because the later lookups
 * take their records from the table it fills. Lookups consume records, so the phases have to be
 * read in order, each going on where the one before stopped. The whole output is gathered in one
 * string and written in a single step at the end.
 */
#include "reports/atoms_input.h"

#include <array>
#include <string>

#include "console/console.h"
#include "records/cell_records.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/text_utils.h"

namespace torval {
namespace {

// `anisotropic` decides which thermal values are written: the six of `beta`, or the single
// `site.fifth`.
struct DrawingAtom {
  CoordinateValues site;
  std::array<float, 6> beta{};
  bool anisotropic = false;
};

void AppendLine(std::string& text, std::string_view line) {
  text += line;
  text += '\n';
}

// Reads the integer fields of the next record of `keyword`; false when it is missing or does
// not read (the values then keep what they held).
bool ReadIntegers(std::string_view keyword, std::string_view layout, std::initializer_list<FieldTarget> targets) {
  RecordLine data;
  if (FindRecord(keyword, data) == 0) return false;
  if (ReadFields(data.View(), Layout(layout), targets)) return true;
  WriteConsoleLine(std::string(" ") + std::string(keyword) + " record does not read: " + data.Str());
  return false;
}

// Writes one phase's lines into `text`; 1 after a fatal error (message written).
int WritePhase(std::string& text, std::array<DrawingAtom, kMaxAtoms + 1>& atoms) {
  // Without a readable PHNA record the count stays at the maximum, and the first missing XYZ
  // record then sets the real number.
  int atom_count = kMaxAtoms;
  {
    int n = atom_count;
    if (ReadIntegers("PHNA", "I5", {&n})) atom_count = n;
  }
  // Atoms are stored from index 1 in an array of kMaxAtoms + 1, so a larger count would run past
  // its end.
  if (atom_count > kMaxAtoms) {
    WriteConsoleLine(" PHNA count" + FittedNumber("I6", atom_count) + " above" + FittedNumber("I4", kMaxAtoms) +
                     " atoms. Program terminated");
    return 1;
  }
  if (atom_count < 0) atom_count = 0;

  RecordLine spgr;
  if (FindRecord("SPGR", spgr) == 0) {
    WriteConsoleLine(" SPGR record missing. Program terminated");
    return 1;
  }
  SymbolText symbol;
  symbol.AssignCut(spgr.View());
  // The symbol is written without inner blanks: "P 21/c" becomes "P21/c".
  RemoveBlanks(symbol.Span());

  RecordLine data;
  if (FindRecord("CELL", data) == 0) {
    WriteConsoleLine(" CELL record missing. Program terminated");
    return 1;
  }
  std::array<float, 6> cell{};
  if (!ReadFields(data.View(), Layout("6F10.0"), {&cell[0], &cell[1], &cell[2], &cell[3], &cell[4], &cell[5]})) {
    WriteConsoleLine(" CELL record does not read: " + data.Str());
  }

  for (int i = 1; i <= atom_count; ++i) {
    if (FindRecord("XYZ ", data) == 0) {
      // Only the atoms read so far are written: when the fourth XYZ record is missing, the count
      // becomes 3.
      atom_count = i - 1;
      WriteConsoleLine(FormatFields(Layout("I5,' XYZ records read'"), {atom_count}));
      break;
    }
    DrawingAtom& atom = atoms[static_cast<std::size_t>(i)];
    // The array is reused by every phase, so an earlier atom's `anisotropic` flag and betas must
    // be cleared here.
    atom = DrawingAtom{};
    ReadCoordinateRecord(data.View(), atom.site);
    // The value from the coordinate record stands unless a BISO record is found and reads.
    float b = atom.site.fifth;
    if (ReadIntegers("BISO", "10X,F10.0", {&b})) atom.site.fifth = b;
    auto& be = atom.beta;
    RecordLine beta_data;
    if (FindRecord("BETA", beta_data) != 0) {
      atom.anisotropic = true;
      if (!ReadFields(beta_data.View(), Layout("10X,6F9.0"), {&be[0], &be[1], &be[2], &be[3], &be[4], &be[5]})) {
        WriteConsoleLine(" BETA record does not read: " + beta_data.Str());
        // The atom stays anisotropic, so its second line then holds six zeros.
        be = {};
      }
    }
  }

  static const Layout cell_line("'CELL ',6F10.5");
  static const Layout atom_line("A4,I3,3F10.5");
  static const Layout beta_line("6F10.5");
  static const Layout b_line("F10.5");
  AppendLine(text, FormatFields(cell_line, {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]}));
  AppendLine(text, "SPGP " + std::string(symbol.View()));
  // Names the order of the values that follow for each atom; `atom_line` and the thermal line
  // after it must keep to it. An atom line takes 4 + 3 + 30 = 37 columns.
  AppendLine(text, "FIELDS LAB TYP COO TFB");
  for (int i = 1; i <= atom_count; ++i) {
    const DrawingAtom& atom = atoms[static_cast<std::size_t>(i)];
    AppendLine(text, FormatFields(atom_line, {atom.site.label, atom.site.type, atom.site.x, atom.site.y, atom.site.z}));
    if (atom.anisotropic) {
      const auto& be = atom.beta;
      AppendLine(text, FormatFields(beta_line, {be[0], be[1], be[2], be[3], be[4], be[5]}));
    } else {
      AppendLine(text, FormatFields(b_line, {atom.site.fifth}));
    }
  }
  return 0;
}

}  // namespace

int wAtoms(const PathText& project_file, const PathText& output_file) {
  const int count = LoadRecordFile(project_file);
  if (count < 1) {
    WriteConsoleLine(FormatFields(Layout("' Error opening parfile,',I5"), {count}));
    return 1;
  }
  SafeFileWriter file(NativePath(output_file.View()));
  if (!file.Open()) {
    WriteConsoleLine(file.FailureLine(" Error opening ATOMS file"));
    return 1;
  }

  RecordLine data;
  TitleText title;
  if (FindRecord("TITL", data) != 0) {
    title.AssignCut(data.View());
  } else {
    title.Assign("Untitled");
  }
  int phases = 1;
  {
    // The third integer is the number of phases; one phase is assumed when the record is missing
    // or does not read. With 0 or less, only the title line is written.
    std::array<int, 3> job{0, 0, 1};
    if (ReadIntegers("JOBT", "3I5", {&job[0], &job[1], &job[2]})) phases = job[2];
  }

  std::string text;
  AppendLine(text, "TITL " + std::string(title.View()));
  static std::array<DrawingAtom, kMaxAtoms + 1> atoms;
  int status = 0;
  for (int phase = 1; phase <= phases; ++phase) {
    // A failing phase returns before it appends anything, so the text of the phases before it is
    // still written and committed below, though the result is 1.
    if (WritePhase(text, atoms) != 0) {
      status = 1;
      break;
    }
  }
  if (!file.Write(text) || !file.Commit()) {
    WriteConsoleLine(file.FailureLine(" Error writing ATOMS file"));
    return 1;
  }
  return status;
}

}  // namespace torval

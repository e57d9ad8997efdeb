#include "import/expo_import.h"

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "engine/model/elements.h"
#include "import/cif_space_group.h"
#include "import/import_frame.h"
#include "import/import_text_file.h"
#include "records/fixed_layout.h"
#include "records/text_utils.h"
#include "project/project.h"

namespace torval {

namespace {

constexpr int kExpoLineWidth = 260;
using ExpoLine = FixedText<kExpoLineWidth>;

// Reads lines from the current position to one that holds `cue` (after upper-casing when
// asked). Returns the cue's 1-based column, 0 at the end of the file.
int FindCue(ImportTextFile& file, std::string_view cue, bool upper_case, ExpoLine& line) {
  while (file.ReadLine(line.Span())) {
    if (upper_case) UpperCaseString(line.Span());
    const int at = FindSubstring(line.View(), cue);
    if (at > 0) return at;
  }
  return 0;
}

// A table row: column 5 holds ")".
bool IsAtomRow(const ExpoLine& line) { return line[4] == ')'; }

}  // namespace

int ImportExpoOutput(int n, const PathText& file_name) {
  ImportTextFile file;
  if (!OpenImportFile(n, file_name.View(), " Error opening EXPO output file", file)) return 1;
  const int offset = ImportAtomOffset(n);
  ImportRollback rollback;
  const auto s = static_cast<std::size_t>(n);
  PhaseTable& phases = g_phase_table;
  AtomList& atoms = g_atom_list;
  ExpoLine line;

  // Title: the line after the first line whose columns 2 to 5 are "****".
  if (n == 1) g_project_files.title.Assign("EXPO data");
  bool found = false;
  while (file.ReadLine(line.Span())) {
    if (line.View().substr(1, 4) == "****") {
      found = true;
      break;
    }
  }
  if (found && file.ReadLine(line.Span())) {
    LeftAdjust(line.Span());
    if (n == 1) g_project_files.title.AssignCut(line.View().substr(0, 20));
  } else {
    LogStatus("Title line not found");
    file.Rewind();
  }

  // Wavelength (slot 1 only).
  if (n == 1) {
    g_project_controls.alpha1 = 1.54051f;
    g_project_controls.alpha2 = 1.54433f;
    g_project_controls.alpha_ratio = 0.5f;
    const int at = FindCue(file, "WAVE", true, line);
    if (at == 0) {
      LogStatus("Wavelength not found");
      file.Rewind();
    } else {
      static const Layout kWaveLayout("(F10.0)");
      float lambda = 0.0f;
      if (!ReadFields(line.View().substr(static_cast<std::size_t>(at + 3)), kWaveLayout, {&lambda}) ||
          !(lambda > 0.0f)) {
        LogStatus("Wavelength not read");
        file.Rewind();
      } else {
        g_project_controls.alpha1 = lambda;
        g_project_controls.alpha2 = lambda;
        g_project_controls.alpha_ratio = 1.0f;
      }
    }
  }

  // Space group: the 20 characters after "SPACE", as they stand.
  phases.space_group[s].Assign("P 1");
  bool symbol_read = false;
  {
    const int at = FindCue(file, "SPACE", true, line);
    if (at == 0) {
      LogStatus("Spacegroup not found");
      file.Rewind();
    } else {
      SymbolText symbol;
      symbol.AssignCut(line.View().substr(static_cast<std::size_t>(at + 4)));
      if (symbol.IsBlank()) {
        LogStatus("Spacegroup not read");
        file.Rewind();
      } else {
        phases.space_group[s] = symbol;
        symbol_read = true;
      }
    }
  }

  // Cell: six fields of 8 characters after column 20 of the "Refined cell" line.
  auto& cell = phases.cell[s];
  cell = {0.0f, 10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f};
  if (FindCue(file, "Refined cell", false, line) == 0) {
    LogStatus("Unit cell not found");
    file.Rewind();
  } else {
    static const Layout kCellLayout("(20X,6F8.0)");
    std::array<float, 6> v{};
    const std::string as_written(TrimRight(line.View()));
    if (!ReadFields(line.View(), kCellLayout, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]})) {
      LogStatus("Unit cell not read");
      WriteConsoleLine(" Unit cell not read, the file is not imported: " + as_written);
      return 2;
    }
    std::array<float, 7> read_cell{};
    for (std::size_t i = 1; i <= 6; ++i) read_cell[i] = v[i - 1];
    const std::string fault = ImportCellFault(read_cell);
    if (!fault.empty()) {
      WriteConsoleLine(" " + fault + ", the file is not imported: " + as_written);
      return 2;
    }
    cell = read_cell;
    // An R symbol that names no axes is on hexagonal axes to the library; on a cell with
    // rhombohedral axes it is taken on those, as the console says.
    std::string written(phases.space_group[s].Trimmed());
    written.erase(0, written.find_first_not_of(' '));
    CifSymbol group;
    if (symbol_read && (written[0] == 'R' || written[0] == 'r') && RhombohedralAxesCell(cell) &&
        NormalizeCifSymbol(written, group) == kCifSymbolOk && TakeRhombohedralAxesOfCell(written, "", cell, group)) {
      phases.space_group[s] = group.symbol;
    }
    if (!ImportCellFitsGroup(n)) return 2;
  }

  // Atoms: the rows after the line that follows the "Serial" line, while column 5 holds ")".
  int index = offset;
  if (FindCue(file, "Serial", false, line) == 0) {
    LogStatus("Atom not found");
  } else if (file.ReadLine(line.Span())) {
    static const Layout kRowLayout("(4X,3X,A5,5F12.0)");
    while (file.ReadLine(line.Span()) && IsAtomRow(line)) {
      FixedText<5> name;
      std::array<float, 5> v{};  // x, y, z, B, occupancy
      if (!ReadFields(line.View(), kRowLayout, {&name, &v[0], &v[1], &v[2], &v[3], &v[4]})) {
        WriteConsoleLine(FormatFields(Layout("(' Atom line not read: ',A)"), {line.Trimmed()}));
        continue;
      }
      if (!ImportAtomRoom(index + 1)) break;
      ++index;
      const auto a = static_cast<std::size_t>(index);
      char symbol[2] = {name[0], name[1]};
      if (!(symbol[1] >= 'a' && symbol[1] <= 'z')) symbol[1] = ' ';
      atoms.atom_type[a] = GetElementNumber(std::string_view(symbol, 2));
      LabelText label;
      label.AssignCut(name.View().substr(0, 4));
      RemoveBlanks(label.Span());
      atoms.label[a] = label;
      auto& p = atoms.params[a];
      p = {};
      p[1] = v[0];
      p[2] = v[1];
      p[3] = v[2];
      p[5] = v[3];
      p[4] = v[4];
    }
  }

  if (index < 1) LogStatus("No atoms found");
  phases.atom_count[s] = index - offset;
  g_job_control.phase_count = n;
  file.Close();
  rollback.Keep();
  return 0;
}

}  // namespace torval

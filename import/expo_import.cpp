#include "import/expo_import.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/model/elements.h"
#include "import/cif_import.h"
#include "import/cif_space_group.h"
#include "import/group_choice.h"
#include "import/import_frame.h"
#include "import/import_text_file.h"
#include "import/origin_choice.h"
#include "records/fixed_layout.h"
#include "records/text_utils.h"
#include "project/project.h"

namespace torval {

namespace {

constexpr int kExpoLineWidth = 260;
using ExpoLine = FixedText<kExpoLineWidth>;

// Reads lines from the current position to one that holds `cue` (in any case when
// `any_case`; `line` keeps the case it has in the file). Returns the cue's 1-based column, 0 at
// the end of the file.
int FindCue(ImportTextFile& file, std::string_view cue, bool any_case, ExpoLine& line) {
  while (file.ReadLine(line.Span())) {
    ExpoLine searched = line;
    if (any_case) UpperCaseString(searched.Span());
    const int at = FindSubstring(searched.View(), cue);
    if (at > 0) return at;
  }
  return 0;
}

// A table row: column 5 holds ")".
bool IsAtomRow(const ExpoLine& line) { return line[4] == ')'; }

// The symbol of the line that holds the cue "SPACE" (in any case), `at` the cue's 1-based
// column: the rest of the line, after a word "group" (in any case) and a ":" or "=" that
// follows it ("Space group: P 21/c"), without the blanks around it.
std::string SymbolAfterCue(const ExpoLine& line, int at) {
  std::string_view text = TrimRight(line.View().substr(static_cast<std::size_t>(at + 4)));
  const auto skip_blanks = [&text] { text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t"))); };
  skip_blanks();
  std::string head(text.substr(0, std::min<std::size_t>(text.size(), 5)));
  for (char& c : head) UpperCaseChar(c);
  if (head == "GROUP") {
    text.remove_prefix(5);
    skip_blanks();
    if (text.starts_with(":") || text.starts_with("=")) text.remove_prefix(1);
    skip_blanks();
  }
  return std::string(text);
}

// The origin of the symbol's group: for a group of two origin choices that the symbol names
// as origin choice 1, the shift the atoms take to the library's origin (at the centre of
// symmetry); a symbol that names neither is taken in origin choice 2, the library's (the atoms
// may yet tell origin choice 1: NameOriginOfSymbol), and `open` is set. False, with the reason on
// the console, for origin choice 1 of a group that the origin table does not hold.
bool TakeOriginOfSymbol(const std::string& written, const CifSymbol& group, std::array<float, 3>& shift,
                        bool& open) {
  open = false;
  shift = {0.0f, 0.0f, 0.0f};
  const int entry = FindOriginChoiceGroup(group.symbol);
  const std::string name(group.symbol.Trimmed());
  if (group.origin_choice == 1) {
    if (entry <= 0) {
      WriteConsoleLine(" The symbol " + written + " names origin choice 1, but " + name +
                       " is none of the 24 groups with two origin choices: the file is not imported");
      return false;
    }
    GetOriginShift(entry, shift[0], shift[1], shift[2]);
  } else if (group.origin_choice == 0 && entry > 0) {
    open = true;
  }
  return true;
}

// The origin of a symbol that names neither of its group's two (TakeOriginOfSymbol's `open`),
// once the file's atoms are read for slot n: origin choice 1 when
// they are a cell written out there and not in origin choice 2 (OriginChoiceOneOfWholeCell,
// `shift` then its shift), else origin choice 2; the console says which.
void NameOriginOfSymbol(const std::string& written, int n, const ImportAtoms& atoms, std::array<float, 3>& shift) {
  const std::string none = " The symbol " + written + " names no origin choice of the two of " +
                           std::string(g_phase_table.space_group[static_cast<std::size_t>(n)].Trimmed());
  NameOriginChoiceTaken(none, OriginChoiceOneOfWholeCell(n, atoms, shift));
}

}  // namespace

int ImportExpoOutput(int n, const PathText& file_name) {
  ImportTextFile file;
  if (!OpenImportFile(n, file_name.View(), " Error opening EXPO output file", file)) return 1;
  const int offset = ImportAtomOffset(n);
  ImportRollback rollback;
  const auto s = static_cast<std::size_t>(n);
  PhaseTable& phases = g_phase_table;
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

  // Space group: the symbol after "SPACE", read as the CIF and SHELX imports read symbols
  // (P21/c, P 21/c, P 1 21/c 1, F d -3 m:1). A line of the cue whose text does not read as a
  // symbol (a word such as "space" in the listing's prose) is passed over; when no line gives
  // a symbol, those that give text refuse the file, each named with its reason: the phase
  // would have no symmetry the listing means.
  phases.space_group[s].Assign("P 1");
  CifSymbol group;
  std::string written;
  std::array<float, 3> origin_shift{};
  bool origin_open = false;
  {
    bool cue_found = false;
    bool taken = false;
    std::vector<std::string> refusals;  // the reason and the line of each symbol that does not read
    int at = 0;
    while (!taken && (at = FindCue(file, "SPACE", true, line)) != 0) {
      cue_found = true;
      written = SymbolAfterCue(line, at);
      if (written.empty()) continue;
      if (NormalizeCifSymbol(written, group) == kCifSymbolOk) {
        taken = true;
      } else {
        std::string_view as_written = line.Trimmed();
        as_written.remove_prefix(std::min(as_written.size(), as_written.find_first_not_of(" \t")));
        refusals.push_back(" " + group.reason + ", the file is not imported: " + std::string(as_written));
      }
    }
    if (taken) {
      if (!TakeOriginOfSymbol(written, group, origin_shift, origin_open)) {
        LogStatus("Error in spacegroup symbol");
        return 2;
      }
      phases.space_group[s] = group.symbol;
    } else if (!refusals.empty()) {
      for (const std::string& refusal : refusals) WriteConsoleLine(refusal);
      LogStatus("Error in spacegroup symbol");
      return 2;
    } else {
      LogStatus(cue_found ? "Spacegroup not read" : "Spacegroup not found");
      written.clear();
      group = CifSymbol{};
      file.Rewind();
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
    if (!written.empty() && TakeRhombohedralAxesOfCell(written, "", cell, group)) {
      phases.space_group[s] = group.symbol;
    }
    if (!ImportCellFitsGroup(n)) return 2;
  }

  // Atoms: the rows after the line that follows the "Serial" line, while column 5 holds ")";
  // all of them, up to what an import reads.
  ImportAtoms atoms;
  // Names whose two letters in capitals name another element than their first letter does.
  std::vector<std::string> first_letter;
  // Rows whose occupancy field (columns 61 to 72) is blank: each atom stands for its whole site.
  std::vector<bool> full_site;
  std::vector<std::string> unlisted;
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
      if (!ImportAtomRowsWithinLimit(static_cast<int>(atoms.size()) + 1)) return 2;
      const std::string_view occupancy_field = line.View().size() > 60 ? line.View().substr(60, 12) : std::string_view();
      const bool blank = occupancy_field.find_first_not_of(" \t") == std::string_view::npos;
      full_site.push_back(blank);
      if (blank) {
        v[4] = 1.0f;
        unlisted.push_back(ImportTextOnOneLine(std::string(name.Trimmed())));
      }
      ImportAtom& atom = atoms.emplace_back();
      char symbol[2] = {name[0], name[1]};
      if (!(symbol[1] >= 'a' && symbol[1] <= 'z')) symbol[1] = ' ';
      atom.type = GetElementNumber(std::string_view(symbol, 2));
      if (symbol[1] == ' ' && name[1] >= 'A' && name[1] <= 'Z') {
        const char two[2] = {name[0], static_cast<char>(name[1] - 'A' + 'a')};
        if (GetElementNumber(std::string_view(two, 2)) > 0) {
          first_letter.push_back(ImportTextOnOneLine(std::string(name.Trimmed())) + " " + symbol[0] + " (not " +
                                 std::string(two, 2) + ")");
        }
      }
      LabelText label;
      label.AssignCut(name.View().substr(0, 4));
      RemoveBlanks(label.Span());
      atom.label = label;
      auto& p = atom.params;
      p = {};
      p[1] = v[0];
      p[2] = v[1];
      p[3] = v[2];
      p[5] = v[3];
      p[4] = v[4];
    }
  }

  if (!unlisted.empty()) {
    WriteConsoleLine(" Atoms without a listed occupancy stand for their whole sites: " +
                     ImportCutList(unlisted, ", ", " atoms"));
  }
  if (!first_letter.empty()) {
    WriteConsoleLine(" Elements taken from the first letter of the atom names, as the listing writes the second "
                     "letter of an element in lower case: " +
                     ImportCutList(first_letter, ", ", " atoms"));
  }

  // The listing's occupancy is the atom's share of the general position, as in SHELX: Si on
  // the twofold axis of quartz is listed 0.5. The atom list holds the fraction of the site.
  // A listing of the whole cell under its group's symbol gives each atom's fraction of its site as
  // P 1 has it, one reading for the whole listing (ImportSharesOfFile). Then each place is kept
  // once, at the fraction of its first atom; an image beside an asymmetric unit is named and
  // left out as well. Only then are the atoms counted against the atom list.
  if (origin_open) NameOriginOfSymbol(written, n, atoms, origin_shift);
  MoveAtomsToLibraryOrigin(atoms, origin_shift, group);
  ImportSharesOfFile(n, atoms, full_site, "listed occupancy");
  const bool none = atoms.empty();
  KeepEachPlaceOnce(n, atoms);
  if (!StoreImportedAtoms(n, offset, atoms)) return 2;

  if (none) LogStatus("No atoms found");
  g_job_control.phase_count = n;
  file.Close();
  rollback.Keep();
  return 0;
}

}  // namespace torval

/*
 * Gives the structure imports their common steps: opening the file, checking its cell and symbol,
 * converting occupancies, storing atoms and explaining a failure. Atoms gathered in an ImportAtoms
 * list reach the global atom list through StoreImportedAtoms, behind those of the phases already
 * there, and the phase table takes their count. Refusals for want of room add to a running
 * counter, which ImportPhaseFailure compares before and after an import to find the cause.
 * ImportRollback copies the project's state when built and puts it back when destroyed unless told
 * to keep the changes. The last part spreads a space group symbol written without blanks into
 * separate fields.
 */
#include "import/import_frame.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "import/group_choice.h"
#include "import/import_text_file.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/geometry.h"
#include "records/text_utils.h"
#include "spacegroup/site_count.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symbol_interpreter.h"
#include "project/project.h"

namespace torval {

// True leaves `file` open with content in it. An `n` outside 1 to kMaxPhases writes `open_error`
// alone; the other failures add the file's name and the reason to it.
bool OpenImportFile(int n, std::string_view path, std::string_view open_error, ImportTextFile& file) {
  if (n < 1 || n > kMaxPhases) {
    WriteConsoleLine(open_error);
    return false;
  }
  const std::string native = NativePath(path);
  std::string why;
  if (!file.Open(path)) {
    why = WholeFileFailure(native, ImportTextFile::kMaxBytes, "a structure file");
  } else if (file.Empty()) {
    why = "it is empty";
  }
  if (why.empty()) return true;
  // An empty file did open, so it is closed here before the failure is returned.
  file.Close();
  WriteConsoleLine(std::string(open_error) + " " + NameInFolderText(native) + ": " + why);
  return false;
}

namespace {

// Atoms ImportAtomRoom refused since the program started.
int g_refused_atoms = 0;

}  // namespace

// An empty result means success: status 0, at least one atom in slot n and no atom refused.
// Otherwise the result is a sentence on the cause, followed by the console lines the import wrote.
std::string ImportPhaseFailure(const std::function<int()>& import, int n, std::string_view file, std::string_view kind) {
  std::vector<std::string> lines;
  int status = 0;
  // Both counters run on from import to import, so a refusal by this one shows only as a
  // difference from the value taken before it.
  const int refused_before = g_refused_atoms;
  const int misfits_before = ImportCellMisfitCount();
  {
    ConsoleRecorder recorder;
    status = import();
    // The lines are copied out here because the recorder ends with this block.
    lines = recorder.Lines();
  }
  const bool cut = g_refused_atoms != refused_before;
  // A slot number out of range counts as no atoms, so even status 0 then gives a failure text.
  const int atoms = n >= 1 && n <= kMaxPhases ? g_phase_table.atom_count[static_cast<std::size_t>(n)] : 0;
  if (status == 0 && atoms > 0 && !cut) return {};
  std::string text(file);
  // The order of the cases decides which cause is named: a misfitting cell comes before want of
  // room, and both before the general "cannot be read". The misfit case also needs a failing
  // status, since its counter alone does not show that the import stopped.
  if (status != 0 && ImportCellMisfitCount() != misfits_before) {
    // The file was read: what it gives does not hold together.
    text += " gives a cell that does not fit its space group.";
  } else if (cut) {
    // The file was read, and its atoms refused for want of room.
    text += " holds more atoms than the atom list has room for.";
  } else if (status != 0) {
    text += " cannot be read as " + std::string(kind) + ".";
  } else {
    text += " holds no atoms that can be read as " + std::string(kind) + ".";
  }
  for (const std::string& line : lines) {
    // A status line ("* " and its time) repeats in the notes what the box says.
    if (line.rfind("* ", 0) != 0) text += "\n" + line;
  }
  return text;
}

// The number of entries in use before the new atoms, which then begin at offset + 1. For n above 1
// the phases 1 to phase_count are summed: counts of 10 and 5 give 15, and the first new atom goes
// to entry 16. Counts below 1 or above kMaxAtoms are passed over, and the sum is held at
// kMaxAtoms.
int ImportAtomOffset(int n) {
  if (n <= 1) return 0;
  const int phases = std::clamp(g_job_control.phase_count, 0, kMaxPhases);
  int total = 0;
  for (int p = 1; p <= phases; ++p) {
    const int count = g_phase_table.atom_count[static_cast<std::size_t>(p)];
    if (count > 0 && count <= kMaxAtoms) total += count;
  }
  return std::min(total, kMaxAtoms);
}

// `index` is the 1-based entry in the whole atom list, not the atom's number within its phase.
// Each refused call adds one to the counter and writes a line.
bool ImportAtomRoom(int index) {
  if (index >= 1 && index <= kMaxAtoms) return true;
  static const Layout refused("(' Too many atoms: the atom list holds',I4,', further atoms are not read')");
  ++g_refused_atoms;
  WriteConsoleLine(FormatFields(refused, {kMaxAtoms}));
  return false;
}

bool ImportAtomRowsWithinLimit(int rows) {
  if (rows <= kMaxImportAtomRows) return true;
  WriteConsoleLine(" The file lists more than " + std::to_string(kMaxImportAtomRows) +
                   " atoms, the most an import reads: the file is not imported");
  return false;
}

// Stores all of the atoms or none: the room is checked before the first write, so a refusal leaves
// the atom list and the phase's count as they were. The caller must give an `n` within the phase
// table, as it is used as an index without a test.
bool StoreImportedAtoms(int n, int offset, const ImportAtoms& atoms) {
  const int count = static_cast<int>(atoms.size());
  // Subtracting on the right keeps offset + count from overflowing. With a negative offset already
  // refused, the difference cannot exceed kMaxAtoms.
  if (offset < 0 || count > kMaxAtoms - offset) {
    // One step for the whole file, whatever the number of atoms: ImportPhaseFailure asks only
    // whether the counter moved.
    ++g_refused_atoms;
    WriteConsoleLine(" Too many atoms: the file gives " + std::to_string(count) + (count == 1 ? " atom" : " atoms") +
                     ", each place kept once, and the atom list holds " + std::to_string(kMaxAtoms) +
                     (offset > 0 ? " with " + std::to_string(offset) + " taken by the phases before" : std::string()) +
                     ": the file is not imported");
    return false;
  }
  AtomList& list = g_atom_list;
  for (int r = 0; r < count; ++r) {
    const ImportAtom& atom = atoms[static_cast<std::size_t>(r)];
    // The atom list counts from 1 and `atoms` from 0: with offset 10 the first atom goes to entry
    // 11.
    const auto i = static_cast<std::size_t>(offset + r + 1);
    list.label[i] = atom.label;
    list.atom_type[i] = atom.type;
    list.params[i] = atom.params;
    list.params_esd[i] = atom.esd;
    // These three fields do not come from the file. They are cleared so that an entry used before
    // keeps nothing of its former atom.
    list.params_cw[i] = {};
    list.site[i] = {};
    list.record[i] = 0;
  }
  g_phase_table.atom_count[static_cast<std::size_t>(n)] = count;
  return true;
}

std::array<float, 3> ImportReciprocalLengths(const std::array<float, 7>& cell) {
  std::array<float, 6> direct{};
  std::array<float, 6> reciprocal{};
  // Cells are held in entries 1 to 6 with entry 0 unused, while the reciprocal cell routine takes
  // them from 0.
  for (std::size_t i = 0; i < 6; ++i) direct[i] = cell[i + 1];
  int cell_status = 0;
  ComputeReciprocalCell(direct, reciprocal, &cell_status);
  if (cell_status != 0) {
    WriteConsoleLine(" Invalid unit cell: anisotropic displacement parameters set to 0");
  }
  return {reciprocal[0], reciprocal[1], reciprocal[2]};
}

// General format drops trailing zeros and uses a point whatever the locale: 90.0 gives "90", and
// 5.1 held as a float gives "5.1" at six digits. `digits` must be small enough for the text to fit
// the 64 characters.
std::string ImportNumberText(double value, int digits) {
  std::array<char, 64> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, digits);
  return std::string(text.data(), end.ptr);
}

// Empty for a usable cell. The values are tested one by one first, so that the reciprocal cell is
// computed only from finite positive lengths and angles between 0 and 180, both ends excluded.
std::string ImportCellFault(const std::array<float, 7>& cell) {
  bool usable = true;
  for (std::size_t i = 1; i <= 6; ++i) usable = usable && std::isfinite(cell[i]);
  for (std::size_t i = 1; i <= 3; ++i) usable = usable && cell[i] > 0.0f;
  for (std::size_t i = 4; i <= 6; ++i) usable = usable && cell[i] > 0.0f && cell[i] < 180.0f;
  if (usable) {
    std::array<float, 6> direct{};
    std::array<float, 6> reciprocal{};
    for (std::size_t i = 0; i < 6; ++i) direct[i] = cell[i + 1];
    int status = 0;
    ComputeReciprocalCell(direct, reciprocal, &status);
    // Squares of the lengths and of the reciprocal lengths make the metrics.
    const auto square_held = [](float v) {
      const float s = v * v;
      return std::isfinite(s) && s >= std::numeric_limits<float>::min();
    };
    // Angles that are each in range may still close no cell, such as 30, 30 and 90, where the
    // third exceeds the sum of the others. The status of the reciprocal cell is what tells this.
    usable = status == 0;
    for (std::size_t i = 0; i < 3; ++i) usable = usable && square_held(direct[i]) && square_held(reciprocal[i]);
  }
  if (usable) return {};
  return "The cell " + ImportCellText(cell) + " has no metric";
}

std::string ImportCellText(const std::array<float, 7>& cell) {
  static constexpr std::array<const char*, 6> kNames{"a", "b", "c", "alpha", "beta", "gamma"};
  std::string text;
  for (std::size_t i = 0; i < 6; ++i) {
    text += std::string(i == 0 ? "" : ", ") + kNames[i] + " = " + ImportNumberText(cell[i + 1]);
  }
  return text;
}

// The parser takes its symbol by reference, so it works on a copy and the caller's symbol stays as
// written. Just the two statuses named here count as a refusal; another nonzero status does not.
bool ImportSymbolRefused(const SymbolText& symbol) {
  SymbolText probe = symbol;
  int status = 0;
  ParseSpaceGroupSymbol(probe, status);
  return status == kSymbolBadCharacter || status == kSymbolRejected;
}

// Asks more than ImportSymbolRefused does: the symbol must also yield at least one operator.
bool ImportSymbolBuilds(const SymbolText& symbol) {
  // A symbol the interpreter refuses is told without the library's console lines.
  if (ImportSymbolRefused(symbol)) return false;
  SymbolText probe = symbol;
  int count = 0;
  OperatorTable ops;
  BuildSpaceGroupOperators(probe, count, ops);
  return count >= 1;
}

namespace {

// The order of the site's symmetry of each atom in the space group and cell of phase slot n
// (SiteSymmetryCount), 1 for an atom whose `full_site` is true; empty when the library builds no
// operators for the slot's symbol.
std::vector<int> SiteOrdersOfSlot(int n, const ImportAtoms& atoms, const std::vector<bool>& full_site) {
  const auto s = static_cast<std::size_t>(n);
  OperatorTable operators;
  int count = 0;
  SymbolText symbol = g_phase_table.space_group[s];
  BuildSpaceGroupOperators(symbol, count, operators);
  if (count < 1) return {};
  const CellMetric metric = MakeCellMetric(g_phase_table.cell[s]);
  std::vector<int> orders(atoms.size(), 1);
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    // `full_site` may be shorter than `atoms`; an atom beyond its end counts as not marked. A
    // marked atom keeps order 1, so multiplying by the order leaves its value alone.
    if (k < full_site.size() && full_site[k]) continue;
    const auto& p = atoms[k].params;
    // The floor of 1 keeps a count of 0 from wiping out an occupancy when it is used as a factor.
    orders[k] = std::max(1, SiteSymmetryCount(p[1], p[2], p[3], operators, count, metric));
  }
  return orders;
}

}  // namespace

// `place[k]` is the index of the atom that stands for atom k's place, and an atom with
// `one_with[k]` other than k is not added. Each remaining share times its site order goes to its
// place: two atoms of share 0.125 on a site of order 4 add 0.5 each and fill it to 1. Lists of
// unequal length, or a symbol without operators, give false.
bool SharesFillEverySite(int n, const ImportAtoms& atoms, const std::vector<bool>& full_site,
                         const std::vector<std::size_t>& place, const std::vector<std::size_t>& one_with) {
  if (atoms.empty() || n < 1 || n > kMaxPhases || place.size() != atoms.size() || one_with.size() != atoms.size()) {
    return false;
  }
  const std::vector<int> orders = SiteOrdersOfSlot(n, atoms, full_site);
  if (orders.empty()) return false;
  std::vector<double> filled(atoms.size(), 0.0);
  bool special = false;
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    if (one_with[k] != k || place[k] >= atoms.size()) continue;
    filled[place[k]] += static_cast<double>(atoms[k].params[4]) * orders[k];
    special = special || orders[k] > 1;
  }
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    // Within the rounding of shares written to four places.
    if (place[k] == k && !(std::fabs(filled[k] - 1.0) <= 0.001 * orders[k])) return false;
  }
  // Without an atom on a special position every order is 1, and shares and site fractions are the
  // same numbers. Full places then say nothing about which was meant, so the answer is false.
  return special;
}

// Changes the occupancies in place, so a second call on the same atoms would multiply them again.
// A share of 0.25 on a site of order 4 becomes 1; a share of 0.5 there becomes 2, is named in a
// console line and is set to 1.
void ImportSharesToSites(int n, ImportAtoms& atoms, const std::vector<bool>& full_site, std::string_view name) {
  if (atoms.empty() || n < 1 || n > kMaxPhases) return;
  // `order` 0: the value is the fraction of the site as it stands, not multiplied by an order.
  const auto take_at_most_full_site = [name](ImportAtom& atom, float share, int order) {
    auto& p = atom.params;
    // Above 1 by more than the rounding of a share written to four places.
    if (!(p[4] > 1.001f)) return;
    const std::string read = order > 0 ? " on a site of symmetry order " + std::to_string(order) + " is occupancy " +
                                             ImportNumberText(p[4]) + ","
                                       : " is";
    WriteConsoleLine(" Atom " + atom.label.Str() + ": " + std::string(name) + " " + ImportNumberText(share) + read +
                     " more than the full site: occupancy 1 taken");
    p[4] = 1.0f;
  };
  const std::vector<int> orders = SiteOrdersOfSlot(n, atoms, full_site);
  // Without operators there is no order to multiply by: the values stay as read, apart from those
  // above the full site, which are still cut to 1.
  if (orders.empty()) {
    WriteConsoleLine(" Occupancies kept as the " + std::string(name) + " of the file: no symmetry for " +
                     std::string(g_phase_table.space_group[static_cast<std::size_t>(n)].Trimmed()));
    for (ImportAtom& atom : atoms) take_at_most_full_site(atom, atom.params[4], 0);
    return;
  }
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    auto& p = atoms[k].params;
    // Kept from before the multiplication, because the console line gives the number as the file
    // has it beside the occupancy it leads to.
    const float share = p[4];
    p[4] *= static_cast<float>(orders[k]);
    const bool multiplied = !(k < full_site.size() && full_site[k]);
    take_at_most_full_site(atoms[k], share, multiplied ? orders[k] : 0);
  }
}

// The member initialisers read the globals, so building a Saved takes the snapshot. State that an
// import changes and that is not listed here is not restored; a field added here needs its own
// line in the destructor.
struct ImportRollback::Saved {
  PhaseTable phases = g_phase_table;
  AtomList atoms = g_atom_list;
  TitleText title = g_project_files.title;
  float alpha1 = g_project_controls.alpha1;
  float alpha2 = g_project_controls.alpha2;
  float alpha_ratio = g_project_controls.alpha_ratio;
  int phase_count = g_job_control.phase_count;
};

ImportRollback::ImportRollback() : saved_(std::make_unique<Saved>()) {}

// Runs on every way out of the scope, an early return included, so an import that fails halfway
// leaves none of the listed state changed. With `keep_` set the changes stand.
ImportRollback::~ImportRollback() {
  if (keep_) return;
  const Saved* saved = saved_.get();
  g_phase_table = saved->phases;
  g_atom_list = saved->atoms;
  g_project_files.title = saved->title;
  g_project_controls.alpha1 = saved->alpha1;
  g_project_controls.alpha2 = saved->alpha2;
  g_project_controls.alpha_ratio = saved->alpha_ratio;
  g_job_control.phase_count = saved->phase_count;
}

void ShowImportProgress(std::string_view caption, std::string_view text) {
  if (g_project_files.debug_mode != 1) return;
  static const Layout layout("(1X,A,': ',A)");
  WriteConsoleLine(FormatFields(layout, {TrimRight(caption), TrimRight(text)}));
}

namespace {

constexpr int kMaxCompactLength = 20;

// The symbol's characters upper-cased, 1-based, blank beyond its length; and the result built
// field by field.
class CompactSymbol {
 public:
  // The text may have at most kMaxCompactLength characters, which the caller checks, as `w_` is
  // filled without a bounds test. The result starts as the lattice letter alone.
  explicit CompactSymbol(std::string_view text) {
    w_.fill(' ');
    n_ = static_cast<int>(text.size());
    for (int i = 1; i <= n_; ++i) {
      char c = text[static_cast<std::size_t>(i - 1)];
      UpperCaseChar(c);
      w_[static_cast<std::size_t>(i)] = c;
      if (c == '/') slash_ = true;
    }
    result_.assign(1, w_[1]);
  }

  // A position outside the array, or past the symbol's end, reads as a blank. The converters can
  // therefore look ahead without testing the length first.
  char At(int i) const { return i >= 1 && i < static_cast<int>(w_.size()) ? w_[static_cast<std::size_t>(i)] : ' '; }
  int Length() const { return n_; }
  bool HasSlash() const { return slash_; }
  bool HasMinus() const { return minus_; }
  void SetMinus() { minus_ = true; }
  void NewField(char c) {
    result_ += ' ';
    result_ += c;
  }
  void Join(char c) { result_ += c; }
  void SetWhole(std::string_view text) { result_.assign(text); }
  const std::string& Result() const { return result_; }

 private:
  std::array<char, kMaxCompactLength + 8> w_{};
  int n_ = 0;
  bool slash_ = false;
  bool minus_ = false;
  std::string result_;
};

bool IsLatticeLetter(char c) { return std::string_view("PABCFIR").find(c) != std::string_view::npos; }

// Two fields of one character each from position q on; a "1" directly after a field's
// character joins that field when `screw` is set.
void TwoFields(CompactSymbol& s, int q, bool screw) {
  for (int k = 0; k < 2; ++k) {
    s.NewField(s.At(q));
    if (screw && s.At(q + 1) == '1') {
      s.Join('1');
      ++q;
    }
    ++q;
  }
}

// Here `p` is the position of the axis already written. P212121 becomes "P 21 21 21", P21/c
// becomes "P 21/C" and P213 becomes "P 21 3".
void ConvertTwo(CompactSymbol& s, int p) {
  const int n = s.Length();
  if (p >= n) return;
  if (s.At(p + 1) == '1') {
    s.Join('1');
    ++p;
    if (p >= n) return;
  }
  const int q = p + 1;
  if (s.At(q) == '3') {
    s.NewField('3');
  } else if (s.At(q) == '/') {
    s.Join('/');
    s.Join(s.At(q + 1));
  } else {
    TwoFields(s, q, true);
  }
}

void ConvertLetter(CompactSymbol& s, int p) {
  if (p >= s.Length()) return;
  TwoFields(s, p + 1, true);
}

// A minus after the letter is skipped, so Fm-3m becomes "F M 3 M", the cubic form without the
// sign. Other symbols give two more fields: Pna21 becomes "P N A 21".
void ConvertMirrorLetter(CompactSymbol& s, int p) {
  const int n = s.Length();
  if (p >= n) return;
  int q = p + 1;
  if (s.At(q) == '-') ++q;
  if (s.At(q) == '3') {
    s.NewField('3');
    if (q < n) s.NewField(s.At(q + 1));
    return;
  }
  TwoFields(s, q, true);
}

// The length decides whether a digit after the 3 is its screw or the next field: P31 stays "P 31"
// and P3121 becomes "P 31 2 1", but P321 becomes "P 3 2 1". After a minus the digit is not joined
// at length 5, so P-31m becomes "P -3 1 M". On an R lattice one field follows.
void ConvertThree(CompactSymbol& s, int p, char lattice) {
  const int n = s.Length();
  if (p >= n) return;
  const char d = s.At(p + 1);
  if (lattice == 'R') {
    s.NewField(d);
    return;
  }
  if ((d == '1' || d == '2') && n == 3) {
    s.Join(d);
    return;
  }
  if ((d == '1' || d == '2') && n == 5 && !s.HasMinus()) {
    s.Join(d);
    ++p;
  }
  TwoFields(s, p + 1, false);
}

void ConvertFour(CompactSymbol& s, int p) {
  const int n = s.Length();
  if (p >= n) return;
  const char d = s.At(p + 1);
  const auto next_are = [&s](int from, std::string_view chars) {
    for (std::size_t k = 0; k < chars.size(); ++k) {
      if (s.At(from + static_cast<int>(k)) != chars[k]) return false;
    }
    return true;
  };
  // Up to the slash and the letter after it, the symbol is one field: I41/amd becomes "I 41/A M
  // D", and P4/mmm becomes "P 4/M M M".
  if (s.HasSlash()) {
    if (d == '1' || d == '2') {
      s.Join(d);
      ++p;
    }
    s.Join(s.At(p + 1));
    s.Join(s.At(p + 2));
    p += 2;
    if (p < n) TwoFields(s, p + 1, false);
    return;
  }
  if (s.HasMinus()) {
    if (d == '3') {
      s.NewField('3');
      s.NewField(s.At(p + 2));
    } else {
      TwoFields(s, p + 1, true);
    }
    return;
  }
  if (d == '1' || d == '2' || d == '3') {
    // Cubic symbols are tested first: P4232 has the length of P4222, and the later tests on a 2
    // would split it as "P 42 3 2" only by chance of their order.
    if (next_are(p + 2, "32")) {
      s.Join(d);
      s.NewField('3');
      s.NewField('2');
    } else if (n == 3) {
      s.Join(d);
    } else if (d == '3') {
      // A 3 after the 4 is a screw when "212" or "22" follows, as in P43212 and P4322. Otherwise
      // it is the cubic threefold axis: P432 becomes "P 4 3 2".
      if (next_are(p + 2, "212")) {
        s.Join('3');
        s.NewField('2');
        s.Join('1');
        s.NewField('2');
      } else if (next_are(p + 2, "22")) {
        s.Join('3');
        s.NewField('2');
        s.NewField('2');
      } else {
        s.NewField('3');
        s.NewField(s.At(p + 2));
      }
    } else if (d == '1') {
      s.Join('1');
      TwoFields(s, p + 2, true);
    } else if (n == 4) {
      s.NewField('2');
      s.NewField('2');
    } else if (n == 6) {
      s.Join('2');
      s.NewField('2');
      s.Join('1');
      s.NewField('2');
    } else if (n == 5 && s.At(p + 2) == '1') {
      s.NewField('2');
      s.Join('1');
      s.NewField('2');
    } else {
      s.Join('2');
      TwoFields(s, p + 2, false);
    }
    return;
  }
  s.NewField(d);
  s.NewField(s.At(p + 2));
}

void ConvertSix(CompactSymbol& s, int p) {
  const int n = s.Length();
  if (p >= n) return;
  const char d = s.At(p + 1);
  if (d == '1' || d == '3' || d == '4' || d == '5') {
    s.Join(d);
    ++p;
    if (p >= n) return;
  } else if (d == '2') {
    if (n == 5 && !s.HasMinus()) {
      s.SetWhole("P 62 2 2");
      return;
    }
    if (n == 3) {
      s.SetWhole("P 62");
      return;
    }
    s.NewField('2');
    ++p;
  }
  const int q = p + 1;
  if (s.At(q) == '/') {
    s.Join('/');
    s.Join(s.At(q + 1));
    if (q + 2 <= n) {
      s.NewField(s.At(q + 2));
      if (q + 3 <= n) s.NewField(s.At(q + 3));
    }
  } else {
    s.NewField(s.At(q));
    if (q + 1 <= n) s.NewField(s.At(q + 1));
  }
}

}  // namespace

// Works in place on a symbol without blanks between its fields, in either case. The result is
// longer than the input (Pnma becomes "P N M A"), so the span needs blanks to spare, or the end is
// cut off. A symbol that is blank, too long or without a lattice letter in front loses just its
// brackets and leading blanks.
void ConvertCompactSpaceGroupSymbol(std::span<char> symbol) {
  // 1. Brackets out, left-adjusted.
  std::size_t kept = 0;
  for (const char c : symbol) {
    // `kept` never runs ahead of the character being read, so moving characters forward overwrites
    // none still to come.
    if (c != '(' && c != ')') symbol[kept++] = c;
  }
  std::fill(symbol.begin() + static_cast<std::ptrdiff_t>(kept), symbol.end(), ' ');
  LeftAdjust(symbol);
  const std::string_view text(symbol.data(), symbol.size());
  const int n = TrimmedLength(text);
  if (n == 0 || n > kMaxCompactLength) return;

  // 2. Only symbols that begin with a lattice letter.
  CompactSymbol s(text.substr(0, static_cast<std::size_t>(n)));
  const char lattice = s.At(1);
  if (!IsLatticeLetter(lattice)) return;

  // 3.-12. The fields, from w2 on.
  int p = 2;
  if (s.At(2) == '1') {
    s.NewField('1');
  } else {
    bool go_on = true;
    if (s.At(2) == '-') {
      s.SetMinus();
      s.NewField('-');
      p = 3;
      if (s.At(3) == '1') {
        s.Join('1');
        go_on = false;
      }
    }
    const char c = s.At(p);
    if (go_on && std::string_view("2346BCMAND").find(c) != std::string_view::npos) {
      // After a minus the axis belongs to the field the minus opened, as in "P -4 3 M"; otherwise
      // it opens the field itself.
      if (s.HasMinus()) {
        s.Join(c);
      } else {
        s.NewField(c);
      }
      switch (c) {
        case '2': ConvertTwo(s, p); break;
        case 'B':
        case 'C': ConvertLetter(s, p); break;
        case '3': ConvertThree(s, p, lattice); break;
        case '4': ConvertFour(s, p); break;
        case '6': ConvertSix(s, p); break;
        default: ConvertMirrorLetter(s, p); break;
      }
    }
  }
  // `text` views this same span, but CompactSymbol holds its own copy of the characters, so the
  // span can be blanked before the result is written.
  std::fill(symbol.begin(), symbol.end(), ' ');
  const std::string& result = s.Result();
  std::copy_n(result.begin(), std::min(result.size(), symbol.size()), symbol.begin());
}

}  // namespace torval

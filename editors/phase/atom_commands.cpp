/*
 * Edits the shared atom list, in which the atoms of all phases lie one after another, and decides
 * which labels and types the atom dialogs accept. Adding, deleting and copying shift the entries
 * of the later phases too, and must then update both the phase's atom_count and atom_total, while
 * a move reorders entries inside the phase only. The commands check their arguments before
 * touching the list, so a result other than kAtomsDone means nothing was changed.
 */
#include "editors/phase/atom_commands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "editors/phase/phase_atoms.h"
#include "editors/phase/phase_editor.h"
#include "engine/run/input_refusals.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Every field of one atom, for moving whole entries.
struct AtomEntry {
  // The defaults describe an empty atom, which is what opened and vacated places are filled with.
  // A field added here also belongs in TakeEntry, which fills the members by position, and in
  // PutEntry, or it stays behind when atoms move.
  LabelText label;
  int atom_type = 0;
  Reals1<kAtomParams> params{};
  Reals1<kAtomParams> params_cw{};
  Reals1<kAtomParams> params_esd{};
  Ints1<kAtomSiteIntegers> site{};
  int record = 0;  // the atom records it was read from; 0: none
};

AtomEntry TakeEntry(int j) {
  const AtomList& a = g_atom_list;
  return {a.label[U(j)], a.atom_type[U(j)], a.params[U(j)], a.params_cw[U(j)], a.params_esd[U(j)], a.site[U(j)],
          a.record[U(j)]};
}

void PutEntry(int j, const AtomEntry& e) {
  AtomList& a = g_atom_list;
  a.label[U(j)] = e.label;
  a.atom_type[U(j)] = e.atom_type;
  a.params[U(j)] = e.params;
  a.params_cw[U(j)] = e.params_cw;
  a.params_esd[U(j)] = e.params_esd;
  a.site[U(j)] = e.site;
  a.record[U(j)] = e.record;
}

// Moves entries from..total up (n > 0) or down (n < 0) by |n| places.
void ShiftEntries(int from, int total, int n) {
  // The order keeps an entry from being overwritten before it has moved: going up, 7 moves to 8
  // before 6 moves to 7; going down, the lowest goes first. The places left behind keep their old
  // content until the caller fills them.
  if (n > 0) {
    for (int j = total; j >= from; --j) PutEntry(j + n, TakeEntry(j));
  } else {
    for (int j = from; j <= total; ++j) PutEntry(j + n, TakeEntry(j));
  }
}

}  // namespace

int PhaseAtomTotal() {
  int total = 0;
  // The phase count is limited to the table and negative atom counts add nothing, so damaged
  // control values cannot push the sum off.
  for (int p = 1; p <= std::clamp(g_job_control.phase_count, 0, kMaxPhases); ++p) {
    total += std::max(0, g_phase_table.atom_count[U(p)]);
  }
  return total;
}

std::string AtomListLine(int atom, int position) {
  const AtomList& a = g_atom_list;
  const auto& v = a.params[U(atom)];
  const auto& c = a.params_cw[U(atom)];
  std::string line = FormatIntegerField(position, 3) + '\t' + std::string(a.label[U(atom)].View()) + '\t' +
                     FormatIntegerField(a.atom_type[U(atom)], 3);
  for (int k = 1; k <= 4; ++k) line += '\t' + FormatFixedField(v[U(k)], 8, 5);
  line += '\t' + FormatFixedField(v[5], 6, 3);
  for (int k = 1; k <= 5; ++k) line += '\t' + FormatFixedField(c[U(k)], 6, 1);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void ResetOccupancies(int phase) {
  int first = 0, count = 0;
  if (!PhaseAtomRange(phase, first, count)) return;
  // Parameter 4 is the occupancy, and the same index in params_cw is its codeword. If the phase's
  // atoms cannot be located, both resets leave the list alone.
  for (int j = first; j < first + count; ++j) g_atom_list.params[U(j)][4] = 1.0f;
}

void ResetOccupancyCodewords(int phase) {
  int first = 0, count = 0;
  if (!PhaseAtomRange(phase, first, count)) return;
  for (int j = first; j < first + count; ++j) g_atom_list.params_cw[U(j)][4] = 0.0f;
}

int OpenAtomPlace(int phase, int at) {
  int first = 0, count = 0;
  if (!PhaseAtomRange(phase, first, count)) return kAtomsNoPhase;
  const int total = PhaseAtomTotal();
  if (total >= kMaxAtoms) return kAtomsListFull;
  // One past the last atom is allowed and appends to the phase.
  if (at < first || at > first + count) return kAtomsInvalidRange;
  // With 3 atoms in phase 1 and 4 in phase 2, opening place 4 for phase 1 moves entries 4..7 to
  // 5..8 and leaves entry 4 empty.
  ShiftEntries(at, total, 1);
  PutEntry(at, AtomEntry{});
  ++g_phase_table.atom_count[U(phase)];
  g_phase_table.atom_total = total + 1;
  return kAtomsDone;
}

int DeleteAtoms(int phase, int first_atom, int last_atom) {
  int first = 0, count = 0;
  if (!PhaseAtomRange(phase, first, count)) return kAtomsNoPhase;
  const int n = last_atom - first_atom + 1;
  if (n < 1 || first_atom < 1 || first_atom > count || last_atom > count) return kAtomsInvalidRange;
  const int total = PhaseAtomTotal();
  // The first entry behind the range is first + last_atom, as atoms count from 1 within the phase.
  // For a phase starting at 4 in a list of 10, deleting atoms 2..3 moves entries 7..10 to 5..8;
  // the loop below then clears 9 and 10.
  ShiftEntries(first + last_atom, total, -n);
  for (int j = total - n + 1; j <= total; ++j) PutEntry(j, AtomEntry{});
  g_phase_table.atom_count[U(phase)] -= n;
  g_phase_table.atom_total = total - n;
  return kAtomsDone;
}

int MoveCopyAtoms(int phase, int f, int t, int d, bool copy) {
  int first = 0, c = 0;
  if (!PhaseAtomRange(phase, first, c)) return kAtomsNoPhase;
  const int n = t - f + 1;
  // The destination is settled first: outside the phase it becomes the end, and inside the range
  // after its first atom it becomes the place right after the range. A destination equal to f
  // stays, so a move there changes nothing.
  if (d < 1 || d > c) d = c + 1;
  if (d > f && d <= t) d = t + 1;
  if (n < 1 || f < 1 || f > c || t > c) return kAtomsInvalidRange;
  const int total = PhaseAtomTotal();
  if (copy && total + n > kMaxAtoms) return kAtomsListFull;
  // The range is saved before any shift, since its own entries may move or be overwritten.
  std::vector<AtomEntry> range;
  for (int j = f; j <= t; ++j) range.push_back(TakeEntry(first + j - 1));
  if (copy) {
    // The copies are new atoms: the records they were copied from stay with the originals.
    for (AtomEntry& e : range) e.record = 0;
    // The copies need n new places in front of atom d, and everything from there to the end of the
    // list makes room, later phases included.
    ShiftEntries(first + d - 1, total, n);
    for (int k = 0; k < n; ++k) PutEntry(first + d - 1 + k, range[U(k)]);
    g_phase_table.atom_count[U(phase)] += n;
    g_phase_table.atom_total = total + n;
    return kAtomsDone;
  }
  // The phase's order with the range taken out and put back in front of atom d.
  std::vector<AtomEntry> order;
  // For 5 atoms, moving 2..3 in front of 5 gives the order 1, 4, 2, 3, 5. The order is collected
  // in full before any entry is written back, so no atom is read after being overwritten.
  for (int j = 1; j <= c; ++j) {
    if (j == d) order.insert(order.end(), range.begin(), range.end());
    if (j < f || j > t) order.push_back(TakeEntry(first + j - 1));
  }
  // The loop ends at c, so a move to the end of the phase has to be added here.
  if (d == c + 1) order.insert(order.end(), range.begin(), range.end());
  for (int k = 0; k < c; ++k) PutEntry(first + k, order[U(k)]);
  return kAtomsDone;
}

bool AtomLabelAcceptable(std::string_view label) {
  // The cast to unsigned char keeps characters above 127 from counting as negative and so as
  // control characters. An empty label passes.
  return std::none_of(label.begin(), label.end(),
                      [](char ch) { return ch == ',' || static_cast<unsigned char>(ch) < ' ' || ch == '\x7f'; });
}

int DialogAtomType(float value) {
  if (std::isnan(value)) return 8;
  // Clamping before rounding keeps huge input within the range of int; halves round away from
  // zero, so 26.5 gives 27 and 0.4 gives 0, which then becomes 8.
  const int type = static_cast<int>(std::lround(std::clamp(value, -1000.0f, 1000.0f)));
  return type <= 0 ? 8 : std::min(type, kMaxAtomTypeNumber);
}

std::string AtomTypeRefusal(std::string_view label, int typed) {
  // A count of 0 means no sets are listed, and the upper limit named in the message is then that
  // of the built-in table.
  const int sets = std::clamp(g_job_control.atom_type_count, 0, kMaxAtomTypeNumber);
  const std::string most = std::to_string(sets > 0 ? sets : kMaxAtomTypeNumber);
  // A type outside the sets listed, or the built-in table without them, names none.
  if (typed < 1 || (sets == 0 && typed > kMaxAtomTypeNumber)) {
    return "The value of \"Type\", " + std::to_string(typed) + " (XYZ field 1), names no atom type: give a type from "
           "1 to " + most + (sets > 0 ? ", one of the scattering sets the project lists (JOBT field 6, ANOM records)."
                                      : ", the element's number in the built-in table.");
  }
  // With sets listed, a type above their number is judged here and not by the test above; an empty
  // answer means the type is accepted.
  const std::string beyond = AtomTypeBeyondSets(label, typed, sets);
  return beyond.empty() ? std::string() : "With the atom types the project lists, " + beyond + ".";
}

}  // namespace torval

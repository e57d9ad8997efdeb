/*
 * Keeps the working copy behind the restraint window and does its geometry without touching any
 * widget. OpenRestraintSetup must come first: it loads the restraints, the metric of the cell, the
 * symmetry operators and the atoms of the current phase. SearchRestraintCandidates then lists the
 * symmetry images within a distance window around a central atom, and AddRestraint turns a choice
 * of them into a restraint and uses up the search. Only CommitRestraintSetup writes to
 * g_restraint_list. The arrays are used from index 1, and failures come back as codes that
 * RestraintSetupMessage puts into words.
 */
#include "editors/phase/restraint_setup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "editors/phase/phase_atoms.h"
#include "records/fixed_layout.h"
#include "spacegroup/spacegroup_library.h"

namespace torval {

RestraintSetupState g_restraint_setup;

void ResetRestraintSetupState() { g_restraint_setup = RestraintSetupState{}; }

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
// Each axis is searched from -2 to 2, 125 cells in all. These shifts give digits 3 to 7 in
// RestraintSymmetryCode.
constexpr int kMaxCellTranslation = 2;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

void CopyRestraint(const RestraintList& from, int i, RestraintSetupState& to, int k) {
  to.working_values[U(k)] = from.values[U(i)];
  to.working_labels[U(k)] = from.atom_labels[U(i)];
  to.working_codes[U(k)] = from.symmetry_codes[U(i)];
}

}  // namespace

// Packs an image into one integer: a digit for each cell shift, offset by 5, then three digits for
// the operator. Shifts 1, 0, -1 with operator 3 give 654003. The digits stay separate only for
// shifts from -5 to 4 and operators up to 999.
int RestraintSymmetryCode(int tx, int ty, int tz, int op) {
  return (tx + 5) * 100000 + (ty + 5) * 10000 + (tz + 5) * 1000 + op;
}

void OpenRestraintSetup() {
  RestraintSetupState& s = g_restraint_setup;
  s = RestraintSetupState{};
  const RestraintList& r = g_restraint_list;
  // Holds a count outside the range to what the working arrays take, before it is used as an
  // index.
  s.working_count = std::clamp(r.restraint_count, 0, kMaxRestraintGroups);
  for (int n = 1; n <= s.working_count; ++n) CopyRestraint(r, n, s, n);
  s.ligand_count = 4;

  const int phase = g_editor_requests.current_phase;
  // The restraints are already copied at this point, so without a valid phase they can still be
  // listed, deleted and committed; only the atoms for a search are absent.
  if (phase < 1 || phase > kMaxPhases) return;
  const auto& cell = g_phase_table.cell[U(phase)];
  const float a = cell[1], b = cell[2], c = cell[3];
  // Coefficients of the squared distance for fractional differences, in the order xx, yy, zz, xy,
  // xz, yz. The cross terms already carry their factor 2, so the search adds each once. In a cubic
  // cell of edge 10, a difference of 0.16 along x gives 100 * 0.0256 = 2.56, a distance of 1.6.
  s.metric = {0.0f,
              a * a,
              b * b,
              c * c,
              2.0f * a * b * std::cos(cell[6] / kDegreesPerRadian),
              2.0f * a * c * std::cos(cell[5] / kDegreesPerRadian),
              2.0f * b * c * std::cos(cell[4] / kDegreesPerRadian)};
  // The builder gets a copy, so the symbol in the phase table stays as it is.
  SymbolText symbol = g_phase_table.space_group[U(phase)];
  BuildSpaceGroupOperators(symbol, s.operator_count, s.operators);

  int first = 0;
  int count = 0;
  if (!PhaseAtomRange(phase, first, count)) return;
  s.phase_atom_count = count;
  for (int k = 1; k <= count; ++k) {
    // The phase's atoms are a block of the shared list: with first = 8, atom 3 of the phase is
    // entry 10.
    const std::size_t j = U(first + k - 1);
    s.phase_atom_labels[U(k)] = g_atom_list.label[j];
    s.phase_atom_xyz[U(k)] = {0.0f, g_atom_list.params[j][1], g_atom_list.params[j][2], g_atom_list.params[j][3]};
  }
  s.candidate_count = 0;
  s.add_enabled = false;
}

// Tests every atom of the phase under every operator and cell shift, the central atom's own images
// included. An atom on a symmetry element is reached by several operators and is listed once for
// each, with different codes. An invalid central atom is refused before the state changes.
int SearchRestraintCandidates(int central_atom, float min_distance, float max_distance) {
  RestraintSetupState& s = g_restraint_setup;
  if (central_atom < 1 || central_atom > s.phase_atom_count) return kSetupNoCentralAtom;
  s.central_atom = central_atom;
  // Squared limits let the loop compare without a square root, which is taken only for images that
  // are kept: 1.5 and 1.8 become 2.25 and 3.24.
  const float min2 = min_distance * min_distance;
  const float max2 = max_distance * max_distance;
  const auto& m = s.metric;
  const auto& centre = s.phase_atom_xyz[U(central_atom)];
  s.candidate_count = 0;
  s.add_enabled = true;
  for (int i = 1; i <= s.phase_atom_count; ++i) {
    const auto& p = s.phase_atom_xyz[U(i)];
    // One cell either way would not be enough: for a centre at x = 0.9, an operator giving -x puts
    // the image at -0.9, and only a shift of 2 brings it to the near position 1.1.
    for (int tx = -kMaxCellTranslation; tx <= kMaxCellTranslation; ++tx) {
      for (int ty = -kMaxCellTranslation; ty <= kMaxCellTranslation; ++ty) {
        for (int tz = -kMaxCellTranslation; tz <= kMaxCellTranslation; ++tz) {
          for (int op = 1; op <= s.operator_count; ++op) {
            const auto& r = s.operators[U(op)];
            // An operator holds three rows of four numbers, three for the rotation and one for the
            // translation.
            const float x = r[1] * p[1] + r[2] * p[2] + r[3] * p[3] + r[4] + static_cast<float>(tx);
            const float y = r[5] * p[1] + r[6] * p[2] + r[7] * p[3] + r[8] + static_cast<float>(ty);
            const float z = r[9] * p[1] + r[10] * p[2] + r[11] * p[3] + r[12] + static_cast<float>(tz);
            const float dx = centre[1] - x;
            const float dy = centre[2] - y;
            const float dz = centre[3] - z;
            const float d2 = m[1] * dx * dx + m[2] * dy * dy + m[3] * dz * dz + m[4] * dx * dy + m[5] * dx * dz +
                             m[6] * dy * dz;
            // Both limits belong to the window. With a minimum of 0, the identity operator lets
            // the central atom itself in at distance 0.
            if (d2 < min2 || d2 > max2) continue;
            // Tested before the count goes up, so the arrays cannot overflow. The candidates found
            // so far stay valid and add_enabled stays true.
            if (s.candidate_count == kMaxRestraintCandidates) return kSetupTooManyCandidates;
            const std::size_t n = U(++s.candidate_count);
            s.candidate_labels[n] = s.phase_atom_labels[U(i)];
            s.candidate_distances[n] = std::sqrt(d2);
            s.candidate_codes[n] = RestraintSymmetryCode(tx, ty, tz, op);
          }
        }
      }
    }
  }
  return kSetupDone;
}

// Makes all its checks before changing anything, so a refusal leaves both the working list and the
// candidates intact. The number of lines is compared with ligand_count as it is now, so the type
// of restraint may still be changed after the search.
int AddRestraint(std::span<const int> selected_lines, float ideal_distance, float weight) {
  RestraintSetupState& s = g_restraint_setup;
  if (!s.add_enabled) return kSetupAddDisabled;
  if (static_cast<int>(selected_lines.size()) != s.ligand_count) return kSetupWrongLigandCount;
  std::vector<int> lines(selected_lines.begin(), selected_lines.end());
  // Sorting puts a repeated line next to its twin for the check below, and stores the ligands in
  // candidate order whatever order they were selected in.
  std::sort(lines.begin(), lines.end());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k] < 1 || lines[k] > s.candidate_count || (k > 0 && lines[k] == lines[k - 1])) {
      return kSetupWrongLigandCount;
    }
  }
  if (s.working_count >= kMaxRestraintGroups) return kSetupListFull;
  const std::size_t n = U(++s.working_count);
  s.working_values[n] = {0.0f, weight, ideal_distance};
  s.working_labels[n][1] = s.phase_atom_labels[U(s.central_atom)];
  // The central atom is taken as it stands in the atom list, so it has code 0 and no packed shift
  // and operator.
  s.working_codes[n][1] = 0;
  // Ligand j goes to column j + 1. A single bond fills column 2 and blanks columns 3 to 7, so no
  // earlier contents remain in them.
  for (int j = 1; j <= 6; ++j) {
    const std::size_t col = U(j + 1);
    if (j <= s.ligand_count) {
      const std::size_t line = U(lines[U(j - 1)]);
      s.working_labels[n][col] = s.candidate_labels[line];
      s.working_codes[n][col] = s.candidate_codes[line];
    } else {
      s.working_labels[n][col].Clear();
      s.working_codes[n][col] = 0;
    }
  }
  s.candidate_count = 0;
  s.add_enabled = false;
  return kSetupDone;
}

// Closes the gap by moving later entries down: deleting 2 of 4 moves 3 to 2 and 4 to 3, then
// clears slot 4. Position 0, meaning no selection, is refused.
int DeleteRestraint(int position) {
  RestraintSetupState& s = g_restraint_setup;
  if (position < 1 || position > s.working_count) return kSetupNoRestraintSelected;
  for (int n = position; n < s.working_count; ++n) {
    s.working_values[U(n)] = s.working_values[U(n + 1)];
    s.working_labels[U(n)] = s.working_labels[U(n + 1)];
    s.working_codes[U(n)] = s.working_codes[U(n + 1)];
  }
  const std::size_t last = U(s.working_count);
  s.working_values[last] = {};
  s.working_labels[last] = {};
  s.working_codes[last] = {};
  --s.working_count;
  return kSetupDone;
}

// Entries of the global list beyond the new count are not cleared, so its readers have to go by
// restraint_count.
void CommitRestraintSetup() {
  const RestraintSetupState& s = g_restraint_setup;
  RestraintList& r = g_restraint_list;
  for (int n = 1; n <= s.working_count; ++n) {
    r.values[U(n)] = s.working_values[U(n)];
    r.atom_labels[U(n)] = s.working_labels[U(n)];
    r.symmetry_codes[U(n)] = s.working_codes[U(n)];
  }
  r.restraint_count = s.working_count;
}

// Clears both strings first, so a code without a case here returns empty text, which the caller
// takes as nothing to show.
void RestraintSetupMessage(int result, std::string& caption, std::string& text) {
  caption.clear();
  text.clear();
  switch (result) {
    case kSetupNoCentralAtom:
      caption = "Make a selection";
      text = "You have to select a central atom";
      break;
    case kSetupTooManyCandidates: {
      static const Layout layout("('Only ',I3,' distances allowed')");
      caption = "Too many distances";
      text = FormatFields(layout, {kMaxRestraintCandidates});
      break;
    }
    case kSetupWrongLigandCount: {
      // I1 holds one digit, enough for the 1, 4 or 6 ligands the window offers.
      static const Layout layout("('You must select exactly ',I1,' ligand(s)')");
      caption = "Wrong number of ligands";
      text = FormatFields(layout, {g_restraint_setup.ligand_count});
      break;
    }
    case kSetupNoRestraintSelected:
      caption = "Make a selection";
      text = "You have to make a selection first";
      break;
    case kSetupListFull: {
      static const Layout layout("('No more than ',I3,' restraints can be held')");
      caption = "Too many restraints";
      text = FormatFields(layout, {kMaxRestraintGroups});
      break;
    }
    default:
      break;
  }
}

}  // namespace torval

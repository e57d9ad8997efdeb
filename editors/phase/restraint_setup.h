// Restraint set-up for the phase being edited: the search of symmetry-equivalent neighbours
// of a central atom within a distance window, and the restraints built from the candidates
// found, on a working copy of RestraintList that is copied back on OK.
#pragma once

#include <array>
#include <span>
#include <string>

#include "spacegroup/library_state.h"
#include "project/project.h"

namespace torval {

constexpr int kMaxRestraintCandidates = 25;

// Results of the set-up's commands.
constexpr int kSetupDone = 0;
constexpr int kSetupNoCentralAtom = 1;     // search without a central atom selected
constexpr int kSetupTooManyCandidates = 2;  // a 26th candidate: the search stopped, 25 kept
constexpr int kSetupWrongLigandCount = 3;   // add with a selection other than the ligand count
constexpr int kSetupNoRestraintSelected = 4;  // delete without a restraint selected
constexpr int kSetupListFull = 5;           // add with 500 restraints held
constexpr int kSetupAddDisabled = 6;        // add before a search (the add button is greyed)

struct RestraintSetupState {
  int working_count = 0;
  std::array<Reals1<2>, kMaxRestraintGroups + 1> working_values{};
  std::array<std::array<LabelText, kRestraintAtoms + 1>, kMaxRestraintGroups + 1> working_labels{};
  std::array<Ints1<kRestraintAtoms>, kMaxRestraintGroups + 1> working_codes{};
  int ligand_count = 4;
  Reals1<6> metric{};  // a², b², c², 2ab cos γ, 2ac cos β, 2bc cos α
  int operator_count = 0;
  OperatorTable operators{};
  int phase_atom_count = 0;
  std::array<LabelText, kMaxAtoms + 1> phase_atom_labels{};
  std::array<Reals1<3>, kMaxAtoms + 1> phase_atom_xyz{};
  int central_atom = 0;
  int candidate_count = 0;
  std::array<LabelText, kMaxRestraintCandidates + 1> candidate_labels{};
  Reals1<kMaxRestraintCandidates> candidate_distances{};
  Ints1<kMaxRestraintCandidates> candidate_codes{};
  bool add_enabled = false;
};

extern RestraintSetupState g_restraint_setup;
void ResetRestraintSetupState();

// Opening: the working copy of RestraintList, the tetrahedron type, the metric and operators
// of the current phase's cell and space group, and the phase's atom labels and coordinates.
void OpenRestraintSetup();

// Symmetry code of an image: (tx + 5) × 100000 + (ty + 5) × 10000 + (tz + 5) × 1000 + operator.
int RestraintSymmetryCode(int tx, int ty, int tz, int op);

// Candidate search around phase atom `central_atom` (1..phase_atom_count; 0 for no selection):
// every image of every atom of the phase under every operator and whole-cell translation of
// -2..+2 whose distance from the central atom lies in [min_distance, max_distance].
int SearchRestraintCandidates(int central_atom, float min_distance, float max_distance);

// A restraint around the central atom of the last search with the candidates on the selected
// lines (positions from 1, any order; exactly ligand_count of them), the ideal distance and the
// weight. Empties the candidate list and greys the add button.
int AddRestraint(std::span<const int> selected_lines, float ideal_distance, float weight);

// Removes working restraint `position` (1..working_count; 0 for no selection).
int DeleteRestraint(int position);

// OK: the working copy becomes RestraintList.
void CommitRestraintSetup();

// The caption and text of the message box for a result other than kSetupDone (blank for
// results without a message).
void RestraintSetupMessage(int result, std::string& caption, std::string& text);

}  // namespace torval

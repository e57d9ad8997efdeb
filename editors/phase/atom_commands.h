// The atom commands of the phase dialog without their windows: the atom list's lines, the two
// occupancy resets, adding, inserting, deleting, moving and copying atoms of one phase, and the
// rules for labels and type numbers typed into the atom dialogs.
#pragma once

#include <string>
#include <string_view>

#include "project/project.h"

namespace torval {

// Results of the atom commands.
constexpr int kAtomsDone = 0;
constexpr int kAtomsInvalidRange = 1;  // the range does not lie in the phase
constexpr int kAtomsListFull = 2;      // the atom list would hold more than 500 atoms
constexpr int kAtomsNoPhase = 3;       // the phase's atoms cannot be located

// Atoms of phases 1 to JobControl.phase_count together.
int PhaseAtomTotal();

// The atom list's line of AtomList entry `atom`, shown as the phase's atom `position`:
// I3, tab, label, tab, type I3, tab-separated x, y, z, occupancy (F8.5), B (F6.3) and the five
// codewords (F6.1); trailing blanks removed.
std::string AtomListLine(int atom, int position);

// Occupancies of every atom of `phase` to 1, or their codewords to 0 (fixed).
void ResetOccupancies(int phase);
void ResetOccupancyCodewords(int phase);

// Opens a place at AtomList entry `at` (first of the phase .. one past its last) for a new atom
// of `phase`: the entries from `at` on move up one place and the phase's count grows by one.
// kAtomsListFull when 500 atoms are held.
int OpenAtomPlace(int phase, int at);

// Deletes the phase's atoms first..last (numbered from 1 within the phase).
int DeleteAtoms(int phase, int first, int last);

// Moves (copy false) or copies the phase's atoms first..last in front of the phase's atom
// `destination`; a destination outside 1..count means the end of the phase, one inside the
// range after its first atom means right after the range.
int MoveCopyAtoms(int phase, int first, int last, int destination, bool copy);

// False when a label holds a comma or a control character, which would break the atom records.
bool AtomLabelAcceptable(std::string_view label);

// The type number typed into an atom dialog: the nearest integer, 8 for 0 or less, 100 above 100.
int DialogAtomType(float value);

// The refusal of the atom type `typed` into an atom dialog for the atom `label`, where a run of
// the project refuses it or takes it as another: a type below 1 (an XYZ record with it does not
// read back as written) and, without scattering sets listed, one above 100 (which a run takes as
// 100) name no atom type; with scattering sets listed (JobControl's atom-type count, JOBT field
// 6), a type beyond them is refused as a run refuses it (AtomTypeBeyondSets). Empty when a run
// takes it as typed.
std::string AtomTypeRefusal(std::string_view label, int typed);

}  // namespace torval

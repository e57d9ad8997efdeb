// Operator generation from generator codes: one general test point is followed through the
// generators (its orbit), and every image is read back as the rotation and the translation
// that produced it.
//
// The orbit routines work on any OrbitPoints work area, with a choice of the cell boundary of
// the reduction and an OrbitObserver that judges an image falling back onto the test point
// (the library skips the redundant generator; the engine judges it by its rotation codes).
// The library's own routines below use g_library_orbit and g_library_symbol_symmetry.
#pragma once

#include "spacegroup/library_state.h"

namespace torval {

// Generation status.
constexpr int kGenerationOk = 0;
constexpr int kGenerationNotAGroup = 6;    // the operators are not closed under composition
constexpr int kGenerationTooManyPoints = 7;  // the orbit would pass 192 points
constexpr int kGenerationRefusedImage = 8;   // the observer refused an image on the test point

// How a coordinate close to 1 is brought to 0 after the reduction modulo 1.
enum class CellBoundary {
  kAboveLimit,      // c > 0.99999 becomes 0
  kAtOrAboveLimit,  // c - 0.99999 >= 0 becomes 0
};

enum class CoincidenceVerdict {
  kAccept,         // keep the image and go on
  kSkipGenerator,  // the generator adds nothing: drop all its images and go on
  kFail,           // end the orbit with kGenerationRefusedImage
};

class OrbitObserver {
 public:
  virtual ~OrbitObserver() = default;
  // A generator's pass begins (slot 1..9).
  virtual void GeneratorStarts(int /*slot*/) {}
  // Point `index`, appended for the generator in `slot`, coincides with the test point.
  virtual CoincidenceVerdict Coincides(int slot, int index) = 0;
};

// The library's judgment: a generator that gives back the test point is already in the group.
class SkipRedundantGenerators final : public OrbitObserver {
 public:
  CoincidenceVerdict Coincides(int, int) override { return CoincidenceVerdict::kSkipGenerator; }
};

// Brings each coordinate of the newest point of `orbit` into [0, 1).
void ReduceNewestPoint(OrbitPoints& orbit, CellBoundary boundary);
// The orbit of the point held in position 1 under the codes of `generators` up to the first 0.
// Returns kGenerationOk, kGenerationTooManyPoints or kGenerationRefusedImage.
int BuildOrbit(OrbitPoints& orbit, const GeneratorList& generators, CellBoundary boundary, OrbitObserver& observer);
// Reads every point of `orbit` back as an operator; returns the count.
int DecodeOrbit(const OrbitPoints& orbit, OperatorTable& operators);
// True when operators 1..count are distinct (modulo lattice translations), include the
// identity and are closed under composition.
bool OperatorsFormGroup(const OperatorTable& operators, int count);

// Removes from `generators` every code that adds nothing to the group of the codes before it.
// Returns the number of codes removed.
int RemoveRedundantGenerators(GeneratorList& generators);
// The Laue code (1-14, as the interpreter numbers them) of the group of operators 1..count, with
// the unique axis (1-3 for 2/m, else 0); 0 when the rotations fit none of the classes.
int LaueCodeOfOperators(const OperatorTable& operators, int count, int& unique_axis);

// The library's routine.
// Generates g_library_operators from g_library_symbol_symmetry.generators; on failure the
// operator lists keep what they held. Status kGenerationOk, kGenerationNotAGroup or
// kGenerationTooManyPoints.
void ExpandGeneratorsToOperators(int& status);

}  // namespace torval

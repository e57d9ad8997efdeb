// Shared state of the distance and angle calculation: the run's control record, the cell,
// atoms, operators and generated positions of the current phase, and the scratch file that
// carries one phase's distances from the search to the angle stage and the list writers.
// One global instance of each type; every geometry run fills what it uses afresh.
// Arrays are 1-based (element 0 unused).
#pragma once

#include <array>
#include <cstdio>
#include <iosfwd>
#include <string_view>

#include "engine/capacities.h"
#include "records/fixed_text.h"
#include "spacegroup/library_state.h"  // kMaxOperators

namespace torval {

constexpr int kGeometryMaxPositions = 5000;
constexpr int kGeometryMaxNeighbours = 500;

// The two outputs of every geometry step: the KALDEN listing, or the loops of the structure
// CIF (which writes only CIF loops).
enum class GeometryForm { kListing, kCif };

// Crystal-system codes.
constexpr int kTriclinic = 1, kMonoclinic = 2, kOrthorhombic = 3, kHexagonal = 4, kRhombohedral = 5,
              kTetragonal = 6, kCubic = 7;

class ScratchFile;

using PhaseTitleText = FixedText<80>;

struct KaldenControl {
  std::array<PhaseTitleText, kMaxPhases + 1> phase_title{};
  std::array<int, kMaxPhases + 1> phase_atom_count{};
  std::ostream* output = nullptr;
  ScratchFile* scratch = nullptr;
  int atom_total = 0;
  int atom_count = kMaxAtoms;
  int angles_wanted = 0;
  int full_listing = 0;
  float dmax = 3.0f;
  float amax = 2.0f;
  std::array<float, 4> axis_bound{};  // 1..3
  float dmax_squared = 9.0f;
  float dmin = 0.0f;
  float amin = 0.0f;
  float dmin_squared = 0.0f;
  std::array<int, kMaxAtoms + 1> neighbour_counts{};
};

// One distance found by the search. Both coordinate triples are in the frame in which the
// central atom sits at its own position, each coordinate plus 1.0.
struct DistanceScratchRecord {
  LabelText neighbour_label;
  LabelText central_label;
  std::array<float, 3> neighbour_xyz{};
  int symmetry_code = 0;
  std::array<float, 3> central_xyz{};
  float distance = 0.0f;
  std::array<float, 3> central_terms{};
  std::array<float, 3> neighbour_terms{};
  std::array<float, 6> cell_terms{};  // a, b, c, alpha, beta, gamma
  float distance_esd = 0.0f;
  int operator_number = 0;
  int central_atom = 0;
  int neighbour_atom = 0;
};

struct GeometryCell {
  std::array<float, 6> cell{};  // a, b, c (Å), alpha, beta, gamma (degrees)
  std::array<float, 3> cos_angle{};
  std::array<float, 3> sin_angle{};
  std::array<float, 3> reciprocal_length{};
  std::array<float, 3> reciprocal_cos{};
  std::array<float, 3> reciprocal_sin{};
  float volume = 0.0f;
  std::array<float, 6> metric{};    // g11, g22, g33, g12, g13, g23
  std::array<float, 6> cell_esd{};  // angles in radians once the cell is read
  std::array<std::array<float, 3>, 3> correlation{};
};

struct GeometryAtoms {
  std::array<float, kMaxAtoms + 1> x{}, y{}, z{};
  std::array<float, kMaxAtoms + 1> x_esd{}, y_esd{}, z_esd{};
  std::array<float, kMaxAtoms + 1> b_iso{};
  std::array<float, kMaxAtoms + 1> occupancy{};
  std::array<LabelText, kMaxAtoms + 1> label{};
  // The current phase's atoms, numbered from 1 within the phase.
  std::array<float, kMaxAtoms + 1> phase_b_iso{}, phase_occupancy{};
  std::array<LabelText, kMaxAtoms + 1> phase_label{};
  std::array<float, kMaxAtoms + 1> phase_x_esd{}, phase_y_esd{}, phase_z_esd{};
};

struct GeometryOperators {
  int operator_count = 0;
  // rotation[k][j][i]: coefficient of input coordinate i in result coordinate j (j, i 1..3).
  std::array<std::array<std::array<float, 4>, 4>, kMaxOperators + 1> rotation{};
  std::array<std::array<float, 4>, kMaxOperators + 1> translation{};
  int crystal_system = kTriclinic;
  int lattice_code = 0;
  int centric = 0;
  int centring_count = 0;
  std::array<std::array<float, 4>, 4> centring{};  // centring[c][j], c and j 1..3
};

struct GeometryPositions {
  std::array<float, kGeometryMaxPositions + 1> x{}, y{}, z{};
  std::array<std::array<int, 4>, kGeometryMaxPositions + 1> shift{};  // shift[q][1..3]
  std::array<int, kGeometryMaxPositions + 1> operator_number{};
  // Positions generated for the current phase (entries 1..generated exist).
  int generated = 0;
};

// A position's x that marks a duplicate of an earlier position of the same atom.
constexpr float kDuplicatePosition = 100.0f;

extern KaldenControl g_kalden_control;
extern GeometryCell g_geometry_cell;
extern GeometryAtoms g_geometry_atoms;
extern GeometryOperators g_geometry_operators;
extern GeometryPositions g_geometry_positions;

// Resets every instance to its defaults.
void ClearGeometryState();

// Writes `text` and a line end to the run's output (KaldenControl.output); nothing when no
// output is set. `text` may hold several lines separated by '\n'.
void WriteGeometryLine(std::string_view text);

// The scratch file of one phase's search: an unnamed temporary file of records, created in a
// given directory (or the system's temporary directory) and removed from the directory at
// once, so that nothing is left behind whatever happens. Writes and reads are checked;
// a failed one leaves Failed() set (a record that cannot be read comes back zeroed).
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Opens an empty scratch file in `directory` (trimmed; blank for the current directory),
  // or in the system's temporary directory when that is not possible. False when neither can
  // be created.
  bool Open(std::string_view directory);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  bool Failed() const { return failed_; }

  void Write(const DistanceScratchRecord& record);
  void Read(DistanceScratchRecord& record);
  void Rewind();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace torval

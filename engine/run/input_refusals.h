// The tests by which a run refuses a project as it reads it, for the values that only a
// combination of fields, or the records of other sections, make wrong: the run's input reader
// stops on them, and an editor refuses the same values with the same routine before it writes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/peak_assignment.h"
#include "engine/model/point_scale.h"
#include "records/fixed_text.h"
#include "records/rawdata/calibration.h"
#include "records/rawdata/raw_data.h"

namespace torval {

// The records of `keyword` in the loaded project (the record table).
int CountInputRecords(std::string_view keyword);

// The points of a pattern calculation over the refinement range from `start` to `end` in steps
// of `step` (RELX fields 7, 9 and 8), as the run places them; 0 when they make no pattern (a
// step of 0 or below, an end below the start, a value that is no finite number). A run refuses
// a count of 0 or above kMaxPoints.
int CalculatedGridPoints(float start, float step, float end);
// Whether a run takes that calculation: 1 to kMaxPoints points.
bool CalculatedGridHolds(float start, float step, float end);
// The least step of at most `decimals` decimals for which the range holds a calculation; 0 when
// none does.
float LeastCalculatedGridStep(float start, float end, int decimals);

// Whether the excluded regions (`regions`, each from its first to its second limit) hold every
// one of the `n` points on `scale`, each region as the run takes it (RegionPoints): a run refuses
// a pattern of which no point is left.
bool RegionsHoldEveryPoint(const std::vector<std::pair<float, float>>& regions, const PointScale& scale, int n);

// Whether the polarisation factor ((1 - S) + S K cos² 2θ) is 0 at every angle: a synchrotron
// polarisation S (RLIM field 5) of 1 with a monochromator polarisation K (RLIM field 2) of 0.
bool PolarisationLeavesNoIntensity(float mono_polarisation, float sync_polarisation);

// Why the atom `atom`, of atom type `type` (XYZ field 1, taken as 1 to 100 as the run takes it),
// has no scattering set among the `set_count` sets that the project lists (JOBT field 6, one
// ANOM record each): "the atom Si has the type 14 (XYZ field 1), and the project lists 2
// scattering sets (JOBT field 6, ANOM records); give it a type from 1 to 2, or 0 in JOBT field 6
// for the elements of the built-in table". Empty when the type names a listed set, or when the
// project lists none (`set_count` 0: every element of the built-in table is a set).
std::string AtomTypeBeyondSets(std::string_view atom, int type, int set_count);

// The half-width W (HWTH field 3, and 6 for the right side) and the peak-shape term (PKSH field
// 1, and 4) that a run takes for a phase without that record.
constexpr float kMissingWidthW = 0.03f;
constexpr float kMissingShapeEta0 = 0.5f;

// A phase's records as a run reads them, for where its reflections lie (FindReflectionReach),
// each value as a run takes it when its record is missing.
struct PhaseReachRecords {
  SymbolText symbol;                                                             // SPGR
  std::array<float, 6 + 1> cell{};                                               // CELL fields 1-6
  std::array<float, 6 + 1> widths{0, 0, 0, kMissingWidthW, 0, 0, kMissingWidthW};  // HWTH fields 1-6
  float strain = 0.0f;                                                           // STSZ field 1
  float size = 0.0f;                                                             // STSZ field 2
  std::array<float, 6 + 1> shape{0, kMissingShapeEta0, 0, 0, kMissingShapeEta0, 0, 0};  // PKSH fields 1-6
  std::array<float, 9 + 1> directions{};                                         // PHNA fields 2-10
};

// The records of a project that decide where its reflections lie and which points they reach.
struct ReflectionReachRecords {
  bool read = true;            // false when one of them does not read: a run refuses it itself
  int job_code = 0;            // JOBT field 1
  int profile_code = 1;        // JOBT field 2
  int point_step = 1;          // JOBT field 8
  std::string data_file;       // PWDT: the pattern file as named
  int data_format = 1;         // FRMT field 1
  std::array<float, 3 + 1> elam{};   // ELAM fields 1-3: the wavelengths and their ratio
  float wavelength_codeword = 0.0f;  // CWAV: the wavelength comes from WAVE when it is not 0
  float wave = 0.0f;                 // WAVE field 1
  float zero = 0.0f;                 // ZETT field 1
  float displacement = 0.0f;         // ZETT field 2
  std::array<float, 8 + 1> instrument{};  // RLIM fields 1-8
  std::array<float, 3 + 1> range{};       // RELX fields 7-9: the refinement range's start, step and end
  int calibration_kind = 0;               // ICLT field 1
  CalibrationCoefficients poly{};         // POLY: two records of five
  std::vector<std::pair<float, float>> regions;  // EXRG fields 1 and 2, one pair each
  std::vector<PhaseReachRecords> phases;
};

// Those records in a project file's bytes (its lines before the end line, as the loader splits
// them), read without being taken, as a run reads them: the regions and phases that JOBT counts,
// a phase's records the phase-th of their keyword, a run's value for an optional record that is
// missing. `read` is false when one does not read by the run's layout, or a record a run needs
// (JOBT, RELX, the regions' EXRG, a phase's PHNA, SPGR and CELL) is missing. `phase_count`, when
// above 0, counts the phases in place of JOBT.
ReflectionReachRecords ReflectionReachOfFile(std::string_view bytes, int phase_count = 0);

// The points of the refinement range of `records` as a run reads and cuts them before it merges
// them, into `points`: the pattern that PWDT names (placed in `folder`) in a job with data, the
// range's grid at RELX's step in a calculation, a polynomial calibration applied. False, with
// nothing said, where a run refuses them itself or calibrates by a spline.
bool ReadRangePoints(const ReflectionReachRecords& records, std::string_view folder, RawPattern& points);

// What stops a run as it lists a project's reflections and assigns them to the points.
enum class ReflectionStop {
  kNone,                // a reflection of every phase reaches a point
  kNoneListed,          // NO REFLECTIONS FOUND: none lies in the range (or, without a region, reaches a point)
  kNoneReached,         // NO REFLECTIONS FOUND: the excluded regions hold every point one reaches
  kPhaseWithout,        // one phase of several has no reflection that reaches such a point
  kIndexLimits,         // a phase's cell needs indices beyond kMaxReflectionIndex at the range's end
  kTooManyReflections,  // the range holds more reflections than the list
};

// That stop as a run of the project meets it, with what the run names.
struct ReflectionTrial {
  ReflectionStop stop = ReflectionStop::kNone;
  int phase = 0;             // the phase the stop names (kPhaseWithout, kIndexLimits, kTooManyReflections)
  bool wavelength = false;   // kIndexLimits: the run names the wavelength as the cause, not the cell
  int wavelength_field = 1;  // kIndexLimits: the field (1 or 2) of the shorter wavelength
  std::string run_line;      // the run's console line of the stop, its runs of blanks made one
  bool Stops() const { return stop != ReflectionStop::kNone; }
  bool NoneFound() const { return stop == ReflectionStop::kNoneListed || stop == ReflectionStop::kNoneReached; }
};

// What a run of `records` finds of the reflections on the points of `pattern` (the points of
// the refinement range as a run reads, calibrates and cuts them, not yet merged): the run's own
// routines place the points, generate every phase's reflections and assign them, with nothing
// said or listed, and the engine's state is as it was after. A stop the generation or the
// assignment meets is the run's (index limits, too many reflections, no reflection, a phase of
// several without one); kNone when every phase has a reflection that reaches a point, and when
// the run stops before on another cause (a symbol or a cell it refuses), which the run and other
// checks name; also for a Voigt profile whose Lorentzian width falls below 0, whose widths the
// codewords decide.
ReflectionTrial FindReflectionReach(const ReflectionReachRecords& records, const RawPattern& pattern);

// What a run finds of the reflections of the project file `bytes` (its pattern placed in
// `folder`) once `change` has changed the records it reads of them, where the file as it stands
// meets no stop: an editor refuses what its own values make of a project that a run takes. kNone
// when no stop is met, when the file as it stands meets one too (the change is not the cause),
// and when the records or the points do not read. `phase_count`, when above 0, counts the phases
// of the changed records in place of JOBT (ReflectionReachOfFile).
ReflectionTrial ReflectionReachLostBy(std::string_view bytes, std::string_view folder,
                                      const std::function<void(ReflectionReachRecords&)>& change, int phase_count = 0);

// The points of a refinement and what removed them from the pattern, for the refusal of a fit of
// no more points than refined parameters.
struct PointsToFit {
  int points = 0;      // the points the cycles fit
  int parameters = 0;  // the parameters refined
  float start = 0.0f;  // the refinement range (RELX fields 7 and 9)
  float end = 0.0f;
  int file_points = 0;   // the points of the pattern file; 0 in a calculation, whose points the range makes
  int range_points = 0;  // those of the refinement range
  int point_step = 1;    // JOBT field 8: points merged into one
  int merged_points = 0;  // the points the range's points make merged
  // Each excluded region that takes points, by its EXRG line, with the points it takes (a point
  // two regions hold is counted in the first).
  struct Region {
    int line_number = 0;
    std::string line;
    int points = 0;
  };
  std::vector<Region> regions;
  // The points no reflection reaches, which the cycles leave out while the background is not
  // refined (JOBT field 4 of 1 or more).
  int unreached = 0;
};

// The refusal of a refinement of no more points than refined parameters: what removed the
// pattern's points, each cause with its share (the refinement range, the merging, each excluded
// region by its line, the points no reflection reaches), the points left and the parameters, as
// the run and an editor name it. Empty when the points are more than the parameters.
std::string FewerPointsText(const PointsToFit& fit);

// The refusal of no more points than refined parameters (FewerPointsText) that a refinement of the
// project file `bytes` (its input files placed in `folder`) meets: the run's own input reader
// reads the whole file and the reflections are assigned to the points, as a run does, with
// nothing said or listed; the engine's state, the loaded records and the whole-file buffer are as
// they were after. Empty when the points are more than the parameters, for a job that refines
// nothing, and when the run stops before on another cause, which the run and other checks name.
std::string FewerPointsOfFile(std::string_view bytes, std::string_view folder);
// That refusal of the project file once edited into `edited`, where `bytes` as they stand meet
// none: an editor refuses what its own values make of a project that a run takes.
std::string FewerPointsLostBy(std::string_view bytes, std::string_view edited, std::string_view folder);

// The stop of a refinement of the project file `bytes` (its input files placed in `folder`) whose
// refined asymmetry acts on no reflection, as the run's own reader and assignment meet it: the
// run's two lines, "ASYMMETRY PARAMETER USAGE INVALID: line 7, RLIM: "…": an asymmetry limit of 0
// (field 4) is not above any reflection …". Empty when the run meets no such stop, for a job that
// refines nothing, and when it stops before on another cause.
std::string AsymmetryUnusedOfFile(std::string_view bytes, std::string_view folder);
// That stop of the project file once edited into `edited`, where `bytes` as they stand meet none.
std::string AsymmetryUnusedLostBy(std::string_view bytes, std::string_view edited, std::string_view folder);

}  // namespace torval

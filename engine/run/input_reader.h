// The engine's input reader: turns the records of one project (already loaded into the record
// table) into the engine state of one run, writing the input half of the listing.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state.h"
#include "records/fixed_text.h"
#include "records/record_table.h"
#include "records/rawdata/calibration.h"

namespace torval {

constexpr int kMaxParameterBlocks = 100;
// Records of five values each: the background coefficients (BKGR, with their codewords CBKG) and
// the polynomial calibration coefficients (POLY).
constexpr int kBackgroundRecords = kBackgroundTerms / 5;
constexpr int kPolynomialRecords = kMaxCalibrationCoefficients / 5;

// The working values that one call of ReadEngineInput carries from an early section to a later
// one. They belong to the call; ClearEngineCommons does not touch them.
struct InputReaderState {
  // FRMT: raw-data format code and the factor on the background file (1 and 1.0 by default),
  // and the record they were read from (none: line number 0).
  int raw_format = 1;
  float background_factor = 1.0f;
  FoundRecord format_record;
  // SPGR and PHNA: the current phase's records, for messages (those of RELX, CELL and HWTH are
  // in g_value_records).
  FoundRecord symbol_record;
  FoundRecord atom_count_record;
  // JOBT: points merged into one (at least 1) and the two flags of the job code; the record
  // they were read from, for messages (the EXRG record of each excluded region is
  // PatternSetup.excluded_records).
  int point_step = 1;
  FoundRecord job_record;
  int calculation_only = 0;  // a pattern calculation without measured data
  int comparison = 0;        // a calculation for which the measured pattern is read
  // CWAV: codeword of the refinable wavelength, 0 when CWAV is missing.
  float wavelength_codeword = 0.0f;
  // RLIM 7: automatic-divergence foot-print, handed to the raw-data reader.
  float autodivergence = 0.0f;
  // RELX 3–6: relaxation factor of each parameter class, never negative.
  float relax_atomic = 0.0f;
  float relax_thermal = 0.0f;
  float relax_profile = 0.0f;
  float relax_other = 0.0f;
  // BLOK: parameter block_param(n) is fixed when the atom value refined with parameter
  // block_control(n) lies below block_threshold(n).
  int block_count = 0;
  std::array<int, kMaxParameterBlocks + 1> block_param{};
  std::array<float, kMaxParameterBlocks + 1> block_threshold{};
  std::array<int, kMaxParameterBlocks + 1> block_control{};
  // SPGR: the upper-cased symbol of each phase, and the current phase's symbol as the
  // space-group interpreter left it.
  std::array<SymbolText, kMaxPhases + 1> phase_symbol{};
  SymbolText working_symbol;
  // Per scattering set: the number of atoms of all phases read so far that use it.
  std::array<int, kMaxScatteringSets + 1> set_atom_count{};
  // The phase being read: 0 up to orthorhombic, 1 tetragonal to hexagonal, 2 cubic.
  int laueflag = 0;
  // ICLT with SPLC or POLY: 0 no calibration, negative cubic spline, positive polynomial.
  int calibration_kind = 0;
  FoundRecord calibration_record;  // ICLT (line number 0 when the project has none)
  int knot_count = 0;  // SPLC knots read (at most kMaxSplineKnots)
  SplineKnots knot_x{};  // nominal 2θ
  SplineKnots knot_y{};  // calibrated 2θ
  SplineKnots knot_p{};  // second derivative
  CalibrationCoefficients poly{};  // c1..c10
  int poly_count = 0;              // index of the last non-zero coefficient
};

// The layouts the calibration records are read by. Their reals take 7 implied decimals: a value
// written without a point is read as 10^-7 times itself ("15" as 1.5E-06).
constexpr std::string_view kPolynomialLayout = "5E14.7E2";  // POLY: five coefficients
constexpr std::string_view kSplineKnotLayout = "3E16.7E2";  // SPLC: one knot

// The notes of the lines of the loaded project, before its end line, that a run does not read as
// they stand, in file order: a line laid out almost as a record, which is not read
// (NearRecordNote); a labelled record with a number its label field passes over or that runs
// from its label field into its numbers, or an XYZ record whose label runs into its atom type
// (MisreadLabelNote); a record whose values, one blank apart, take more columns than its text
// holds (CutValuesNote); a value of a POLY or SPLC record
// the run reads (ICLT) written without a decimal point: `line 14 "POLY      15 0.02": "15" has
// no decimal point and is read as 1.5E-06`. A run writes them on the console once the project
// is loaded and in the listing after its header; it goes on, and reads every value as before.
std::vector<std::string> LoadedLineNotes();

// Refuses a loaded project that holds more than a run takes, before anything of the run is
// written: more phases or excluded regions (JOBT) than the engine holds, more atoms in all
// phases (PHNA), more ANOM, SPLC, POLY, LIMP, BLOK, BKGR, CBKG or CRES records than are read.
// The input would otherwise cut them, and the working copy would lose the records it did not
// read. Returns 0, or 1 after the console line " Too many phases (JOBT): 11, at most 10; run
// refused". Records that do not read are left to the input reader.
int RefuseInputBeyondCapacities();

// Reads the whole input of a run. `status` is 0 when everything was read, 1 after the first
// fatal error (its console line written; nothing later is read or listed). `refine_flag` is
// written once the job code is known: 1 for a least-squares refinement, 0 for a pattern
// calculation or a comparison.
void ReadEngineInput(int& refine_flag, int& status);

// In a refinement, after the reflections are assigned to the points: the points the cycles fit
// (not excluded, and reached by a reflection where the background is not refined) against the
// parameters refined. 1, with its lines (" Too few points for the refined parameters: 5 for 5",
// then FewerPointsText on the RELX record), when they are not more.
int RefuseFewerPoints();
// The same test: empty when the points are more than the parameters, else its console line
// written and the cause (FewerPointsText) given back, without the record line.
std::string FewerPointsOfRun();

}  // namespace torval

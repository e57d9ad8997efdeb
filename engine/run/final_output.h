// The final output of an engine run: the correlations, the reflection lists and Bragg
// R-factors on the listing, the Fourier reflection file, the result records RVAL, CIF1, CIF2
// and CRYS appended to the temporary parameter file, the pattern summary file and the
// crystallinity.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_text.h"
#include "records/file_ops.h"

namespace torval {

// Writes everything that describes the finished refinement or calculation, in this order:
// restores the refinement end and the number of points, lists the correlations, opens the
// Fourier reflection file, then per phase the reflection list, the Fourier lines and the
// point markers, the Bragg R-factor and the RVAL record (the Fourier file's end line after the
// last phase's reflections), then CIF1 and CIF2, the pattern summary file, and the
// crystallinity with its CRYS record when a range is set.
// `status` becomes 0 when everything was written, 1 at the first failure, which ends the
// routine (the later outputs are not written).
void WriteFinalResults(int& status);

// What one call of WriteFinalResults carries from step to step.
struct FinalOutputWork {
  float zero_shift = 0.0f;    // Z1, global value 1
  float displacement = 0.0f;  // Z2, global value 2 (times cos θ)
  // Per pattern point 1…N (element 0 unused): decimal digit p is 1 when a reflection of phase
  // p was written to the Fourier reflection file at that point.
  std::vector<int> point_marker;
  // The result records written so far by this call, in order.
  std::vector<RecordLine> result_records;
};

// Sets the refinement end back to the point before the last excluded region (the stretch the
// reflection generation appended) and recomputes PatternArrays.point_count from the range.
void RestoreRefinementEnd();

// Lists the pairs of least-squares parameters whose correlation reaches the correlation limit in
// magnitude, each with its sign (refinement jobs with a limit from 50 to 100 only).
void ListCorrelations();

// The values of one reflection of the final pass.
struct FinalReflectionValues {
  int h = 0;
  int k = 0;
  int l = 0;
  int wavelength = 1;  // 1 or 2
  int phase = 0;
  float two_theta = 0.0f;
  float lp = 0.0f;     // Lorentz–polarisation factor times the multiplicity
  float icalc = 0.0f;  // calculated intensity
  float cobs = 0.0f;   // observed intensity (partitioned), negative values kept
  float esd = 0.0f;
  float phase_angle = 0.0f;  // phase of the calculated structure factor, radians
};

// Unpacks h, k, l, the wavelength number and the phase of a packed reflection code.
void UnpackReflectionCode(int code, int& h, int& k, int& l, int& wavelength, int& phase);

// The intensities of reflection r of phase p; a calculated Bragg intensity of magnitude below
// 1e-5 is replaced by 1.0e6 in the engine state first.
FinalReflectionValues ComputeFinalReflectionValues(int r, int phase);

// The Fourier reflection file: its lines are collected in a temporary file beside the target,
// which replaces the old file when the writer is closed.
class FourierFileWriter {
 public:
  explicit FourierFileWriter(const PathText& path);
  // False (after the console line " Error opening Fourier file") when it cannot be created.
  bool Open();
  // Checks the reflection's intensities; 1 with the console and listing line when one is too
  // high for the file (the lines so far are kept). Otherwise writes the line of a reflection
  // of the first wavelength, marks its point in `work` and returns 0.
  int AddReflection(const FinalReflectionValues& values, FinalOutputWork& work);
  // Writes the end line (h = 999) and closes. 0, or 1 with a console line on a failed write.
  int Finish();
  // Closes with the lines written so far, without an end line.
  void CloseIncomplete();

 private:
  int WriteLine(int h, const float (&reals)[7]);

  SafeFileWriter writer_;
  bool open_ = false;
  // The last reflection handed in, repeated by the end line.
  int k_ = 0, l_ = 0, phase_ = 0;
  float reals_[7] = {};
};

// Whether `bytes` (the start of a file) begin as FourierFileWriter writes a Fourier reflection
// file: with a reflection line (IsReflectionLine), the end line included.
bool BytesBeginAsFourierFile(std::string_view bytes);

// Appends a result record (blank-padded to 80 characters, a longer one whole) to the run's temporary
// parameter file (g_temp_parameter_file) after the lines already there, with CR LF. Nothing is
// written when EngineFileNames.params_file is blank. 0, or 1 with a console line when the file
// is no longer the run's own or cannot be rewritten (it then stays as it was).
int AppendResultRecord(FinalOutputWork& work, std::string_view record);

// The RVAL record of phase `phase`: the run's agreement values with the phase's reflection count
// and Bragg R-factor, followed by the note of the project's RVAL record of that phase (past its
// values or past column 80). 0 or 1 as AppendResultRecord.
int WriteRvalRecord(FinalOutputWork& work, int phase, int reflection_count, float bragg_r);

// The CIF1 (shift statistics, absorption range) and CIF2 (measured and refined 2θ ranges)
// records, each followed by the note of the project's record it replaces. 0 or 1 as
// AppendResultRecord.
int WriteCifRecords(FinalOutputWork& work);

// Writes the pattern summary file EngineFileNames.summary_file. 0, or 1 after the console line
// for a file that cannot be created or a point whose counts do not fit (the file then keeps
// the lines before that point).
int WritePatternSummaryFile(const FinalOutputWork& work);

// After a "… too high for output" line, whose intensity is of phase `phase` (0: of the phases
// together): the records whose values made it so, and what to change. A background that is no
// finite number, or beyond the 99999999 counts an output holds, at some point of the pattern
// names the BKGR records; else an intensity ratio of the second wavelength above a million names
// ELAM (WriteIntensityRatioCause); else the SCAL record of the phase (of each phase for 0) is
// named with its refined scale.
void WriteTooHighCause(int phase);

// Whether `bytes` (the start of a file) begin as WritePatternSummaryFile writes a pattern
// summary: with a line of the layout of 1 to kMaxPhases phases, with or without the variance
// column.
bool BytesBeginAsPatternSummary(std::string_view bytes);

// When both crystallinity limits are above 0: computes the crystallinity over the limits,
// lists it, stores it in CrystallinityRange and writes the CRYS record. 0 or 1 as
// AppendResultRecord.
int WriteCrystallinity(FinalOutputWork& work);

// Whether point i of the pattern lies in an excluded region, as the peak assignment marked it
// (kExcludedRange).
bool PointExcluded(int i);

// round(): the nearest integer, halves away from zero; a value that is not finite gives 0 and
// a value beyond the 64-bit range its nearest end.
long long RoundHalfAway(float value);

}  // namespace torval

// The measured powder pattern of a run: ReadRawData reads it from the run's data file in one of
// eight formats, with its weights and background files, into a RawPattern that the caller stores.
#pragma once

#include <array>
#include <string>

#include "records/fixed_text.h"

namespace torval {

// Points a pattern holds: the std, udf and xrdml readers keep this many (the gdf, xy, txt, xyw
// and epf readers keep fewer), and the engine's pattern arrays are this long.
constexpr int kMaxPoints = 20000;

// A pattern as read: points 1..point_count of each array (element 0 unused).
struct RawPattern {
  using Points = std::array<float, kMaxPoints + 1>;
  int point_count = 0;
  Points two_theta{};  // the measured angles of the xy, txt, xyw and epf formats; set by the calibration
  Points y_obs{};
  Points weight{};  // variances
  Points y_background{};
  Points step_width{};  // the local step of each point, set by the calibration
  // Where each point stands in the data file: the line holding its count, and the point's own
  // number in the file (its place among the counts as read, 1 for the first).
  std::array<int, kMaxPoints + 1> file_line{};
  std::array<int, kMaxPoints + 1> file_point{};
  // By the point's own number in the file (file_point), which the calibration does not move: its
  // count and its background count as the files give them, before any slit correction,
  // subtraction or offset, and the line of the background file that holds the background count.
  Points y_read{};
  Points background_read{};
  std::array<int, kMaxPoints + 1> background_line{};
  std::array<float, 3 + 1> data_range{};  // first 2θ, last 2θ, step
  // The decimals most angles of the data file are written with (xy, xyw, epf: 3 for "15.020"; a
  // line written with more or fewer than the others does not count), -1 where the angles are not
  // the file's as written (other formats, a calibration).
  int angle_decimals = -1;
  // The angles' written resolution, 10^−angle_decimals (0.001 for three decimals); 0 when unknown.
  float AngleResolution() const;
};

// The files a pattern is read from.
struct RawDataFiles {
  PathText data;
  PathText weights;
  PathText background;
  bool background_named = false;  // whether a background file is named for the run
};

// Raw-data format codes (FRMT field 1).
constexpr int kFormatStd = 1;
constexpr int kFormatUdf = 2;
constexpr int kFormatXrdml = 3;
constexpr int kFormatGdf = 4;
constexpr int kFormatXy = 5;
constexpr int kFormatXyw = 6;
constexpr int kFormatEpf = 7;
constexpr int kFormatTxt = 8;

// The file of a pattern that gave no points.
enum class EmptyRawFile { kNone, kData, kWeights, kBackground };

// Reads the measured pattern of `files` into `pattern`: counts, their variances (left in
// `weight`), the background counts (taken off the counts) and the data range; the arrays are
// written where the format writes them and left as they were elsewhere. Counts below 0 stay: the
// caller lifts them over the points it keeps. `weighting` is the run's weighting scheme: it
// comes back 2, or 1 when it was 1. Success leaves point_count >= 1; every failure writes its
// console line (where the format has one) and leaves point_count 0, with the other outputs
// undefined. Returns, after a read that ends with no points, the first file read that held no
// bytes or no point after its header (the format writes no line of its own for it, or only its
// read failure of a file without bytes); kNone otherwise.
EmptyRawFile ReadRawData(const RawDataFiles& files, RawPattern& pattern, int& weighting, int format_code, float background_factor, float autodivergence_footprint,
                         float& start_2theta, float& step_2theta);

// How a point of the data file `name` (format `format_code`) is named in a message: the line
// that holds it as written (`line 583 "26.640 1e20"`), or for the formats with several counts a
// line, the count with its place and its angle from the file's start and step
// (`count 2 of line 3, "1e20", at 2theta 10.02`).
std::string DescribeFilePoint(int format_code, const PathText& name, int line, int point, float start, float step);

// Point `point` of `pattern` (as the calibration left it) named at its data file's line as
// written, with the background file's line of the point when a background was taken off: "quartz.xy in /home/u, line 3
// "15.040 145", less the background of b.xy in /home/u, line 3 "15.040 20000"" (less 0.5 times
// the background, with a factor of 0.5).
std::string DescribeCountAsRead(const RawPattern& pattern, const RawDataFiles& files, int format_code,
                                float background_factor, int point, float start, float step);

// The file `name` as a message names it: "quartz.xy in /home/u/runs".
std::string PatternFileText(const PathText& name);

// Automatic-divergence-slit factor at 2θ `two_theta` (degrees), as stored (single precision).
float DivergenceSlitFactor(float two_theta);

}  // namespace torval

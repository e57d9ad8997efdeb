// The closing sections of a result-table page: quantitative phase analysis with the combined
// absorption coefficient, two-theta zero point, background, crystallinity and the points of
// the cubic-spline calibration.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/capacities.h"
#include "records/record_table.h"
#include "reports/result_table.h"

namespace torval {

namespace {

constexpr int kMaxSplinePointsListed = 50;

// Works from the weight and volume terms that WriteTablePhase left in page.phases, counted from 1.
// Nothing is written for a single phase, or when one of the phases has no PHMW values, since the
// fractions would then not add up to 100.
void WriteQuantitativeAnalysis(TablePage& page, int phases) {
  if (phases <= 1) return;
  float sum_w = 0.0f, sum_q = 0.0f, sum_var_w = 0.0f, sum_var_q = 0.0f;
  for (int p = 1; p <= phases; ++p) {
    const TablePhaseValues& v = page.phases[static_cast<std::size_t>(p)];
    if (!v.has_phmw) return;
    sum_w += v.weight_term;
    sum_q += v.volume_term;
    sum_var_w += v.weight_variance;
    sum_var_q += v.volume_variance;
  }
  // Without weight or volume terms (zero scales, masses or cells) there are no fractions.
  if (!(sum_w > 0.0f) || !(sum_q > 0.0f)) return;
  const float sum_w2 = sum_w * sum_w;
  const float sum_q2 = sum_q * sum_q;
  float combined = 0.0f;
  for (int p = 1; p <= phases; ++p) {
    const TablePhaseValues& v = page.phases[static_cast<std::size_t>(p)];
    // The sums must be complete before the first fraction is taken, hence the second loop. Weight
    // terms 3 and 1 give 75 and 25 wgt%.
    const float wgt = 100.0f * v.weight_term / sum_w;
    const float vol = 100.0f * v.volume_term / sum_q;
    // W^2 varW / (sum W)^4 taken as (W / sum W)^2 varW / (sum W)^2, which cannot overflow.
    const float wf = v.weight_term / sum_w;
    const float qf = v.volume_term / sum_q;
    // The phase's own variance and that of the sum are added as relative errors. With terms 3 and
    // 1 and a variance of 0.01 for both, phase 1 gets 100 * sqrt(0.01/16 + 0.5625 * 0.02/16),
    // about 3.64.
    const float wgt_esd = 100.0f * std::sqrt(v.weight_variance / sum_w2 + wf * wf * sum_var_w / sum_w2);
    const float vol_esd = 100.0f * std::sqrt(v.volume_variance / sum_q2 + qf * qf * sum_var_q / sum_q2);
    // Mean of the phases' absorption coefficients weighted by volume fraction; vol is in percent,
    // hence the division by 100.
    combined += vol * v.absorption / 100.0f;
    if (p == 1) {
      PutTableLine(page, "/,'Quantitative analysis:    Phase ',I2,' : ',F8.2,'(',F5.2,') wgt%;   ',F8.2,'(',F5.2,') vol%'",
                   {p, wgt, wgt_esd, vol, vol_esd});
    } else {
      PutTableLine(page, "26X,'Phase ',I2,' : ',F8.2,'(',F5.2,') wgt%;   ',F8.2,'(',F5.2,') vol%'",
                   {p, wgt, wgt_esd, vol, vol_esd});
    }
  }
  PutTableLine(page, "/,'Combined absorption coefficien     :',F9.2,' /cm'", {combined});
}

void WriteZeroPoint(TablePage& page) {
  float zett[4];
  if (!FindTableValues("ZETT", zett, 4)) return;
  // The e.s.d. of the first ZETT value is the third one, not its neighbour.
  PutTableLine(page, "/,/,' Two-theta zero : ',F8.4,'(',F5.4,')',/", {zett[0], zett[2]});
}

void WriteBackground(TablePage& page) {
  float b[kBackgroundTerms];
  float s[kBackgroundTerms];
  // Five records of five values fill each array, so kBackgroundTerms must be at least 25.
  for (int r = 0; r < 5; ++r) FindTableValues("BKGR", b + 5 * r, 5);
  for (int r = 0; r < 5; ++r) FindTableValues("SDBK", s + 5 * r, 5);
  // Searches from the end for the last term whose value or e.s.d. exceeds 0.0001. Zeros before it
  // are still listed: with terms 1, 2 and 4 set, m is 4. With none set, m stays 1 and the first
  // term is shown.
  int m = 1;
  for (int k = kBackgroundTerms; k >= 1; --k) {
    if (std::fabs(b[k - 1]) > 0.0001f || std::fabs(s[k - 1]) > 0.0001f) {
      m = k;
      break;
    }
  }
  if (page.background_type < 0) {
    PutTableLine(page, "' Background parameters (Chebyshev type i) :',/", {});
  } else {
    PutTableLine(page, "' Background parameters (polynomial) : ',/", {});
  }
  std::vector<FieldArg> values;
  for (int k = 0; k < m; ++k) {
    values.emplace_back(RoundTableInt(b[k]));
    values.emplace_back(RoundTableInt(s[k]));
  }
  page.text += FormatFields(Layout("5(I8,'(',I4,')')"), values);
  page.text += '\n';
}

void WriteCrystallinity(TablePage& page) {
  float crys[3];
  if (!FindTableValues("CRYS", crys, 3)) return;
  PutTableLine(page, "/,' Crystallinity  ',/", {});
  // The third value of the record is printed first, before the other two.
  PutTableLine(page, "F14.2,2F8.2", {crys[2], crys[0], crys[1]});
}

void WriteSplineCalibration(TablePage& page) {
  if (page.calibration_type >= 0) return;
  PutTableLine(page, "/,' Cubic spline calibration coefficients (X,Y,P) : ',/", {});
  RecordLine data;
  int points = 0;
  // The count is tested before the search, so no further record is looked for after the last
  // listed point.
  while (points < kMaxSplinePointsListed && FindRecord("SPLC", data) != 0) {
    float x = 0.0f, y = 0.0f, p = 0.0f;
    if (!ReadFields(data.View(), Layout("3E16.7E2"), {&x, &y, &p})) {
      WriteConsoleLine(" *** error reading SPLC record: " + std::string(data.Trimmed()));
      // A record that does not read is listed as zeros and still counts, so the points after it
      // keep their places.
      x = y = p = 0.0f;
    }
    PutTableLine(page, "3E15.7E2", {x, y, p});
    ++points;
  }
  if (points == 0) page.text += '\n';
}

}  // namespace

// Needs the phase values of WriteTablePhase already in the page. The clamp bounds the phase index
// used by the quantitative analysis.
void WriteTableClosing(TablePage& page) {
  WriteQuantitativeAnalysis(page, std::clamp(page.phase_count, 0, kMaxPhases));
  WriteZeroPoint(page);
  WriteBackground(page);
  WriteCrystallinity(page);
  WriteSplineCalibration(page);
}

}  // namespace torval

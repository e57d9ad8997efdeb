#include "engine/lsq/agreement.h"

#include <array>
#include <cmath>

#include "engine/listing.h"
#include "engine/model/point_scale.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

constexpr float kRCap = 999.99f;

// 100 × num / den held within 999.99; a zero denominator gives 0 for a zero numerator (a
// perfect fit) and the cap otherwise. A denominator below 0 (observed counts that sum below 0,
// or below the background) gives no agreement value either: the cap, never a negative one.
float PercentQuotient(float num, float den) {
  if (den == 0.0f) return num == 0.0f ? 0.0f : kRCap;
  if (den < 0.0f) return kRCap;
  const float r = (100.0f * num) / den;
  return r > kRCap ? kRCap : r;
}

// A quotient whose denominator vanishes (no counted point, or a perfect fit) is taken as 0.
float PlainQuotient(float num, float den) { return den == 0.0f ? 0.0f : num / den; }

// Observed counts normalise the residuals of the serial-correlation pass; a count of 0 or
// less is taken as 1 so that the pass stays finite.
float CountScale(float y) { return y > 0.0f ? y : 1.0f; }

float RootWeight(float w) { return w > 0.0f ? std::sqrt(w) : 0.0f; }

}  // namespace

void CalcAgreementIndices() {
  const PatternArrays& pa = g_pattern_arrays;
  FitStatistics& fs = g_fit_statistics;
  const int n = pa.point_count < 0 ? 0 : (pa.point_count > kMaxPoints ? kMaxPoints : pa.point_count);
  const int phases = g_engine_controls.phase_count < 0
                         ? 0
                         : (g_engine_controls.phase_count > kMaxPhases ? kMaxPhases
                                                                       : g_engine_controls.phase_count);
  const bool fixed_background = g_pattern_setup.background_type >= 1;
  auto counted = [&](int i) {
    const int rr = pa.reflection_range[i];
    if (rr == kExcludedRange) return false;
    return !(fixed_background && rr == 0);
  };

  // Total calculated counts of every point.
  static std::array<float, kMaxPoints + 1> yc;

  fs.sum_abs_residual = 0.0f;
  fs.sum_w_residual2 = 0.0f;
  fs.sum_obs = 0.0f;
  fs.sum_w_obs2 = 0.0f;
  fs.sum_obs_net = 0.0f;
  float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;

  for (int i = 1; i <= n; ++i) {
    float total = 0.0f;
    for (int p = 1; p <= phases; ++p) total += pa.y_calc[i][p];
    yc[i] = total;
    if (!counted(i)) continue;
    const float yo = pa.y_obs[i];
    const float w = pa.weight[i];
    const float d = (yo - pa.y_background[i]) - yc[i];
    fs.sum_abs_residual += std::fabs(d);
    fs.sum_w_residual2 += d * d * w;
    fs.sum_obs += yo;
    fs.sum_w_obs2 += yo * yo * w;
    fs.sum_obs_net += yo - pa.y_background[i];
    if (i != 1) {
      const float dp = (pa.y_obs[i - 1] - pa.y_background[i - 1]) - yc[i - 1];
      const float diff = d - dp;
      s1 += diff * diff;
      const float wdiff = RootWeight(w) * d - RootWeight(pa.weight[i - 1]) * dp;
      s2 += wdiff * wdiff;
    }
    s3 += d * d;
    s4 += d * d * w;
  }

  fs.rp_net = PercentQuotient(fs.sum_abs_residual, fs.sum_obs_net);
  fs.rp = PercentQuotient(fs.sum_abs_residual, fs.sum_obs);
  {
    const float q = PlainQuotient(fs.sum_w_residual2, fs.sum_w_obs2);
    const float r = q > 0.0f ? std::sqrt(q) * 100.0f : 0.0f;
    fs.rwp = fs.sum_w_obs2 == 0.0f && fs.sum_w_residual2 != 0.0f ? kRCap : (r > kRCap ? kRCap : r);
  }
  fs.durbin_watson = PlainQuotient(s1, s3);
  fs.durbin_watson_w = PlainQuotient(s2, s4);

  // Serial correlation: runs of residuals of one sign at consecutive counted points. A stretch
  // without points ends a run as an excluded region does.
  const PointScale scale = PatternPointScale();
  const auto after_gap = [&](int i) { return i <= scale.count && GapBeforePoint(scale, i); };
  float q = 0.0f, r = 0.0f, dp = 0.0f, yp = 1.0f;
  int ip = -1;
  for (int i = 1; i <= n; ++i) {
    if (!counted(i)) continue;
    const float d = (pa.y_obs[i] - pa.y_background[i]) - yc[i];
    if (i - ip == 1 && !after_gap(i) && d * dp > 0.0f) {
      const float t = dp * dp / CountScale(yp);
      const float s = std::sqrt((d * d / CountScale(pa.y_obs[i]) + t) * 6.28318f);
      const float f = s / (s + 2.0f);
      r = r + std::sqrt(t) * f;
      q = q + (1.0f - f * f) * t;
    } else {
      q = q + r * r;
      r = std::fabs(dp) / std::sqrt(CountScale(yp));
    }
    dp = d;
    yp = pa.y_obs[i];
    ip = i;
  }
  q = q + r * r;
  float factor = PlainQuotient(q, fs.sum_w_residual2);
  factor = factor > 0.0f && std::isfinite(factor) ? std::sqrt(factor) : 0.0f;

  // The factor whole, never as stars.
  static const Layout kFactorLine("/' ESD:S HAVE TO BE MULTIPLIED BY: ',A/");
  WriteListingText(FormatFields(kFactorLine, {FittedNumber("F6.3", factor)}));
  WriteListingLine("");
}

}  // namespace torval

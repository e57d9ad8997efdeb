#include "engine/model/profile.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "console/console.h"
#include "engine/model/axial_divergence.h"
#include "engine/model/peak_components.h"
#include "engine/model/voigt.h"
#include "engine/state.h"

namespace torval {

namespace {

constexpr float kGaussScale = 0.60056120f;  // c = 1/(2·sqrt(ln 2))
constexpr float kGaussPos = 1.5642657f;     // P_G = N_G/c
constexpr float kLorentzPos = 1.2732395f;   // P_L = 4/π
constexpr float kLn2 = 0.6931472f;
constexpr float kVoigtWidth = 0.33883038f;  // c/sqrt(π)
constexpr float kVoigtShape = 0.28209481f;  // 1/(2·sqrt(π))
constexpr float kVoigtPos = 0.56418961f;    // 1/sqrt(π)
constexpr float kFiveGaussNorm = 0.078286439f;     // N_G/12
constexpr float kFiveLorentzNorm = 0.053051647f;   // N_L/12
constexpr float kFiveGaussPos = 0.13035548f;       // P_G/12
constexpr float kFiveLorentzPos = 0.10610329f;     // P_L/12
constexpr float kFiveGaussAsym = 0.032588869f;     // P_G/48
constexpr float kFiveLorentzAsym = 0.026525823f;   // P_L/48
constexpr float kFiveVoigtShape = 0.065177739f;    // N_G/(24·c)
constexpr float kRadiansPerDegree = 0.017453293f;

// Simpson's rule on five sub-peaks: squared node positions, weights and asymmetry weights.
constexpr float kSubPeakShift[5] = {0.0f, 0.0625f, 0.25f, 9.0f * 0.0625f, 1.0f};
constexpr float kSubPeakWeight[5] = {1.0f, 4.0f, 2.0f, 4.0f, 1.0f};
constexpr float kSubPeakAsym[5] = {0.0f, 1.0f, 2.0f, 9.0f, 4.0f};

// 1/v for a profile value; 0 for a value below the smallest normal float (the far tail of a
// Gaussian, whose reciprocal would overflow): there the point takes no relative derivative,
// as where the value is 0.
inline float Reciprocal(float v) { return std::fabs(v) >= FLT_MIN ? 1.0f / v : 0.0f; }

// The unit-area pseudo-Voigt of width h and Lorentzian fraction eta at offset d, times scale,
// with its relative derivatives by h, eta and the peak position.
struct PseudoVoigtTerms {
  float value;
  float d_fwhm;
  float d_eta;
  float d_position;
};

PseudoVoigtTerms PseudoVoigtProfile(float d, float h, float eta, float scale) {
  const float x = d / (kGaussScale * h);
  float y, g, l, dg, dl;
  PseudoVoigtComponents(x, y, g, l, dg, dl);
  PseudoVoigtTerms t;
  t.value = scale * ((1.0f - eta) * kGaussNorm * g + eta * kLorentzNorm * l) / h;
  // The scale is held constant: its value enters only through the returned V.
  const float inv = scale * Reciprocal(t.value);
  t.d_fwhm = -1.0f / h - ((1.0f - eta) * kGaussNorm * x * dg + eta * kLorentzNorm * y * dl) /
                             (h * h) * inv;
  t.d_eta = (kLorentzNorm * l - kGaussNorm * g) / h * inv;
  t.d_position = -((1.0f - eta) * kGaussPos * dg + eta * kLorentzPos * dl) / (h * h) * inv;
  if (inv == 0.0f) t.d_fwhm = 0.0f;
  return t;
}

// ψ(x) for x > 0: recurrence up to 6, then the asymptotic series.
double Digamma(double x) {
  double shift = 0.0;
  while (x < 6.0) {
    shift -= 1.0 / x;
    x += 1.0;
  }
  const double r = 1.0 / (x * x);
  return shift + std::log(x) - 0.5 / x -
         r * (1.0 / 12 - r * (1.0 / 120 - r * (1.0 / 252 - r * (1.0 / 240 - r * (1.0 / 132)))));
}

// The exponent-dependent factors of the Pearson VII profile, kept for the last exponent seen:
// consecutive points of one reflection share them.
struct PearsonFactors {
  float m = -1.0f;
  float q = 0.0f;
  float two_pow = 0.0f;     // 2^(1/m)
  float norm = 0.0f;        // 2·sqrt(q)·Γ(m)/(sqrt(π)·Γ(m − 0.5))
  float d_log_norm = 0.0f;  // ∂ ln(norm)/∂m
};
PearsonFactors g_pearson;

void UpdatePearson(float m) {
  if (m == g_pearson.m) return;
  const double md = m;
  const double two_pow = std::pow(2.0, 1.0 / md);
  const double q = two_pow - 1.0;
  // Γ(m)/Γ(m − 0.5) through logarithms: finite for every exponent.
  const double ratio = std::exp(std::lgamma(md) - std::lgamma(md - 0.5));
  const double dq_dm = -two_pow * std::log(2.0) / (md * md);
  g_pearson.m = m;
  g_pearson.two_pow = static_cast<float>(two_pow);
  g_pearson.q = static_cast<float>(q);
  g_pearson.norm = static_cast<float>(2.0 * std::sqrt(q) * ratio / std::sqrt(std::numbers::pi));
  g_pearson.d_log_norm =
      static_cast<float>(0.5 * dq_dm / q + Digamma(md) - Digamma(md - 0.5));
}

void ReportOnce(int& reported, const char* line) {
  if (reported != 0) return;
  reported = 1;
  WriteConsoleLine(line);
}

// Zero outputs for a reflection left out at this point: the fields the code writes.
void ClearOutputs(int code) {
  ProfileWork& w = g_profile_work;
  w.d_position = 0.0f;
  w.d_position_total = 0.0f;
  w.d_asymmetry = 0.0f;
  w.d_fwhm = 0.0f;
  w.d_eta = 0.0f;
  if (code == 6) {
    w.d_fwhm_right = 0.0f;
    w.d_eta_right = 0.0f;
  }
}

// A relative derivative is finite wherever the profile is. Far out in the tail of a narrow peak
// that is nearly all of one component, the value may lie so near the smallest float that a
// quotient by it goes beyond the float range: the point then takes no such derivative, as where
// the value is 0.
void ClearNonFiniteOutputs(int code) {
  ProfileWork& w = g_profile_work;
  for (float* r : {&w.d_fwhm, &w.d_eta, &w.d_asymmetry, &w.d_position, &w.d_position_total}) {
    if (!std::isfinite(*r)) *r = 0.0f;
  }
  if (code != 6) return;
  if (!std::isfinite(w.d_fwhm_right)) w.d_fwhm_right = 0.0f;
  if (!std::isfinite(w.d_eta_right)) w.d_eta_right = 0.0f;
}

float SplitPseudoVoigt(float d) {
  ProfileWork& w = g_profile_work;
  const float h = w.fwhm, eta = w.eta, hr = w.fwhm_right, etar = w.eta_right;
  const float nl = ((1.0f - eta) * kGaussNorm + eta * kLorentzNorm) / h;
  const float nr = ((1.0f - etar) * kGaussNorm + etar * kLorentzNorm) / hr;
  const float r = nr / nl;
  const float k = 2.0f / (r + 1.0f);
  const float sum = nl + nr;
  const float dn_deta_l = (kLorentzNorm - kGaussNorm) / h;    // ∂N_l/∂η
  const float dn_deta_r = (kLorentzNorm - kGaussNorm) / hr;   // ∂N_r/∂η_R
  if (d <= 0.0f) {
    // V = 2·N_r/(N_l + N_r)·f(d; H, η)
    const PseudoVoigtTerms t = PseudoVoigtProfile(d, h, eta, k * r);
    const float live = t.value != 0.0f ? 1.0f : 0.0f;
    w.d_fwhm = t.d_fwhm + live * (nl / h) / sum;
    w.d_eta = t.d_eta - live * dn_deta_l / sum;
    w.d_fwhm_right = -live * nl / (hr * sum);
    w.d_eta_right = live * dn_deta_r * nl / (nr * sum);
    w.d_position = w.d_position_total = t.d_position;
    w.d_asymmetry = 0.0f;
    return t.value;
  }
  // V = 2·N_l/(N_l + N_r)·f(d; H_R, η_R)
  const PseudoVoigtTerms t = PseudoVoigtProfile(d, hr, etar, k);
  const float live = t.value != 0.0f ? 1.0f : 0.0f;
  w.d_fwhm_right = t.d_fwhm + live * (nr / hr) / sum;
  w.d_eta_right = t.d_eta - live * dn_deta_r / sum;
  w.d_fwhm = -live * nr / (h * sum);
  w.d_eta = live * dn_deta_l * nr / (nl * sum);
  w.d_position = w.d_position_total = t.d_position;
  w.d_asymmetry = 0.0f;
  return t.value;
}

float PearsonVII(float d) {
  ProfileWork& w = g_profile_work;
  const float h = w.fwhm, m = w.eta;
  if (!(m > 0.5f)) {
    // Not normalisable; the caller keeps the exponent at 0.6 or above.
    ClearOutputs(2);
    return 0.0f;
  }
  UpdatePearson(m);
  const float q = g_pearson.q;
  const float u = (d / h) * (d / h);
  const float den = 1.0f + 4.0f * q * u;
  const float v = g_pearson.norm / std::pow(den, m) / h;
  const float live = v != 0.0f ? 1.0f : 0.0f;
  const float big_q = 4.0f * m * q / den;
  w.d_fwhm = live * (2.0f * big_q * u - 1.0f) / h;
  w.d_position = w.d_position_total = live * 2.0f * big_q * d / (h * h);
  w.d_eta = live * (4.0f * g_pearson.two_pow * kLn2 * u / (den * m) - std::log(den) +
                    g_pearson.d_log_norm);
  w.d_asymmetry = 0.0f;
  return v;
}

// Whether the peak moves with the Lorentzian width X (VoigtLorentzWidth): not below 0, where
// it is the Gaussian. At 0 itself the derivative is the one toward a positive width, the only
// side on which the peak moves.
inline float VoigtLorentzMoves(float x) { return x < 0.0f ? 0.0f : 1.0f; }

float Voigt(float d) {
  ProfileWork& w = g_profile_work;
  const float h = w.fwhm;
  const float sigma = kGaussScale * h;
  const float sec = std::sqrt(1.0f + w.tan_theta * w.tan_theta);
  const float x = d / sigma;
  const float y = (VoigtLorentzWidth(w.eta) / 2.0f) * sec / sigma;
  float k, kx, ky;
  CalcVoigt(x, y, k, kx, ky);
  const float v = kGaussNorm * k / h;
  const float inv_d = Reciprocal(v * sigma * sigma);
  w.d_fwhm = -kVoigtWidth * (x * kx + k + y * ky) * inv_d;
  w.d_eta = VoigtLorentzMoves(w.eta) * (kVoigtShape * sec * ky * inv_d);
  w.d_position = w.d_position_total = -kVoigtPos * kx * inv_d;
  w.d_asymmetry = 0.0f;
  return v;
}

// Codes 4 and 5: the mean of the code-1 or code-3 profile over the sub-peak shifts A·u².
float FivePeak(int code, float d) {
  ProfileWork& w = g_profile_work;
  const float h = w.fwhm, eta = w.eta, p = w.asymmetry, t = w.tan_theta;
  const float s = (1.0f - t * t) * 0.5f / t;  // cot 2θk
  const float shift = s * p;
  float v, asym_core;  // d_asymmetry = s·asym_core
  if (code == 4) {
    float sg = 0, sl = 0, sxg = 0, syl = 0, sdg = 0, sdl = 0, adg = 0, adl = 0;
    for (int j = 0; j < 5; ++j) {
      const float x = (d + shift * kSubPeakShift[j]) / (kGaussScale * h);
      float y, g, l, dg, dl;
      PseudoVoigtComponents(x, y, g, l, dg, dl);
      const float wj = kSubPeakWeight[j];
      sg += wj * g;
      sl += wj * l;
      sxg += wj * x * dg;
      syl += wj * y * dl;
      sdg += wj * dg;
      sdl += wj * dl;
      adg += kSubPeakAsym[j] * dg;
      adl += kSubPeakAsym[j] * dl;
    }
    v = ((1.0f - eta) * kFiveGaussNorm * sg + eta * kFiveLorentzNorm * sl) / h;
    const float inv = Reciprocal(h * h * v);
    w.d_fwhm = inv != 0.0f ? -1.0f / h - ((1.0f - eta) * kFiveGaussNorm * sxg +
                                          eta * kFiveLorentzNorm * syl) * inv
                           : 0.0f;
    w.d_eta = (kFiveLorentzNorm * sl - kFiveGaussNorm * sg) * h * inv;
    asym_core = ((1.0f - eta) * kFiveGaussAsym * adg + eta * kFiveLorentzAsym * adl) * inv;
    w.d_position = -((1.0f - eta) * kFiveGaussPos * sdg + eta * kFiveLorentzPos * sdl) * inv;
  } else {
    const float sigma = kGaussScale * h;
    const float sec = std::sqrt(1.0f + t * t);
    const float y = (VoigtLorentzWidth(eta) / 2.0f) * sec / sigma;
    float sk = 0, sxk = 0, sky = 0, skx = 0, akx = 0;
    for (int j = 0; j < 5; ++j) {
      const float x = (d + shift * kSubPeakShift[j]) / sigma;
      float k, kx, ky;
      CalcVoigt(x, y, k, kx, ky);
      const float wj = kSubPeakWeight[j];
      sk += wj * k;
      sxk += wj * (x * kx + y * ky);
      sky += wj * ky;
      skx += wj * kx;
      akx += kSubPeakAsym[j] * kx;
    }
    v = kFiveGaussNorm * sk / h;
    const float inv = Reciprocal(v * h * h);
    w.d_fwhm = -kFiveGaussNorm * sxk * inv - 1.0f / h;
    w.d_eta = VoigtLorentzMoves(eta) * (kFiveVoigtShape * sec * sky * inv);
    asym_core = kFiveGaussAsym * akx * inv;
    w.d_position = -kFiveGaussPos * skx * inv;
  }
  w.d_asymmetry = s * asym_core;
  // The shift A = P·cot 2θk moves with the angle: ∂A/∂2θk = −P·(s² + 1)·π/180 per degree.
  w.d_position_total = w.d_position - asym_core * p * (s * s + 1.0f) * kRadiansPerDegree;
  return v;
}

float AxialDivergence(float two_theta, float peak_two_theta, float height_scale) {
  ProfileWork& w = g_profile_work;
  const int apply = (w.s_over_l == 0.0f && w.h_over_l == 0.0f) ? 0 : 1;
  float d_pos, d_h, d_eta;
  const float v = ProfileWithAxialDivergence(w.eta, w.fwhm, w.s_over_l, height_scale * w.h_over_l,
                                             two_theta, peak_two_theta, d_pos, d_h, d_eta, apply);
  const float inv = Reciprocal(v);
  w.d_fwhm = d_h * inv;
  w.d_eta = d_eta * inv;
  w.d_asymmetry = 0.0f;
  w.d_position = w.d_position_total = d_pos * inv;
  return v;
}

}  // namespace

float CalcProfileFunction(int profile_code, float two_theta, float peak_two_theta,
                          float height_scale, int& status) {
  status = 0;
  if (profile_code < 1 || profile_code > 7) {
    WriteConsoleLine("ILLEGAL PROFILE FUNCTION REQUEST");
    status = 1;
    return 0.0f;
  }
  const ProfileWork& w = g_profile_work;
  const float d = two_theta - peak_two_theta;
  const bool bad_width =
      !(w.fwhm > 0.0f) || !std::isfinite(w.fwhm) ||
      (profile_code == 6 && (!(w.fwhm_right > 0.0f) || !std::isfinite(w.fwhm_right)));
  if (bad_width) {
    ReportOnce(g_profile_notices.bad_width_reported,
               "PEAK WIDTH NOT POSITIVE - REFLECTION LEFT OUT AT THE POINT");
    ClearOutputs(profile_code);
    return 0.0f;
  }
  if (profile_code == 7 && (!(height_scale > 0.0f) || !std::isfinite(height_scale))) {
    ReportOnce(g_profile_notices.bad_height_scale_reported,
               "AXIAL HEIGHT SCALE UNDEFINED - REFLECTION LEFT OUT AT THE POINT");
    ClearOutputs(profile_code);
    return 0.0f;
  }
  ProfileWork& out = g_profile_work;
  float value = 0.0f;
  switch (profile_code) {
    case 1: {
      const PseudoVoigtTerms t = PseudoVoigtProfile(d, w.fwhm, w.eta, 1.0f);
      out.d_fwhm = t.d_fwhm;
      out.d_eta = t.d_eta;
      out.d_asymmetry = 0.0f;
      out.d_position = out.d_position_total = t.d_position;
      value = t.value;
      break;
    }
    case 2: value = PearsonVII(d); break;
    case 3: value = Voigt(d); break;
    case 4:
    case 5: value = FivePeak(profile_code, d); break;
    case 6: value = SplitPseudoVoigt(d); break;
    default: value = AxialDivergence(two_theta, peak_two_theta, height_scale); break;
  }
  ClearNonFiniteOutputs(profile_code);
  return value;
}

float GammaFunction(float x) {
  if (std::isnan(x)) return x;
  if (x > 57.0f) return 100.0f;
  if (std::isinf(x)) return 1e-6f;  // −∞: beyond every negative integer
  float g = 1.0f;
  float v = x;
  if (v > 2.0f) {
    do {
      v -= 1.0f;
      g *= v;
    } while (v > 2.0f);
  } else if (v >= 1.0f) {
    if (v == 1.0f) return 1.0f;
  } else {
    if (v <= 0.000001f) {
      const float n = std::trunc(v);
      const float e = n - v;
      if (std::fabs(e) <= 1e-6f || 1.0f - e <= 1e-6f) return 1e-6f;
    }
    do {
      g /= v;
      v += 1.0f;
    } while (!(v > 1.0f));
  }
  const float u = v - 1.0f;
  const float poly =
      ((((((-0.0514993f * u + 0.2548205f) * u - 0.5684729f) * u + 0.8328212f) * u - 0.8764218f) *
            u + 0.9858540f) * u - 0.5771017f) * u + 1.0f;
  const float result = g * poly;
  if (std::isinf(result)) return result > 0.0f ? FLT_MAX : -FLT_MAX;
  return result;
}

}  // namespace torval

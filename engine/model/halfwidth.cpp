#include "engine/model/halfwidth.h"

#include <cmath>

#include "engine/model/profile.h"
#include "engine/state.h"

namespace torval {

namespace {
constexpr float kDegreesPerRadian = 57.295776f;
}  // namespace

float CalcAnisoHalfwidth(int phase, float tan_theta, int h, int k, int l, int& flag) {
  flag = 0;
  const auto& v = g_refinable_parameters.phase_value[phase];
  const float u = v[kPhaseU], vv = v[kPhaseV], w = v[kPhaseW];
  const float m1 = v[kPhaseG11], m2 = v[kPhaseG22], m3 = v[kPhaseG33];
  const float m4 = v[kPhaseG23], m5 = v[kPhaseG13], m6 = v[kPhaseG12];
  const float x = v[kPhaseEta0], xa = v[kPhaseEta1];
  const float t = tan_theta;

  float c2 = 0.0f;
  if (xa != 0.0f) {
    const auto& d = g_pattern_setup.halfwidth_aniso[phase];
    const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
    const float qh = m1 * fh * fh + m2 * fk * fk + m3 * fl * fl + m4 * fk * fl + m5 * fh * fl + m6 * fh * fk;
    const float qd = m1 * d[1] * d[1] + m2 * d[2] * d[2] + m3 * d[3] * d[3] + m4 * d[2] * d[3] + m5 * d[1] * d[3] + m6 * d[1] * d[2];
    // A direction of 0 0 0 has no angle to any reflection: the width stays isotropic.
    if (qh != 0.0f && qd != 0.0f) {
      const float b = m1 * fh * d[1] + m2 * fk * d[2] + m3 * fl * d[3] + 0.5f * m4 * (fk * d[3] + fl * d[2]) +
                      0.5f * m5 * (fh * d[3] + fl * d[1]) + 0.5f * m6 * (fh * d[2] + fk * d[1]);
      c2 = b * b / (qd * qh);
    }
  }
  // The Lorentzian width as the profile takes it.
  const float gamma = VoigtLorentzWidth(x + xa * std::sqrt(c2)) * std::sqrt(1.0f + t * t);
  float s = u * t * t + vv * t + w;
  if (s < 1.0e-7f) {
    s = 1.0e-4f;
    flag = 1;
  }
  // The strain and size terms widen the Gaussian part, as they widen the peak itself.
  const float lambda = g_engine_controls.wavelength[1];
  float g = std::sqrt(s) + (4.0f * v[kPhaseStrain] * t + lambda * v[kPhaseSize] * std::sqrt(1.0f + t * t)) * kDegreesPerRadian;
  if (g <= 0.0f) g = 0.01f;
  return (1.995f * g * g + 1.895f * g * gamma + gamma * gamma) / (1.995f * g + gamma);
}

float CalcAnisoBroadeningFactor(int /*phase*/, int /*h*/, int /*k*/, int /*l*/) { return 1.0f; }

}  // namespace torval

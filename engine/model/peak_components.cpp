#include "engine/model/peak_components.h"

#include <cmath>

namespace torval {

void PseudoVoigtComponents(float x, float& xl, float& g, float& l, float& dg, float& dl) {
  xl = kLorentzianScale * x;
  const double xd = x;
  // Beyond x² = 104 the single-precision value of exp(−x²) is 0 (below 2^−150): no exp there.
  const double x2 = xd * xd;
  g = x2 > 104.0 ? 0.0f : static_cast<float>(std::exp(-x2));
  l = 1.0f / (1.0f + xl * xl);
  dg = -2.0f * x * g;
  dl = -2.0f * xl * l * l;
}

}  // namespace torval

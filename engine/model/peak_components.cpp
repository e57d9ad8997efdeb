#include "engine/model/peak_components.h"

#include <cmath>

namespace torval {

void PseudoVoigtComponents(float x, float& xl, float& g, float& l, float& dg, float& dl) {
  xl = kLorentzianScale * x;
  const double xd = x;
  g = static_cast<float>(std::exp(-(xd * xd)));
  l = 1.0f / (1.0f + xl * xl);
  dg = -2.0f * x * g;
  dl = -2.0f * xl * l * l;
}

}  // namespace torval

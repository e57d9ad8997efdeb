// Peak profile with the asymmetry of axial divergence: the unit pseudo-Voigt averaged over the
// angles between the limiting angle 2φmin and the peak, weighted by the axial-divergence weight
// function of the two instrument ratios S/L and H/L.
#pragma once

namespace torval {

// Index 1–14 of the Gauss–Legendre order used for an asymmetric range of n quadrature points
// (400 per degree, truncated): the first order of 6, 10, 20, …, 1000 points that holds n;
// 6 for n ≤ 6, 1000 beyond.
int AxialQuadratureOrderIndex(int n);

// The order index the last evaluation of ProfileWithAxialDivergence used; 0 after a plain one.
int LastAxialQuadratureOrder();

// While a pin lives, every evaluation integrates with the quadrature order `order_index`
// (1–14; 0 leaves the choice to the width of the range), so that the evaluations of one finite
// difference by S/L or H/L share their order and the difference follows the ratios smoothly
// instead of the jumps between orders. The previous pin comes back at the end of the scope.
class AxialQuadratureOrderPin {
 public:
  explicit AxialQuadratureOrderPin(int order_index);
  ~AxialQuadratureOrderPin();
  AxialQuadratureOrderPin(const AxialQuadratureOrderPin&) = delete;
  AxialQuadratureOrderPin& operator=(const AxialQuadratureOrderPin&) = delete;

 private:
  int previous_;
};

// Value per degree 2θ at the point x of the peak at two_theta_k, and its absolute derivatives
// by the peak position (a rigid shift of the whole convolved profile), by h and by eta.
// s_over_l and h_over_l are the ratios S/L and H/L (the latter as scaled by the caller);
// with both zero, or apply_axial == 0, the plain unit pseudo-Voigt is returned.
// The quadrature runs over nodes between 2φmin and two_theta_k, its order chosen from the
// width of that range on either side of 90°. Allocates nothing.
float ProfileWithAxialDivergence(float eta, float h, float s_over_l, float h_over_l, float x,
                                 float two_theta_k, float& d_position, float& d_h, float& d_eta,
                                 int apply_axial);

}  // namespace torval

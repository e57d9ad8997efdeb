// The Voigt function through the complex error function w(z) = exp(−z²)·erfc(−iz).
#pragma once

namespace torval {

// K = Re w(x + iy), raised to 0.00001 when smaller, with K_x = ∂K/∂x and K_y = ∂K/∂y formed
// from w′(z) = −2z·w(z) + 2i/√π; where K is raised (far out in a Gaussian tail) it is that constant,
// and K_x = K_y = 0.
void CalcVoigt(float x, float y, float& k, float& k_x, float& k_y);

// u + iv = w(x + iy) for any x, y. Computed in double: a power series near the origin, Taylor
// expansions about four grid points, trapezoid sums of the integral form at moderate |z| and
// Gauss–Hermite quadrature far out, blended linearly across the borders between them; other
// quadrants follow from the first by symmetry. Allocates nothing.
void ComplexErrorFunction(float x, float y, float& u, float& v);

}  // namespace torval

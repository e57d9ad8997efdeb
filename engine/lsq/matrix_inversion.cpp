#include "engine/lsq/matrix_inversion.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/state.h"

namespace torval {

namespace {

constexpr int kLd = kNormalLeading;
// First float of the scratch half (column 401 of the single-precision view).
constexpr std::size_t kScratchFloat = static_cast<std::size_t>(kLd) * kMaxLsParameters;

// The storage changes its element type in place (floats widened into doubles and narrowed
// back), so the elements that change type are moved through byte copies.
inline std::size_t Linear(int i, int j) { return static_cast<std::size_t>(j - 1) * kLd + (i - 1); }

inline float LoadFloat(const unsigned char* base, std::size_t index) {
  float v;
  std::memcpy(&v, base + index * sizeof(float), sizeof v);
  return v;
}
inline void StoreFloat(unsigned char* base, std::size_t index, float v) {
  std::memcpy(base + index * sizeof(float), &v, sizeof v);
}
inline double LoadDouble(const unsigned char* base, std::size_t index) {
  double v;
  std::memcpy(&v, base + index * sizeof(double), sizeof v);
  return v;
}
inline void StoreDouble(unsigned char* base, std::size_t index, double v) {
  std::memcpy(base + index * sizeof(double), &v, sizeof v);
}

}  // namespace

int InvertNormalMatrix(const int& n) {
  NormalEquations& ne = g_normal_equations;
  if (n <= 0) return 0;
  if (n > kMaxLsParameters) return 1;
  if (n == 1) {
    const float a = ne.A(1, 1);
    if (a == 0.0f) return 1;
    ne.A(1, 1) = 1.0f / a;
    ne.rhs[1] = ne.A(1, 1) * ne.rhs[1];
    return 0;
  }

  unsigned char* const base = reinterpret_cast<unsigned char*>(&ne.matrix);
  std::array<double, kMaxLsParameters + 1> b;
  std::array<double, kMaxLsParameters + 1> s;
  std::array<int, kMaxLsParameters + 1> perm;

  // Widening in place: descending, so that each double is written only over floats already
  // copied.
  for (int j = n; j >= 1; --j) {
    b[j] = ne.rhs[j];
    for (int i = n; i >= 1; --i) {
      const std::size_t k = Linear(i, j);
      StoreDouble(base, k, static_cast<double>(LoadFloat(base, k)));
    }
  }
  double* const d = ne.matrix.wide.data();
  auto D = [d](int i, int j) -> double& { return d[Linear(i, j)]; };

  // Row equilibration: every row's largest magnitude becomes 1.
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(D(i, j)));
    if (big == 0.0) return 1;
    s[i] = big;
    perm[i] = i;
    b[i] = b[i] / big;
    for (int j = 1; j <= n; ++j) D(i, j) = D(i, j) / big;
  }

  // Gauss–Jordan elimination with row pivoting through perm (rows never move).
  for (int k = 1; k <= n; ++k) {
    if (k < n) {
      int m = k;
      double big = std::fabs(D(perm[k], k));
      for (int j = k + 1; j <= n; ++j) {
        const double v = std::fabs(D(perm[j], k));
        if (v > big) {
          big = v;
          m = j;
        }
      }
      const int t = perm[m];
      perm[m] = perm[k];
      perm[k] = t;
    }
    const int p = perm[k];
    if (D(p, k) == 0.0 || !std::isfinite(D(p, k))) return 1;
    D(p, k) = 1.0 / D(p, k);
    const double pivot_inverse = D(p, k);
    b[p] = b[p] * pivot_inverse;
    for (int j = 1; j <= n; ++j) {
      if (j != k) D(p, j) = D(p, j) * pivot_inverse;
    }
    // Column by column (contiguous storage); column k still holds every row's factor.
    for (int j = 1; j <= n; ++j) {
      if (j == k) continue;
      const double pj = D(p, j);
      double* const col = d + static_cast<std::size_t>(j - 1) * kLd;
      const double* const colk = d + static_cast<std::size_t>(k - 1) * kLd;
      for (int i = 1; i <= n; ++i) {
        if (i == k) continue;
        const int r = perm[i];
        col[r - 1] = col[r - 1] - pj * colk[r - 1];
      }
    }
    for (int i = 1; i <= n; ++i) {
      if (i == k) continue;
      const int r = perm[i];
      const double f = D(r, k);
      b[r] = b[r] - b[p] * f;
      D(r, k) = -(pivot_inverse * f);
    }
  }

  // Shifts with relaxation, and the column scales undone.
  for (int i = 1; i <= n; ++i) {
    const int q = perm[i];
    ne.rhs[i] = static_cast<float>(static_cast<double>(ne.relaxation[i]) * b[q]);
    for (int j = 1; j <= n; ++j) D(q, j) = D(q, j) / s[perm[j]];
  }

  // Narrowing into the scratch half, descending so that nothing unread is overwritten; then
  // into A in parameter order.
  for (int j = n; j >= 1; --j) {
    for (int i = n; i >= 1; --i) {
      const std::size_t k = Linear(i, j);
      StoreFloat(base, kScratchFloat + k, static_cast<float>(LoadDouble(base, k)));
    }
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      StoreFloat(base, Linear(i, perm[j]), LoadFloat(base, kScratchFloat + Linear(perm[i], j)));
    }
  }
  return 0;
}

}  // namespace torval

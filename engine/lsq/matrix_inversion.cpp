#include "engine/lsq/matrix_inversion.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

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

typedef double D8 __attribute__((vector_size(64)));

// x[i] − factor · y[i] for i in [0, count), eight at a time where possible.
[[gnu::always_inline]] inline void SubtractMultiple(double* x, const double* y, double factor, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    D8 a, b;
    std::memcpy(&a, x + i, sizeof a);
    std::memcpy(&b, y + i, sizeof b);
    a = a - factor * b;
    std::memcpy(x + i, &a, sizeof a);
  }
  for (; i < count; ++i) x[i] = x[i] - factor * y[i];
}

// The elimination step of pivot row and column k (1-based) on the columns of the n × n block
// at d: every column j ≠ k loses D(k, j) times column k in every row but k. Each element gets
// the scalar operations (a product, then a difference), so every variant gives the same digits.
__attribute__((target_clones("avx512f", "avx2", "default"))) void EliminateStep(double* d, int n, int k) {
  const double* const colk = d + static_cast<std::size_t>(k - 1) * kLd;
  for (int j = 1; j <= n; ++j) {
    if (j == k) continue;
    double* const col = d + static_cast<std::size_t>(j - 1) * kLd;
    const double pj = col[k - 1];
    SubtractMultiple(col, colk, pj, k - 1);
    SubtractMultiple(col + k, colk + k, pj, n - k);
  }
}

}  // namespace

int InvertNormalMatrix(const int& n, int* vanished) {
  NormalEquations& ne = g_normal_equations;
  if (n <= 0) return 0;
  if (n > kMaxLsParameters) return 1;
  if (n == 1) {
    const float a = ne.A(1, 1);
    if (a == 0.0f) {
      if (vanished != nullptr) *vanished = 1;
      return 1;
    }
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
    if (big == 0.0) {
      if (vanished != nullptr) *vanished = i;
      return 1;
    }
    s[i] = big;
    perm[i] = i;
    b[i] = b[i] / big;
    for (int j = 1; j <= n; ++j) D(i, j) = D(i, j) / big;
  }

  // Gauss–Jordan elimination with row pivoting; rows are exchanged in storage and perm[i]
  // keeps the equation now in row i.
  for (int k = 1; k <= n; ++k) {
    if (k < n) {
      int m = k;
      const double* const colk = d + static_cast<std::size_t>(k - 1) * kLd;
      double big = std::fabs(colk[k - 1]);
      for (int j = k + 1; j <= n; ++j) {
        const double v = std::fabs(colk[j - 1]);
        if (v > big) {
          big = v;
          m = j;
        }
      }
      if (m != k) {
        for (int j = 1; j <= n; ++j) std::swap(D(k, j), D(m, j));
        std::swap(b[k], b[m]);
        std::swap(perm[k], perm[m]);
      }
    }
    if (D(k, k) == 0.0 || !std::isfinite(D(k, k))) {
      if (vanished != nullptr) *vanished = k;
      return 1;
    }
    D(k, k) = 1.0 / D(k, k);
    const double pivot_inverse = D(k, k);
    b[k] = b[k] * pivot_inverse;
    for (int j = 1; j <= n; ++j) {
      if (j != k) D(k, j) = D(k, j) * pivot_inverse;
    }
    EliminateStep(d, n, k);
    for (int i = 1; i <= n; ++i) {
      if (i == k) continue;
      const double f = D(i, k);
      b[i] = b[i] - b[k] * f;
      D(i, k) = -(pivot_inverse * f);
    }
  }

  // Shifts with relaxation, and the column scales undone.
  for (int i = 1; i <= n; ++i) {
    ne.rhs[i] = static_cast<float>(static_cast<double>(ne.relaxation[i]) * b[i]);
    for (int j = 1; j <= n; ++j) D(i, j) = D(i, j) / s[perm[j]];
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
      StoreFloat(base, Linear(i, perm[j]), LoadFloat(base, kScratchFloat + Linear(i, j)));
    }
  }
  return 0;
}

}  // namespace torval

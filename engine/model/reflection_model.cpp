#include "engine/model/reflection_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/listing.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

namespace torval {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoThetaPerRadian = 114.59155f;  // 2θ in degrees per radian of θ
constexpr float kDegreesPerRadian = 57.295776f;

// ---------------------------------------------------------------------------------------
// Eight-lane arithmetic. Every lane does exactly the operations of the scalar formula, so
// results do not depend on the vector width. sin, cos and exp are evaluated in double and
// rounded once to single precision, which gives the correctly rounded single-precision value
// in practice (the same digits as the C library's sinf, cosf and expf).

typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
typedef std::uint64_t U8 __attribute__((vector_size(64)));
constexpr int kLanes = 8;
constexpr int kAtomBlocks = (kMaxAtoms + kLanes - 1) / kLanes;

// Beyond this |argument| the vector reduction of sin and cos is not trusted; such
// reflections use the C library lane by lane.
constexpr float kVectorTrigLimit = 1.0e5f;

[[gnu::always_inline]] inline void Load8(F8& v, const float* p) { __builtin_memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void Store8(float* p, const F8& v) { __builtin_memcpy(p, &v, sizeof v); }

constexpr double kShifter = 6755399441055744.0;  // 1.5 · 2^52: adding it rounds to an integer
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

[[gnu::always_inline]] inline void SinCos8(const F8& x, F8& sin_x, F8& cos_x) {
  const D8 d = __builtin_convertvector(x, D8);
  const D8 t = d * 0.63661977236758134308 + kShifter;
  const D8 k = t - kShifter;
  const U8 quadrant = reinterpret_cast<U8>(t);  // k mod 4 in the two lowest bits
  // π/2 in two parts; the first has 33 bits, so k times it is exact for |k| < 2^20.
  const D8 r = (d - k * 1.57079632673412561417e+00) - k * 6.07710050650619224932e-11;
  const D8 r2 = r * r;
  const D8 sin_r =
      r + r * r2 *
              (-1.66666666666666324348e-01 +
               r2 * (8.33333333332248946124e-03 +
                     r2 * (-1.98412698298579493134e-04 + r2 * (2.75573137070700676789e-06 + r2 * -2.50507602534068634195e-08))));
  const D8 cos_r =
      (1.0 - 0.5 * r2) +
      r2 * r2 *
          (4.16666666666666019037e-02 +
           r2 * (-1.38888888888741095749e-03 +
                 r2 * (2.48015872894767294178e-05 + r2 * (-2.75573143513906633035e-07 + r2 * 2.08757232129817482790e-09))));
  // Quadrant k mod 4: sin = sin_r, cos_r, −sin_r, −cos_r and cos = cos_r, −sin_r, −cos_r, sin_r.
  const U8 swap = -(quadrant & 1);
  const U8 negate = (quadrant & 2) << 62;
  const U8 sin_bits = reinterpret_cast<U8>(sin_r), cos_bits = reinterpret_cast<U8>(cos_r);
  const U8 s = ((cos_bits & swap) | (sin_bits & ~swap)) ^ negate;
  const U8 c = ((sin_bits & swap) | (cos_bits & ~swap)) ^ (swap & kSignBit) ^ negate;
  sin_x = __builtin_convertvector(reinterpret_cast<D8>(s), F8);
  cos_x = __builtin_convertvector(reinterpret_cast<D8>(c), F8);
}

[[gnu::always_inline]] inline void Exp8(const F8& x, F8& exp_x) {
  // Outside this range the single-precision result is 0 or infinite anyway; NaN stays NaN.
  F8 clamped = x < -160.0f ? -160.0f : x;
  clamped = clamped > 100.0f ? 100.0f : clamped;
  const D8 d = __builtin_convertvector(clamped, D8);
  const D8 t = d * 1.44269504088896338700 + kShifter;
  const D8 k = t - kShifter;
  const U8 n = reinterpret_cast<U8>(t) - std::bit_cast<std::uint64_t>(kShifter);
  const D8 r = (d - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
  const D8 p =
      1.0 + r * (1.0 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720 +
                 r * (1.0 / 5040 + r * (1.0 / 40320 + r * (1.0 / 362880 + r / 3628800)))))))));
  const U8 scale_bits = (n + 1023) << 52;
  exp_x = __builtin_convertvector(p * reinterpret_cast<D8>(scale_bits), F8);
}

// The terms of one operator for the reflection being computed: h′ = hR, h·t and the index
// products of the temperature-factor exponent.
struct OperatorTerms {
  float h1 = 0.0f, h2 = 0.0f, h3 = 0.0f;
  float ht = 0.0f;
  std::array<float, 6> e{};  // h′1², h′2², h′3², h′1h′2, h′1h′3, h′2h′3
};

// Work area of one call, one float per atom of the phase (from 0), read and written eight at a
// time. Allocated once; entries past the phase's atoms hold zeros.
struct AtomWork {
  using Lanes = std::array<float, kAtomBlocks * kLanes>;
  alignas(64) Lanes x, y, z;
  alignas(64) Lanes b11, b22, b33, b12x2, b13x2, b23x2;  // β, cross terms doubled
  alignas(64) Lanes neg_b_s2;                            // −B · s²
  alignas(64) Lanes t_b;                                 // exp(−B · s²)
  alignas(64) Lanes sum_a, sum_b;                        // A_j, B_j
  alignas(64) std::array<Lanes, 9> da, db;               // DA(j, 1..9), DB(j, 1..9)
  std::array<OperatorTerms, kMaxOperators> terms;
  std::array<float, kMaxScatteringSets + 1> form_factor{};  // f of each set at this s²
  std::array<int, kMaxScatteringSets + 1> form_factor_call{};
  int call = 0;
};

AtomWork work;

enum KernelFlags { kAcentric = 1, kPositions = 2, kBetas = 4, kAniso = 8, kWideTrig = 16, kKernelCount = 32 };

// The operator sums A_j, B_j, DA and DB of every atom block, operators in table order.
template <int kFlags>
[[gnu::always_inline]] inline void SumOperators(int blocks, int operators) {
  constexpr bool acentric = (kFlags & kAcentric) != 0;
  constexpr bool positions = (kFlags & kPositions) != 0;
  constexpr bool betas = (kFlags & kBetas) != 0;
  constexpr bool aniso = (kFlags & kAniso) != 0;
  constexpr bool wide = (kFlags & kWideTrig) != 0;
  for (int b = 0; b < blocks; ++b) {
    const int o = b * kLanes;
    F8 x, y, z;
    Load8(x, &work.x[o]), Load8(y, &work.y[o]), Load8(z, &work.z[o]);
    F8 a = {}, bs = {};
    F8 da1 = {}, da2 = {}, da3 = {}, db1 = {}, db2 = {}, db3 = {};
    F8 dae[6] = {}, dbe[6] = {};
    for (int n = 0; n < operators; ++n) {
      const OperatorTerms& t = work.terms[n];
      const F8 phi = kTwoPi * (t.ht + ((t.h1 * x + t.h2 * y) + t.h3 * z));
      F8 s, c;
      if constexpr (wide) {
        for (int i = 0; i < kLanes; ++i) {
          s[i] = std::sin(phi[i]);
          c[i] = std::cos(phi[i]);
        }
      } else {
        SinCos8(phi, s, c);
      }
      F8 tc = c, ts = s;
      if constexpr (aniso) {
        F8 b11, b22, b33, b12, b13, b23;
        Load8(b11, &work.b11[o]), Load8(b22, &work.b22[o]), Load8(b33, &work.b33[o]);
        Load8(b12, &work.b12x2[o]), Load8(b13, &work.b13x2[o]), Load8(b23, &work.b23x2[o]);
        F8 e = ((((b11 * t.e[0] + b22 * t.e[1]) + b33 * t.e[2]) + b12 * t.e[3]) + b13 * t.e[4]) + b23 * t.e[5];
        e = e > 10.0f ? 10.0f : e;
        e = e < -10.0f ? -10.0f : e;
        F8 tau;
        Exp8(-e, tau);
        tc = tau * c;
        ts = tau * s;
      }
      a += tc;
      if constexpr (acentric) bs += ts;
      if constexpr (positions) {
        da1 += t.h1 * ts;
        da2 += t.h2 * ts;
        da3 += t.h3 * ts;
        if constexpr (acentric) {
          db1 += t.h1 * tc;
          db2 += t.h2 * tc;
          db3 += t.h3 * tc;
        }
      }
      if constexpr (betas) {
        for (int i = 0; i < 6; ++i) {
          dae[i] += t.e[i] * tc;
          if constexpr (acentric) dbe[i] += t.e[i] * ts;
        }
      }
    }
    Store8(&work.sum_a[o], a);
    Store8(&work.sum_b[o], bs);
    Store8(&work.da[0][o], da1), Store8(&work.da[1][o], da2), Store8(&work.da[2][o], da3);
    Store8(&work.db[0][o], db1), Store8(&work.db[1][o], db2), Store8(&work.db[2][o], db3);
    if constexpr (betas) {
      for (int i = 0; i < 6; ++i) {
        Store8(&work.da[3 + i][o], dae[i]);
        Store8(&work.db[3 + i][o], dbe[i]);
      }
    }
  }
}

using Kernel = void (*)(int blocks, int operators);

template <int kFlags>
void SumOperatorsBaseline(int blocks, int operators) {
  SumOperators<kFlags>(blocks, operators);
}

template <int kFlags>
[[gnu::target("avx2")]] void SumOperatorsAvx2(int blocks, int operators) {
  SumOperators<kFlags>(blocks, operators);
}

template <int kFlags>
[[gnu::target("avx512f,avx512vl,avx512dq")]] void SumOperatorsAvx512(int blocks, int operators) {
  SumOperators<kFlags>(blocks, operators);
}

template <std::size_t... I>
constexpr std::array<Kernel, kKernelCount> BaselineKernels(std::index_sequence<I...>) {
  return {&SumOperatorsBaseline<static_cast<int>(I)>...};
}
template <std::size_t... I>
constexpr std::array<Kernel, kKernelCount> Avx2Kernels(std::index_sequence<I...>) {
  return {&SumOperatorsAvx2<static_cast<int>(I)>...};
}

template <std::size_t... I>
constexpr std::array<Kernel, kKernelCount> Avx512Kernels(std::index_sequence<I...>) {
  return {&SumOperatorsAvx512<static_cast<int>(I)>...};
}

// The widest instruction set of this processor; every variant gives the same results.
const std::array<Kernel, kKernelCount>& Kernels() {
  static const std::array<Kernel, kKernelCount> kernels = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
      return Avx512Kernels(std::make_index_sequence<kKernelCount>());
    if (__builtin_cpu_supports("avx2")) return Avx2Kernels(std::make_index_sequence<kKernelCount>());
    return BaselineKernels(std::make_index_sequence<kKernelCount>());
  }();
  return kernels;
}

// S(u, v) of the phase's reciprocal metric (g: slots 6 to 11 of the phase).
float MetricProduct(const std::array<float, kPhaseSlots + 1>& g, const float* u, const float* v) {
  return g[6] * u[0] * v[0] + g[7] * u[1] * v[1] + g[8] * u[2] * v[2] + 0.5f * g[9] * (u[1] * v[2] + u[2] * v[1]) +
         0.5f * g[10] * (u[0] * v[2] + u[2] * v[0]) + 0.5f * g[11] * (u[0] * v[1] + u[1] * v[0]);
}

// Squared cosine of the angle between h and direction u (reciprocal lattice); a direction of
// 0 0 0 is replaced by `fallback`, as the input does.
float DirectionCosineSquared(const std::array<float, kPhaseSlots + 1>& g, const float* hkl, float q, const float* u,
                             const float* fallback, float* used) {
  const bool zero = u[0] == 0.0f && u[1] == 0.0f && u[2] == 0.0f;
  for (int i = 0; i < 3; ++i) used[i] = zero ? fallback[i] : u[i];
  const float uu = MetricProduct(g, used, used) * q;
  if (!(uu > 0.0f)) return 0.0f;
  const float hu = MetricProduct(g, hkl, used);
  return hu * hu / uu;
}

float MarchDollase(float r, float c2) { return std::pow((1.0f - c2) / r + r * r * c2, -1.5f); }

// A least-squares index that takes a derivative term: 1 to ls_param_count (at most 400).
bool Refined(int q, int ls_count) { return q >= 1 && q <= ls_count; }

void ListZeroReflection(int r, int h, int k, int l, const char* reason) {
  WriteListingLine(FormatFields(Layout("(' REFLECTION',I5,' (',3I4,' ) SET TO ZERO IN THIS CYCLE: ',A)"),
                                {r, h, k, l, reason}));
}

}  // namespace

void CalcReflection(int r) {
  if (r < 1 || r > kMaxReflections) return;
  auto& rows = g_reflection_list;
  auto& controls = g_engine_controls;
  const auto& params = g_refinable_parameters;
  const std::int32_t code = rows.reflection_code[r];
  const int p = code / (1 << 26);
  const int w = (code / (1 << 24)) % 4;
  const int h = (code / 65536) % 256 - 128;
  const int k = (code / 256) % 256 - 128;
  const int l = code % 256 - 128;
  if (code < 0 || p < 1 || p > kMaxPhases || w < 1 || w > 2) return;

  const int slot = r % kDerivativeSlots + 1;
  const int ls_count = std::min(std::max(controls.ls_param_count, 0), kMaxLsParameters);
  float* derivative = g_derivative_window.derivative[slot].data();
  for (int q = 1; q <= ls_count; ++q) derivative[q] = 0.0f;

  int first_atom = 0;  // o
  for (int i = 1; i < p; ++i) first_atom += std::max(g_pattern_setup.atoms_in_phase[i], 0);
  const int atom_count = std::clamp(g_pattern_setup.atoms_in_phase[p], 0, std::max(kMaxAtoms - first_atom, 0));
  const int operator_count = std::clamp(g_phase_operators.operator_count[p], 0, kMaxOperators);
  const bool acentric = g_phase_operators.centric_factor[p] != 2;

  const auto& v = params.phase_value[p];
  const auto& coef = params.phase_coef[p];
  const auto& index = params.phase_param[p];
  for (int i = 1; i <= 3; ++i) {
    controls.eta[i] = v[14 + i];
    controls.eta_right[i] = v[20 + i];
  }
  controls.strain = v[24];
  controls.size = v[25];

  auto& profile = rows.reflection_profile[r];
  const float hkl[3] = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
  const float q_value = MetricProduct(v, hkl, hkl);  // Q = 1/d²
  const float lambda = controls.wavelength[w];
  const float s2 = q_value / 4.0f;
  const float sin2 = lambda * lambda / 4.0f * q_value;

  // Outside 0 < sin²θ < 1 there is no angle: the row keeps its columns and gives nothing.
  if (!(sin2 > 0.0f && sin2 < 1.0f)) {
    g_derivative_window.tan_theta[slot] = std::tan(profile[2] / kTwoThetaPerRadian);
    rows.f_squared[r] = 0.0f;
    g_reflection_phases.phase_angle[r] = kHalfPi;
    ListZeroReflection(r, h, k, l, "SIN**2(THETA) NOT BETWEEN 0 AND 1");
    return;
  }

  // Preferred orientation and the anisotropy direction.
  float pref = 1.0f, pref1 = 1.0f, pref2 = 1.0f;
  float c1 = 0.0f, c2 = 0.0f, ca = 0.0f;
  const float r1 = v[12], r2 = v[13];
  const bool direction_block =
      v[12] != 0.0f || v[13] != 0.0f || v[16] != 0.0f || index[12] != 0 || index[13] != 0 || index[16] != 0;
  bool undefined_orientation = false;
  if (direction_block) {
    const auto& po = g_pattern_setup.pref_orientation[p];
    static constexpr float kFirstDefault[3] = {0.0f, 0.0f, 1.0f};
    static constexpr float kSecondDefault[3] = {0.0f, 1.0f, 0.0f};
    float first[3], second[3], aniso[3];
    c1 = DirectionCosineSquared(v, hkl, q_value, &po[1], kFirstDefault, first);
    c2 = DirectionCosineSquared(v, hkl, q_value, &po[4], kSecondDefault, second);
    ca = DirectionCosineSquared(v, hkl, q_value, &g_pattern_setup.halfwidth_aniso[p][1], first, aniso);
    if (r1 > 0.0f && r2 > 0.0f) {
      pref1 = MarchDollase(r1, c1);
      pref2 = MarchDollase(r2, c2);
      pref = pref1 * pref2;
    }
    undefined_orientation = !(r1 > 0.0f && r2 > 0.0f) || !std::isfinite(pref) || !(pref > 0.0f);
  }

  // Angle.
  const float cos2 = 1.0f - sin2;
  const float cos_theta = std::sqrt(cos2);
  const float tan_theta = std::sqrt(sin2 / cos2);
  g_derivative_window.tan_theta[slot] = tan_theta;
  const float two_theta = kTwoThetaPerRadian * std::atan(tan_theta);
  profile[2] = two_theta;

  const float temperature = std::exp(-2.0f * v[2] * s2);  // T

  // Peak shape.
  switch (controls.profile_code) {
    case 1:
    case 4:
    case 6:
    case 7:
      profile[4] = v[15] + v[16] * two_theta + v[17] * two_theta * two_theta;
      if (controls.profile_code == 6) profile[6] = v[21] + v[22] * two_theta + v[23] * two_theta * two_theta;
      break;
    case 2:
      profile[4] = std::max(v[15] + v[16] * two_theta + v[17] * two_theta * two_theta, 0.6f);
      break;
    case 3:
    case 5:
      profile[4] = v[15] + v[16] * std::sqrt(ca);
      break;
    default:
      break;
  }

  // Widths.
  const float tan2 = tan_theta * tan_theta;
  float width2 = v[3] * tan2 + v[4] * tan_theta + v[5];
  if (width2 <= 0.0f) width2 = 0.0001f;
  const float gauss_width = std::sqrt(width2);
  float width = gauss_width + (4.0f * v[24] * tan_theta + lambda * v[25] / cos_theta) * kDegreesPerRadian;
  if (width <= 0.0f) width = 0.01f;
  profile[1] = width;
  float right_width = 0.0f;
  if (controls.profile_code == 6) {
    float right2 = v[18] * tan2 + v[19] * tan_theta + v[20];
    if (right2 <= 0.0f) right2 = 0.0001f;
    right_width = std::sqrt(right2);
    profile[5] = right_width;
  }

  const float omega = params.wavelength_weight[w];
  const bool undefined_scale = Refined(index[1], ls_count) && v[1] == 0.0f;
  if (undefined_orientation || undefined_scale) {
    rows.f_squared[r] = 0.0f;
    g_reflection_phases.phase_angle[r] = kHalfPi;
    ListZeroReflection(r, h, k, l,
                       undefined_orientation ? "PREFERRED ORIENTATION PARAMETER <= 0" : "SCALE FACTOR IS ZERO");
    return;
  }

  // Structure factor: the atoms of the phase in lanes, the operators' terms once.
  const int blocks = (atom_count + kLanes - 1) / kLanes;
  int flags = acentric ? kAcentric : 0;
  float max_x = 0.0f, max_y = 0.0f, max_z = 0.0f;
  ++work.call;
  for (int j = 0; j < blocks * kLanes; ++j) {
    const bool atom = j < atom_count;
    const auto& a = params.atom_value[atom ? first_atom + j + 1 : 0];
    const auto& ai = params.atom_param[atom ? first_atom + j + 1 : 0];
    const float zero = 0.0f;
    work.x[j] = atom ? a[1] : zero;
    work.y[j] = atom ? a[2] : zero;
    work.z[j] = atom ? a[3] : zero;
    work.neg_b_s2[j] = atom ? -(a[4] * s2) : zero;
    work.b11[j] = atom ? a[6] : zero;
    work.b22[j] = atom ? a[7] : zero;
    work.b33[j] = atom ? a[8] : zero;
    work.b12x2[j] = atom ? 2.0f * a[9] : zero;
    work.b13x2[j] = atom ? 2.0f * a[10] : zero;
    work.b23x2[j] = atom ? 2.0f * a[11] : zero;
    if (!atom) continue;
    max_x = std::max(max_x, std::fabs(a[1]));
    max_y = std::max(max_y, std::fabs(a[2]));
    max_z = std::max(max_z, std::fabs(a[3]));
    for (int m = 6; m <= 11; ++m)
      if (a[m] != 0.0f) flags |= kAniso;
    for (int m = 1; m <= 3; ++m)
      if (Refined(ai[m], ls_count)) flags |= kPositions;
    for (int m = 6; m <= 11; ++m)
      if (Refined(ai[m], ls_count)) flags |= kBetas;
    const int t = params.NTYP[first_atom + j + 1];
    if (t >= 1 && t <= kMaxScatteringSets && work.form_factor_call[t] != work.call) {
      const auto& ff = g_scattering_factors.form_factor[t];
      work.form_factor[t] = g_scattering_factors.f_prime[t] + ff[9] + ff[1] * std::exp(-ff[2] * s2) +
                            ff[3] * std::exp(-ff[4] * s2) + ff[5] * std::exp(-ff[6] * s2) + ff[7] * std::exp(-ff[8] * s2);
      work.form_factor_call[t] = work.call;
    }
  }
  for (int b = 0; b < blocks; ++b) {
    F8 x, t_b;
    Load8(x, &work.neg_b_s2[b * kLanes]);
    Exp8(x, t_b);
    Store8(&work.t_b[b * kLanes], t_b);
  }

  float max_phase = 0.0f;
  for (int n = 0; n < operator_count; ++n) {
    const auto& op = g_phase_operators.operator_[p][n + 1];
    OperatorTerms& t = work.terms[n];
    t.h1 = hkl[0] * op[1] + hkl[1] * op[5] + hkl[2] * op[9];
    t.h2 = hkl[0] * op[2] + hkl[1] * op[6] + hkl[2] * op[10];
    t.h3 = hkl[0] * op[3] + hkl[1] * op[7] + hkl[2] * op[11];
    t.ht = hkl[0] * op[4] + hkl[1] * op[8] + hkl[2] * op[12];
    t.e = {t.h1 * t.h1, t.h2 * t.h2, t.h3 * t.h3, t.h1 * t.h2, t.h1 * t.h3, t.h2 * t.h3};
    max_phase = std::max(max_phase, std::fabs(t.ht) + std::fabs(t.h1) * max_x + std::fabs(t.h2) * max_y +
                                        std::fabs(t.h3) * max_z);
  }
  if (!(kTwoPi * max_phase < kVectorTrigLimit)) flags |= kWideTrig;
  if (blocks > 0 && operator_count > 0) Kernels()[flags](blocks, operator_count);
  if (operator_count == 0) {
    for (int j = 0; j < blocks * kLanes; ++j) work.sum_a[j] = work.sum_b[j] = 0.0f;
  }

  float sum_ar = 0.0f, sum_br = 0.0f, sum_ai = 0.0f, sum_bi = 0.0f;
  for (int j = 0; j < atom_count; ++j) {
    const int g = first_atom + j + 1;
    const int t = params.NTYP[g];
    const bool known = t >= 1 && t <= kMaxScatteringSets;
    const float f = known ? work.form_factor[t] : 0.0f;
    const float f2 = known ? g_scattering_factors.f_double_prime[t] : 0.0f;
    const float occ = params.atom_value[g][5];
    const float t_b = work.t_b[j];
    const float w_r = occ * f * t_b;
    const float w_i = occ * f2 * t_b;
    const float a_j = work.sum_a[j];
    const float b_j = acentric ? work.sum_b[j] : 0.0f;
    sum_ar += w_r * a_j;
    sum_br += w_r * b_j;
    sum_ai += w_i * a_j;
    sum_bi += w_i * b_j;
  }
  const float f_squared = (sum_ar * sum_ar + sum_br * sum_br + sum_ai * sum_ai + sum_bi * sum_bi) * omega * temperature * pref;
  rows.f_squared[r] = f_squared;

  float phase_angle = kHalfPi;
  if (sum_ar != 0.0f) {
    phase_angle = std::atan(sum_br / sum_ar);
    if (sum_ar < 0.0f) phase_angle += kPi;
    if (phase_angle < 0.0f) phase_angle += kTwoPi;
  }
  g_reflection_phases.phase_angle[r] = phase_angle;

  if (ls_count == 0) return;

  // Derivatives of the atom parameters.
  const float weight = 2.0f * omega * temperature * pref;  // ρ = weight · w
  for (int j = 0; j < atom_count; ++j) {
    const int g = first_atom + j + 1;
    const auto& ai = params.atom_param[g];
    const auto& ac = params.atom_coef[g];
    const int t = params.NTYP[g];
    const bool known = t >= 1 && t <= kMaxScatteringSets;
    const float f = known ? work.form_factor[t] : 0.0f;
    const float f2 = known ? g_scattering_factors.f_double_prime[t] : 0.0f;
    const float occ = params.atom_value[g][5];
    const float t_b = work.t_b[j];
    const float rho_r = weight * (occ * f * t_b);
    const float rho_i = weight * (occ * f2 * t_b);
    const float a_j = work.sum_a[j];
    const float b_j = acentric ? work.sum_b[j] : 0.0f;
    for (int m = 1; m <= kAtomSlots; ++m) {
      const int q = ai[m];
      if (!Refined(q, ls_count)) continue;
      float d = 0.0f;
      if (m <= 3) {
        const float da = work.da[m - 1][j];
        const float db = acentric ? work.db[m - 1][j] : 0.0f;
        d = -kTwoPi * (rho_r * (sum_ar * da - sum_br * db) + rho_i * (sum_ai * da - sum_bi * db));
      } else if (m == 4) {
        d = -s2 * (rho_r * (sum_ar * a_j + sum_br * b_j) + rho_i * (sum_ai * a_j + sum_bi * b_j));
      } else if (m == 5) {
        const float rho_r0 = weight * f * t_b;
        const float rho_i0 = weight * f2 * t_b;
        d = rho_r0 * (sum_ar * a_j + sum_br * b_j) + rho_i0 * (sum_ai * a_j + sum_bi * b_j);
      } else {
        const float da = work.da[m - 3][j];
        const float db = acentric ? work.db[m - 3][j] : 0.0f;
        d = -(rho_r * (sum_ar * da + sum_br * db) + rho_i * (sum_ai * da + sum_bi * db));
        if (m >= 9) d *= 2.0f;
      }
      derivative[q] += ac[m] * d;
    }
  }

  // Phase and global parameters.
  const auto& gc = params.global_coef;
  const auto& gi = params.global_param;
  auto add_phase = [&](int n, float amount) {
    if (Refined(index[n], ls_count)) derivative[index[n]] += coef[n] * amount;
  };
  auto add_global = [&](int n, float amount) {
    if (Refined(gi[n], ls_count)) derivative[gi[n]] += gc[n] * amount;
  };
  if (direction_block) {
    if (Refined(index[12], ls_count)) {
      const float base = (1.0f - c1) / r1 + r1 * r1 * c1;
      derivative[index[12]] -=
          coef[12] * 1.5f * (2.0f * r1 * c1 - (1.0f - c1) / (r1 * r1)) * std::pow(base, -2.5f) * f_squared / pref1;
    }
    if (Refined(index[13], ls_count)) {
      const float base = (1.0f - c2) / r2 + r2 * r2 * c2;
      derivative[index[13]] -=
          coef[13] * 1.5f * (2.0f * r2 * c2 - (1.0f - c2) / (r2 * r2)) * std::pow(base, -2.5f) * f_squared / pref2;
    }
  }
  if (Refined(index[2], ls_count)) derivative[index[2]] -= 2.0f * coef[2] * s2 * f_squared;
  if (Refined(index[1], ls_count)) derivative[index[1]] += coef[1] * f_squared / v[1];
  if (controls.profile_code == 3 || controls.profile_code == 5) {
    add_phase(15, f_squared);
    add_phase(16, std::sqrt(ca) * f_squared);
  } else {
    add_phase(15, f_squared * 1.0f);
    add_phase(16, f_squared * two_theta);
    add_phase(17, f_squared * (two_theta * two_theta));
  }
  if (controls.profile_code == 6) {
    add_phase(21, f_squared * 1.0f);
    add_phase(22, f_squared * two_theta);
    add_phase(23, f_squared * (two_theta * two_theta));
  }
  // The width's slopes in U, V, W are those of its Gaussian part √H²; the strain and size
  // terms add to the width but not to these slopes.
  if (Refined(index[3], ls_count)) derivative[index[3]] += coef[3] * tan2 * f_squared / (2.0f * gauss_width);
  if (Refined(index[4], ls_count)) derivative[index[4]] += coef[4] * tan_theta * f_squared / (2.0f * gauss_width);
  if (Refined(index[5], ls_count)) derivative[index[5]] += coef[5] * 1.0f * f_squared / (2.0f * gauss_width);
  if (controls.profile_code == 6) {
    if (Refined(index[18], ls_count)) derivative[index[18]] += coef[18] * tan2 * f_squared / (2.0f * right_width);
    if (Refined(index[19], ls_count)) derivative[index[19]] += coef[19] * tan_theta * f_squared / (2.0f * right_width);
    if (Refined(index[20], ls_count)) derivative[index[20]] += coef[20] * 1.0f * f_squared / (2.0f * right_width);
  }
  if (Refined(index[24], ls_count)) derivative[index[24]] += coef[24] * kDegreesPerRadian * f_squared * tan_theta * 4.0f;
  if (Refined(index[25], ls_count)) derivative[index[25]] += coef[25] * kDegreesPerRadian * lambda * f_squared / cos_theta;
  add_global(1, f_squared);
  add_global(2, f_squared * cos_theta);
  add_global(28, f_squared);
  add_global(29, f_squared);
  const float position = 0.5f * f_squared * kTwoThetaPerRadian * (lambda * lambda / 4.0f) / std::sqrt(sin2 * cos2);
  const float products[6] = {hkl[0] * hkl[0], hkl[1] * hkl[1], hkl[2] * hkl[2],
                             hkl[1] * hkl[2], hkl[0] * hkl[2], hkl[0] * hkl[1]};
  for (int i = 0; i < 6; ++i)
    if (Refined(index[6 + i], ls_count)) derivative[index[6 + i]] += coef[6 + i] * products[i] * position;
  const float lambda1 = controls.wavelength[1];
  if (lambda1 > 0.0f) add_global(30, f_squared * kTwoThetaPerRadian * tan_theta / lambda1);
  add_phase(14, f_squared);
}

}  // namespace torval

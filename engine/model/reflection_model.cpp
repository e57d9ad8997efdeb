#include "engine/model/reflection_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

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
// Lane arithmetic in single precision, four, eight or sixteen lanes. Every lane does exactly
// the operations of the scalar formula and sums across atoms are added in the order of
// eight-lane blocks (atom by atom where the lanes are reflections), so results do not depend on
// the vector width or the instruction set; no operation is fused.

// The vector helpers below are always inlined into the function of their instruction set, so
// no vector value crosses a call between code built for different instruction sets; GCC's note
// that passing them would change the calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
typedef std::uint32_t U4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
typedef std::uint32_t U4x8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef std::int32_t I16 __attribute__((vector_size(64)));
typedef std::uint32_t U16 __attribute__((vector_size(64)));
template <class V>
struct LaneTypes;
template <>
struct LaneTypes<F4> {
  using I = I4;
  using U = U4;
};
template <>
struct LaneTypes<F8> {
  using I = I8;
  using U = U4x8;
};
template <>
struct LaneTypes<F16> {
  using I = I16;
  using U = U16;
};
template <class V>
constexpr int kCount = static_cast<int>(sizeof(V) / sizeof(float));

constexpr int kLanes = 8;       // the block of the cross-atom sums and of 8-wide loads
constexpr int kMaxLanes = 16;   // padding of the atom rows
constexpr int kAtomRow = (kMaxAtoms + kMaxLanes - 1) / kMaxLanes * kMaxLanes;  // floats per atom row

// Up to this |phase| in cycles the phase reduction below is exact; beyond it (coordinates
// far outside the cell) the reflection uses the C library lane by lane.
constexpr float kVectorPhaseLimit = 4.0e6f;

template <class V>
[[gnu::always_inline]] inline void Load(V& v, const float* p) {
  __builtin_memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void Store(float* p, const V& v) {
  __builtin_memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline void Load8(F8& v, const float* p) { Load(v, p); }
[[gnu::always_inline]] inline void Store8(float* p, const F8& v) { Store(p, v); }

// v where `mask` is set, kept elsewhere.
template <class V, class I = typename LaneTypes<V>::I>
[[gnu::always_inline]] inline void Replace(V& v, const I& mask, const V& by) {
  v = mask ? by : v;
}

constexpr float kRounder = 12582912.0f;  // 1.5 · 2^23: adding it rounds |x| < 2^22 to an integer
constexpr std::uint32_t kSignBit32 = std::uint32_t{1} << 31;

#define TORVAL_EACH _Pragma("GCC unroll 4") for (int k = 0; k < K; ++k)

// sin 2πu and cos 2πu of K phases u in cycles, side by side (each statement for every k in
// turn, so that the chains of several values overlap). The reduction is exact: r = u − round(u)
// and f = r − q/4 with q = round(4r) are computed without rounding error, so only 2πf
// (|f| ≤ 1/8) and the two short polynomials on [−π/4, π/4] round. kReduced: |u| ≤ 1/2 already.
template <class V, int K, bool kReduced = false, class U = typename LaneTypes<V>::U>
[[gnu::always_inline]] inline void SinCosK(const V* u, V* sin_x, V* cos_x) {
  V r[K], t[K], a[K], z[K], sin_a[K], cos_a[K];
  if constexpr (kReduced) {
    TORVAL_EACH r[k] = u[k];
  } else {
    TORVAL_EACH r[k] = u[k] - ((u[k] + kRounder) - kRounder);
  }
  TORVAL_EACH t[k] = r[k] * 4.0f + kRounder;
  TORVAL_EACH a[k] = (r[k] - (t[k] - kRounder) * 0.25f) * kTwoPi;
  TORVAL_EACH z[k] = a[k] * a[k];
  TORVAL_EACH sin_a[k] = a[k] + a[k] * z[k] * (-1.6666654611e-1f + z[k] * (8.3321608736e-3f + z[k] * -1.9515295891e-4f));
  TORVAL_EACH cos_a[k] = (1.0f - 0.5f * z[k]) + z[k] * z[k] * (4.166664568298827e-2f +
                                                              z[k] * (-1.388731625493765e-3f + z[k] * 2.443315711809948e-5f));
  // Quadrant q mod 4 (round(4r) mod 4 in the two lowest bits of t): sin = sin_a, cos_a, −sin_a,
  // −cos_a and cos = cos_a, −sin_a, −cos_a, sin_a.
  TORVAL_EACH {
    const U q = reinterpret_cast<U>(t[k]);
    const U swap = -(q & 1);
    const U negate = (q & 2) << 30;
    const U sin_bits = reinterpret_cast<U>(sin_a[k]);
    const U cos_bits = reinterpret_cast<U>(cos_a[k]);
    sin_x[k] = reinterpret_cast<V>(((cos_bits & swap) | (sin_bits & ~swap)) ^ negate);
    cos_x[k] = reinterpret_cast<V>(((sin_bits & swap) | (cos_bits & ~swap)) ^ (swap & kSignBit32) ^ negate);
  }
}
template <class V>
[[gnu::always_inline]] inline void SinCos(const V& u, V& sin_x, V& cos_x) {
  SinCosK<V, 1>(&u, &sin_x, &cos_x);
}

// exp x to single precision for K values side by side. Below −87.33654 (where the result would
// be subnormal) it is 0, above 88 infinite; NaN stays NaN.
template <class V, int K, class I = typename LaneTypes<V>::I>
[[gnu::always_inline]] inline void ExpK(const V* x, V* exp_x) {
  constexpr float kLow = -87.33654f, kHigh = 88.0f;
  // min and max in the operand order that keeps a NaN.
  const V high = V{} + kHigh, low = V{} + kLow;
  V clamped[K], t[K], n[K], r[K], r2[K], bottom[K], middle[K], top[K], p[K];
  TORVAL_EACH clamped[k] = high < x[k] ? high : x[k];
  TORVAL_EACH clamped[k] = clamped[k] < low ? low : clamped[k];
  TORVAL_EACH t[k] = clamped[k] * 1.44269504088896341f + kRounder;
  TORVAL_EACH n[k] = t[k] - kRounder;
  // ln 2 in two parts; the first has 9 bits, so n times it is exact.
  TORVAL_EACH r[k] = (clamped[k] - n[k] * 0.693359375f) - n[k] * -2.12194440e-4f;
  // The polynomial in three pairs of terms (shorter chains than one Horner sum).
  TORVAL_EACH r2[k] = r[k] * r[k];
  TORVAL_EACH bottom[k] = 5.0000001201e-1f + 1.6666665459e-1f * r[k];
  TORVAL_EACH middle[k] = 4.1665795894e-2f + 8.3334519073e-3f * r[k];
  TORVAL_EACH top[k] = 1.3981999507e-3f + 1.9875691500e-4f * r[k];
  TORVAL_EACH p[k] = ((bottom[k] + r2[k] * (middle[k] + r2[k] * top[k])) * r2[k] + r[k]) + 1.0f;
  TORVAL_EACH {
    const I exponent = (reinterpret_cast<I>(t[k]) - std::bit_cast<std::int32_t>(kRounder) + 127) << 23;
    exp_x[k] = p[k] * reinterpret_cast<V>(exponent);
    Replace(exp_x[k], x[k] < kLow, V{});
    Replace(exp_x[k], x[k] > kHigh, V{} + HUGE_VALF);
  }
#undef TORVAL_EACH
}
template <class V>
[[gnu::always_inline]] inline void Exp(const V& x, V& exp_x) {
  ExpK<V, 1>(&x, &exp_x);
}

// The terms of one operator for the reflection being computed: h′ = hR, h·t and the index
// products of the temperature-factor exponent.
struct OperatorTerms {
  float h1 = 0.0f, h2 = 0.0f, h3 = 0.0f;
  float ht = 0.0f;
  std::array<float, 6> e{};  // h′1², h′2², h′3², h′1h′2, h′1h′3, h′2h′3
  // With phase-factor tables: the first floats of the rows of h′1, h′2 and h′3, and cos and
  // sin 2π h·t (shifted: h·t is not whole).
  int row1 = 0, row2 = 0, row3 = 0;
  float cos_t = 1.0f, sin_t = 0.0f;
  bool shifted = false;
};

// The atoms of every phase in lanes, by atom number − 1, as they were when their phase's set-up
// was last built. Lanes past a phase's last atom belong to the next phase or are padding; they
// are computed along and never read back.
constexpr int kAtomLanes = kMaxAtoms + kMaxLanes;
struct AtomLanes {
  using Lanes = std::array<float, kAtomLanes>;
  alignas(64) Lanes x, y, z;
  alignas(64) Lanes b11, b22, b33, b12x2, b13x2, b23x2;  // β, cross terms doubled
  alignas(64) Lanes b_iso, occupancy;
  // x, y and z modulo 1 in units of 2^−32 (the phases of reflections in lanes).
  std::array<std::uint32_t, kAtomLanes> fixed_x{}, fixed_y{}, fixed_z{};
  std::array<int, kAtomLanes> set{};  // scattering set, 0 when not a known set
  // Position of the set in its phase's list of sets in use (PhaseSetup::sets); for an unknown
  // set, the position just past the list.
  std::array<std::int32_t, kAtomLanes> local_set{};
};

// The atom rows each phase's set-up was built from; a set-up is valid while they still equal
// the live rows.
struct AtomMirror {
  std::array<std::array<float, kAtomSlots + 1>, kMaxAtoms + 1> value{};
  std::array<std::array<float, kAtomSlots + 1>, kMaxAtoms + 1> coef{};
  std::array<std::array<int, kAtomSlots + 1>, kMaxAtoms + 1> param{};
  std::array<int, kMaxAtoms + 1> set{};
};

// One term of an atom derivative: coefficient times the value at `source` of the flat
// per-slot derivative lanes (CallWork::d).
struct AtomTerm {
  int source = 0;
  float coef = 0.0f;
};

// The derivative entries of indices with at most one atom term are a permutation of
// CallWork::d. Entries are written in blocks of kN from entry 1; a piece moves the lanes of one
// aligned chunk of kN floats of d into the lanes of one block that take their value from it.
template <int kN>
struct ScatterPiece {
  std::array<std::int32_t, kN> lane{};  // lane of the chunk for each entry of the block
  std::array<std::int32_t, kN> take{};  // −1 where the entry's value is in this chunk, else 0
  unsigned mask = 0;                    // the same as bits
  int chunk = 0;                        // first float of the chunk in CallWork::d
};
template <int kN>
struct ScatterPlan {
  std::vector<ScatterPiece<kN>> pieces;
  std::array<int, kMaxLsParameters / kN + 2> first{};  // block b: pieces first[b] to first[b + 1] − 1
};

// Everything about a phase's atoms that stays fixed while their values, coefficients and
// indices do: rebuilt when any of them (or the atom range, or the number of least-squares
// parameters) has changed since.
struct PhaseSetup {
  bool valid = false;
  int first_atom = 0, atom_count = 0, ls_count = 0;
  int flags = 0;                     // kPositions, kBetas, kAniso
  unsigned slot_mask = 0;            // bit m: atom slot m is refined for some atom
  float max_x = 0.0f, max_y = 0.0f, max_z = 0.0f;
  bool fixed_coordinates = true;     // every |coordinate| < 1e9 (AtomLanes::fixed_* hold them)
  int set_count = 0;                 // distinct known scattering sets of the atoms
  bool unknown_sets = false;         // some atom's set is not a known one
  std::array<int, kMaxScatteringSets> sets{};
  // Their form factors, refreshed at the start of every pass: f′ + c, f″ and the four
  // Gaussians a exp(−b s²) of set i in entries 4i to 4i + 3, padded to whole lanes.
  std::array<float, kMaxScatteringSets + 1> f_prime_c{}, f_double_prime{};
  alignas(32) std::array<float, 4 * kMaxScatteringSets + kLanes> gauss_a{}, gauss_b{};
  bool anomalous = false;            // some set in use has f″ ≠ 0
  int checked_pass = -1;             // the pass in which the set-up was last checked
  int factor_version = 0;            // changes whenever the packed form factors do; 0 none
  // The atom terms of each least-squares index q, in atom and slot order: terms
  // first_term[q] to first_term[q + 1] − 1.
  std::array<int, kMaxLsParameters + 2> first_term{};
  std::vector<AtomTerm> terms;
  bool single_terms = false;         // no index has more than one atom term
  // The one term of each index (source 0 and coefficient 0 for none), padded for 8-wide loads.
  std::array<int, kMaxLsParameters + kLanes> single_source{};
  std::array<float, kMaxLsParameters + 2 * kLanes> single_coef{};
  ScatterPlan<8> scatter8;
  ScatterPlan<16> scatter16;
  // When every atom refines the same slots (1 to 4 of them, in slot order) with consecutive
  // indices from interleave_first, atom after atom: their number, and the slots.
  int interleave_slots = 0;
  int interleave_first = 0;
  std::array<int, 4> interleave_slot{};
  bool interleave_consecutive = false;  // the slots are 1 to interleave_slots
  // Bit n: phase slot n, or global slot n, has a least-squares index (checked once per pass).
  std::uint64_t phase_refined = 0, global_refined = 0;
};

// A phase's operator table reduced by the group's structure. Operators that differ by a
// centring translation c give the same term times exp(2πi h·c), and the sum of these factors
// over the centring translations is their number when every h·c is whole and 0 otherwise, so
// one operator of each coset is summed. In a centrosymmetric phase the operators x and −x give
// the same cosine sums, so one of each such pair is summed and the sums doubled.
struct OperatorSetup {
  int count = -1, centric = 0;  // table size and centric factor it was made from
  std::array<std::array<float, 12 + 1>, kMaxOperators + 1> table{};
  int used = 0;                 // operators summed
  std::array<int, kMaxOperators> rows{};  // their rows in the table
  int centrings = 1;            // centring translations, the first 0 0 0
  std::array<std::array<float, 3>, kMaxOperators> centring{};
  float pairs = 1.0f;           // 2 when one of each pair x, −x is summed
  bool whole_rotations = false; // every rotation entry of the summed operators is whole
  // Their rotations as whole numbers: h′i = h R(1, i) + k R(2, i) + l R(3, i).
  std::array<std::array<int, 9>, kMaxOperators> rotation{};
  // Every summed rotation is diagonal with entries ±1. character[n][m]: the product over the
  // axes i in m (bit 0: axis 1, bit 1: axis 2, bit 2: axis 3) of the signs of operator n's
  // entry i times the first operator's (h′i of operator n is that sign times h′i of the first).
  bool diagonal = false;
  std::array<std::array<float, 8>, kMaxOperators> character{};
  // Translations that are whole numbers of 24ths, as those numbers (h·t = (h T1 + k T2 + l T3)/24).
  std::array<bool, kMaxOperators> translation_in_24ths{};
  std::array<std::array<int, 3>, kMaxOperators> translation{};
  int version = 0;  // changes at every reduction
};

// The operator sums of a phase whose summed rotations are diagonal (±1) and whose translation
// factors are ±1, from the first operator's phase factors e_i = c_i + i s_i of the three axes:
// operator n's factor is the product of e_i or its conjugate (by its sign) times its translation
// factor t_n, so every sum is
//   Q = c3 (k0 X + k1 Y) + s3 (k2 Z + k3 U)
// of the pair products c1c2, s1s2, s1c2 and c1s2 (X, Y, Z, U in the order of each sum below),
// with coefficients that are sums over the operators of t_n times signs (whole numbers), times
// the pass's factor and, for DA and DB, h′i of the first operator.
struct ProductTerms {
  int row1 = 0, row2 = 0, row3 = 0;  // the first operator's table rows
  float a[4] = {}, b[4] = {};         // A_j: X, Y, Z, U = c1c2, s1s2, s1c2, c1s2; B_j: s1c2, c1s2, c1c2, s1s2
  float da[3][4] = {}, db[3][4] = {};  // DA as B_j, DB as A_j
};

// The operator terms of a reflection whose phase factors come from its phase's tables, kept
// while its code, the phase's reduced operators and the tables' layout (span and row length)
// stay the same. The rows do not depend on the atoms' values, so the terms outlive a rebuild of
// the tables for moved atoms.
struct KeptTerms {
  std::int32_t code = -1;
  int operator_version = 0, span = 0, row_length = 0;
  std::vector<OperatorTerms> terms;
  bool products = false;  // product_terms hold the sums' coefficients
  ProductTerms product_terms;
};
std::vector<KeptTerms> kept_terms;
int operator_versions = 0;

// Phase factors exp(2πi n c) of a phase's atoms for each axis (c = x, y, z) and index n from
// −span to span, in rows of row_length floats (the atoms from 0, padded to whole lanes with 0):
// the real parts, then the imaginary parts. Built from the set-up's atoms in double by
// repeated products and rounded once; valid while the set-up is.
struct PhaseTables {
  bool valid = false;
  int span = 0;
  int row_length = 0;
  std::vector<float> rows;
  int Row(int axis, int n) const { return (axis * (2 * span + 1) + n + span) * 2 * row_length; }
};

// Work area of one call, one float per atom of the phase (from 0), read and written eight at a
// time. Entries past the phase's atoms are scratch.
struct CallWork {
  using Lanes = std::array<float, kAtomRow>;
  alignas(64) Lanes form_factor, anomalous, t_b, w_r, w_i;  // f, f″, exp(−B s²), w_r, w_i
  alignas(64) Lanes sum_a, sum_b;                        // A_j, B_j
  alignas(64) std::array<Lanes, 9> da, db;               // DA(j, 1..9), DB(j, 1..9)
  // d of atom slot m (1 to 11) for atom j at m · kAtomRow + j; slot 0 stays 0.
  alignas(64) std::array<float, (kAtomSlots + 1) * kAtomRow> d;
  std::array<OperatorTerms, kMaxOperators> terms;
  // f and f″ of the phase's sets at this s², by position in PhaseSetup::sets; the entry past
  // the last set is 0 (unknown sets).
  std::array<float, kMaxScatteringSets + 1> set_factor{};
  std::array<float, kMaxScatteringSets + 1> set_anomalous{};
};

AtomLanes lanes;
AtomMirror mirror;
std::array<PhaseSetup, kMaxPhases + 1> setups;
std::array<OperatorSetup, kMaxPhases + 1> operator_setups;
std::array<PhaseTables, kMaxPhases + 1> phase_tables;
CallWork work;
// Calls come in passes over the reflections in increasing order; a call for a reflection not
// above the previous one starts a new pass. Set-ups are checked against the live rows once per
// pass and phase.
int pass_number = 0;
int last_reflection = 0;
int factor_versions = 0;  // the last version given to a phase's form factors

// A reflection's form factors of its phase's sets (up to kKeptSets of them) at its s², for the
// atom-wise path, kept while the phase's packed form factors and its Q stay the same.
constexpr int kKeptSets = 8;
struct ReflectionGeometry {
  int factor_version = 0;  // PhaseSetup::factor_version of f and f2; 0 none
  std::array<float, kKeptSets> f{}, f2{};  // 0 past the sets (the entry of unknown sets)
};

// What a block keeps of each reflection from one computation to the next, by reflection
// number, in rows that a block's lanes read as a whole (kBlock entries past the last
// reflection): the angle while Q and the wavelength stay the same, T while the overall B does
// too, and f of the phase's sets (for the reflections in lanes) while its form factors do.
// Bits 0 of Q or of the wavelength give no angle, so the zeros of a new row are never taken
// for a kept value.
struct GeometryCache {
  static constexpr std::size_t kRows = kMaxReflections + 1 + 16;
  std::vector<std::uint32_t> q_bits, lambda_bits, b_bits;
  std::vector<float> cos_theta, tan_theta, two_theta, temperature;
  std::vector<int> factor_version;  // PhaseSetup::factor_version of the row's f; 0 none
  std::vector<float> f;             // f of set i of reflection r at i · kRows + r
  std::vector<ReflectionGeometry> atom_wise;  // the form factors of the atom-wise path
  void Reserve() {
    if (!q_bits.empty()) return;
    for (auto* bits : {&q_bits, &lambda_bits, &b_bits}) bits->assign(kRows, 0u);
    for (auto* value : {&cos_theta, &tan_theta, &two_theta, &temperature}) value->assign(kRows, 0.0f);
    factor_version.assign(kRows, 0);
    f.assign(kKeptSets * kRows, 0.0f);
    atom_wise.resize(kRows);
  }
  float& Factor(int i, std::size_t r) { return f[static_cast<std::size_t>(i) * kRows + r]; }
};
GeometryCache geometry_cache;

enum KernelFlags { kAcentric = 1, kPositions = 2, kBetas = 4, kAniso = 8, kWideTrig = 16, kTables = 32, kKernelCount = 64 };

// One reflection's atom work: the phase's atoms from lane `base` of `lanes`, the structure-
// factor sums and what the atom derivatives need.
struct AtomPass {
  int base = 0, count = 0, operators = 0;
  float factor = 1.0f;        // multiplies every operator sum
  bool acentric = true;       // else B_r, B_i, B_j and DB are 0 and not kept
  float s2 = 0.0f;
  float sums[4] = {};         // A_r, B_r, A_i, B_i
  // For the derivatives.
  float weight = 0.0f;  // 2 ω T P
  const PhaseSetup* setup = nullptr;
  float* derivative = nullptr;
  int ls_count = 0;
  const float* table = nullptr;  // PhaseTables::rows with kTables
  int row_length = 0;
  const OperatorTerms* terms = nullptr;  // of the operators summed
  const ProductTerms* products = nullptr;  // with kTables: the sums from pair products instead
  const float* d = work.d.data();        // d of the atom slots, as CallWork::d
};

// f of set i (by position in the phase's list) at s²: f′ + c and the four Gaussians in order,
// summed in double and rounded once (every atom of a set shares its error); SetFactors puts f
// and f″ of each of the phase's sets at the pass's s² into the call's work area.
float SetFactor(const PhaseSetup& setup, int i, double s2) {
  double f = setup.f_prime_c[i];
  for (int n = 0; n < 4; ++n) f += static_cast<double>(setup.gauss_a[4 * i + n]) * std::exp(-setup.gauss_b[4 * i + n] * s2);
  return static_cast<float>(f);
}
void SetFactors(const AtomPass& pass) {
  const PhaseSetup& setup = *pass.setup;
  for (int i = 0; i < setup.set_count; ++i) {
    work.set_factor[i] = SetFactor(setup, i, pass.s2);
    work.set_anomalous[i] = setup.f_double_prime[i];
  }
}

// Entry `local` (0 to 2^levels − 1) of `table` in each lane, by `levels` binary choices on the
// bits of `local`.
template <class V, class I = typename LaneTypes<V>::I>
[[gnu::always_inline]] inline V PickEntry(const float* table, const I& local, int levels) {
  if (levels == 0) return V{} + table[0];
  const I bit0 = -(local & 1), bit1 = -((local >> 1) & 1);
  const auto pair = [&](int i) __attribute__((always_inline)) {
    V v = V{} + table[i];
    Replace(v, bit0, V{} + table[i + 1]);
    return v;
  };
  V low = pair(0);
  if (levels == 1) return low;
  Replace(low, bit1, pair(2));
  if (levels == 2) return low;
  V high = pair(4);
  Replace(high, bit1, pair(6));
  Replace(low, -((local >> 2) & 1), high);
  return low;
}

// Whether PrepareAtoms can pick the sets' factors by a lane permute with a variable index
// (GCC's vector extension; Clang takes the binary choices, with the same results).
#if defined(__clang__)
constexpr bool kVariablePermute = false;
#else
constexpr bool kVariablePermute = true;
#endif

// Calls block(o, tag) for the blocks of `count` atoms from atom o, tag a null W* for the lanes
// W of the block: V's, except that with sixteen lanes a last block of at most eight atoms takes
// eight (sums across atoms are added in eight-lane blocks either way).
template <class V, class Block>
[[gnu::always_inline]] inline void ForBlocks(int count, const Block& block) {
  constexpr int kN = kCount<V>;
  int o = 0;
  if constexpr (kN > kLanes) {
    for (; count - o > kLanes; o += kN) block(o, static_cast<V*>(nullptr));
    if (o < count) block(o, static_cast<F8*>(nullptr));
  } else {
    for (; o < count; o += kN) block(o, static_cast<V*>(nullptr));
  }
}

// f, f″, exp(−B s²), w_r and w_i of every atom lane; w_r and w_i are 0 past the phase's atoms.
// Without f″ in the phase's sets, f″ and w_i are not written (nothing reads them then).
// kPermute: the sets' factors are picked by a lane permute instead of binary choices (for the
// AVX2 and AVX-512 variants, where it is one instruction).
template <class V, bool kPermute>
[[gnu::always_inline]] inline void PrepareAtoms(const AtomPass& pass) {
  constexpr int kN = kCount<V>;
  const PhaseSetup& setup = *pass.setup;
  const bool anomalous = setup.anomalous;
  // Up to eight entries (the sets and the 0 of unknown sets) are picked by the bits of the
  // atoms' set positions, more one by one.
  const int entries = setup.set_count + (setup.unknown_sets ? 1 : 0);
  const bool pick = entries <= 8;
  const int levels = entries <= 1 ? 0 : entries <= 2 ? 1 : entries <= 4 ? 2 : 3;
  // Entries past `entries` are picked only for lanes past the phase's atoms, whose weights are
  // set to 0 below.
  if (!pick) {
    for (int j = 0; j < pass.count; ++j) {
      const int t = lanes.local_set[pass.base + j];
      work.form_factor[j] = work.set_factor[t];
      work.anomalous[j] = work.set_anomalous[t];
    }
  }
  // The permuted tables: the sets' values (as the binary choices give them, 0 + entry) in the
  // lanes of their positions; lanes past the eighth repeat the first eight.
  V f_table = {}, f2_table = {};
  if constexpr (kPermute && kVariablePermute) {
    const auto repeated = [](const float* entries) __attribute__((always_inline)) {
      F8 first;
      Load8(first, entries);
      first = 0.0f + first;
      if constexpr (kN == kLanes) {
        return first;
      } else {
        return __builtin_shufflevector(first, first, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
      }
    };
    f_table = repeated(work.set_factor.data());
    if (anomalous) f2_table = repeated(work.set_anomalous.data());
  }
  ForBlocks<V>(pass.count, [&](int o, auto* tag) __attribute__((always_inline)) {
    using W = std::remove_pointer_t<decltype(tag)>;
    using J = typename LaneTypes<W>::I;
    constexpr int kW = kCount<W>;
    W b_iso, occupancy, f, f2;
    Load(b_iso, &lanes.b_iso[pass.base + o]);
    Load(occupancy, &lanes.occupancy[pass.base + o]);
    if (pick) {
      J local;
      __builtin_memcpy(&local, &lanes.local_set[pass.base + o], sizeof local);
      if constexpr (kPermute && kVariablePermute) {
#if !defined(__clang__)
        W table, table2;
        if constexpr (kW == kN) {
          table = f_table, table2 = f2_table;
        } else {
          table = __builtin_shufflevector(f_table, f_table, 0, 1, 2, 3, 4, 5, 6, 7);
          table2 = __builtin_shufflevector(f2_table, f2_table, 0, 1, 2, 3, 4, 5, 6, 7);
        }
        f = __builtin_shuffle(table, local);
        f2 = anomalous ? __builtin_shuffle(table2, local) : W{};
#endif
      } else {
        f = PickEntry<W>(work.set_factor.data(), local, levels);
        f2 = anomalous ? PickEntry<W>(work.set_anomalous.data(), local, levels) : W{};
      }
      Store(&work.form_factor[o], f);
      if (anomalous) Store(&work.anomalous[o], f2);
    } else {
      Load(f, &work.form_factor[o]);
      if (anomalous) Load(f2, &work.anomalous[o]);
    }
    W t_b;
    Exp(-(b_iso * pass.s2), t_b);
    Store(&work.t_b[o], t_b);
    W w_r = occupancy * f * t_b, w_i = {};
    if (anomalous) w_i = occupancy * f2 * t_b;
    if (o + kW > pass.count) {
      J lane;
      for (int i = 0; i < kW; ++i) lane[i] = i;
      const J past = lane >= pass.count - o;
      Replace(w_r, past, W{});
      Replace(w_i, past, W{});
    }
    Store(&work.w_r[o], w_r);
    if (anomalous) Store(&work.w_i[o], w_i);
  });
}

// The lanes of each of a, b, c and d added as ((v0 + v1) + (v2 + v3)) + ((v4 + v5) + (v6 + v7)).
[[gnu::always_inline]] inline void LaneSums(const F8& a, const F8& b, const F8& c, const F8& d, float* out) {
  const F8 ab = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14) + __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
  const F8 cd = __builtin_shufflevector(c, d, 0, 2, 4, 6, 8, 10, 12, 14) + __builtin_shufflevector(c, d, 1, 3, 5, 7, 9, 11, 13, 15);
  // ab: a01 a23 a45 a67 b01 b23 b45 b67, and cd alike.
  const F8 quads = __builtin_shufflevector(ab, cd, 0, 2, 4, 6, 8, 10, 12, 14) + __builtin_shufflevector(ab, cd, 1, 3, 5, 7, 9, 11, 13, 15);
  // quads: a0123 a4567 b0123 b4567 c0123 c4567 d0123 d4567.
  typedef float F4 __attribute__((vector_size(16)));
  const F4 sums = __builtin_shufflevector(quads, quads, 0, 2, 4, 6) + __builtin_shufflevector(quads, quads, 1, 3, 5, 7);
  __builtin_memcpy(out, &sums, sizeof sums);
}

// v added to an eight-lane sum eight lanes at a time, as eight-lane blocks would add.
[[gnu::always_inline]] inline void AddBlocks(F8& sum, const F8& v) { sum += v; }
[[gnu::always_inline]] inline void AddBlocks(F8& sum, const F16& v) {
  sum += __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
  sum += __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The operator sums A_j, B_j, DA and DB of every atom block (the operators of pass.terms in
// order, times pass.factor), and A_r, B_r, A_i and B_i over the atoms.
template <class V, int kFlags>
[[gnu::always_inline]] inline void SumOperators(AtomPass& pass) {
  const int base = pass.base, operators = pass.operators;
  const float factor = pass.factor;
  F8 sum_ar = {}, sum_br = {}, sum_ai = {}, sum_bi = {};
  constexpr bool acentric = (kFlags & kAcentric) != 0;
  constexpr bool positions = (kFlags & kPositions) != 0;
  constexpr bool betas = (kFlags & kBetas) != 0;
  constexpr bool aniso = (kFlags & kAniso) != 0;
  constexpr bool wide = (kFlags & kWideTrig) != 0;
  constexpr bool tables = (kFlags & kTables) != 0 && !wide;
  const float* const table = pass.table;
  ForBlocks<V>(pass.count, [&](int o, auto* tag) __attribute__((always_inline)) {
    using W = std::remove_pointer_t<decltype(tag)>;
    constexpr int kW = kCount<W>;
    const int i = base + o;
    W x, y, z;
    Load(x, &lanes.x[i]), Load(y, &lanes.y[i]), Load(z, &lanes.z[i]);
    W b11 = {}, b22 = {}, b33 = {}, b12 = {}, b13 = {}, b23 = {};
    if constexpr (aniso) {
      Load(b11, &lanes.b11[i]), Load(b22, &lanes.b22[i]), Load(b33, &lanes.b33[i]);
      Load(b12, &lanes.b12x2[i]), Load(b13, &lanes.b13x2[i]), Load(b23, &lanes.b23x2[i]);
    }
    W a = {}, bs = {};
    W da1 = {}, da2 = {}, da3 = {}, db1 = {}, db2 = {}, db3 = {};
    W dae[6] = {}, dbe[6] = {};
    // τ cos φ and τ sin φ of one operator.
    const auto weighted = [&](const OperatorTerms& t, W& tc, W& ts) __attribute__((always_inline)) {
      W s, c;
      if constexpr (tables) {
        // exp 2πi(h′1 x) · exp 2πi(h′2 y) · exp 2πi(h′3 z) · exp 2πi(h·t).
        const int length = pass.row_length;
        W c1, s1, c2, s2, c3, s3;
        Load(c1, table + t.row1 + o), Load(s1, table + t.row1 + length + o);
        Load(c2, table + t.row2 + o), Load(s2, table + t.row2 + length + o);
        Load(c3, table + t.row3 + o), Load(s3, table + t.row3 + length + o);
        const W c12 = c1 * c2 - s1 * s2, s12 = c1 * s2 + s1 * c2;
        c = c12 * c3 - s12 * s3;
        s = c12 * s3 + s12 * c3;
        if (t.shifted && t.sin_t == 0.0f) {  // a half turn
          c *= t.cos_t;
          s *= t.cos_t;
        } else if (t.shifted) {
          const W shifted_c = c * t.cos_t - s * t.sin_t;
          s = c * t.sin_t + s * t.cos_t;
          c = shifted_c;
        }
      } else if constexpr (wide) {
        const W u = t.ht + ((t.h1 * x + t.h2 * y) + t.h3 * z);  // phase in cycles
        const W phi = kTwoPi * u;
        for (int l = 0; l < kW; ++l) {
          s[l] = std::sin(phi[l]);
          c[l] = std::cos(phi[l]);
        }
      } else {
        const W u = t.ht + ((t.h1 * x + t.h2 * y) + t.h3 * z);  // phase in cycles
        SinCos(u, s, c);
      }
      tc = c, ts = s;
      if constexpr (aniso) {
        W e = ((((b11 * t.e[0] + b22 * t.e[1]) + b33 * t.e[2]) + b12 * t.e[3]) + b13 * t.e[4]) + b23 * t.e[5];
        Replace(e, e > 10.0f, W{} + 10.0f);
        Replace(e, e < -10.0f, W{} - 10.0f);
        W tau;
        Exp(-e, tau);
        tc = tau * c;
        ts = tau * s;
      }
    };
    const auto accumulate = [&](const OperatorTerms& t, const W& tc, const W& ts) __attribute__((always_inline)) {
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
        for (int k = 0; k < 6; ++k) {
          dae[k] += t.e[k] * tc;
          if constexpr (acentric) dbe[k] += t.e[k] * ts;
        }
      }
    };
    bool folded = false;  // the sums from pair products, with the factor in their coefficients
    if constexpr (tables && !betas && !aniso) {
      if (pass.products != nullptr) {
        const ProductTerms& p = *pass.products;
        const int length = pass.row_length;
        W c1, s1, c2, s2, c3, s3;
        Load(c1, table + p.row1 + o), Load(s1, table + p.row1 + length + o);
        Load(c2, table + p.row2 + o), Load(s2, table + p.row2 + length + o);
        Load(c3, table + p.row3 + o), Load(s3, table + p.row3 + length + o);
        const W cc = c1 * c2, ss = s1 * s2, sc = s1 * c2, cs = c1 * s2;
        const auto sum = [&](const float* k, const W& x, const W& y, const W& z, const W& u)
                             __attribute__((always_inline)) { return c3 * (k[0] * x + k[1] * y) + s3 * (k[2] * z + k[3] * u); };
        a = sum(p.a, cc, ss, sc, cs);
        if constexpr (acentric) bs = sum(p.b, sc, cs, cc, ss);
        if constexpr (positions) {
          da1 = sum(p.da[0], sc, cs, cc, ss), da2 = sum(p.da[1], sc, cs, cc, ss), da3 = sum(p.da[2], sc, cs, cc, ss);
          if constexpr (acentric)
            db1 = sum(p.db[0], cc, ss, sc, cs), db2 = sum(p.db[1], cc, ss, sc, cs), db3 = sum(p.db[2], cc, ss, sc, cs);
        }
        folded = true;
      }
    }
    // Two operators' sines and cosines side by side, added in order.
    int n = folded ? operators : 0;
    for (; n + 1 < operators; n += 2) {
      W tc0, ts0, tc1, ts1;
      weighted(pass.terms[n], tc0, ts0);
      weighted(pass.terms[n + 1], tc1, ts1);
      accumulate(pass.terms[n], tc0, ts0);
      accumulate(pass.terms[n + 1], tc1, ts1);
    }
    if (n < operators) {
      W tc, ts;
      weighted(pass.terms[n], tc, ts);
      accumulate(pass.terms[n], tc, ts);
    }
    if (!folded && factor != 1.0f) {  // (a factor of 1 leaves every value as it is)
      a *= factor, bs *= factor;
      da1 *= factor, da2 *= factor, da3 *= factor, db1 *= factor, db2 *= factor, db3 *= factor;
      for (int k = 0; k < 6; ++k) dae[k] *= factor, dbe[k] *= factor;
    }
    // A centrosymmetric phase has no B sums (B_r and B_i stay 0, the slopes do not read B_j
    // and DB).
    Store(&work.sum_a[o], a);
    if constexpr (acentric) Store(&work.sum_b[o], bs);
    if constexpr (positions) {
      Store(&work.da[0][o], da1), Store(&work.da[1][o], da2), Store(&work.da[2][o], da3);
      if constexpr (acentric) Store(&work.db[0][o], db1), Store(&work.db[1][o], db2), Store(&work.db[2][o], db3);
    }
    if constexpr (betas) {
      for (int k = 0; k < 6; ++k) {
        Store(&work.da[3 + k][o], dae[k]);
        if constexpr (acentric) Store(&work.db[3 + k][o], dbe[k]);
      }
    }
    W w_r, w_i;
    Load(w_r, &work.w_r[o]), Load(w_i, &work.w_i[o]);
    AddBlocks(sum_ar, w_r * a);
    if constexpr (acentric) AddBlocks(sum_br, w_r * bs);
    if (pass.setup->anomalous) {  // else w_i is 0 and so are these sums
      AddBlocks(sum_ai, w_i * a);
      if constexpr (acentric) AddBlocks(sum_bi, w_i * bs);
    }
  });
  LaneSums(sum_ar, sum_br, sum_ai, sum_bi, pass.sums);
}

// The entries of interleaved atom terms (PhaseSetup::interleave_*) of one block of kN atoms
// from their d in registers: 0 + coefficient · d, eight atoms' slots at a time by shuffles.
template <class V, int kSlots>
[[gnu::always_inline]] inline void InterleaveBlock(const V* wide, float* out, const float* coef) {
  constexpr int kN = kCount<V>;
  for (int half = 0; half < kN / kLanes; ++half, out += kSlots * kLanes, coef += kSlots * kLanes) {
    F8 r[kSlots];
#pragma GCC unroll 4
    for (int i = 0; i < kSlots; ++i) {
      if constexpr (kN == kLanes) {
        r[i] = wide[i];
      } else if (half == 0) {
        r[i] = __builtin_shufflevector(wide[i], wide[i], 0, 1, 2, 3, 4, 5, 6, 7);
      } else {
        r[i] = __builtin_shufflevector(wide[i], wide[i], 8, 9, 10, 11, 12, 13, 14, 15);
      }
    }
    F8 v[kSlots];
    if constexpr (kSlots == 1) {
      v[0] = r[0];
    } else if constexpr (kSlots == 2) {
      v[0] = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 2, 10, 3, 11);
      v[1] = __builtin_shufflevector(r[0], r[1], 4, 12, 5, 13, 6, 14, 7, 15);
    } else if constexpr (kSlots == 3) {
      const F8 a0 = __builtin_shufflevector(r[0], r[1], 0, 8, 0, 1, 9, 1, 2, 10);
      const F8 a1 = __builtin_shufflevector(r[0], r[1], 0, 3, 11, 0, 4, 12, 0, 5);
      const F8 a2 = __builtin_shufflevector(r[0], r[1], 13, 0, 6, 14, 0, 7, 15, 0);
      v[0] = __builtin_shufflevector(a0, r[2], 0, 1, 8, 3, 4, 9, 6, 7);
      v[1] = __builtin_shufflevector(a1, r[2], 10, 1, 2, 11, 4, 5, 12, 7);
      v[2] = __builtin_shufflevector(a2, r[2], 0, 13, 2, 3, 14, 5, 6, 15);
    } else {
      const F8 low01 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 2, 10, 3, 11);
      const F8 high01 = __builtin_shufflevector(r[0], r[1], 4, 12, 5, 13, 6, 14, 7, 15);
      const F8 low23 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 2, 10, 3, 11);
      const F8 high23 = __builtin_shufflevector(r[2], r[3], 4, 12, 5, 13, 6, 14, 7, 15);
      v[0] = __builtin_shufflevector(low01, low23, 0, 1, 8, 9, 2, 3, 10, 11);
      v[1] = __builtin_shufflevector(low01, low23, 4, 5, 12, 13, 6, 7, 14, 15);
      v[2] = __builtin_shufflevector(high01, high23, 0, 1, 8, 9, 2, 3, 10, 11);
      v[3] = __builtin_shufflevector(high01, high23, 4, 5, 12, 13, 6, 7, 14, 15);
    }
#pragma GCC unroll 4
    for (int i = 0; i < kSlots; ++i) {
      F8 c;
      Load8(c, coef + i * kLanes);
      Store8(out + i * kLanes, 0.0f + c * v[i]);
    }
  }
}

// The derivative entries of interleaved atom terms: d of each block's slots (slope(m, o) gives
// the block at atom o) straight into the entries, 0 for the indices without an atom term. The
// last block is taken whole when its entries stay inside the derivative row (the entries past
// the atoms' are set to 0 after), else its atoms one by one. kConsecutive: the slots are 1 to
// kSlots, known when compiled.
template <class V, int kSlots, bool kConsecutive, class Slope>
[[gnu::always_inline]] inline void InterleaveSlopes(const AtomPass& pass, const Slope& slope) {
  const PhaseSetup& s = *pass.setup;
  const int q0 = s.interleave_first, end = q0 + kSlots * pass.count;
  float* const out = pass.derivative + q0;
  const float* const coef = &s.single_coef[static_cast<std::size_t>(q0)];
  ForBlocks<V>(pass.count, [&](int o, auto* tag) __attribute__((always_inline)) {
    using W = std::remove_pointer_t<decltype(tag)>;
    constexpr int kW = kCount<W>;
    W wide[kSlots];
#pragma GCC unroll 4
    for (int i = 0; i < kSlots; ++i)
      wide[i] = slope(kConsecutive ? i + 1 : s.interleave_slot[static_cast<std::size_t>(i)], o, tag);
    if (q0 + kSlots * (o + kW) <= kMaxLsParameters + 1) {
      InterleaveBlock<W, kSlots>(wide, out + kSlots * o, coef + kSlots * o);
      return;
    }
    float d[kSlots][kW];
    for (int i = 0; i < kSlots; ++i) Store(d[i], wide[i]);
    for (int j = o; j < pass.count; ++j)
      for (int i = 0; i < kSlots; ++i) out[kSlots * j + i] = 0.0f + coef[kSlots * j + i] * d[i][j - o];
  });
  for (int q = 1; q < q0; ++q) pass.derivative[q] = 0.0f;
  for (int q = end; q <= pass.ls_count; ++q) pass.derivative[q] = 0.0f;
}

// The slope formulas of the atom parameters from a reflection's sums A_r, B_r, A_i, B_i (S:
// one value, or one per reflection lane) and atom values X in lanes. S_a x − S_b y and
// S_a x + S_b y of the A and B sums; a centrosymmetric phase has no B terms (its B_r, B_i, B_j
// and DB are 0, so leaving them out changes at most the sign of a zero, which every entry's
// 0 + coefficient · d makes +0). Without f″ the terms of the imaginary weights are 0 (and so
// their products, up to the sign of a zero) and are left out.
template <bool kAnomalous, bool kAcentric, class S>
struct SlopeSums {
  S ar, br, ai, bi;
  template <class X>
  [[gnu::always_inline]] static X Minus(const S& s_a, const X& x, const S& s_b, const X& y) {
    if constexpr (kAcentric) return s_a * x - s_b * y;
    else return s_a * x;
  }
  template <class X>
  [[gnu::always_inline]] static X Plus(const S& s_a, const X& x, const S& s_b, const X& y) {
    if constexpr (kAcentric) return s_a * x + s_b * y;
    else return s_a * x;
  }
  // d of a position slot from its DA and DB and the weights ρ = 2 ω T P w.
  template <class X>
  [[gnu::always_inline]] X Position(const X& rho_r, const X& rho_i, const X& da, const X& db) const {
    return kAnomalous ? -kTwoPi * (rho_r * Minus(ar, da, br, db) + rho_i * Minus(ai, da, bi, db))
                      : -kTwoPi * (rho_r * Minus(ar, da, br, db));
  }
  // ρ_r (S_r x + S_b y) + ρ_i (S_i x + S_bi y), the B, occupancy and β slopes up to a factor.
  template <class X>
  [[gnu::always_inline]] X Weighted(const X& rho_r, const X& rho_i, const X& x, const X& y) const {
    return kAnomalous ? rho_r * Plus(ar, x, br, y) + rho_i * Plus(ai, x, bi, y) : rho_r * Plus(ar, x, br, y);
  }
};

// Each least-squares index's atom terms in atom and slot order, added into its entry.
void SumTerms(const AtomPass& pass) {
  const PhaseSetup& setup = *pass.setup;
  for (int q = 1; q <= pass.ls_count; ++q) {
    float sum = 0.0f;
    for (int i = setup.first_term[q]; i < setup.first_term[q + 1]; ++i) {
      const AtomTerm& term = setup.terms[static_cast<std::size_t>(i)];
      sum += term.coef * pass.d[term.source];
    }
    pass.derivative[q] = sum;
  }
}

// Per atom slot m that some atom refines, d of every atom lane, then each least-squares
// index's atom terms in atom and slot order into the derivative entries 1 to ls_count.
template <class V, bool kAnomalous, bool kAcentric>
[[gnu::always_inline]] inline void AtomSlopes(const AtomPass& pass, void (*scatter)(const AtomPass&)) {
  const SlopeSums<kAnomalous, kAcentric, float> sums{pass.sums[0], pass.sums[1], pass.sums[2], pass.sums[3]};
  const float weight = pass.weight, s2 = pass.s2;
  const unsigned mask = pass.setup->slot_mask;
  constexpr int kRow = kAtomRow;
  // d of atom slot m for the block of atoms from o, in the lanes of the type tag points to.
  const auto slope = [&](int m, int o, auto* tag) __attribute__((always_inline)) {
    using W = std::remove_pointer_t<decltype(tag)>;
    W w_r, w_i;
    Load(w_r, &work.w_r[o]), Load(w_i, &work.w_i[o]);
    const W rho_r = weight * w_r;
    const W rho_i = weight * w_i;
    if (m <= 3) {
      W da, db = {};
      Load(da, &work.da[m - 1][o]);
      if constexpr (kAcentric) Load(db, &work.db[m - 1][o]);
      return sums.Position(rho_r, rho_i, da, db);
    }
    W a_j, b_j = {};
    Load(a_j, &work.sum_a[o]);
    if constexpr (kAcentric) Load(b_j, &work.sum_b[o]);
    if (m == 4) return -s2 * sums.Weighted(rho_r, rho_i, a_j, b_j);
    if (m == 5) {
      W f, t_b, f2 = {};
      Load(f, &work.form_factor[o]), Load(t_b, &work.t_b[o]);
      if constexpr (kAnomalous) Load(f2, &work.anomalous[o]);
      return sums.Weighted(weight * f * t_b, weight * f2 * t_b, a_j, b_j);
    }
    W da, db = {};
    Load(da, &work.da[m - 3][o]);
    if constexpr (kAcentric) Load(db, &work.db[m - 3][o]);
    W d = -sums.Weighted(rho_r, rho_i, da, db);
    if (m >= 9) d *= 2.0f;
    return d;
  };

  const PhaseSetup& setup = *pass.setup;
  const auto interleave = [&](auto slots) __attribute__((always_inline)) {
    constexpr int kSlots = decltype(slots)::value;
    if (setup.interleave_consecutive) {
      InterleaveSlopes<V, kSlots, true>(pass, slope);
    } else {
      InterleaveSlopes<V, kSlots, false>(pass, slope);
    }
  };
  switch (setup.interleave_slots) {
    case 1:
      return interleave(std::integral_constant<int, 1>());
    case 2:
      return interleave(std::integral_constant<int, 2>());
    case 3:
      return interleave(std::integral_constant<int, 3>());
    case 4:
      return interleave(std::integral_constant<int, 4>());
    default:
      break;
  }
  ForBlocks<V>(pass.count, [&](int o, auto* tag) __attribute__((always_inline)) {
    for (int m = 1; m <= kAtomSlots && (mask >> m) != 0; ++m)
      if (mask & (1u << m)) Store(&work.d[m * kRow + o], slope(m, o, tag));
  });
  setup.single_terms ? scatter(pass) : SumTerms(pass);
}

// Entries of indices with at most one atom term: 0 + coefficient · d.
void GatherSingleTerms(const AtomPass& pass) {
  const PhaseSetup& s = *pass.setup;
  const float* d = pass.d;
  for (int q = 1; q <= pass.ls_count; ++q) pass.derivative[q] = 0.0f + s.single_coef[q] * d[s.single_source[q]];
}

// The same by the scatter plan, eight or sixteen entries at a time.
[[gnu::target("avx2")]] void ScatterAvx2(const AtomPass& pass) {
  const PhaseSetup& s = *pass.setup;
  const float* d = pass.d;
  const auto& plan = s.scatter8;
  for (int b = 0, q = 1; q <= pass.ls_count; ++b, q += 8) {
    __m256 out = _mm256_setzero_ps();
    for (int i = plan.first[b]; i < plan.first[b + 1]; ++i) {
      const ScatterPiece<8>& piece = plan.pieces[static_cast<std::size_t>(i)];
      const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece.lane.data()));
      const __m256 take = _mm256_loadu_ps(reinterpret_cast<const float*>(piece.take.data()));
      out = _mm256_blendv_ps(out, _mm256_permutevar8x32_ps(_mm256_loadu_ps(d + piece.chunk), lane), take);
    }
    F8 coef;
    Load8(coef, &s.single_coef[q]);
    const F8 value = 0.0f + coef * reinterpret_cast<F8>(out);
    const int left = pass.ls_count - q + 1;
    if (left >= 8) {
      Store8(&pass.derivative[q], value);
    } else {
      const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      _mm256_maskstore_ps(&pass.derivative[q], keep, reinterpret_cast<__m256>(value));
    }
  }
}

[[gnu::target("avx512f")]] void ScatterAvx512(const AtomPass& pass) {
  const PhaseSetup& s = *pass.setup;
  const float* d = pass.d;
  const auto& plan = s.scatter16;
  for (int b = 0, q = 1; q <= pass.ls_count; ++b, q += 16) {
    __m512 out = _mm512_setzero_ps();
    for (int i = plan.first[b]; i < plan.first[b + 1]; ++i) {
      const ScatterPiece<16>& piece = plan.pieces[static_cast<std::size_t>(i)];
      const __m512i lane = _mm512_loadu_si512(piece.lane.data());
      out = _mm512_mask_permutexvar_ps(out, static_cast<__mmask16>(piece.mask), lane, _mm512_loadu_ps(d + piece.chunk));
    }
    F16 coef;
    Load(coef, &s.single_coef[q]);
    const F16 value = 0.0f + coef * reinterpret_cast<F16>(out);
    const int left = pass.ls_count - q + 1;
    const auto keep = static_cast<__mmask16>(left >= 16 ? 0xFFFFu : (1u << left) - 1u);
    _mm512_mask_storeu_ps(&pass.derivative[q], keep, reinterpret_cast<__m512>(value));
  }
}

// AtomSlopes for the pass's phase: with or without f″, acentric or centrosymmetric.
template <class V>
[[gnu::always_inline]] inline void SlopesOfPass(const AtomPass& pass, void (*scatter)(const AtomPass&)) {
  if (pass.acentric) {
    pass.setup->anomalous ? AtomSlopes<V, true, true>(pass, scatter) : AtomSlopes<V, false, true>(pass, scatter);
  } else {
    pass.setup->anomalous ? AtomSlopes<V, true, false>(pass, scatter) : AtomSlopes<V, false, false>(pass, scatter);
  }
}

using Kernel = void (*)(AtomPass& pass);

// The atom work of one reflection for one instruction set: the per-atom weights, the operator
// sums of each kind of phase and the atom slopes.
struct AtomFunctions {
  void (*prepare)(const AtomPass& pass);
  std::array<Kernel, kKernelCount> kernels;
  void (*slopes)(const AtomPass& pass);
  void (*scatter)(const AtomPass& pass);  // the entries of single terms from d
};

void PrepareBaseline(const AtomPass& pass) { PrepareAtoms<F8, false>(pass); }
template <int kFlags>
void SumOperatorsBaseline(AtomPass& pass) {
  SumOperators<F8, kFlags>(pass);
}
void SlopesBaseline(const AtomPass& pass) { SlopesOfPass<F8>(pass, GatherSingleTerms); }

[[gnu::target("avx2")]] void PrepareAvx2(const AtomPass& pass) { PrepareAtoms<F8, true>(pass); }
template <int kFlags>
[[gnu::target("avx2")]] void SumOperatorsAvx2(AtomPass& pass) {
  SumOperators<F8, kFlags>(pass);
}
[[gnu::target("avx2")]] void SlopesAvx2(const AtomPass& pass) { SlopesOfPass<F8>(pass, ScatterAvx2); }

#define TORVAL_AVX512 gnu::target("avx512f,avx512vl,avx512dq")
[[TORVAL_AVX512]] void PrepareAvx512(const AtomPass& pass) { PrepareAtoms<F16, true>(pass); }
template <int kFlags>
[[TORVAL_AVX512]] void SumOperatorsAvx512(AtomPass& pass) {
  SumOperators<F16, kFlags>(pass);
}
[[TORVAL_AVX512]] void SlopesAvx512(const AtomPass& pass) { SlopesOfPass<F16>(pass, ScatterAvx512); }
#undef TORVAL_AVX512

template <std::size_t... I>
constexpr AtomFunctions BaselineFunctions(std::index_sequence<I...>) {
  return {&PrepareBaseline, {&SumOperatorsBaseline<static_cast<int>(I)>...}, &SlopesBaseline, &GatherSingleTerms};
}
template <std::size_t... I>
constexpr AtomFunctions Avx2Functions(std::index_sequence<I...>) {
  return {&PrepareAvx2, {&SumOperatorsAvx2<static_cast<int>(I)>...}, &SlopesAvx2, &ScatterAvx2};
}
template <std::size_t... I>
constexpr AtomFunctions Avx512Functions(std::index_sequence<I...>) {
  return {&PrepareAvx512, {&SumOperatorsAvx512<static_cast<int>(I)>...}, &SlopesAvx512, &ScatterAvx512};
}

int level_limit = 2;

// 2 with AVX-512, 1 with AVX2, else 0 (at most level_limit).
int InstructionLevel() {
  static const int detected = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
      return 2;
    return __builtin_cpu_supports("avx2") ? 1 : 0;
  }();
  return std::min(detected, level_limit);
}

// The instruction set of this processor for a phase of `atom_count` atoms: sixteen lanes
// where the processor has them and the atoms fill them, else eight. Every variant gives the
// same results.
const AtomFunctions& Functions(int atom_count) {
  static const AtomFunctions baseline = BaselineFunctions(std::make_index_sequence<kKernelCount>());
  static const AtomFunctions avx2 = Avx2Functions(std::make_index_sequence<kKernelCount>());
  static const AtomFunctions avx512 = Avx512Functions(std::make_index_sequence<kKernelCount>());
  const int level = InstructionLevel();
  constexpr int kWideFrom = 9;  // up to eight atoms fill one block of eight lanes
  if (level == 2 && atom_count >= kWideFrom) return avx512;
  return level >= 1 ? avx2 : baseline;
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

// A bound of |h′·x + h·t| in cycles over the phase's atoms.
float PhaseBound(const PhaseSetup& s, float h1, float h2, float h3, float ht) {
  return std::fabs(ht) + std::fabs(h1) * s.max_x + std::fabs(h2) * s.max_y + std::fabs(h3) * s.max_z;
}

// k/24 in units of 2^−32, rounded.
constexpr std::array<std::uint32_t, 24> kFixedTwentyFourths = [] {
  std::array<std::uint32_t, 24> t{};
  for (int k = 0; k < 24; ++k) t[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(k) * 4294967296u + 12u) / 24u);
  return t;
}();

// x modulo 1 in units of 2^−32, rounded (0 for values past ±1e9, which no phase in lanes uses).
std::uint32_t FixedCycles(double x) {
  if (!(std::fabs(x) < 1.0e9)) return 0;
  const double cycles = x - std::floor(x);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llround(cycles * 4294967296.0)) & 0xffffffffu);
}

// A least-squares index that takes a derivative term: 1 to ls_param_count (at most 400).
bool Refined(int q, int ls_count) { return q >= 1 && q <= ls_count; }

// Whether the set-up of a phase still describes its atoms: same range, same number of
// least-squares parameters, and every value, coefficient, index and scattering set of its
// atoms bit for bit as when it was built.
bool SetupIsCurrent(const PhaseSetup& s, int first_atom, int atom_count, int ls_count) {
  if (!s.valid || s.first_atom != first_atom || s.atom_count != atom_count || s.ls_count != ls_count) return false;
  if (atom_count == 0) return true;
  const auto& params = g_refinable_parameters;
  const int g = first_atom + 1;
  const auto rows = static_cast<std::size_t>(atom_count);
  return std::memcmp(&mirror.value[g], &params.atom_value[g], rows * sizeof(params.atom_value[g])) == 0 &&
         std::memcmp(&mirror.param[g], &params.atom_param[g], rows * sizeof(params.atom_param[g])) == 0 &&
         std::memcmp(&mirror.coef[g], &params.atom_coef[g], rows * sizeof(params.atom_coef[g])) == 0 &&
         std::memcmp(&mirror.set[g], &params.NTYP[g], rows * sizeof(params.NTYP[g])) == 0;
}

// The pieces of each block of kN entries from entry 1: one per chunk of d that some entry of
// the block takes its value from, in the order of the block's entries.
template <int kN>
void BuildScatterPlan(const PhaseSetup& s, int ls_count, ScatterPlan<kN>& plan) {
  plan.pieces.clear();
  if (plan.pieces.capacity() == 0) plan.pieces.reserve(static_cast<std::size_t>(kMaxLsParameters));
  int b = 0;
  for (int q0 = 1; q0 <= ls_count; q0 += kN, ++b) {
    plan.first[b] = static_cast<int>(plan.pieces.size());
    for (int i = 0; i < kN && q0 + i <= ls_count; ++i) {
      const int source = s.single_source[q0 + i];
      if (source == 0) continue;  // no atom term: the entry is 0
      const int chunk = source / kN * kN;
      auto piece = std::find_if(plan.pieces.begin() + plan.first[b], plan.pieces.end(),
                                [chunk](const ScatterPiece<kN>& p) { return p.chunk == chunk; });
      if (piece == plan.pieces.end()) {
        plan.pieces.emplace_back();
        piece = plan.pieces.end() - 1;
        piece->chunk = chunk;
      }
      piece->lane[i] = source % kN;
      piece->take[i] = -1;
      piece->mask |= 1u << i;
    }
  }
  plan.first[b] = static_cast<int>(plan.pieces.size());
}

// Whether the indices of the atom terms interleave the atoms' slots (PhaseSetup::interleave_*).
void FindInterleave(PhaseSetup& s, int first_atom, int atom_count, int ls_count) {
  s.interleave_slots = 0;
  if (!s.single_terms || atom_count == 0) return;
  const auto& params = g_refinable_parameters;
  std::array<int, 4> slots{};
  int k = 0;
  const int g0 = first_atom + 1;
  for (int m = 1; m <= kAtomSlots; ++m) {
    if (!Refined(params.atom_param[g0][m], ls_count)) continue;
    if (k == 4) return;
    slots[static_cast<std::size_t>(k++)] = m;
  }
  if (k == 0) return;
  const int q0 = params.atom_param[g0][slots[0]];
  for (int j = 0; j < atom_count; ++j) {
    const auto& index = params.atom_param[g0 + j];
    int i = 0;
    for (int m = 1; m <= kAtomSlots; ++m) {
      if (!Refined(index[m], ls_count)) continue;
      if (i == k || m != slots[static_cast<std::size_t>(i)] || index[m] != q0 + k * j + i) return;
      ++i;
    }
    if (i != k) return;
  }
  s.interleave_slots = k;
  s.interleave_first = q0;
  s.interleave_slot = slots;
  s.interleave_consecutive = true;
  for (int i = 0; i < k; ++i) s.interleave_consecutive = s.interleave_consecutive && slots[static_cast<std::size_t>(i)] == i + 1;
}

// Rebuilds the set-up of phase p from its atoms o+1 to o+n: the atoms in lanes, the kernel
// flags, the scattering sets in use and, for every least-squares index, its atom terms.
void BuildPhaseSetup(int p, int first_atom, int atom_count, int ls_count) {
  const auto& params = g_refinable_parameters;
  // Another phase's set-up that shares atom rows (after a change of the atom counts) is
  // rebuilt when it is next used.
  for (int q = 1; q <= kMaxPhases; ++q) {
    PhaseSetup& other = setups[q];
    if (q != p && other.valid && other.first_atom < first_atom + atom_count &&
        first_atom < other.first_atom + other.atom_count)
      other.valid = false;
  }
  PhaseSetup& s = setups[p];
  s.valid = true;
  s.factor_version = 0;
  for (int q = 1; q <= kMaxPhases; ++q)
    if (q == p || !setups[q].valid) phase_tables[q].valid = false;
  s.first_atom = first_atom;
  s.atom_count = atom_count;
  s.ls_count = ls_count;
  s.flags = 0;
  s.slot_mask = 0;
  s.max_x = s.max_y = s.max_z = 0.0f;
  s.fixed_coordinates = true;
  s.set_count = 0;
  s.unknown_sets = false;
  std::array<int, kMaxScatteringSets + 1> seen{};  // position in s.sets + 1, 0 while not seen
  std::array<int, kMaxLsParameters + 2> count{};
  for (int j = 0; j < atom_count; ++j) {
    const int g = first_atom + j + 1;
    mirror.value[g] = params.atom_value[g];
    mirror.param[g] = params.atom_param[g];
    mirror.coef[g] = params.atom_coef[g];
    mirror.set[g] = params.NTYP[g];
    const auto& a = params.atom_value[g];
    const int i = g - 1;
    lanes.x[i] = a[1], lanes.y[i] = a[2], lanes.z[i] = a[3];
    for (int c = 0; c < 3; ++c) s.fixed_coordinates = s.fixed_coordinates && std::fabs(a[1 + c]) < 1.0e9f;
    lanes.fixed_x[i] = FixedCycles(a[1]), lanes.fixed_y[i] = FixedCycles(a[2]), lanes.fixed_z[i] = FixedCycles(a[3]);
    lanes.b11[i] = a[6], lanes.b22[i] = a[7], lanes.b33[i] = a[8];
    lanes.b12x2[i] = 2.0f * a[9], lanes.b13x2[i] = 2.0f * a[10], lanes.b23x2[i] = 2.0f * a[11];
    lanes.b_iso[i] = a[4];
    lanes.occupancy[i] = a[5];
    const int t = params.NTYP[g];
    const bool known = t >= 1 && t <= kMaxScatteringSets;
    lanes.set[i] = known ? t : 0;
    if (known && seen[t] == 0) {
      s.sets[s.set_count++] = t;
      seen[t] = s.set_count;
    }
    s.max_x = std::max(s.max_x, std::fabs(a[1]));
    s.max_y = std::max(s.max_y, std::fabs(a[2]));
    s.max_z = std::max(s.max_z, std::fabs(a[3]));
    for (int m = 6; m <= 11; ++m)
      if (a[m] != 0.0f) s.flags |= kAniso;
    for (int m = 1; m <= kAtomSlots; ++m) {
      const int q = params.atom_param[g][m];
      if (!Refined(q, ls_count)) continue;
      s.slot_mask |= 1u << m;
      ++count[q];
      if (m <= 3) s.flags |= kPositions;
      if (m >= 6) s.flags |= kBetas;
    }
  }
  for (int j = 0; j < atom_count; ++j) {
    const int i = first_atom + j;
    lanes.local_set[i] = lanes.set[i] != 0 ? seen[lanes.set[i]] - 1 : s.set_count;
    if (lanes.set[i] == 0) s.unknown_sets = true;
  }
  // Terms of each index in atom and slot order, as they add up in its entry.
  s.first_term[1] = 0;
  s.single_terms = true;
  for (int q = 1; q <= ls_count; ++q) {
    s.first_term[q + 1] = s.first_term[q] + count[q];
    if (count[q] > 1) s.single_terms = false;
  }
  // Room for every atom slot, taken once, so that later rebuilds allocate nothing.
  if (s.terms.capacity() == 0) s.terms.reserve(static_cast<std::size_t>(kMaxAtoms) * kAtomSlots);
  s.terms.assign(static_cast<std::size_t>(s.first_term[ls_count + 1]), AtomTerm{});
  std::array<int, kMaxLsParameters + 2> next = s.first_term;
  for (int j = 0; j < atom_count; ++j) {
    const int g = first_atom + j + 1;
    for (int m = 1; m <= kAtomSlots; ++m) {
      const int q = params.atom_param[g][m];
      if (!Refined(q, ls_count)) continue;
      s.terms[static_cast<std::size_t>(next[q]++)] = {m * kAtomRow + j, params.atom_coef[g][m]};
    }
  }
  for (int q = 1; q <= ls_count; ++q) {
    const AtomTerm term = count[q] == 1 ? s.terms[static_cast<std::size_t>(s.first_term[q])] : AtomTerm{};
    s.single_source[q] = term.source;
    s.single_coef[q] = term.coef;
  }
  // Interleaved terms are written by shuffles; other single terms by the scatter plans.
  FindInterleave(s, first_atom, atom_count, ls_count);
  if (s.single_terms && s.interleave_slots == 0) {
    BuildScatterPlan(s, ls_count, s.scatter8);
    BuildScatterPlan(s, ls_count, s.scatter16);
  }
}

// Packs the form-factor coefficients of the phase's sets for PrepareAtoms.
// A new version is given when anything packed differs (or the set-up was rebuilt).
void RefreshSetFactors(PhaseSetup& s) {
  const auto& sf = g_scattering_factors;
  bool changed = s.factor_version == 0;
  const auto put = [&changed](float& slot, float value) {
    if (std::bit_cast<std::uint32_t>(slot) != std::bit_cast<std::uint32_t>(value)) changed = true;
    slot = value;
  };
  for (int i = 0; i < s.set_count; ++i) {
    const int t = s.sets[i];
    const auto& ff = sf.form_factor[t];
    put(s.f_prime_c[i], sf.f_prime[t] + ff[9]);
    put(s.f_double_prime[i], sf.f_double_prime[t]);
    for (int n = 0; n < 4; ++n) {
      put(s.gauss_a[4 * i + n], ff[1 + 2 * n]);
      put(s.gauss_b[4 * i + n], ff[2 + 2 * n]);
    }
  }
  if (changed) s.factor_version = ++factor_versions;
  s.anomalous = false;
  for (int i = 0; i < s.set_count; ++i) s.anomalous = s.anomalous || s.f_double_prime[i] != 0.0f;
}

int OperatorCount(int p) { return std::clamp(g_phase_operators.operator_count[p], 0, kMaxOperators); }

bool OperatorsAreCurrent(int p) {
  const OperatorSetup& o = operator_setups[p];
  const int n = OperatorCount(p);
  return o.count == n && o.centric == g_phase_operators.centric_factor[p] &&
         std::memcmp(&o.table[1], &g_phase_operators.operator_[p][1], static_cast<std::size_t>(n) * sizeof(o.table[1])) == 0;
}

// Whether every component of d is whole (to 1e-3).
bool Whole(double d1, double d2, double d3) {
  return std::fabs(d1 - std::rint(d1)) < 1e-3 && std::fabs(d2 - std::rint(d2)) < 1e-3 &&
         std::fabs(d3 - std::rint(d3)) < 1e-3;
}

// Whether operator b's rotation is `sign` times a's.
bool SameRotation(const std::array<float, 13>& a, const std::array<float, 13>& b, float sign) {
  for (int i : {1, 2, 3, 5, 6, 7, 9, 10, 11})
    if (b[i] != sign * a[i]) return false;
  return true;
}

// Rebuilds the reduction of phase p's operator table. When the table is not a union of whole
// cosets of its centring translations (or these do not form a group), or a centrosymmetric
// phase's operators do not come in pairs x, −x, that step is left out.
void ReduceOperatorTable(int p) {
  OperatorSetup& o = operator_setups[p];
  const auto& table = g_phase_operators.operator_[p];
  const int n = OperatorCount(p);
  o.count = n;
  o.centric = g_phase_operators.centric_factor[p];
  for (int m = 1; m <= n; ++m) o.table[m] = table[m];
  o.used = n;
  for (int m = 0; m < n; ++m) o.rows[m] = m + 1;
  o.centrings = 1;
  o.centring[0] = {0.0f, 0.0f, 0.0f};
  o.pairs = 1.0f;
  const auto translation_of = [&](int m) { return std::array<double, 3>{table[m][4], table[m][8], table[m][12]}; };

  // The centring translations: those of the operators without rotation.
  static constexpr std::array<float, 13> kIdentity = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::array<std::array<double, 3>, kMaxOperators> c{};
  int centrings = 0;
  for (int m = 1; m <= n; ++m)
    if (SameRotation(kIdentity, table[m], 1.0f)) c[centrings++] = translation_of(m);
  const auto is_centring = [&](double d1, double d2, double d3) {
    for (int i = 0; i < centrings; ++i)
      if (Whole(d1 - c[i][0], d2 - c[i][1], d3 - c[i][2])) return true;
    return false;
  };
  if (centrings == 0 || !is_centring(0.0, 0.0, 0.0)) return;
  for (int i = 0; i < centrings; ++i)
    for (int j = 0; j < centrings; ++j)
      if (!is_centring(c[i][0] + c[j][0], c[i][1] + c[j][1], c[i][2] + c[j][2])) return;

  // One operator of each coset {x + c}, in table order.
  std::array<bool, kMaxOperators + 1> taken{};
  std::array<int, kMaxOperators> first{};
  int cosets = 0;
  for (int m = 1; m <= n; ++m) {
    if (taken[m]) continue;
    first[cosets++] = m;
    const auto t = translation_of(m);
    for (int i = 0; i < centrings; ++i) {
      int found = 0;
      for (int k = 1; k <= n && found == 0; ++k) {
        const auto u = translation_of(k);
        if (!taken[k] && SameRotation(table[m], table[k], 1.0f) &&
            Whole(u[0] - t[0] - c[i][0], u[1] - t[1] - c[i][1], u[2] - t[2] - c[i][2]))
          found = k;
      }
      if (found == 0) return;
      taken[found] = true;
    }
  }
  o.used = cosets;
  for (int m = 0; m < cosets; ++m) o.rows[m] = first[m];
  o.centrings = centrings;
  for (int i = 0; i < centrings; ++i)
    o.centring[i] = {static_cast<float>(c[i][0]), static_cast<float>(c[i][1]), static_cast<float>(c[i][2])};

  // A centrosymmetric phase: of each pair x + t and −x − t (up to a centring) the first.
  if (o.centric != 2) return;
  std::array<bool, kMaxOperators> paired{};
  std::array<int, kMaxOperators> kept{};
  int pairs = 0;
  for (int i = 0; i < cosets; ++i) {
    if (paired[i]) continue;
    const auto t = translation_of(first[i]);
    int partner = -1;
    for (int j = i + 1; j < cosets && partner < 0; ++j) {
      const auto u = translation_of(first[j]);
      if (!paired[j] && SameRotation(table[first[i]], table[first[j]], -1.0f) &&
          is_centring(u[0] + t[0], u[1] + t[1], u[2] + t[2]))
        partner = j;
    }
    if (partner < 0) return;
    paired[i] = paired[partner] = true;
    kept[pairs++] = first[i];
  }
  o.used = pairs;
  for (int m = 0; m < pairs; ++m) o.rows[m] = kept[m];
  o.pairs = 2.0f;
}

// The reduction, then the summed operators' rotations as whole numbers where they are.
void ReduceOperators(int p) {
  ReduceOperatorTable(p);
  OperatorSetup& o = operator_setups[p];
  o.version = ++operator_versions;
  o.whole_rotations = true;
  o.diagonal = true;
  for (int n = 0; n < o.used; ++n) {
    const auto& op = o.table[o.rows[n]];
    static constexpr int kEntries[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
    for (int i = 0; i < 9; ++i) {
      const float r = op[kEntries[i]];
      if (!(std::fabs(r) <= 64.0f) || r != std::rint(r)) o.whole_rotations = false;
      o.rotation[n][i] = o.whole_rotations ? static_cast<int>(r) : 0;
    }
    o.translation_in_24ths[n] = true;
    int sign[3];
    for (int i = 0; i < 3; ++i) {
      const auto& r = o.rotation[n];
      const auto& first = o.rotation[0];
      const int row = r[3 * i] * r[3 * i] + r[3 * i + 1] * r[3 * i + 1] + r[3 * i + 2] * r[3 * i + 2];
      if (!o.whole_rotations || row != 1 || r[4 * i] * r[4 * i] != 1) o.diagonal = false;
      sign[i] = r[4 * i] * first[4 * i];
    }
    for (int m = 0; m < 8; ++m) {
      int product = 1;
      for (int i = 0; i < 3; ++i)
        if ((m >> i) & 1) product *= sign[i];
      o.character[n][m] = static_cast<float>(product);
    }
    for (int i = 0; i < 3; ++i) {
      const float m = op[4 + 4 * i] * 24.0f;
      const float whole = std::rint(m);
      if (!(std::fabs(m - whole) < 1e-3f && std::fabs(whole) <= 24.0f * 64.0f)) o.translation_in_24ths[n] = false;
      o.translation[n][i] = o.translation_in_24ths[n] ? static_cast<int>(whole) : 0;
    }
  }
}

// Builds phase p's tables for indices up to `span` (at least) from the atoms in lanes, the
// phase's atoms being lanes `first` to first + count − 1.
void BuildPhaseTables(PhaseTables& t, int first, int count, int span) {
  t.valid = true;
  t.span = span;
  t.row_length = (count + kMaxLanes - 1) / kMaxLanes * kMaxLanes;
  t.rows.assign(static_cast<std::size_t>(3 * (2 * span + 1) * 2 * t.row_length), 0.0f);
  const AtomLanes::Lanes* const coordinates[3] = {&lanes.x, &lanes.y, &lanes.z};
  constexpr double kTwoPiDouble = 6.283185307179586;
  for (int axis = 0; axis < 3; ++axis) {
    for (int j = 0; j < count; ++j) {
      const double c = (*coordinates[axis])[static_cast<std::size_t>(first + j)];
      const double step_c = std::cos(kTwoPiDouble * c), step_s = std::sin(kTwoPiDouble * c);
      double e_c = 1.0, e_s = 0.0;
      for (int n = 0; n <= span; ++n) {
        float* const up = &t.rows[static_cast<std::size_t>(t.Row(axis, n) + j)];
        float* const down = &t.rows[static_cast<std::size_t>(t.Row(axis, -n) + j)];
        up[0] = static_cast<float>(e_c), up[t.row_length] = static_cast<float>(e_s);
        down[0] = static_cast<float>(e_c), down[t.row_length] = -static_cast<float>(e_s);
        const double next_c = e_c * step_c - e_s * step_s;
        e_s = e_c * step_s + e_s * step_c;
        e_c = next_c;
      }
    }
  }
}

// cos and sin 2π h·t of an operator's terms. A translation term that is a whole number of
// 24ths (within rounding of the translations) takes them from a table of the 24 angles.
// cos and sin 2π m/24, m = 0 … 23, rounded once.
const std::array<std::array<float, 2>, 24>& Angles24() {
  static const auto angles = [] {
    std::array<std::array<float, 2>, 24> a{};
    for (int m = 0; m < 24; ++m)
      a[static_cast<std::size_t>(m)] = {static_cast<float>(std::cos(6.283185307179586 * m / 24.0)),
                                        static_cast<float>(std::sin(6.283185307179586 * m / 24.0))};
    a[6][0] = a[18][0] = 0.0f;
    a[12][1] = 0.0f;
    return a;
  }();
  return angles;
}

// The translation factor of h·t = m/24.
void TranslationFactor(OperatorTerms& t, int m) {
  const int index = ((m % 24) + 24) % 24;
  t.shifted = index != 0;
  t.cos_t = Angles24()[static_cast<std::size_t>(index)][0];
  t.sin_t = Angles24()[static_cast<std::size_t>(index)][1];
}

void TranslationFactor(OperatorTerms& t) {
  const float m = t.ht * 24.0f;
  const float whole = std::rint(m);
  if (std::fabs(m - whole) < 1e-3f && std::fabs(whole) < 1.0e6f) {
    TranslationFactor(t, static_cast<int>(whole));
    return;
  }
  F8 u = F8{} + t.ht, c, s;
  SinCos(u, s, c);
  t.shifted = true;
  t.cos_t = c[0];
  t.sin_t = s[0];
}

// The coefficients of ProductTerms for the pass's operator terms, when every translation factor
// is ±1 (else false).
bool SetProductTerms(const AtomPass& pass, const OperatorSetup& reduced, ProductTerms& p) {
  // C[m]: the sum over the operators of t_n times their character of the axes in m.
  alignas(32) std::array<float, 8> c{};
  for (int n = 0; n < pass.operators; ++n) {
    const OperatorTerms& t = pass.terms[n];
    if (t.shifted && t.sin_t != 0.0f) return false;
    const float t_n = t.shifted ? t.cos_t : 1.0f;
    const auto& character = reduced.character[static_cast<std::size_t>(n)];
    for (int m = 0; m < 8; ++m) c[m] += t_n * character[m];
  }
  for (float& x : c) x *= pass.factor;
  const OperatorTerms& first = pass.terms[0];
  p.row1 = first.row1, p.row2 = first.row2, p.row3 = first.row3;
  const float c0 = c[0], c1 = c[1], c2 = c[2], c12 = c[3], c3 = c[4], c13 = c[5], c23 = c[6], c123 = c[7];
  const float a[4] = {c0, -c12, -c13, -c23}, b[4] = {c1, c2, c3, -c123};
  const float da[3][4] = {{c0, c12, c13, -c23}, {c12, c0, c23, -c13}, {c13, c23, c0, -c12}};
  const float db[3][4] = {{c1, -c2, -c3, -c123}, {c2, -c1, -c123, -c3}, {c3, -c123, -c1, -c2}};
  const float h[3] = {first.h1, first.h2, first.h3};
  for (int k = 0; k < 4; ++k) {
    p.a[k] = a[k], p.b[k] = b[k];
    for (int i = 0; i < 3; ++i) p.da[i][k] = h[i] * da[i][k], p.db[i][k] = h[i] * db[i][k];
  }
  return true;
}

// The sum of exp(2πi h·c) over the centring translations: their number when every h·c is
// whole, else 0.
float CentringFactor(const OperatorSetup& o, const float* hkl) {
  for (int i = 1; i < o.centrings; ++i) {
    const auto& c = o.centring[i];
    const double d = static_cast<double>(hkl[0]) * c[0] + static_cast<double>(hkl[1]) * c[1] +
                     static_cast<double>(hkl[2]) * c[2];
    if (!(std::fabs(d - std::rint(d)) < 1e-3)) return 0.0f;
  }
  return static_cast<float>(o.centrings);
}

// ---------------------------------------------------------------------------------------
// Reflections in blocks. The call that starts a block computes its reflection and those that
// follow it in the list while they belong to the same phase (up to kBlock of them) into the
// block; the calls that follow for these reflections only copy their results into the rows,
// the derivative window and the listing. The work that is the same for every reflection of a
// phase is done once per block, and derivative entries are written ahead into the window only
// where the slot holds no earlier reflection of the run (another may still be in use).

constexpr int kBlock = 16;
static_assert(GeometryCache::kRows >= kMaxReflections + 1 + kBlock);

// Why a reflection's model is undefined in this cycle (kDefined: it is not).
enum LaneStatus { kDefined = 0, kNoAngle, kNoOrientation, kNoScale };

struct ReflectionBlock {
  int pass = -1;  // pass_number it was computed in
  int first = 0, count = 0;
  int phase = 0, first_atom = 0, atom_count = 0, ls_count = 0, profile_code = 0;
  std::array<std::int32_t, kBlock> code{};
  std::array<int, kBlock> status{};
  // tan θ of the derivative slot, the profile columns, F² and the structure factor's parts.
  alignas(64) std::array<float, kBlock> tan_theta{}, two_theta{}, width{}, column4{}, column5{}, column6{};
  alignas(64) std::array<float, kBlock> f_squared{}, sum_a{}, sum_b{};
  // Where the derivative entries 1 to ls_count of each defined reflection were written: its
  // slot of the window, or (when the slot may still hold an earlier reflection in use) a row of
  // `derivative` that is copied there when the reflection's call comes.
  std::array<float*, kBlock> row{};
  std::array<bool, kBlock> in_window{};
  std::array<std::array<float, kMaxLsParameters + 1>, kBlock> derivative{};
};
ReflectionBlock block;

// ---------------------------------------------------------------------------------------
// Reflections in lanes. For a phase of isotropic atoms that sums at most kLaneOperators
// operators, the atom work of a block goes across its reflections: each lane is one
// reflection and the atoms are taken one after another, so that every lane does exactly the
// operations of its reflection alone and its sums over the atoms are added in atom order,
// whatever the number of lanes. Lanes of reflections computed atom-wise (undefined,
// extinguished, or with phases too large for the vector reduction) are computed along and not
// used.

// Lanes pay where the work per reflection outside the atoms outweighs the atoms': at most
// kLaneOperators operators summed and kLanePhases phases (atoms × operators) per reflection.
// Larger phases are cheaper atom-wise, where whole rotations take their phase factors from
// tables.
constexpr int kLaneOperators = 2;
constexpr int kLanePhases = 32;

struct LaneWork {
  using Lanes = std::array<float, kBlock>;
  // f of the phase's sets by position in PhaseSetup::sets, when they are not kept.
  alignas(64) std::array<Lanes, kMaxScatteringSets> f{};
  alignas(64) std::array<Lanes, kLaneOperators> h1{}, h2{}, h3{};  // h′ = hR
  // h′ as whole numbers and h·t modulo 1 in units of 2^−32.
  alignas(64) std::array<std::array<std::uint32_t, kBlock>, kLaneOperators> k1{}, k2{}, k3{}, kt{};
  alignas(64) Lanes s2{}, factor{}, weight{};  // s², centring and pair factor, 2 ω T P
  alignas(64) Lanes sum_ar{}, sum_br{}, sum_ai{}, sum_bi{};
  // Per atom of the phase (from 0), kept for the slopes: A_j, B_j, w_r, w_i, exp(−B s²) and
  // DA, DB of x, y and z.
  alignas(64) std::array<Lanes, kMaxAtoms> a{}, b{}, w_r{}, w_i{}, t_b{};
  alignas(64) std::array<std::array<Lanes, kMaxAtoms>, 3> da{}, db{};
};
LaneWork lane_work;

struct LaneJob {
  const PhaseSetup* setup = nullptr;
  int base = 0, count = 0, operators = 0, ls_count = 0;
  bool scaled = false;  // some lane's factor is not 1
  unsigned rows = 0;    // bit n: lane n writes its atom entries into row[n]
  std::array<float*, kBlock> row{};
  void (*scatter)(const AtomPass& pass) = nullptr;  // AtomFunctions::scatter
  // f of each set in the lanes, and its f″, by position in PhaseSetup::sets; 0 in the entry
  // past them (the entries past that are not set).
  std::array<const float*, kMaxScatteringSets + 1> f;
  std::array<float, kMaxScatteringSets + 1> f2;
};

// Each lane's d of the atom slots, as CallWork::d lays it out (slot 0 stays 0).
std::array<std::array<float, (kAtomSlots + 1) * kAtomRow>, kBlock> lane_slopes;

enum LaneFlags { kLaneAcentric = 1, kLaneAnomalous = 2, kLaneKeep = 4, kLanePositions = 8, kLaneTwoOperators = 16, kLaneSumKinds = 32 };

// The lanes of a and b taken alternately from the first half of each, or from the second.
template <class V>
[[gnu::always_inline]] inline V ZipLow(const V& a, const V& b) {
  if constexpr (kCount<V> == 4) return __builtin_shufflevector(a, b, 0, 4, 1, 5);
  else if constexpr (kCount<V> == 8) return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
  else return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
template <class V>
[[gnu::always_inline]] inline V ZipHigh(const V& a, const V& b) {
  if constexpr (kCount<V> == 4) return __builtin_shufflevector(a, b, 2, 6, 3, 7);
  else if constexpr (kCount<V> == 8) return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
  else return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// m[i][n] becomes m[n][i]: log2 of the lane count rounds of zips.
template <class V>
[[gnu::always_inline]] inline void Transpose(V* m) {
  constexpr int kN = kCount<V>;
  for (int round = 1; round < kN; round *= 2) {
    V t[kN];
#pragma GCC unroll 16
    for (int i = 0; i < kN / 2; ++i) {
      t[2 * i] = ZipLow(m[i], m[i + kN / 2]);
      t[2 * i + 1] = ZipHigh(m[i], m[i + kN / 2]);
    }
#pragma GCC unroll 16
    for (int i = 0; i < kN; ++i) m[i] = t[i];
  }
}

// The structure-factor sums of every lane, and with kLaneKeep what the slopes need of each atom.
template <class V, int kFlags>
[[gnu::always_inline]] inline void LaneSums(const LaneJob& job) {
  constexpr int kN = kCount<V>;
  constexpr bool acentric = (kFlags & kLaneAcentric) != 0;
  constexpr bool anomalous = (kFlags & kLaneAnomalous) != 0;
  constexpr bool keep = (kFlags & kLaneKeep) != 0;
  constexpr int operators = (kFlags & kLaneTwoOperators) != 0 ? 2 : 1;
  // With one operator the position slopes are h′ times one sum per atom, made from A_j and B_j
  // (B_j kept also in a centrosymmetric phase); with two, DA and DB are kept.
  constexpr bool positions = keep && (kFlags & kLanePositions) != 0 && operators == 2;
  constexpr bool keep_b = acentric || (keep && (kFlags & kLanePositions) != 0 && operators == 1);
  static_assert(operators <= kLaneOperators);
  LaneWork& w = lane_work;
  for (int o = 0; o < kBlock; o += kN) {
    V s2, factor;
    Load(s2, &w.s2[o]), Load(factor, &w.factor[o]);
    using U = typename LaneTypes<V>::U;
    using I = typename LaneTypes<V>::I;
    V h1[operators], h2[operators], h3[operators];
    U k1[operators], k2[operators], k3[operators], kt[operators];
    for (int n = 0; n < operators; ++n) {
      Load(h1[n], &w.h1[n][o]), Load(h2[n], &w.h2[n][o]), Load(h3[n], &w.h3[n][o]);
      __builtin_memcpy(&k1[n], &w.k1[n][o], sizeof(U)), __builtin_memcpy(&k2[n], &w.k2[n][o], sizeof(U));
      __builtin_memcpy(&k3[n], &w.k3[n][o], sizeof(U)), __builtin_memcpy(&kt[n], &w.kt[n][o], sizeof(U));
    }
    V sum_ar = {}, sum_br = {}, sum_ai = {}, sum_bi = {};
    // kAtoms atoms from atom j0, side by side; their terms are added in atom order.
    const auto atoms = [&](int j0, auto atom_count) __attribute__((always_inline)) {
      constexpr int kAtoms = decltype(atom_count)::value;
      constexpr int kPhases = kAtoms * operators;
      V f[kAtoms], t_b[kAtoms], exponent[kAtoms], u[kPhases], s[kPhases], c[kPhases];
      for (int k = 0; k < kAtoms; ++k) {
        const int i = job.base + j0 + k;
        Load(f[k], job.f[static_cast<std::size_t>(lanes.local_set[i])] + o);
        exponent[k] = -(lanes.b_iso[i] * s2);
        // The phase modulo 1 in units of 2^−32 from whole indices and the coordinates in those
        // units: exact in 32-bit arithmetic (it wraps by whole cycles), then one rounding to
        // cycles in [−1/2, 1/2).
        const std::uint32_t x = lanes.fixed_x[i], y = lanes.fixed_y[i], z = lanes.fixed_z[i];
        for (int n = 0; n < operators; ++n) {
          const U phase = ((k1[n] * x + k2[n] * y) + k3[n] * z) + kt[n];
          u[k * operators + n] = __builtin_convertvector(reinterpret_cast<I>(phase), V) * 0x1p-32f;
        }
      }
      ExpK<V, kAtoms>(exponent, t_b);
      SinCosK<V, kPhases, true>(u, s, c);
      for (int k = 0; k < kAtoms; ++k) {
        const int i = job.base + j0 + k, j = j0 + k;
        const float occupancy = lanes.occupancy[i];
        const V w_r = occupancy * f[k] * t_b[k];
        V w_i = {};
        if constexpr (anomalous) {
          const V f2 = V{} + job.f2[static_cast<std::size_t>(lanes.local_set[i])];
          w_i = occupancy * f2 * t_b[k];
        }
        // A_j, B_j and the position sums DA, DB over the operators, as the atom-wise kernel
        // adds them.
        const V* const sk = &s[k * operators];
        const V* const ck = &c[k * operators];
        V a = ck[0], b = {}, da1 = {}, da2 = {}, da3 = {}, db1 = {}, db2 = {}, db3 = {};
        if constexpr (keep_b) b = sk[0];
        if constexpr (positions) {
          da1 = h1[0] * sk[0], da2 = h2[0] * sk[0], da3 = h3[0] * sk[0];
          if constexpr (acentric) db1 = h1[0] * ck[0], db2 = h2[0] * ck[0], db3 = h3[0] * ck[0];
        }
        for (int n = 1; n < operators; ++n) {
          a += ck[n];
          if constexpr (acentric) b += sk[n];
          if constexpr (positions) {
            da1 += h1[n] * sk[n], da2 += h2[n] * sk[n], da3 += h3[n] * sk[n];
            if constexpr (acentric) db1 += h1[n] * ck[n], db2 += h2[n] * ck[n], db3 += h3[n] * ck[n];
          }
        }
        if (job.scaled) {
          a *= factor, b *= factor;
          if constexpr (positions) da1 *= factor, da2 *= factor, da3 *= factor, db1 *= factor, db2 *= factor, db3 *= factor;
        }
        if constexpr (keep) {
          Store(&w.a[j][o], a), Store(&w.w_r[j][o], w_r), Store(&w.t_b[j][o], t_b[k]);
          if constexpr (keep_b) Store(&w.b[j][o], b);
          if constexpr (anomalous) Store(&w.w_i[j][o], w_i);
          if constexpr (positions) {
            Store(&w.da[0][j][o], da1), Store(&w.da[1][j][o], da2), Store(&w.da[2][j][o], da3);
            if constexpr (acentric) Store(&w.db[0][j][o], db1), Store(&w.db[1][j][o], db2), Store(&w.db[2][j][o], db3);
          }
        }
        sum_ar += w_r * a;
        if constexpr (acentric) sum_br += w_r * b;
        if constexpr (anomalous) {
          sum_ai += w_i * a;
          if constexpr (acentric) sum_bi += w_i * b;
        }
      }
    };
    int j = 0;
    for (; j + 1 < job.count; j += 2) atoms(j, std::integral_constant<int, 2>());
    if (j < job.count) atoms(j, std::integral_constant<int, 1>());
    Store(&w.sum_ar[o], sum_ar), Store(&w.sum_br[o], sum_br), Store(&w.sum_ai[o], sum_ai), Store(&w.sum_bi[o], sum_bi);
  }
}

// The atom entries of the lanes' rows: d of every refined slot from the kept atom values, by
// the formulas of AtomSlopes lane by lane, turned into rows kN values at a time. With the atoms'
// slots interleaved (PhaseSetup::interleave_*, kSlots of them) the rows of d go straight into
// the entries as 0 + coefficient · d, 0 in the entries of indices without an atom term; else
// (kSlots 0) into each lane's d as CallWork::d lays it out, from which the entries are made as
// for a reflection computed atom-wise.
template <class V, int kFlags, int kSlots, bool kConsecutive>
[[gnu::always_inline]] inline void LaneSlopes(const LaneJob& job) {
  constexpr int kN = kCount<V>;
  constexpr bool acentric = (kFlags & kLaneAcentric) != 0;
  constexpr bool anomalous = (kFlags & kLaneAnomalous) != 0;
  const LaneWork& w = lane_work;
  const PhaseSetup& setup = *job.setup;
  for (int o = 0; o < kBlock; o += kN) {
    const unsigned rows = (job.rows >> o) & ((1u << kN) - 1u);
    if (rows == 0) continue;
    V weight, s2, h1, h2, h3;
    SlopeSums<anomalous, acentric, V> sums{};
    Load(weight, &w.weight[o]), Load(s2, &w.s2[o]), Load(sums.ar, &w.sum_ar[o]);
    Load(h1, &w.h1[0][o]), Load(h2, &w.h2[0][o]), Load(h3, &w.h3[0][o]);
    const bool single = job.operators == 1;
    if constexpr (acentric) Load(sums.br, &w.sum_br[o]);
    if constexpr (anomalous) Load(sums.ai, &w.sum_ai[o]), Load(sums.bi, &w.sum_bi[o]);
    // d of slot m (1 to 5: the others are not refined in a phase computed in lanes) of atom j.
    const auto slope = [&](int m, int j) __attribute__((always_inline)) {
      V w_r, w_i = {};
      Load(w_r, &w.w_r[j][o]);
      if constexpr (anomalous) Load(w_i, &w.w_i[j][o]);
      const V rho_r = weight * w_r, rho_i = weight * w_i;
      if (m <= 3 && single) {  // h′ times the sum of DA = h′ B_j and DB = h′ A_j
        V a_j, b_j;
        Load(a_j, &w.a[j][o]), Load(b_j, &w.b[j][o]);
        return sums.Position(rho_r, rho_i, b_j, a_j) * (m == 1 ? h1 : m == 2 ? h2 : h3);
      }
      if (m <= 3) {
        V da, db = {};
        Load(da, &w.da[m - 1][j][o]);
        if constexpr (acentric) Load(db, &w.db[m - 1][j][o]);
        return sums.Position(rho_r, rho_i, da, db);
      }
      V a_j, b_j = {};
      Load(a_j, &w.a[j][o]);
      if constexpr (acentric) Load(b_j, &w.b[j][o]);
      if (m == 4) return -s2 * sums.Weighted(rho_r, rho_i, a_j, b_j);
      const auto set = static_cast<std::size_t>(lanes.local_set[job.base + j]);
      V f, t_b, f2 = {};
      Load(f, job.f[set] + o), Load(t_b, &w.t_b[j][o]);
      if constexpr (anomalous) f2 = V{} + job.f2[set];
      return sums.Weighted(weight * f * t_b, weight * f2 * t_b, a_j, b_j);
    };
    if constexpr (kSlots == 0) {
      for (int m = 1; m <= 5; ++m) {
        if ((setup.slot_mask & (1u << m)) == 0) continue;
        for (int j0 = 0; j0 < job.count; j0 += kN) {
          V d[kN];
#pragma GCC unroll 16
          for (int g = 0; g < kN; ++g) d[g] = j0 + g < job.count ? slope(m, j0 + g) : V{};
          Transpose(d);
          for (unsigned left = rows; left != 0; left &= left - 1) {
            const int n = std::countr_zero(left);
            Store(&lane_slopes[static_cast<std::size_t>(o + n)][static_cast<std::size_t>(m * kAtomRow + j0)], d[n]);
          }
        }
      }
    } else {
      constexpr int kGroup = kN / std::gcd(kN, kSlots);  // atoms whose entries fill whole chunks
      constexpr int kChunks = kGroup * kSlots / kN;
      const int q0 = setup.interleave_first, end = q0 + kSlots * job.count;
      int slot[kSlots];
      for (int i = 0; i < kSlots; ++i) slot[i] = kConsecutive ? i + 1 : setup.interleave_slot[static_cast<std::size_t>(i)];
      for (int j0 = 0; j0 < job.count; j0 += kGroup) {
        V d[kChunks * kN];
#pragma GCC unroll 16
        for (int g = 0; g < kGroup; ++g) {
#pragma GCC unroll 4
          for (int i = 0; i < kSlots; ++i) d[g * kSlots + i] = j0 + g < job.count ? slope(slot[i], j0 + g) : V{};
        }
#pragma GCC unroll 4
        for (int c = 0; c < kChunks; ++c) {
          const int q = q0 + kSlots * j0 + c * kN;  // the chunk's first entry
          if (q >= end) break;
          V* const chunk = &d[c * kN];
          Transpose(chunk);
          V coef;
          Load(coef, &setup.single_coef[static_cast<std::size_t>(q)]);
          for (unsigned left = rows; left != 0; left &= left - 1) {
            const int n = std::countr_zero(left);
            float* const out = job.row[static_cast<std::size_t>(o + n)] + q;
            const V value = 0.0f + coef * chunk[n];
            if (q + kN <= kMaxLsParameters + 1) {
              Store(out, value);
            } else {
              for (int e = 0; q + e < end; ++e) out[e] = value[e];
            }
          }
        }
      }
    }
  }
  for (unsigned left = job.rows; left != 0; left &= left - 1) {
    const int n = std::countr_zero(left);
    float* const row = job.row[static_cast<std::size_t>(n)];
    if constexpr (kSlots == 0) {
      AtomPass pass;
      pass.setup = &setup;
      pass.derivative = row;
      pass.ls_count = job.ls_count;
      pass.d = lane_slopes[static_cast<std::size_t>(n)].data();
      setup.single_terms ? job.scatter(pass) : SumTerms(pass);
    } else {
      const int q0 = setup.interleave_first, end = q0 + kSlots * job.count;
      for (int q = 1; q < q0; ++q) row[q] = 0.0f;
      for (int q = end; q <= job.ls_count; ++q) row[q] = 0.0f;
    }
  }
}

// The phase and global terms of a block, added to the rows of its defined reflections: entry
// q0 + i of lane n gains terms[i][n] where bit i of `entries` is set (at most one term per entry).
constexpr int kTermWindow = 32;
struct TermJob {
  const std::array<float, kBlock>* terms = nullptr;  // kTermWindow rows
  int q0 = 0;
  std::uint32_t entries = 0;
  unsigned lanes = 0;  // bit n: row[n] takes the terms
  const std::array<float*, kBlock>* row = nullptr;
};

// Each group of kN entries turned from lanes into rows, and added to kN entries of each row
// at once (the entries without a term are written back as they were).
template <class V>
[[gnu::always_inline]] inline void AddTerms(const TermJob& job) {
  constexpr int kN = kCount<V>;
  using I = typename LaneTypes<V>::I;
  for (int c = 0; c < kTermWindow; c += kN) {
    const std::uint32_t chunk = (job.entries >> c) & ((std::uint32_t{1} << kN) - 1u);
    if (chunk == 0) continue;
    I use;
    for (int g = 0; g < kN; ++g) use[g] = ((chunk >> g) & 1u) != 0 ? -1 : 0;
    for (int o = 0; o < kBlock; o += kN) {
      const unsigned lanes = (job.lanes >> o) & ((1u << kN) - 1u);
      if (lanes == 0) continue;
      V m[kN];
#pragma GCC unroll 16
      for (int g = 0; g < kN; ++g) Load(m[g], &job.terms[c + g][static_cast<std::size_t>(o)]);
      Transpose(m);
      for (unsigned left = lanes; left != 0; left &= left - 1) {
        const int n = std::countr_zero(left);
        float* const out = (*job.row)[static_cast<std::size_t>(o + n)] + job.q0 + c;
        V x;
        Load(x, out);
        Replace(x, use, x + m[n]);
        Store(out, x);
      }
    }
  }
}

using LaneKernel = void (*)(const LaneJob& job);
using TermKernel = void (*)(const TermJob& job);
// kLaneAcentric | kLaneAnomalous | interleaved slots (0 to 4) << 2; from kConsecutiveKinds on,
// the same for interleaved slots 1 to k (k − 1 in place of the slots).
constexpr int kConsecutiveKinds = 20;
constexpr int kLaneSlopeKinds = kConsecutiveKinds + 16;
struct LaneFunctions {
  std::array<LaneKernel, kLaneSumKinds> sums;
  std::array<LaneKernel, kLaneSlopeKinds> slopes;
  TermKernel add_terms;
};

template <class V, int kKind>
[[gnu::always_inline]] inline void LaneSlopesOfKind(const LaneJob& job) {
  if constexpr (kKind < kConsecutiveKinds) {
    LaneSlopes<V, kKind & 3, (kKind >> 2), false>(job);
  } else {
    constexpr int kind = kKind - kConsecutiveKinds;
    LaneSlopes<V, kind & 3, (kind >> 2) + 1, true>(job);
  }
}

template <int kFlags>
void LaneSumsBaseline(const LaneJob& job) {
  LaneSums<F4, kFlags>(job);
}
template <int kKind>
void LaneSlopesBaseline(const LaneJob& job) {
  LaneSlopesOfKind<F4, kKind>(job);
}
template <int kFlags>
[[gnu::target("avx2")]] void LaneSumsAvx2(const LaneJob& job) {
  LaneSums<F8, kFlags>(job);
}
template <int kKind>
[[gnu::target("avx2")]] void LaneSlopesAvx2(const LaneJob& job) {
  LaneSlopesOfKind<F8, kKind>(job);
}
template <int kFlags>
[[gnu::target("avx512f,avx512vl,avx512dq")]] void LaneSumsAvx512(const LaneJob& job) {
  LaneSums<F16, kFlags>(job);
}
template <int kKind>
[[gnu::target("avx512f,avx512vl,avx512dq")]] void LaneSlopesAvx512(const LaneJob& job) {
  LaneSlopesOfKind<F16, kKind>(job);
}

void AddTermsBaseline(const TermJob& job) { AddTerms<F4>(job); }
[[gnu::target("avx2")]] void AddTermsAvx2(const TermJob& job) { AddTerms<F8>(job); }
[[gnu::target("avx512f,avx512vl,avx512dq")]] void AddTermsAvx512(const TermJob& job) { AddTerms<F16>(job); }

template <std::size_t... I, std::size_t... J>
constexpr LaneFunctions LaneBaseline(std::index_sequence<I...>, std::index_sequence<J...>) {
  return {{&LaneSumsBaseline<static_cast<int>(I)>...}, {&LaneSlopesBaseline<static_cast<int>(J)>...}, &AddTermsBaseline};
}
template <std::size_t... I, std::size_t... J>
constexpr LaneFunctions LaneAvx2(std::index_sequence<I...>, std::index_sequence<J...>) {
  return {{&LaneSumsAvx2<static_cast<int>(I)>...}, {&LaneSlopesAvx2<static_cast<int>(J)>...}, &AddTermsAvx2};
}
template <std::size_t... I, std::size_t... J>
constexpr LaneFunctions LaneAvx512(std::index_sequence<I...>, std::index_sequence<J...>) {
  return {{&LaneSumsAvx512<static_cast<int>(I)>...}, {&LaneSlopesAvx512<static_cast<int>(J)>...}, &AddTermsAvx512};
}

// The lane kernels of this processor: sixteen lanes with AVX-512, eight with AVX2, else four.
constexpr LaneFunctions kLaneFunctions[3] = {
    LaneBaseline(std::make_index_sequence<kLaneSumKinds>(), std::make_index_sequence<kLaneSlopeKinds>()),
    LaneAvx2(std::make_index_sequence<kLaneSumKinds>(), std::make_index_sequence<kLaneSlopeKinds>()),
    LaneAvx512(std::make_index_sequence<kLaneSumKinds>(), std::make_index_sequence<kLaneSlopeKinds>())};

void ListZeroReflection(int r, std::int32_t code, int status) {
  const auto bits = static_cast<std::uint32_t>(code);
  const int h = static_cast<int>((bits >> 16) & 255u) - 128;
  const int k = static_cast<int>((bits >> 8) & 255u) - 128;
  const int l = static_cast<int>(bits & 255u) - 128;
  const char* reason = status == kNoAngle         ? "SIN**2(THETA) NOT BETWEEN 0 AND 1"
                       : status == kNoOrientation ? "PREFERRED ORIENTATION PARAMETER <= 0"
                                                  : "SCALE FACTOR IS ZERO";
  WriteListingLine(FormatFields(Layout("(' REFLECTION',I5,' (',3I4,' ) SET TO ZERO IN THIS CYCLE: ',A)"),
                                {r, h, k, l, reason}));
}

// Computes the block from reflection r of phase p (its code checked by the caller). The work
// per reflection goes in stages over the block's lanes, each lane doing exactly the operations
// of one reflection alone.
[[gnu::always_inline]] inline void ComputeBlockBody(int r, int p, int first_atom, int atom_count, int ls_count) {
  auto& rows = g_reflection_list;
  const auto& controls = g_engine_controls;
  const auto& params = g_refinable_parameters;
  ReflectionBlock& b = block;
  b.pass = pass_number;
  b.first = r;
  b.phase = p;
  b.first_atom = first_atom;
  b.atom_count = atom_count;
  b.ls_count = ls_count;
  b.profile_code = controls.profile_code;
  // The reflections of the block: from r on while they belong to phase p with wavelength 1 or 2.
  const int reach = std::min(kBlock, kMaxReflections + 1 - r);
  std::copy_n(&rows.reflection_code[r], reach, b.code.begin());
  std::fill(b.code.begin() + reach, b.code.end(), -1);
  unsigned member = 0;
  for (int n = 0; n < kBlock; ++n) {
    const std::int32_t code = b.code[static_cast<std::size_t>(n)];
    const auto bits = static_cast<std::uint32_t>(code);
    const std::uint32_t w = (bits >> 24) & 3u;
    member |= static_cast<unsigned>((code >= 0) & ((bits >> 26) == static_cast<std::uint32_t>(p)) & ((w == 1u) | (w == 2u))) << n;
  }
  const int count = std::countr_one(member);
  b.count = count;

  const bool acentric = g_phase_operators.centric_factor[p] != 2;
  const auto& v = params.phase_value[p];
  const auto& coef = params.phase_coef[p];
  const auto& index = params.phase_param[p];
  const int profile_code = controls.profile_code;

  // Indices, Q = 1/d², s² and sin²θ of every lane (lanes past `count` are computed along and
  // never used). The lane loops combine comparisons with & and |, which keeps them free of
  // branches (and vectorised).
  using Lanes = std::array<float, kBlock>;
  using Words = std::array<std::uint32_t, kBlock>;
  alignas(64) Lanes h{}, k{}, l{}, q_value{}, lambda{}, omega{}, s2{}, sin2{}, cos2{};
  const float lambda_1 = controls.wavelength[1], lambda_2 = controls.wavelength[2];
  const float omega_1 = params.wavelength_weight[1], omega_2 = params.wavelength_weight[2];
  for (int n = 0; n < kBlock; ++n) {
    const auto bits = static_cast<std::uint32_t>(b.code[static_cast<std::size_t>(n)]);
    h[n] = static_cast<float>(static_cast<int>((bits >> 16) & 255u) - 128);
    k[n] = static_cast<float>(static_cast<int>((bits >> 8) & 255u) - 128);
    l[n] = static_cast<float>(static_cast<int>(bits & 255u) - 128);
    const bool second = ((bits >> 24) & 3u) == 2u;
    lambda[n] = second ? lambda_2 : lambda_1;
    omega[n] = second ? omega_2 : omega_1;
  }
  alignas(64) std::array<int, kBlock> has_angle{};
  for (int n = 0; n < kBlock; ++n) {
    // MetricProduct(v, hkl, hkl), term by term.
    q_value[n] = v[6] * h[n] * h[n] + v[7] * k[n] * k[n] + v[8] * l[n] * l[n] + 0.5f * v[9] * (k[n] * l[n] + l[n] * k[n]) +
                 0.5f * v[10] * (h[n] * l[n] + l[n] * h[n]) + 0.5f * v[11] * (h[n] * k[n] + k[n] * h[n]);
    s2[n] = q_value[n] / 4.0f;
    sin2[n] = lambda[n] * lambda[n] / 4.0f * q_value[n];
    cos2[n] = 1.0f - sin2[n];
    // Outside 0 < sin²θ < 1 there is no angle: the row keeps its columns and gives nothing.
    has_angle[n] = (sin2[n] > 0.0f) & (sin2[n] < 1.0f);
  }

  // Preferred orientation and the anisotropy direction.
  const float r1 = v[12], r2 = v[13];
  const bool direction_block =
      v[12] != 0.0f || v[13] != 0.0f || v[16] != 0.0f || index[12] != 0 || index[13] != 0 || index[16] != 0;
  const bool anisotropy = profile_code == 3 || profile_code == 5;
  // Parameters of exactly 1, not refined, and no anisotropy direction: nothing to compute.
  const bool plain = r1 == 1.0f && r2 == 1.0f && !anisotropy && !Refined(index[12], ls_count) &&
                     !Refined(index[13], ls_count);
  const bool undefined_scale = Refined(index[1], ls_count) && v[1] == 0.0f;

  alignas(64) Lanes pref{}, pref1{}, pref2{}, c1{}, c2{}, ca{};
  pref.fill(1.0f), pref1.fill(1.0f), pref2.fill(1.0f);
  alignas(64) std::array<int, kBlock> undefined_orientation{};
  if (direction_block && !plain) {
    for (int n = 0; n < count; ++n) {
      if (!has_angle[n]) continue;
      const float hkl[3] = {h[n], k[n], l[n]};
      const auto& po = g_pattern_setup.pref_orientation[p];
      static constexpr float kFirstDefault[3] = {0.0f, 0.0f, 1.0f};
      static constexpr float kSecondDefault[3] = {0.0f, 1.0f, 0.0f};
      // Cosines only where something uses them; a parameter of exactly 1 is no correction.
      float first[3], second[3], aniso[3];
      if (r1 != 1.0f || Refined(index[12], ls_count) || anisotropy)
        c1[n] = DirectionCosineSquared(v, hkl, q_value[n], &po[1], kFirstDefault, first);
      if (r2 != 1.0f || Refined(index[13], ls_count))
        c2[n] = DirectionCosineSquared(v, hkl, q_value[n], &po[4], kSecondDefault, second);
      if (anisotropy)
        ca[n] = DirectionCosineSquared(v, hkl, q_value[n], &g_pattern_setup.halfwidth_aniso[p][1], first, aniso);
      if (r1 > 0.0f && r2 > 0.0f) {
        pref1[n] = r1 == 1.0f ? 1.0f : MarchDollase(r1, c1[n]);
        pref2[n] = r2 == 1.0f ? 1.0f : MarchDollase(r2, c2[n]);
        pref[n] = pref1[n] * pref2[n];
      }
      undefined_orientation[n] = !(r1 > 0.0f && r2 > 0.0f) || !std::isfinite(pref[n]) || !(pref[n] > 0.0f);
    }
  }

  // Angle and T of every reflection with an angle, kept while Q, the wavelength and the overall
  // B stay the same.
  GeometryCache& cache = geometry_cache;
  cache.Reserve();
  const std::uint32_t b_bits = std::bit_cast<std::uint32_t>(v[2]);
  alignas(64) Words q_bits, lambda_bits;
  std::memcpy(q_bits.data(), q_value.data(), sizeof q_bits);
  std::memcpy(lambda_bits.data(), lambda.data(), sizeof lambda_bits);
  const std::size_t r0 = static_cast<std::size_t>(r);
  std::uint32_t* const kept_q = &cache.q_bits[r0];
  std::uint32_t* const kept_lambda = &cache.lambda_bits[r0];
  std::uint32_t* const kept_b = &cache.b_bits[r0];
  unsigned stale = 0;
  for (int n = 0; n < kBlock; ++n) {
    const bool miss = (kept_q[n] != q_bits[n]) | (kept_lambda[n] != lambda_bits[n]) | (kept_b[n] != b_bits);
    stale |= static_cast<unsigned>(miss & (has_angle[n] != 0)) << n;
  }
  stale &= (1u << count) - 1u;
  for (unsigned left = stale; left != 0; left &= left - 1) {
    const int n = std::countr_zero(left);
    const std::size_t rr = r0 + static_cast<std::size_t>(n);
    if (kept_q[n] != q_bits[n] || kept_lambda[n] != lambda_bits[n]) {
      kept_q[n] = q_bits[n], kept_lambda[n] = lambda_bits[n];
      cache.cos_theta[rr] = std::sqrt(cos2[n]);
      cache.tan_theta[rr] = std::sqrt(sin2[n] / cos2[n]);
      cache.two_theta[rr] = kTwoThetaPerRadian * std::atan(cache.tan_theta[rr]);
      cache.factor_version[rr] = 0;
      cache.atom_wise[rr].factor_version = 0;
    }
    kept_b[n] = b_bits;
    cache.temperature[rr] = static_cast<float>(std::exp(-2.0 * v[2] * static_cast<double>(s2[n])));
  }
  alignas(64) Lanes cos_theta, tan_theta, two_theta, temperature;  // T
  std::memcpy(cos_theta.data(), &cache.cos_theta[r0], sizeof cos_theta);
  std::memcpy(tan_theta.data(), &cache.tan_theta[r0], sizeof tan_theta);
  std::memcpy(two_theta.data(), &cache.two_theta[r0], sizeof two_theta);
  std::memcpy(temperature.data(), &cache.temperature[r0], sizeof temperature);
  for (int n = 0; n < kBlock; ++n) {
    b.status[static_cast<std::size_t>(n)] = !has_angle[n]                ? kNoAngle
                                            : undefined_orientation[n] != 0 ? kNoOrientation
                                            : undefined_scale               ? kNoScale
                                                                            : kDefined;
    b.tan_theta[n] = tan_theta[n];
  }
  for (int n = 0; n < count; ++n)
    if (!has_angle[n]) b.tan_theta[n] = std::tan(rows.reflection_profile[r + n][2] / kTwoThetaPerRadian);

  // Peak shape and widths (garbage in the lanes without an angle, never used).
  switch (profile_code) {
    case 1:
    case 4:
    case 6:
    case 7:
      for (int n = 0; n < kBlock; ++n) b.column4[n] = v[15] + v[16] * two_theta[n] + v[17] * two_theta[n] * two_theta[n];
      if (profile_code == 6)
        for (int n = 0; n < kBlock; ++n) b.column6[n] = v[21] + v[22] * two_theta[n] + v[23] * two_theta[n] * two_theta[n];
      break;
    case 2:
      for (int n = 0; n < kBlock; ++n)
        b.column4[n] = std::max(v[15] + v[16] * two_theta[n] + v[17] * two_theta[n] * two_theta[n], 0.6f);
      break;
    case 3:
    case 5:
      for (int n = 0; n < kBlock; ++n) b.column4[n] = v[15] + v[16] * std::sqrt(ca[n]);
      break;
    default:
      break;
  }
  alignas(64) Lanes tan2{}, gauss_width{}, right_width{};
  for (int n = 0; n < kBlock; ++n) {
    tan2[n] = tan_theta[n] * tan_theta[n];
    float width2 = v[3] * tan2[n] + v[4] * tan_theta[n] + v[5];
    width2 = width2 <= 0.0f ? 0.0001f : width2;
    gauss_width[n] = std::sqrt(width2);
    const float width =
        gauss_width[n] + (4.0f * v[24] * tan_theta[n] + lambda[n] * v[25] / cos_theta[n]) * kDegreesPerRadian;
    b.width[n] = width <= 0.0f ? 0.01f : width;
    b.two_theta[n] = two_theta[n];
  }
  if (profile_code == 6) {
    for (int n = 0; n < kBlock; ++n) {
      float right2 = v[18] * tan2[n] + v[19] * tan_theta[n] + v[20];
      right2 = right2 <= 0.0f ? 0.0001f : right2;
      right_width[n] = std::sqrt(right2);
      b.column5[n] = right_width[n];
    }
  }

  // Structure factor: the atoms of the phase in lanes and its reduced operators, checked once
  // per pass when a reflection first needs them.
  PhaseSetup& setup = setups[p];
  bool checked = false;
  const auto check_setup = [&] {
    if (setup.checked_pass != pass_number || !setup.valid || setup.first_atom != first_atom ||
        setup.atom_count != atom_count || setup.ls_count != ls_count) {
      if (!SetupIsCurrent(setup, first_atom, atom_count, ls_count)) BuildPhaseSetup(p, first_atom, atom_count, ls_count);
      if (!OperatorsAreCurrent(p)) ReduceOperators(p);
      RefreshSetFactors(setup);
      setup.phase_refined = setup.global_refined = 0;
      for (int m = 1; m <= kPhaseSlots && m < 64; ++m)
        if (Refined(index[m], ls_count)) setup.phase_refined |= std::uint64_t{1} << m;
      for (int m = 1; m <= kGlobalSlots && m < 64; ++m)
        if (Refined(params.global_param[m], ls_count)) setup.global_refined |= std::uint64_t{1} << m;
      setup.checked_pass = pass_number;
    }
    checked = true;
  };
  const OperatorSetup& reduced = operator_setups[p];
  const AtomFunctions& functions = Functions(atom_count);
  alignas(64) Lanes sum_ar{}, sum_br{}, sum_ai{}, sum_bi{};
  unsigned defined = 0;
  for (int n = 0; n < kBlock; ++n) defined |= static_cast<unsigned>(b.status[static_cast<std::size_t>(n)] == kDefined) << n;
  defined &= (1u << count) - 1u;
  if (ls_count > 0) {
    // The reflection's own slot holds no reflection of this run yet when the reflection's
    // number is at most the window's size; the slot of the call's reflection is its own.
    for (int n = 0; n < count; ++n) {
      const bool in_window = n == 0 || r + n <= kDerivativeSlots;
      b.in_window[static_cast<std::size_t>(n)] = in_window;
      b.row[static_cast<std::size_t>(n)] = in_window ? g_derivative_window.derivative[(r + n) % kDerivativeSlots + 1].data()
                                                     : b.derivative[static_cast<std::size_t>(n)].data();
    }
  }

  // Reflections in lanes where the phase allows it (see LaneSums); the others atom-wise below.
  unsigned in_lanes = 0;
  if (defined != 0 && atom_count > 0) {
    check_setup();
    const int used = reduced.used;
    if (used >= 1 && used <= kLaneOperators && used * atom_count <= kLanePhases && (setup.flags & (kAniso | kBetas)) == 0 &&
        reduced.whole_rotations && setup.fixed_coordinates) {
      LaneWork& lw = lane_work;
      LaneJob job;
      job.setup = &setup;
      job.base = first_atom;
      job.count = atom_count;
      job.operators = used;
      job.ls_count = ls_count;
      alignas(64) Lanes max_phase{};
      for (int m = 0; m < used; ++m) {
        const auto& op = g_phase_operators.operator_[p][reduced.rows[m]];
        alignas(64) Lanes ht;  // h·t
        for (int n = 0; n < kBlock; ++n) {
          lw.h1[m][n] = h[n] * op[1] + k[n] * op[5] + l[n] * op[9];
          lw.h2[m][n] = h[n] * op[2] + k[n] * op[6] + l[n] * op[10];
          lw.h3[m][n] = h[n] * op[3] + k[n] * op[7] + l[n] * op[11];
          ht[n] = h[n] * op[4] + k[n] * op[8] + l[n] * op[12];
        }
        for (int n = 0; n < kBlock; ++n) {
          lw.k1[m][n] = static_cast<std::uint32_t>(static_cast<std::int32_t>(lw.h1[m][n]));
          lw.k2[m][n] = static_cast<std::uint32_t>(static_cast<std::int32_t>(lw.h2[m][n]));
          lw.k3[m][n] = static_cast<std::uint32_t>(static_cast<std::int32_t>(lw.h3[m][n]));
        }
        // A translation of whole 24ths: h·t modulo 1 from its 24ths (h·t is 0 without one).
        const auto& t = reduced.translation[m];
        if (reduced.translation_in_24ths[m] && (t[0] != 0 || t[1] != 0 || t[2] != 0)) {
          for (int n = 0; n < kBlock; ++n) {
            const int whole = static_cast<int>(h[n]) * t[0] + static_cast<int>(k[n]) * t[1] + static_cast<int>(l[n]) * t[2];
            lw.kt[m][n] = kFixedTwentyFourths[static_cast<std::size_t>((whole % 24 + 24) % 24)];
          }
        } else if (reduced.translation_in_24ths[m]) {
          lw.kt[m].fill(0u);
        } else {
          for (int n = 0; n < kBlock; ++n) lw.kt[m][n] = FixedCycles(ht[n]);
        }
        for (int n = 0; n < kBlock; ++n)
          max_phase[n] = std::max(max_phase[n], PhaseBound(setup, lw.h1[m][n], lw.h2[m][n], lw.h3[m][n], ht[n]));
      }
      alignas(64) Lanes factor;
      factor.fill(static_cast<float>(reduced.centrings) * reduced.pairs);
      if (reduced.centrings > 1) {
        for (int n = 0; n < count; ++n) {
          const float hkl[3] = {h[n], k[n], l[n]};
          factor[n] = CentringFactor(reduced, hkl) * reduced.pairs;
        }
      }
      int scaled = 0;
      for (int n = 0; n < kBlock; ++n) {
        const bool lane = (((defined >> n) & 1u) != 0) & (factor[n] != 0.0f) & (max_phase[n] < kVectorPhaseLimit);
        in_lanes |= static_cast<unsigned>(lane) << n;
        lw.factor[n] = lane ? factor[n] : 1.0f;
        scaled |= lane & (factor[n] != 1.0f);
        lw.s2[n] = s2[n];
        lw.weight[n] = 2.0f * omega[n] * temperature[n] * pref[n];
      }
      job.scaled = scaled != 0;
      // f of each set in every lane: kept per reflection while the phase's form factors stay the
      // same; f″ is the same in every lane. The entry past the sets (atoms of unknown sets) is 0.
      const int sets = setup.set_count;
      static constexpr Lanes kNoFactor{};
      if (sets <= kKeptSets) {
        unsigned missing = 0;
        const int* const version = &cache.factor_version[r0];
        for (int n = 0; n < kBlock; ++n) missing |= static_cast<unsigned>(version[n] != setup.factor_version) << n;
        missing &= in_lanes;
        for (unsigned left = missing; left != 0; left &= left - 1) {
          const int n = std::countr_zero(left);
          for (int i = 0; i < sets; ++i) cache.Factor(i, r0 + static_cast<std::size_t>(n)) = SetFactor(setup, i, s2[n]);
          cache.factor_version[r0 + static_cast<std::size_t>(n)] = setup.factor_version;
        }
        for (int i = 0; i < sets; ++i) job.f[static_cast<std::size_t>(i)] = &cache.Factor(i, r0);
      } else {
        for (unsigned left = in_lanes; left != 0; left &= left - 1) {
          const int n = std::countr_zero(left);
          for (int i = 0; i < sets; ++i) lw.f[i][n] = SetFactor(setup, i, s2[n]);
        }
        for (int i = 0; i < sets; ++i) job.f[static_cast<std::size_t>(i)] = lw.f[i].data();
      }
      job.f[static_cast<std::size_t>(sets)] = kNoFactor.data();
      for (int i = 0; i < sets; ++i) job.f2[static_cast<std::size_t>(i)] = setup.f_double_prime[i];
      job.f2[static_cast<std::size_t>(sets)] = 0.0f;
      if (ls_count > 0) {
        job.rows = in_lanes;
        for (unsigned left = in_lanes; left != 0; left &= left - 1) {
          const int n = std::countr_zero(left);
          job.row[static_cast<std::size_t>(n)] = b.row[static_cast<std::size_t>(n)];
        }
      }
      job.scatter = functions.scatter;
      const bool keep = job.rows != 0 && setup.slot_mask != 0;
      const int kind = (acentric ? kLaneAcentric : 0) | (setup.anomalous ? kLaneAnomalous : 0) | (keep ? kLaneKeep : 0) |
                       ((setup.flags & kPositions) != 0 ? kLanePositions : 0) | (used == 2 ? kLaneTwoOperators : 0);
      const LaneFunctions& lane_functions = kLaneFunctions[InstructionLevel()];
      if (in_lanes != 0) lane_functions.sums[static_cast<std::size_t>(kind)](job);
      if (keep) {
        const int slots = setup.interleave_slots;
        const int slope_kind = slots > 0 && setup.interleave_consecutive ? kConsecutiveKinds + ((kind & 3) | (slots - 1) << 2)
                                                                          : (kind & 3) | slots << 2;
        lane_functions.slopes[static_cast<std::size_t>(slope_kind)](job);
      } else {
        for (unsigned left = job.rows; left != 0; left &= left - 1)
          std::fill_n(job.row[static_cast<std::size_t>(std::countr_zero(left))] + 1, ls_count, 0.0f);
      }
      for (int n = 0; n < kBlock; ++n) {
        const bool lane = ((in_lanes >> n) & 1u) != 0;
        sum_ar[n] = lane ? lw.sum_ar[n] : 0.0f, sum_br[n] = lane ? lw.sum_br[n] : 0.0f;
        sum_ai[n] = lane ? lw.sum_ai[n] : 0.0f, sum_bi[n] = lane ? lw.sum_bi[n] : 0.0f;
      }
    }
  }

  for (int n = 0; n < count; ++n) {
    if (b.status[static_cast<std::size_t>(n)] != kDefined || ((in_lanes >> n) & 1u) != 0) continue;
    const int rr = r + n;
    const std::int32_t code = b.code[static_cast<std::size_t>(n)];
    const int hi = static_cast<int>(h[n]), ki = static_cast<int>(k[n]), li = static_cast<int>(l[n]);
    const float hkl[3] = {h[n], k[n], l[n]};
    ReflectionGeometry& geo = cache.atom_wise[static_cast<std::size_t>(rr)];
    if (!checked) check_setup();
    int flags = (acentric ? kAcentric : 0) | setup.flags;
    AtomPass pass;
    pass.base = first_atom;  // lane of the phase's first atom
    pass.count = atom_count;
    pass.operators = reduced.used;
    pass.factor = CentringFactor(reduced, hkl) * reduced.pairs;
    pass.acentric = acentric;
    pass.s2 = s2[n];
    pass.setup = &setup;
    const int sets = setup.set_count;
    // The kept entries are copied whole, with the 0 past the sets: PrepareAtoms reads them as
    // one vector, which waits long for a value written in parts.
    if (sets <= kKeptSets && geo.factor_version == setup.factor_version) {
      std::copy_n(geo.f.data(), kKeptSets, work.set_factor.data());
      std::copy_n(geo.f2.data(), kKeptSets, work.set_anomalous.data());
      if (sets == kKeptSets) work.set_factor[sets] = work.set_anomalous[sets] = 0.0f;
    } else {
      SetFactors(pass);
      work.set_factor[sets] = work.set_anomalous[sets] = 0.0f;
      if (sets <= kKeptSets) {
        geo.f.fill(0.0f), geo.f2.fill(0.0f);
        std::copy_n(work.set_factor.data(), sets, geo.f.data());
        std::copy_n(work.set_anomalous.data(), sets, geo.f2.data());
        geo.factor_version = setup.factor_version;
      }
    }
    functions.prepare(pass);
    // Whole rotations: the phase factors from the phase's tables, which grow to the indices
    // met; else sin and cos of the phases.
    constexpr int kLargestSpan = 512;
    const bool use_tables = reduced.whole_rotations && atom_count > 0;
    const bool exponents = use_tables || (flags & (kAniso | kBetas)) != 0;
    pass.terms = work.terms.data();
    bool kept = false;
    const KeptTerms* kept_entry = nullptr;
    if (use_tables) {
      if (kept_terms.empty()) kept_terms.resize(kMaxReflections + 1);
      const KeptTerms& entry = kept_terms[static_cast<std::size_t>(rr)];
      const PhaseTables& tables = phase_tables[p];
      if (tables.valid && entry.code == code && entry.operator_version == reduced.version && entry.span == tables.span &&
          entry.row_length == tables.row_length && entry.terms.size() == static_cast<std::size_t>(reduced.used)) {
        kept = true;
        pass.terms = entry.terms.data();
        kept_entry = &entry;
        flags |= kTables;
        pass.table = tables.rows.data();
        pass.row_length = tables.row_length;
      }
    }
    float max_phase = 0.0f;
    int span = 0;
    std::array<std::array<int, 3>, kMaxOperators> indices;
    for (int o = 0; o < reduced.used && !kept; ++o) {
      const auto& op = g_phase_operators.operator_[p][reduced.rows[o]];
      OperatorTerms& t = work.terms[o];
      if (use_tables) {
        // The same values as the products below, whole numbers.
        const auto& m = reduced.rotation[o];
        auto& i = indices[static_cast<std::size_t>(o)];
        i = {hi * m[0] + ki * m[3] + li * m[6], hi * m[1] + ki * m[4] + li * m[7], hi * m[2] + ki * m[5] + li * m[8]};
        span = std::max(span, std::max(std::abs(i[0]), std::max(std::abs(i[1]), std::abs(i[2]))));
        t.h1 = static_cast<float>(i[0]), t.h2 = static_cast<float>(i[1]), t.h3 = static_cast<float>(i[2]);
      } else {
        t.h1 = hkl[0] * op[1] + hkl[1] * op[5] + hkl[2] * op[9];
        t.h2 = hkl[0] * op[2] + hkl[1] * op[6] + hkl[2] * op[10];
        t.h3 = hkl[0] * op[3] + hkl[1] * op[7] + hkl[2] * op[11];
      }
      t.ht = hkl[0] * op[4] + hkl[1] * op[8] + hkl[2] * op[12];
      if (exponents) t.e = {t.h1 * t.h1, t.h2 * t.h2, t.h3 * t.h3, t.h1 * t.h2, t.h1 * t.h3, t.h2 * t.h3};
      if (!use_tables) {
        max_phase = std::max(max_phase, PhaseBound(setup, t.h1, t.h2, t.h3, t.ht));
      }
    }
    if (kept) {
      // terms, tables and flags as kept
    } else if (use_tables && span <= kLargestSpan) {
      PhaseTables& tables = phase_tables[p];
      // A table that grows doubles its span; one rebuilt for moved atoms keeps it (and with it
      // the rows of the kept terms).
      if (!tables.valid || tables.span < span)
        BuildPhaseTables(tables, first_atom, atom_count,
                         std::min(std::max(span, tables.valid ? 2 * tables.span : tables.span), kLargestSpan));
      const int stride = 2 * tables.row_length;
      const int zero1 = tables.Row(0, 0), zero2 = tables.Row(1, 0), zero3 = tables.Row(2, 0);
      for (int o = 0; o < reduced.used; ++o) {
        const auto& i = indices[static_cast<std::size_t>(o)];
        OperatorTerms& t = work.terms[o];
        t.row1 = zero1 + i[0] * stride;
        t.row2 = zero2 + i[1] * stride;
        t.row3 = zero3 + i[2] * stride;
        if (reduced.translation_in_24ths[o]) {
          const auto& c = reduced.translation[o];
          TranslationFactor(t, hi * c[0] + ki * c[1] + li * c[2]);
        } else {
          TranslationFactor(t);
        }
      }
      flags |= kTables;
      pass.table = tables.rows.data();
      pass.row_length = tables.row_length;
      KeptTerms& entry = kept_terms[static_cast<std::size_t>(rr)];
      entry.code = code;
      entry.operator_version = reduced.version;
      entry.span = tables.span;
      entry.row_length = tables.row_length;
      entry.terms.assign(work.terms.begin(), work.terms.begin() + reduced.used);
      entry.products = reduced.diagonal && SetProductTerms(pass, reduced, entry.product_terms);
      kept_entry = &entry;
    } else {
      if (use_tables) {  // indices past the tables' reach: the phases themselves
        for (int o = 0; o < reduced.used; ++o) {
          const OperatorTerms& t = work.terms[o];
          max_phase = std::max(max_phase, PhaseBound(setup, t.h1, t.h2, t.h3, t.ht));
        }
      }
      if (!(max_phase < kVectorPhaseLimit)) flags |= kWideTrig;
    }
    if (kept_entry != nullptr && kept_entry->products && (flags & (kAniso | kBetas | kWideTrig)) == 0)
      pass.products = &kept_entry->product_terms;
    if (atom_count > 0 && reduced.used > 0 && pass.factor != 0.0f) {
      functions.kernels[flags](pass);
    } else if (atom_count > 0) {
      // No operators, or a reflection that the centring translations extinguish: all sums 0.
      const std::size_t lanes_used =
          static_cast<std::size_t>((atom_count + kMaxLanes - 1) / kMaxLanes * kMaxLanes) * sizeof(float);
      std::memset(work.sum_a.data(), 0, lanes_used);
      std::memset(work.sum_b.data(), 0, lanes_used);
      for (int i = 0; i < 9; ++i) {
        std::memset(work.da[i].data(), 0, lanes_used);
        std::memset(work.db[i].data(), 0, lanes_used);
      }
    }
    sum_ar[n] = pass.sums[0], sum_br[n] = pass.sums[1], sum_ai[n] = pass.sums[2], sum_bi[n] = pass.sums[3];
    if (ls_count == 0) continue;
    // Derivatives of the atom parameters.
    pass.weight = 2.0f * omega[n] * temperature[n] * pref[n];  // ρ = weight · w
    pass.derivative = b.row[static_cast<std::size_t>(n)];
    pass.ls_count = ls_count;
    functions.slopes(pass);
  }

  alignas(64) Lanes f_squared{};
  for (int n = 0; n < kBlock; ++n) {
    f_squared[n] = (sum_ar[n] * sum_ar[n] + sum_br[n] * sum_br[n] + sum_ai[n] * sum_ai[n] + sum_bi[n] * sum_bi[n]) *
                   omega[n] * temperature[n] * pref[n];
    b.f_squared[n] = f_squared[n];
    b.sum_a[n] = sum_ar[n];
    b.sum_b[n] = sum_br[n];
  }
  if (ls_count == 0 || !checked) return;

  // Phase and global parameters: each term in every lane, then added to the entries of the
  // defined reflections in this order.
  constexpr int kMaxTerms = 32;
  std::array<int, kMaxTerms> term_index{};
  alignas(64) std::array<Lanes, kMaxTerms> term;
  int terms = 0;
  const std::uint64_t phase_refined = setup.phase_refined, global_refined = setup.global_refined;
  const auto refined = [phase_refined](int m) { return ((phase_refined >> m) & 1u) != 0; };
  // The next term's lanes for index q.
  const auto next = [&](int q) -> Lanes& {
    term_index[static_cast<std::size_t>(terms)] = q;
    return term[static_cast<std::size_t>(terms++)];
  };
  // coef · amount of phase slot m, global slot m.
  const auto add_phase = [&](int m, const auto& amount) {
    if (!refined(m)) return;
    Lanes& t = next(index[m]);
    for (int n = 0; n < kBlock; ++n) t[n] = coef[m] * amount(n);
  };
  const auto& gc = params.global_coef;
  const auto add_global = [&](int m, const auto& amount) {
    if (((global_refined >> m) & 1u) == 0) return;
    Lanes& t = next(params.global_param[m]);
    for (int n = 0; n < kBlock; ++n) t[n] = gc[m] * amount(n);
  };
  // The preferred-orientation parameter of slot m (value rm, squared cosines c, its factor).
  const auto add_orientation = [&](int m, float rm, const Lanes& c, const Lanes& factor) {
    if (!refined(m)) return;
    Lanes& t = next(index[m]);
    for (int n = 0; n < count; ++n) {
      const float base = (1.0f - c[n]) / rm + rm * rm * c[n];
      t[n] = -(coef[m] * 1.5f * (2.0f * rm * c[n] - (1.0f - c[n]) / (rm * rm)) * std::pow(base, -2.5f) * f_squared[n] /
               factor[n]);
    }
  };
  if (direction_block) {
    add_orientation(12, r1, c1, pref1);
    add_orientation(13, r2, c2, pref2);
  }
  if (refined(2)) {
    Lanes& t = next(index[2]);
    for (int n = 0; n < kBlock; ++n) t[n] = -(2.0f * coef[2] * s2[n] * f_squared[n]);
  }
  if (refined(1)) {
    Lanes& t = next(index[1]);
    for (int n = 0; n < kBlock; ++n) t[n] = coef[1] * f_squared[n] / v[1];
  }
  if (anisotropy) {
    add_phase(15, [&](int n) { return f_squared[n]; });
    add_phase(16, [&](int n) { return std::sqrt(ca[n]) * f_squared[n]; });
  } else {
    add_phase(15, [&](int n) { return f_squared[n] * 1.0f; });
    add_phase(16, [&](int n) { return f_squared[n] * two_theta[n]; });
    add_phase(17, [&](int n) { return f_squared[n] * (two_theta[n] * two_theta[n]); });
  }
  if (profile_code == 6) {
    add_phase(21, [&](int n) { return f_squared[n] * 1.0f; });
    add_phase(22, [&](int n) { return f_squared[n] * two_theta[n]; });
    add_phase(23, [&](int n) { return f_squared[n] * (two_theta[n] * two_theta[n]); });
  }
  // The width's slopes in U, V, W are those of its Gaussian part √H²; the strain and size
  // terms add to the width but not to these slopes.
  const auto add_width = [&](int m, const Lanes* factor, const Lanes& half) {
    if (!refined(m)) return;
    Lanes& t = next(index[m]);
    for (int n = 0; n < kBlock; ++n) t[n] = coef[m] * (factor ? (*factor)[n] : 1.0f) * f_squared[n] / (2.0f * half[n]);
  };
  add_width(3, &tan2, gauss_width);
  add_width(4, &tan_theta, gauss_width);
  add_width(5, nullptr, gauss_width);
  if (profile_code == 6) {
    add_width(18, &tan2, right_width);
    add_width(19, &tan_theta, right_width);
    add_width(20, nullptr, right_width);
  }
  if (refined(24)) {
    Lanes& t = next(index[24]);
    for (int n = 0; n < kBlock; ++n) t[n] = coef[24] * kDegreesPerRadian * f_squared[n] * tan_theta[n] * 4.0f;
  }
  if (refined(25)) {
    Lanes& t = next(index[25]);
    for (int n = 0; n < kBlock; ++n) t[n] = coef[25] * kDegreesPerRadian * lambda[n] * f_squared[n] / cos_theta[n];
  }
  add_global(1, [&](int n) { return f_squared[n]; });
  add_global(2, [&](int n) { return f_squared[n] * cos_theta[n]; });
  add_global(28, [&](int n) { return f_squared[n]; });
  add_global(29, [&](int n) { return f_squared[n]; });
  if ((phase_refined >> 6) & 0x3Fu) {
    alignas(64) Lanes position{};
    for (int n = 0; n < kBlock; ++n)
      position[n] = 0.5f * f_squared[n] * kTwoThetaPerRadian * (lambda[n] * lambda[n] / 4.0f) / std::sqrt(sin2[n] * cos2[n]);
    const auto add_cell = [&](int m, const Lanes& u, const Lanes& w) {
      if (!refined(m)) return;
      Lanes& t = next(index[m]);
      for (int n = 0; n < kBlock; ++n) t[n] = coef[m] * (u[n] * w[n]) * position[n];
    };
    add_cell(6, h, h);
    add_cell(7, k, k);
    add_cell(8, l, l);
    add_cell(9, k, l);
    add_cell(10, h, l);
    add_cell(11, h, k);
  }
  const float lambda1 = controls.wavelength[1];
  if (lambda1 > 0.0f) add_global(30, [&](int n) { return f_squared[n] * kTwoThetaPerRadian * tan_theta[n] / lambda1; });
  add_phase(14, [&](int n) { return f_squared[n]; });

  if (terms == 0) return;
  // One term per entry within a window of kTermWindow entries (inside the rows): by whole
  // vectors of entries; else term by term.
  int q_low = term_index[0], q_high = term_index[0];
  for (int i = 1; i < terms; ++i) {
    q_low = std::min(q_low, term_index[static_cast<std::size_t>(i)]);
    q_high = std::max(q_high, term_index[static_cast<std::size_t>(i)]);
  }
  std::uint32_t entries = 0;
  bool distinct = q_high - q_low < kTermWindow && q_low + kTermWindow <= kMaxLsParameters + 1;
  for (int i = 0; i < terms && distinct; ++i) {
    const std::uint32_t bit = std::uint32_t{1} << (term_index[static_cast<std::size_t>(i)] - q_low);
    distinct = (entries & bit) == 0;
    entries |= bit;
  }
  if (distinct) {
    alignas(64) std::array<Lanes, kTermWindow> window;
    for (int i = 0; i < terms; ++i)
      window[static_cast<std::size_t>(term_index[static_cast<std::size_t>(i)] - q_low)] = term[static_cast<std::size_t>(i)];
    for (int i = 0; i < kTermWindow; ++i)
      if (((entries >> i) & 1u) == 0) window[static_cast<std::size_t>(i)].fill(0.0f);
    TermJob job;
    job.terms = window.data();
    job.q0 = q_low;
    job.entries = entries;
    job.lanes = defined;
    job.row = &b.row;
    kLaneFunctions[InstructionLevel()].add_terms(job);
    return;
  }
  for (int n = 0; n < count; ++n) {
    if (b.status[static_cast<std::size_t>(n)] != kDefined) continue;
    float* const derivative = b.row[static_cast<std::size_t>(n)];
    for (int i = 0; i < terms; ++i) derivative[term_index[static_cast<std::size_t>(i)]] += term[static_cast<std::size_t>(i)][n];
  }
}

// ComputeBlockBody for each instruction set (its loops over the lanes are vectorised for it).
void ComputeBlockBaseline(int r, int p, int first_atom, int atom_count, int ls_count) {
  ComputeBlockBody(r, p, first_atom, atom_count, ls_count);
}
[[gnu::target("avx2")]] void ComputeBlockAvx2(int r, int p, int first_atom, int atom_count, int ls_count) {
  ComputeBlockBody(r, p, first_atom, atom_count, ls_count);
}
[[gnu::target("avx512f,avx512vl,avx512dq")]] void ComputeBlockAvx512(int r, int p, int first_atom, int atom_count,
                                                                      int ls_count) {
  ComputeBlockBody(r, p, first_atom, atom_count, ls_count);
}

void ComputeBlock(int r, int p, int first_atom, int atom_count, int ls_count) {
  switch (InstructionLevel()) {
    case 2:
      return ComputeBlockAvx512(r, p, first_atom, atom_count, ls_count);
    case 1:
      return ComputeBlockAvx2(r, p, first_atom, atom_count, ls_count);
    default:
      return ComputeBlockBaseline(r, p, first_atom, atom_count, ls_count);
  }
}

}  // namespace

void CalcReflection(int r) {
  if (r < 1 || r > kMaxReflections) return;
  auto& rows = g_reflection_list;
  auto& controls = g_engine_controls;
  const std::int32_t code = rows.reflection_code[r];
  if (code < 0) return;
  const auto bits = static_cast<std::uint32_t>(code);
  const int p = static_cast<int>(bits >> 26);
  const int w = static_cast<int>((bits >> 24) & 3u);
  if (p < 1 || p > kMaxPhases || w < 1 || w > 2) return;

  if (r <= last_reflection) ++pass_number;
  last_reflection = r;

  const int ls_count = std::min(std::max(controls.ls_param_count, 0), kMaxLsParameters);
  int first_atom = 0;  // o
  for (int i = 1; i < p; ++i) first_atom += std::max(g_pattern_setup.atoms_in_phase[i], 0);
  const int atom_count = std::clamp(g_pattern_setup.atoms_in_phase[p], 0, std::max(kMaxAtoms - first_atom, 0));

  ReflectionBlock& b = block;
  int n = r - b.first;
  if (b.pass != pass_number || n < 0 || n >= b.count || b.code[static_cast<std::size_t>(n)] != code ||
      b.ls_count != ls_count || b.first_atom != first_atom || b.atom_count != atom_count ||
      b.profile_code != controls.profile_code) {
    ComputeBlock(r, p, first_atom, atom_count, ls_count);
    n = 0;
  }

  const auto& v = g_refinable_parameters.phase_value[p];
  for (int i = 1; i <= 3; ++i) {
    controls.eta[i] = v[14 + i];
    controls.eta_right[i] = v[20 + i];
  }
  controls.strain = v[24];
  controls.size = v[25];

  const int slot = r % kDerivativeSlots + 1;
  float* const derivative = g_derivative_window.derivative[slot].data();
  const int status = b.status[static_cast<std::size_t>(n)];
  g_derivative_window.tan_theta[slot] = b.tan_theta[static_cast<std::size_t>(n)];
  if (status != kNoAngle) {
    auto& profile = rows.reflection_profile[r];
    profile[2] = b.two_theta[static_cast<std::size_t>(n)];
    switch (b.profile_code) {
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 7:
        profile[4] = b.column4[static_cast<std::size_t>(n)];
        break;
      case 6:
        profile[4] = b.column4[static_cast<std::size_t>(n)];
        profile[6] = b.column6[static_cast<std::size_t>(n)];
        break;
      default:
        break;
    }
    profile[1] = b.width[static_cast<std::size_t>(n)];
    if (b.profile_code == 6) profile[5] = b.column5[static_cast<std::size_t>(n)];
  }
  if (status != kDefined) {
    rows.f_squared[r] = 0.0f;
    g_reflection_phases.phase_angle[r] = kHalfPi;
    g_reflection_phases.pending[r] = false;
    for (int q = 1; q <= ls_count; ++q) derivative[q] = 0.0f;
    ListZeroReflection(r, code, status);
    return;
  }
  rows.f_squared[r] = b.f_squared[static_cast<std::size_t>(n)];
  g_reflection_phases.sum_a[r] = b.sum_a[static_cast<std::size_t>(n)];
  g_reflection_phases.sum_b[r] = b.sum_b[static_cast<std::size_t>(n)];
  g_reflection_phases.pending[r] = true;
  if (ls_count == 0 || b.in_window[static_cast<std::size_t>(n)]) return;
  // Eight entries at a time (a short copy by string instructions costs more than the loop).
  const float* const from = b.row[static_cast<std::size_t>(n)];
  int q = 1;
  for (; q + kLanes - 1 <= ls_count; q += kLanes) {
    F8 chunk;
    Load8(chunk, from + q);
    Store8(derivative + q, chunk);
  }
  for (; q <= ls_count; ++q) derivative[q] = from[q];
}

void LimitInstructionLevel(int level) { level_limit = std::clamp(level, 0, 2); }

float ReflectionPhaseAngle(int r) {
  if (r < 0 || r > kMaxReflections) return 0.0f;
  auto& phases = g_reflection_phases;
  if (phases.pending[r]) {
    const float sum_ar = phases.sum_a[r], sum_br = phases.sum_b[r];
    float phase_angle = kHalfPi;
    if (sum_ar != 0.0f) {
      phase_angle = sum_br == 0.0f ? sum_br / sum_ar : std::atan(sum_br / sum_ar);  // atan(±0) = ±0
      if (sum_ar < 0.0f) phase_angle += kPi;
      if (phase_angle < 0.0f) phase_angle += kTwoPi;
    }
    phases.phase_angle[r] = phase_angle;
    phases.pending[r] = false;
  }
  return phases.phase_angle[r];
}

}  // namespace torval

// The vector kernels of the reflection model and the data they work on, shared by the model
// and by the files that build the kernels for each instruction set (one file per set, so
// that they compile in parallel). Internal to engine/model.
#pragma once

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

#include "engine/state.h"

namespace torval::reflection_kernels {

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

enum KernelFlags { kAcentric = 1, kPositions = 2, kBetas = 4, kAniso = 8, kWideTrig = 16, kTables = 32, kKernelCount = 64 };

// One reflection's atom work: the phase's atoms from lane `base` of `lanes`, the structure-
// factor sums and what the atom derivatives need.
struct AtomPass {
  const AtomLanes* lanes = nullptr;  // the atoms in lanes (KernelScratch::lanes)
  CallWork* work = nullptr;          // the call's work area (KernelScratch::work)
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
  const float* d = nullptr;              // d of the atom slots, as CallWork::d
};

// f of set i (by position in the phase's list) at s²: f′ + c and the four Gaussians in order,
// summed in double and rounded once (every atom of a set shares its error); SetFactors puts f
// and f″ of each of the phase's sets at the pass's s² into the call's work area.
inline float SetFactor(const PhaseSetup& setup, int i, double s2) {
  double f = setup.f_prime_c[i];
  for (int n = 0; n < 4; ++n) f += static_cast<double>(setup.gauss_a[4 * i + n]) * std::exp(-setup.gauss_b[4 * i + n] * s2);
  return static_cast<float>(f);
}
inline void SetFactors(const AtomPass& pass) {
  const PhaseSetup& setup = *pass.setup;
  CallWork& work = *pass.work;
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
  const AtomLanes& lanes = *pass.lanes;
  CallWork& work = *pass.work;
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
  const AtomLanes& lanes = *pass.lanes;
  CallWork& work = *pass.work;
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
      wide[i] = slope(kConsecutive ? kAtomX + i : s.interleave_slot[static_cast<std::size_t>(i)], o, tag);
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
inline void SumTerms(const AtomPass& pass) {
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
  CallWork& work = *pass.work;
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
    if (m <= kAtomZ) {
      W da, db = {};
      Load(da, &work.da[m - kAtomX][o]);
      if constexpr (kAcentric) Load(db, &work.db[m - kAtomX][o]);
      return sums.Position(rho_r, rho_i, da, db);
    }
    W a_j, b_j = {};
    Load(a_j, &work.sum_a[o]);
    if constexpr (kAcentric) Load(b_j, &work.sum_b[o]);
    if (m == kAtomB) return -s2 * sums.Weighted(rho_r, rho_i, a_j, b_j);
    if (m == kAtomOccupancy) {
      W f, t_b, f2 = {};
      Load(f, &work.form_factor[o]), Load(t_b, &work.t_b[o]);
      if constexpr (kAnomalous) Load(f2, &work.anomalous[o]);
      return sums.Weighted(weight * f * t_b, weight * f2 * t_b, a_j, b_j);
    }
    W da, db = {};
    Load(da, &work.da[3 + (m - kAtomBeta11)][o]);
    if constexpr (kAcentric) Load(db, &work.db[3 + (m - kAtomBeta11)][o]);
    W d = -sums.Weighted(rho_r, rho_i, da, db);
    if (m >= kAtomBeta12) d *= 2.0f;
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
inline void GatherSingleTerms(const AtomPass& pass) {
  const PhaseSetup& s = *pass.setup;
  const float* d = pass.d;
  for (int q = 1; q <= pass.ls_count; ++q) pass.derivative[q] = 0.0f + s.single_coef[q] * d[s.single_source[q]];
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

// The atom functions of each instruction set (reflection_kernels*.cpp).
extern const AtomFunctions kAtomBaseline, kAtomAvx2, kAtomAvx512;

// Reflections are computed in blocks of kBlock consecutive reflections of one phase.
constexpr int kBlock = 16;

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

// Each lane's d of the atom slots, as CallWork::d lays it out (slot 0 stays 0).
using LaneSlopeRows = std::array<std::array<float, (kAtomSlots + 1) * kAtomRow>, kBlock>;

struct LaneJob {
  const AtomLanes* lanes = nullptr;  // KernelScratch::lanes
  LaneWork* work = nullptr;          // KernelScratch::lane_work
  LaneSlopeRows* slopes = nullptr;   // KernelScratch::lane_slopes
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
  const AtomLanes& lanes = *job.lanes;
  LaneWork& w = *job.work;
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
#pragma GCC unroll 2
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
#pragma GCC unroll 2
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
  const AtomLanes& lanes = *job.lanes;
  const LaneWork& w = *job.work;
  LaneSlopeRows& lane_slopes = *job.slopes;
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
      if (m <= kAtomZ && single) {  // h′ times the sum of DA = h′ B_j and DB = h′ A_j
        V a_j, b_j;
        Load(a_j, &w.a[j][o]), Load(b_j, &w.b[j][o]);
        return sums.Position(rho_r, rho_i, b_j, a_j) * (m == kAtomX ? h1 : m == kAtomY ? h2 : h3);
      }
      if (m <= kAtomZ) {
        V da, db = {};
        Load(da, &w.da[m - kAtomX][j][o]);
        if constexpr (acentric) Load(db, &w.db[m - kAtomX][j][o]);
        return sums.Position(rho_r, rho_i, da, db);
      }
      V a_j, b_j = {};
      Load(a_j, &w.a[j][o]);
      if constexpr (acentric) Load(b_j, &w.b[j][o]);
      if (m == kAtomB) return -s2 * sums.Weighted(rho_r, rho_i, a_j, b_j);
      const auto set = static_cast<std::size_t>(lanes.local_set[job.base + j]);
      V f, t_b, f2 = {};
      Load(f, job.f[set] + o), Load(t_b, &w.t_b[j][o]);
      if constexpr (anomalous) f2 = V{} + job.f2[set];
      return sums.Weighted(weight * f * t_b, weight * f2 * t_b, a_j, b_j);
    };
    if constexpr (kSlots == 0) {
      for (int m = kAtomX; m <= kAtomOccupancy; ++m) {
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
      for (int i = 0; i < kSlots; ++i) slot[i] = kConsecutive ? kAtomX + i : setup.interleave_slot[static_cast<std::size_t>(i)];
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
          // Whole chunks apart from the rare one at the rows' end, whose values go entry by entry.
          if (q + kN <= kMaxLsParameters + 1) {
            for (unsigned left = rows; left != 0; left &= left - 1) {
              const int n = std::countr_zero(left);
              Store(job.row[static_cast<std::size_t>(o + n)] + q, 0.0f + coef * chunk[n]);
            }
          } else {
            for (unsigned left = rows; left != 0; left &= left - 1) {
              const int n = std::countr_zero(left);
              float* const out = job.row[static_cast<std::size_t>(o + n)] + q;
              const V value = 0.0f + coef * chunk[n];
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
      // Whole vectors while they stay inside the row (entries past ls_count are never read).
      int q = end;
      for (; q <= job.ls_count && q + kN <= kMaxLsParameters + 1; q += kN) Store(row + q, V{});
      for (; q <= job.ls_count; ++q) row[q] = 0.0f;
    }
  }
}

// The phase and global terms of a block, added to the rows of its defined reflections: entry
// q0 + i of lane n gains terms[i][n] where bit i of `entries` is set (at most one term per entry).
constexpr int kTermWindow = 32;
struct TermJob {
  std::array<const float*, kTermWindow> terms;  // the lanes of entry q0 + i (0 where it has no term)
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
      for (int g = 0; g < kN; ++g) Load(m[g], job.terms[static_cast<std::size_t>(c + g)] + o);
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

// The lane functions of each instruction set (reflection_kernels*.cpp).
extern const LaneFunctions kLaneBaseline, kLaneAvx2, kLaneAvx512;

// The kernels' work areas, owned by the reflection model and handed to the kernels through
// AtomPass and LaneJob: the atoms of every phase in lanes, the work of a reflection computed
// atom-wise, and that of a block's reflections in lanes with each lane's atom slopes.
struct KernelScratch {
  AtomLanes lanes;
  CallWork work;
  LaneWork lane_work;
  LaneSlopeRows lane_slopes;
};

}  // namespace torval::reflection_kernels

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
#include "engine/model/profile.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

#include "engine/model/reflection_kernels.h"

namespace torval {
namespace {

using namespace reflection_kernels;

// The kernels' work areas.
KernelScratch scratch;

std::vector<KeptTerms> kept_terms;
int operator_versions = 0;

AtomMirror mirror;
std::array<PhaseSetup, kMaxPhases + 1> setups;
std::array<OperatorSetup, kMaxPhases + 1> operator_setups;
std::array<PhaseTables, kMaxPhases + 1> phase_tables;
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

// The atom functions of instruction level `level` for a phase of `atom_count` atoms: sixteen
// lanes where the level has them and the atoms fill them, else eight. Every variant gives the
// same results.
const AtomFunctions& Functions(int atom_count, int level) {
  constexpr int kWideFrom = 9;  // up to eight atoms fill one block of eight lanes
  if (level == 2 && atom_count >= kWideFrom) return kAtomAvx512;
  return level >= 1 ? kAtomAvx2 : kAtomBaseline;
}

// S(u, v) of the phase's reciprocal metric (g: slots 6 to 11 of the phase).
float MetricProduct(const std::array<float, kPhaseSlots + 1>& g, const float* u, const float* v) {
  return g[kPhaseG11] * u[0] * v[0] + g[kPhaseG22] * u[1] * v[1] + g[kPhaseG33] * u[2] * v[2] +
         0.5f * g[kPhaseG23] * (u[1] * v[2] + u[2] * v[1]) + 0.5f * g[kPhaseG13] * (u[0] * v[2] + u[2] * v[0]) +
         0.5f * g[kPhaseG12] * (u[0] * v[1] + u[1] * v[0]);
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
  AtomLanes& lanes = scratch.lanes;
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
    lanes.x[i] = a[kAtomX], lanes.y[i] = a[kAtomY], lanes.z[i] = a[kAtomZ];
    for (int c = 0; c < 3; ++c) s.fixed_coordinates = s.fixed_coordinates && std::fabs(a[kAtomX + c]) < 1.0e9f;
    lanes.fixed_x[i] = FixedCycles(a[kAtomX]), lanes.fixed_y[i] = FixedCycles(a[kAtomY]);
    lanes.fixed_z[i] = FixedCycles(a[kAtomZ]);
    lanes.b11[i] = a[kAtomBeta11], lanes.b22[i] = a[kAtomBeta22], lanes.b33[i] = a[kAtomBeta33];
    lanes.b12x2[i] = 2.0f * a[kAtomBeta12], lanes.b13x2[i] = 2.0f * a[kAtomBeta13], lanes.b23x2[i] = 2.0f * a[kAtomBeta23];
    lanes.b_iso[i] = a[kAtomB];
    lanes.occupancy[i] = a[kAtomOccupancy];
    const int t = params.NTYP[g];
    const bool known = t >= 1 && t <= kMaxScatteringSets;
    lanes.set[i] = known ? t : 0;
    if (known && seen[t] == 0) {
      s.sets[s.set_count++] = t;
      seen[t] = s.set_count;
    }
    s.max_x = std::max(s.max_x, std::fabs(a[kAtomX]));
    s.max_y = std::max(s.max_y, std::fabs(a[kAtomY]));
    s.max_z = std::max(s.max_z, std::fabs(a[kAtomZ]));
    for (int m = kAtomBeta11; m <= kAtomBeta23; ++m)
      if (a[m] != 0.0f) s.flags |= kAniso;
    for (int m = 1; m <= kAtomSlots; ++m) {
      const int q = params.atom_param[g][m];
      if (!Refined(q, ls_count)) continue;
      s.slot_mask |= 1u << m;
      ++count[q];
      if (m <= kAtomZ) s.flags |= kPositions;
      if (m >= kAtomBeta11) s.flags |= kBetas;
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
  const AtomLanes& lanes = scratch.lanes;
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

// The lane kernels of this processor: sixteen lanes with AVX-512, eight with AVX2, else four.
const LaneFunctions* const kLaneFunctions[3] = {&kLaneBaseline, &kLaneAvx2, &kLaneAvx512};

void ListZeroReflection(int r, std::int32_t code, int status) {
  const ReflectionCodeParts indices = DecodeReflectionCode(code);
  const char* reason = status == kNoAngle         ? "SIN**2(THETA) NOT BETWEEN 0 AND 1"
                       : status == kNoOrientation ? "PREFERRED ORIENTATION PARAMETER <= 0"
                                                  : "SCALE FACTOR IS ZERO";
  WriteListingLine(FormatFields(Layout("(' REFLECTION',I5,' (',3I4,' ) SET TO ZERO IN THIS CYCLE: ',A)"),
                                {r, indices.h, indices.k, indices.l, reason}));
}

// ---------------------------------------------------------------------------------------
// The stages of a block's computation. ComputeBlockBody runs them in order: the set-up of the
// block's lanes (its reflections, their indices, angles, preferred orientation, peak shape and
// widths, and the rows their derivative entries go to), the lane sums and lane slopes of the
// reflections computed in lanes, the reflections computed atom-wise, the publishing of F² and
// the structure factor's parts into the block, and the term adds of the phase and global
// parameters. Each stage is inlined into the body of its instruction level, so that its loops
// over the lanes are vectorised for that level; every lane does exactly the operations of one
// reflection alone.

using Lanes = std::array<float, kBlock>;

// What a computation of the block knows of its call: the block's first reflection r, its phase
// p with the phase's atoms o + 1 to o + n, the number of least-squares parameters and the
// instruction level, and what follows from them.
struct BlockCall {
  int r = 0, p = 0, first_atom = 0, atom_count = 0, ls_count = 0, level = 0;
  int profile_code = 0;
  bool anisotropy = false;  // profiles 3 and 5, which use the anisotropy direction
  bool acentric = true;
  PhaseSetup* setup = nullptr;             // setups[p]
  const OperatorSetup* reduced = nullptr;  // operator_setups[p]
  const AtomFunctions* functions = nullptr;
  bool checked = false;  // the phase's set-up has been checked in this computation
};

// The values of the block's lanes, one reflection each (lanes past `count` are computed along
// and never used), from the set-up on.
struct BlockLanes {
  int count = 0;  // the reflections of the block
  alignas(64) Lanes h{}, k{}, l{}, q_value{}, lambda{}, omega{}, s2{}, sin2{}, cos2{};
  alignas(64) std::array<int, kBlock> has_angle{};  // 0 < sin²θ < 1
  // Preferred orientation: whether either direction is in use, the squared cosines with the
  // directions and the anisotropy direction, and the factors.
  bool direction_block = false;
  alignas(64) Lanes pref{}, pref1{}, pref2{}, c1{}, c2{}, ca{};
  alignas(64) Lanes cos_theta, tan_theta, two_theta, temperature;  // T
  alignas(64) Lanes tan2{}, gauss_width{}, right_width{};
  // 1 where the width moves with its terms, 0 where it stands at its least: the Gaussian part
  // √(U tan²θ + V tan θ + W) of the width (with the width as a whole), the whole width (strain
  // and size), the right half's width.
  alignas(64) Lanes gauss_moves{}, width_moves{}, right_moves{};
  unsigned defined = 0;   // bit n: the reflection of lane n is defined
  unsigned in_lanes = 0;  // bit n: ... and computed in lanes
  alignas(64) Lanes sum_ar{}, sum_br{}, sum_ai{}, sum_bi{};
  alignas(64) Lanes f_squared{};
};

// Set-up: the block's header and its reflections, from r on while they belong to phase p with
// wavelength 1 or 2.
[[gnu::always_inline]] inline void StartBlock(const BlockCall& c, BlockLanes& lanes) {
  auto& rows = g_reflection_list;
  ReflectionBlock& b = block;
  const int r = c.r, p = c.p;
  b.pass = pass_number;
  b.first = r;
  b.phase = p;
  b.first_atom = c.first_atom;
  b.atom_count = c.atom_count;
  b.ls_count = c.ls_count;
  b.profile_code = c.profile_code;
  const int reach = std::min(kBlock, kMaxReflections + 1 - r);
  if (reach == kBlock) {
    std::memcpy(b.code.data(), &rows.reflection_code[r], sizeof b.code);
  } else {
    std::copy_n(&rows.reflection_code[r], reach, b.code.begin());
    std::fill(b.code.begin() + reach, b.code.end(), -1);
  }
  unsigned member = 0;
  for (int n = 0; n < kBlock; ++n) {
    const std::int32_t code = b.code[static_cast<std::size_t>(n)];
    const auto bits = static_cast<std::uint32_t>(code);
    const std::uint32_t w = (bits >> 24) & 3u;
    member |= static_cast<unsigned>((code >= 0 ? 1 : 0) & ((bits >> 26) == static_cast<std::uint32_t>(p) ? 1 : 0) &
                                    (w == 1u || w == 2u ? 1 : 0))
              << n;
  }
  lanes.count = std::countr_one(member);
  b.count = lanes.count;
}

// Set-up: indices, Q = 1/d², s² and sin²θ of every lane. The lane loops combine comparisons
// with & and |, which keeps them free of branches (and vectorised).
[[gnu::always_inline]] inline void SetUpIndices(const BlockCall& c, BlockLanes& L) {
  const auto& controls = g_engine_controls;
  const auto& params = g_refinable_parameters;
  const ReflectionBlock& b = block;
  const auto& v = params.phase_value[c.p];
  const float lambda_1 = controls.wavelength[1], lambda_2 = controls.wavelength[2];
  const float omega_1 = params.wavelength_weight[1], omega_2 = params.wavelength_weight[2];
  for (int n = 0; n < kBlock; ++n) {
    const auto bits = static_cast<std::uint32_t>(b.code[static_cast<std::size_t>(n)]);
    L.h[n] = static_cast<float>(static_cast<int>((bits >> 16) & 255u) - 128);
    L.k[n] = static_cast<float>(static_cast<int>((bits >> 8) & 255u) - 128);
    L.l[n] = static_cast<float>(static_cast<int>(bits & 255u) - 128);
    const bool second = ((bits >> 24) & 3u) == 2u;
    L.lambda[n] = second ? lambda_2 : lambda_1;
    L.omega[n] = second ? omega_2 : omega_1;
  }
  const Lanes &h = L.h, &k = L.k, &l = L.l;
  for (int n = 0; n < kBlock; ++n) {
    // MetricProduct(v, hkl, hkl), term by term.
    L.q_value[n] = v[kPhaseG11] * h[n] * h[n] + v[kPhaseG22] * k[n] * k[n] + v[kPhaseG33] * l[n] * l[n] +
                   0.5f * v[kPhaseG23] * (k[n] * l[n] + l[n] * k[n]) + 0.5f * v[kPhaseG13] * (h[n] * l[n] + l[n] * h[n]) +
                   0.5f * v[kPhaseG12] * (h[n] * k[n] + k[n] * h[n]);
    L.s2[n] = L.q_value[n] / 4.0f;
    L.sin2[n] = L.lambda[n] * L.lambda[n] / 4.0f * L.q_value[n];
    L.cos2[n] = 1.0f - L.sin2[n];
    // Outside 0 < sin²θ < 1 there is no angle: the row keeps its columns and gives nothing.
    L.has_angle[n] = (L.sin2[n] > 0.0f ? 1 : 0) & (L.sin2[n] < 1.0f ? 1 : 0);
  }
}

// Set-up: the preferred-orientation factors and the squared cosines with the directions, and
// which reflections have no factor (a parameter of 0 or below, or a factor that is not finite
// and positive).
[[gnu::always_inline]] inline void SetUpOrientation(const BlockCall& c, BlockLanes& L,
                                                    std::array<int, kBlock>& undefined_orientation) {
  const auto& params = g_refinable_parameters;
  const auto& v = params.phase_value[c.p];
  const auto& index = params.phase_param[c.p];
  const int ls_count = c.ls_count;
  const float r1 = v[kPhasePreferred1], r2 = v[kPhasePreferred2];
  L.direction_block = v[kPhasePreferred1] != 0.0f || v[kPhasePreferred2] != 0.0f || v[kPhaseEta1] != 0.0f ||
                      index[kPhasePreferred1] != 0 || index[kPhasePreferred2] != 0 || index[kPhaseEta1] != 0;
  const bool anisotropy = c.anisotropy;
  // Parameters of exactly 1, not refined, and no anisotropy direction: nothing to compute.
  const bool plain = r1 == 1.0f && r2 == 1.0f && !anisotropy && !Refined(index[kPhasePreferred1], ls_count) &&
                     !Refined(index[kPhasePreferred2], ls_count);
  L.pref.fill(1.0f), L.pref1.fill(1.0f), L.pref2.fill(1.0f);
  if (!L.direction_block || plain) return;
  for (int n = 0; n < L.count; ++n) {
    if (!L.has_angle[n]) continue;
    const float hkl[3] = {L.h[n], L.k[n], L.l[n]};
    const auto& po = g_pattern_setup.pref_orientation[c.p];
    static constexpr float kFirstDefault[3] = {0.0f, 0.0f, 1.0f};
    static constexpr float kSecondDefault[3] = {0.0f, 1.0f, 0.0f};
    // Cosines only where something uses them; a parameter of exactly 1 is no correction.
    float first[3], second[3], aniso[3];
    if (r1 != 1.0f || Refined(index[kPhasePreferred1], ls_count) || anisotropy)
      L.c1[n] = DirectionCosineSquared(v, hkl, L.q_value[n], &po[1], kFirstDefault, first);
    if (r2 != 1.0f || Refined(index[kPhasePreferred2], ls_count))
      L.c2[n] = DirectionCosineSquared(v, hkl, L.q_value[n], &po[4], kSecondDefault, second);
    if (anisotropy)
      L.ca[n] = DirectionCosineSquared(v, hkl, L.q_value[n], &g_pattern_setup.halfwidth_aniso[c.p][1], first, aniso);
    if (r1 > 0.0f && r2 > 0.0f) {
      L.pref1[n] = r1 == 1.0f ? 1.0f : MarchDollase(r1, L.c1[n]);
      L.pref2[n] = r2 == 1.0f ? 1.0f : MarchDollase(r2, L.c2[n]);
      L.pref[n] = L.pref1[n] * L.pref2[n];
    }
    undefined_orientation[n] = !(r1 > 0.0f && r2 > 0.0f) || !std::isfinite(L.pref[n]) || !(L.pref[n] > 0.0f);
  }
}

// Set-up: the angle and T of every reflection with an angle, kept while Q, the wavelength and
// the overall B stay the same.
[[gnu::always_inline]] inline void SetUpAngles(const BlockCall& c, BlockLanes& L) {
  using Words = std::array<std::uint32_t, kBlock>;
  const auto& v = g_refinable_parameters.phase_value[c.p];
  GeometryCache& cache = geometry_cache;
  cache.Reserve();
  const std::uint32_t b_bits = std::bit_cast<std::uint32_t>(v[kPhaseOverallB]);
  alignas(64) Words q_bits, lambda_bits;
  std::memcpy(q_bits.data(), L.q_value.data(), sizeof q_bits);
  std::memcpy(lambda_bits.data(), L.lambda.data(), sizeof lambda_bits);
  const std::size_t r0 = static_cast<std::size_t>(c.r);
  std::uint32_t* const kept_q = &cache.q_bits[r0];
  std::uint32_t* const kept_lambda = &cache.lambda_bits[r0];
  std::uint32_t* const kept_b = &cache.b_bits[r0];
  unsigned stale = 0;
  for (int n = 0; n < kBlock; ++n) {
    const int miss = (kept_q[n] != q_bits[n] ? 1 : 0) | (kept_lambda[n] != lambda_bits[n] ? 1 : 0) |
                     (kept_b[n] != b_bits ? 1 : 0);
    stale |= static_cast<unsigned>(miss & (L.has_angle[n] != 0)) << n;
  }
  stale &= (1u << L.count) - 1u;
  for (unsigned left = stale; left != 0; left &= left - 1) {
    const int n = std::countr_zero(left);
    const std::size_t rr = r0 + static_cast<std::size_t>(n);
    if (kept_q[n] != q_bits[n] || kept_lambda[n] != lambda_bits[n]) {
      kept_q[n] = q_bits[n], kept_lambda[n] = lambda_bits[n];
      cache.cos_theta[rr] = std::sqrt(L.cos2[n]);
      cache.tan_theta[rr] = std::sqrt(L.sin2[n] / L.cos2[n]);
      cache.two_theta[rr] = kTwoThetaPerRadian * std::atan(cache.tan_theta[rr]);
      cache.factor_version[rr] = 0;
      cache.atom_wise[rr].factor_version = 0;
    }
    kept_b[n] = b_bits;
    cache.temperature[rr] = static_cast<float>(std::exp(-2.0 * v[kPhaseOverallB] * static_cast<double>(L.s2[n])));
  }
  std::memcpy(L.cos_theta.data(), &cache.cos_theta[r0], sizeof L.cos_theta);
  std::memcpy(L.tan_theta.data(), &cache.tan_theta[r0], sizeof L.tan_theta);
  std::memcpy(L.two_theta.data(), &cache.two_theta[r0], sizeof L.two_theta);
  std::memcpy(L.temperature.data(), &cache.temperature[r0], sizeof L.temperature);
}

// Set-up: why each reflection of the block is undefined, if it is, and tan θ of its derivative
// slot (from its row's 2θ when it has no angle).
[[gnu::always_inline]] inline void SetUpStatus(const BlockCall& c, const BlockLanes& L,
                                               const std::array<int, kBlock>& undefined_orientation) {
  const auto& params = g_refinable_parameters;
  const auto& rows = g_reflection_list;
  ReflectionBlock& b = block;
  const bool undefined_scale =
      Refined(params.phase_param[c.p][kPhaseScale], c.ls_count) && params.phase_value[c.p][kPhaseScale] == 0.0f;
  for (int n = 0; n < kBlock; ++n) {
    b.status[static_cast<std::size_t>(n)] = !L.has_angle[n]                 ? kNoAngle
                                            : undefined_orientation[n] != 0 ? kNoOrientation
                                            : undefined_scale               ? kNoScale
                                                                            : kDefined;
    b.tan_theta[n] = L.tan_theta[n];
  }
  for (int n = 0; n < L.count; ++n)
    if (!L.has_angle[n]) b.tan_theta[n] = std::tan(rows.reflection_profile[c.r + n][2] / kTwoThetaPerRadian);
}

// Set-up: the peak shape and the widths of the profile columns (garbage in the lanes without an
// angle, never used).
[[gnu::always_inline]] inline void SetUpPeakShape(const BlockCall& c, BlockLanes& L) {
  ReflectionBlock& b = block;
  const auto& v = g_refinable_parameters.phase_value[c.p];
  const Lanes& two_theta = L.two_theta;
  const Lanes& tan_theta = L.tan_theta;
  switch (c.profile_code) {
    case 1:
    case 4:
    case 7:
      for (int n = 0; n < kBlock; ++n)
        b.column4[n] = v[kPhaseEta0] + v[kPhaseEta1] * two_theta[n] + v[kPhaseEta2] * two_theta[n] * two_theta[n];
      break;
    case 6:
      for (int n = 0; n < kBlock; ++n) {
        b.column4[n] = SplitPseudoVoigtFraction(v[kPhaseEta0] + v[kPhaseEta1] * two_theta[n] +
                                                v[kPhaseEta2] * two_theta[n] * two_theta[n]);
        b.column6[n] = SplitPseudoVoigtFraction(v[kPhaseEta0Right] + v[kPhaseEta1Right] * two_theta[n] +
                                                v[kPhaseEta2Right] * two_theta[n] * two_theta[n]);
      }
      break;
    case 2:
      for (int n = 0; n < kBlock; ++n)
        b.column4[n] =
            std::max(v[kPhaseEta0] + v[kPhaseEta1] * two_theta[n] + v[kPhaseEta2] * two_theta[n] * two_theta[n],
                     kLeastPearsonExponent);
      break;
    case 3:
    case 5:
      for (int n = 0; n < kBlock; ++n) b.column4[n] = v[kPhaseEta0] + v[kPhaseEta1] * std::sqrt(L.ca[n]);
      break;
    default:
      break;
  }
  for (int n = 0; n < kBlock; ++n) {
    L.tan2[n] = tan_theta[n] * tan_theta[n];
    float width2 = v[kPhaseU] * L.tan2[n] + v[kPhaseV] * tan_theta[n] + v[kPhaseW];
    const bool gauss_least = width2 <= 0.0f;
    width2 = gauss_least ? 0.0001f : width2;
    L.gauss_width[n] = std::sqrt(width2);
    const float width = L.gauss_width[n] + (4.0f * v[kPhaseStrain] * tan_theta[n] +
                                            L.lambda[n] * v[kPhaseSize] / L.cos_theta[n]) * kDegreesPerRadian;
    const bool least = width <= 0.0f;
    b.width[n] = least ? 0.01f : width;
    b.two_theta[n] = two_theta[n];
    L.width_moves[n] = least ? 0.0f : 1.0f;
    L.gauss_moves[n] = least || gauss_least ? 0.0f : 1.0f;
  }
  if (c.profile_code == 6) {
    for (int n = 0; n < kBlock; ++n) {
      float right2 = v[kPhaseURight] * L.tan2[n] + v[kPhaseVRight] * tan_theta[n] + v[kPhaseWRight];
      L.right_moves[n] = right2 <= 0.0f ? 0.0f : 1.0f;
      right2 = right2 <= 0.0f ? 0.0001f : right2;
      L.right_width[n] = std::sqrt(right2);
      b.column5[n] = L.right_width[n];
    }
  }
}

// Set-up: the defined reflections, and the rows their derivative entries go to. The reflection's
// own slot holds no reflection of this run yet when the reflection's number is at most the
// window's size; the slot of the call's reflection is its own.
[[gnu::always_inline]] inline void SetUpRows(const BlockCall& c, BlockLanes& L) {
  ReflectionBlock& b = block;
  const int r = c.r;
  unsigned defined = 0;
  for (int n = 0; n < kBlock; ++n) defined |= static_cast<unsigned>(b.status[static_cast<std::size_t>(n)] == kDefined) << n;
  L.defined = defined & ((1u << L.count) - 1u);
  if (c.ls_count == 0) return;
  for (int n = 0; n < L.count; ++n) {
    const bool in_window = n == 0 || r + n <= kDerivativeSlots;
    b.in_window[static_cast<std::size_t>(n)] = in_window;
    b.row[static_cast<std::size_t>(n)] = in_window ? g_derivative_window.derivative[(r + n) % kDerivativeSlots + 1].data()
                                                   : b.derivative[static_cast<std::size_t>(n)].data();
  }
}

// The phase's atoms in lanes and its reduced operators, checked once per pass when a reflection
// first needs them.
inline void CheckSetup(BlockCall& c) {
  PhaseSetup& setup = *c.setup;
  const auto& params = g_refinable_parameters;
  const auto& index = params.phase_param[c.p];
  const int ls_count = c.ls_count;
  if (setup.checked_pass != pass_number || !setup.valid || setup.first_atom != c.first_atom ||
      setup.atom_count != c.atom_count || setup.ls_count != ls_count) {
    if (!SetupIsCurrent(setup, c.first_atom, c.atom_count, ls_count))
      BuildPhaseSetup(c.p, c.first_atom, c.atom_count, ls_count);
    if (!OperatorsAreCurrent(c.p)) ReduceOperators(c.p);
    RefreshSetFactors(setup);
    setup.phase_refined = setup.global_refined = 0;
    for (int m = 1; m <= kPhaseSlots && m < 64; ++m)
      if (Refined(index[m], ls_count)) setup.phase_refined |= std::uint64_t{1} << m;
    for (int m = 1; m <= kGlobalSlots && m < 64; ++m)
      if (Refined(params.global_param[m], ls_count)) setup.global_refined |= std::uint64_t{1} << m;
    setup.checked_pass = pass_number;
  }
  c.checked = true;
}

// Whether the block's reflections go in lanes (see LaneSums): a phase of isotropic atoms with
// few operators, whole rotations and coordinates that the fixed-point phases hold.
[[gnu::always_inline]] inline bool PhaseGoesInLanes(const BlockCall& c) {
  const PhaseSetup& setup = *c.setup;
  const OperatorSetup& reduced = *c.reduced;
  const int used = reduced.used;
  return used >= 1 && used <= kLaneOperators && used * c.atom_count <= kLanePhases &&
         (setup.flags & (kAniso | kBetas)) == 0 && reduced.whole_rotations && setup.fixed_coordinates;
}

// Lane sums: h′ = hR of each summed operator in every lane, as floats and as whole numbers,
// and h·t modulo 1 in units of 2^−32; max_phase gains the bound of each operator's phases.
[[gnu::always_inline]] inline void SetLaneOperators(const BlockCall& c, const BlockLanes& L, LaneWork& lw,
                                                    Lanes& max_phase) {
  const PhaseSetup& setup = *c.setup;
  const OperatorSetup& reduced = *c.reduced;
  const Lanes &h = L.h, &k = L.k, &l = L.l;
  for (int m = 0; m < reduced.used; ++m) {
    const auto& op = g_phase_operators.operator_[c.p][reduced.rows[m]];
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
}

// Lane sums: f of each of the phase's sets in every lane computed in lanes, kept per
// reflection while the phase's form factors stay the same; f″ is the same in every lane. The
// entry past the sets (atoms of unknown sets) is 0.
[[gnu::always_inline]] inline void SetLaneFormFactors(const BlockCall& c, const BlockLanes& L, LaneWork& lw,
                                                      LaneJob& job) {
  const PhaseSetup& setup = *c.setup;
  GeometryCache& cache = geometry_cache;
  const std::size_t r0 = static_cast<std::size_t>(c.r);
  const int sets = setup.set_count;
  static constexpr Lanes kNoFactor{};
  if (sets <= kKeptSets) {
    unsigned missing = 0;
    const int* const version = &cache.factor_version[r0];
    for (int n = 0; n < kBlock; ++n) missing |= static_cast<unsigned>(version[n] != setup.factor_version) << n;
    missing &= L.in_lanes;
    for (unsigned left = missing; left != 0; left &= left - 1) {
      const int n = std::countr_zero(left);
      for (int i = 0; i < sets; ++i) cache.Factor(i, r0 + static_cast<std::size_t>(n)) = SetFactor(setup, i, L.s2[n]);
      cache.factor_version[r0 + static_cast<std::size_t>(n)] = setup.factor_version;
    }
    for (int i = 0; i < sets; ++i) job.f[static_cast<std::size_t>(i)] = &cache.Factor(i, r0);
  } else {
    for (unsigned left = L.in_lanes; left != 0; left &= left - 1) {
      const int n = std::countr_zero(left);
      for (int i = 0; i < sets; ++i) lw.f[i][n] = SetFactor(setup, i, L.s2[n]);
    }
    for (int i = 0; i < sets; ++i) job.f[static_cast<std::size_t>(i)] = lw.f[i].data();
  }
  job.f[static_cast<std::size_t>(sets)] = kNoFactor.data();
  for (int i = 0; i < sets; ++i) job.f2[static_cast<std::size_t>(i)] = setup.f_double_prime[i];
  job.f2[static_cast<std::size_t>(sets)] = 0.0f;
}

// Lane sums: the structure-factor sums of the defined reflections that go in lanes (L.in_lanes:
// those that the centring translations do not extinguish and whose phases the vector reduction
// holds), by the lane kernel of the phase's kind, which the result gives.
[[gnu::always_inline]] inline int SumLanes(const BlockCall& c, BlockLanes& L, LaneJob& job) {
  const PhaseSetup& setup = *c.setup;
  const OperatorSetup& reduced = *c.reduced;
  const int used = reduced.used;
  LaneWork& lw = scratch.lane_work;
  job.lanes = &scratch.lanes;
  job.work = &lw;
  job.slopes = &scratch.lane_slopes;
  job.setup = &setup;
  job.base = c.first_atom;
  job.count = c.atom_count;
  job.operators = used;
  job.ls_count = c.ls_count;
  alignas(64) Lanes max_phase{};
  SetLaneOperators(c, L, lw, max_phase);
  alignas(64) Lanes factor;
  factor.fill(static_cast<float>(reduced.centrings) * reduced.pairs);
  if (reduced.centrings > 1) {
    for (int n = 0; n < L.count; ++n) {
      const float hkl[3] = {L.h[n], L.k[n], L.l[n]};
      factor[n] = CentringFactor(reduced, hkl) * reduced.pairs;
    }
  }
  // Loops the compiler turns into vector operations (comparisons as 1 : 0, no bools).
  alignas(64) std::array<int, kBlock> lane;
  for (int n = 0; n < kBlock; ++n)
    lane[n] = static_cast<int>((L.defined >> n) & 1u) & (factor[n] != 0.0f ? 1 : 0) &
              (max_phase[n] < kVectorPhaseLimit ? 1 : 0);
  int scaled = 0;
  unsigned in_lanes = 0;
  for (int n = 0; n < kBlock; ++n) in_lanes |= static_cast<unsigned>(lane[n]) << n;
  L.in_lanes = in_lanes;
  for (int n = 0; n < kBlock; ++n) scaled |= lane[n] & (factor[n] != 1.0f ? 1 : 0);
  for (int n = 0; n < kBlock; ++n) lw.factor[n] = lane[n] != 0 ? factor[n] : 1.0f;
  for (int n = 0; n < kBlock; ++n) lw.weight[n] = 2.0f * L.omega[n] * L.temperature[n] * L.pref[n];
  lw.s2 = L.s2;
  job.scaled = scaled != 0;
  SetLaneFormFactors(c, L, lw, job);
  if (c.ls_count > 0) {
    job.rows = in_lanes;
    job.row = block.row;  // only the rows of in_lanes are used
  }
  job.scatter = c.functions->scatter;
  const bool keep = job.rows != 0 && setup.slot_mask != 0;
  const int kind = (c.acentric ? kLaneAcentric : 0) | (setup.anomalous ? kLaneAnomalous : 0) | (keep ? kLaneKeep : 0) |
                   ((setup.flags & kPositions) != 0 ? kLanePositions : 0) | (used == 2 ? kLaneTwoOperators : 0);
  if (in_lanes != 0) kLaneFunctions[c.level]->sums[static_cast<std::size_t>(kind)](job);
  return kind;
}

// Lane slopes: the atom entries of the rows of the reflections in lanes (all 0 when no atom
// slot is refined), and the lanes' sums taken into the block's.
[[gnu::always_inline]] inline void SlopeLanes(const BlockCall& c, BlockLanes& L, const LaneJob& job, int kind) {
  const PhaseSetup& setup = *c.setup;
  const LaneWork& lw = *job.work;
  if ((kind & kLaneKeep) != 0) {
    const int slots = setup.interleave_slots;
    const int slope_kind = slots > 0 && setup.interleave_consecutive ? kConsecutiveKinds + ((kind & 3) | (slots - 1) << 2)
                                                                      : (kind & 3) | slots << 2;
    kLaneFunctions[c.level]->slopes[static_cast<std::size_t>(slope_kind)](job);
  } else {
    for (unsigned left = job.rows; left != 0; left &= left - 1)
      std::fill_n(job.row[static_cast<std::size_t>(std::countr_zero(left))] + 1, c.ls_count, 0.0f);
  }
  for (int n = 0; n < kBlock; ++n) {
    const bool lane = ((L.in_lanes >> n) & 1u) != 0;
    L.sum_ar[n] = lane ? lw.sum_ar[n] : 0.0f, L.sum_br[n] = lane ? lw.sum_br[n] : 0.0f;
    L.sum_ai[n] = lane ? lw.sum_ai[n] : 0.0f, L.sum_bi[n] = lane ? lw.sum_bi[n] : 0.0f;
  }
}

// Atom-wise: f and f″ of the phase's sets at the reflection's s² into the call's work area,
// taken from those kept for the reflection while the phase's form factors stay the same.
[[gnu::always_inline]] inline void SetAtomWiseFactors(const PhaseSetup& setup, ReflectionGeometry& geo,
                                                      const AtomPass& pass) {
  CallWork& work = *pass.work;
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
}

// Atom-wise: the terms of the summed operators for the reflection of lane n. With whole
// rotations the phase factors come from the phase's tables, which grow to the indices met, and
// the terms are kept for the reflection (the result; nullptr when they are not kept); else
// sin and cos of the phases, by the C library where they are too large for the vector
// reduction. Sets the pass's terms and tables and adds to `flags`.
[[gnu::always_inline]] inline const KeptTerms* SetAtomWiseTerms(const BlockCall& c, const BlockLanes& L, int n,
                                                               AtomPass& pass, int& flags) {
  const PhaseSetup& setup = *c.setup;
  const OperatorSetup& reduced = *c.reduced;
  CallWork& work = *pass.work;
  const int rr = c.r + n;
  const std::int32_t code = block.code[static_cast<std::size_t>(n)];
  const int hi = static_cast<int>(L.h[n]), ki = static_cast<int>(L.k[n]), li = static_cast<int>(L.l[n]);
  const float hkl[3] = {L.h[n], L.k[n], L.l[n]};
  constexpr int kLargestSpan = 512;
  const bool use_tables = reduced.whole_rotations && c.atom_count > 0;
  const bool exponents = use_tables || (flags & (kAniso | kBetas)) != 0;
  pass.terms = work.terms.data();
  if (use_tables) {
    if (kept_terms.empty()) kept_terms.resize(kMaxReflections + 1);
    const KeptTerms& entry = kept_terms[static_cast<std::size_t>(rr)];
    const PhaseTables& tables = phase_tables[c.p];
    if (tables.valid && entry.code == code && entry.operator_version == reduced.version && entry.span == tables.span &&
        entry.row_length == tables.row_length && entry.terms.size() == static_cast<std::size_t>(reduced.used)) {
      // terms, tables and flags as kept
      pass.terms = entry.terms.data();
      flags |= kTables;
      pass.table = tables.rows.data();
      pass.row_length = tables.row_length;
      return &entry;
    }
  }
  float max_phase = 0.0f;
  int span = 0;
  std::array<std::array<int, 3>, kMaxOperators> indices;
  for (int o = 0; o < reduced.used; ++o) {
    const auto& op = g_phase_operators.operator_[c.p][reduced.rows[o]];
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
  if (use_tables && span <= kLargestSpan) {
    PhaseTables& tables = phase_tables[c.p];
    // A table that grows doubles its span; one rebuilt for moved atoms keeps it (and with it
    // the rows of the kept terms).
    if (!tables.valid || tables.span < span)
      BuildPhaseTables(tables, c.first_atom, c.atom_count,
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
        const auto& ct = reduced.translation[o];
        TranslationFactor(t, hi * ct[0] + ki * ct[1] + li * ct[2]);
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
    return &entry;
  }
  if (use_tables) {  // indices past the tables' reach: the phases themselves
    for (int o = 0; o < reduced.used; ++o) {
      const OperatorTerms& t = work.terms[o];
      max_phase = std::max(max_phase, PhaseBound(setup, t.h1, t.h2, t.h3, t.ht));
    }
  }
  if (!(max_phase < kVectorPhaseLimit)) flags |= kWideTrig;
  return nullptr;
}

// Atom-wise: the reflection of lane n (defined, not computed in lanes) atom after atom, its
// sums into the lanes' and its atom entries into its row.
[[gnu::always_inline]] inline void ComputeAtomWise(BlockCall& c, BlockLanes& L, int n) {
  const int rr = c.r + n;
  const float hkl[3] = {L.h[n], L.k[n], L.l[n]};
  ReflectionGeometry& geo = geometry_cache.atom_wise[static_cast<std::size_t>(rr)];
  if (!c.checked) CheckSetup(c);
  const PhaseSetup& setup = *c.setup;
  const OperatorSetup& reduced = *c.reduced;
  const AtomFunctions& functions = *c.functions;
  CallWork& work = scratch.work;
  int flags = (c.acentric ? kAcentric : 0) | setup.flags;
  AtomPass pass;
  pass.lanes = &scratch.lanes;
  pass.work = &work;
  pass.d = work.d.data();
  pass.base = c.first_atom;  // lane of the phase's first atom
  pass.count = c.atom_count;
  pass.operators = reduced.used;
  pass.factor = CentringFactor(reduced, hkl) * reduced.pairs;
  pass.acentric = c.acentric;
  pass.s2 = L.s2[n];
  pass.setup = &setup;
  SetAtomWiseFactors(setup, geo, pass);
  functions.prepare(pass);
  const KeptTerms* const kept_entry = SetAtomWiseTerms(c, L, n, pass, flags);
  if (kept_entry != nullptr && kept_entry->products && (flags & (kAniso | kBetas | kWideTrig)) == 0)
    pass.products = &kept_entry->product_terms;
  if (c.atom_count > 0 && reduced.used > 0 && pass.factor != 0.0f) {
    functions.kernels[flags](pass);
  } else if (c.atom_count > 0) {
    // No operators, or a reflection that the centring translations extinguish: all sums 0.
    const std::size_t lanes_used =
        static_cast<std::size_t>((c.atom_count + kMaxLanes - 1) / kMaxLanes * kMaxLanes) * sizeof(float);
    std::memset(work.sum_a.data(), 0, lanes_used);
    std::memset(work.sum_b.data(), 0, lanes_used);
    for (int i = 0; i < 9; ++i) {
      std::memset(work.da[i].data(), 0, lanes_used);
      std::memset(work.db[i].data(), 0, lanes_used);
    }
  }
  L.sum_ar[n] = pass.sums[0], L.sum_br[n] = pass.sums[1], L.sum_ai[n] = pass.sums[2], L.sum_bi[n] = pass.sums[3];
  if (c.ls_count == 0) return;
  // Derivatives of the atom parameters.
  pass.weight = 2.0f * L.omega[n] * L.temperature[n] * L.pref[n];  // ρ = weight · w
  pass.derivative = block.row[static_cast<std::size_t>(n)];
  pass.ls_count = c.ls_count;
  functions.slopes(pass);
}

// Publishing: F² and the structure factor's real parts A and B of every lane into the block.
[[gnu::always_inline]] inline void PublishStructureFactors(BlockLanes& L) {
  ReflectionBlock& b = block;
  for (int n = 0; n < kBlock; ++n) {
    L.f_squared[n] = (L.sum_ar[n] * L.sum_ar[n] + L.sum_br[n] * L.sum_br[n] + L.sum_ai[n] * L.sum_ai[n] +
                      L.sum_bi[n] * L.sum_bi[n]) *
                     L.omega[n] * L.temperature[n] * L.pref[n];
    b.f_squared[n] = L.f_squared[n];
    b.sum_a[n] = L.sum_ar[n];
    b.sum_b[n] = L.sum_br[n];
  }
}

// The phase and global terms of a block: for each refined parameter, its least-squares index
// and its term in every lane.
constexpr int kMaxTerms = 32;
struct BlockTerms {
  std::array<int, kMaxTerms> index{};
  alignas(64) std::array<Lanes, kMaxTerms> term;
  int count = 0;
  // The next term's lanes for index q.
  Lanes& Next(int q) {
    index[static_cast<std::size_t>(count)] = q;
    return term[static_cast<std::size_t>(count++)];
  }
};

// Term adds: the terms of the phase and global parameters in every lane, in the order in which
// they are added to the entries.
[[gnu::always_inline]] inline void CollectTerms(const BlockCall& c, const BlockLanes& L, BlockTerms& terms) {
  const auto& params = g_refinable_parameters;
  const auto& v = params.phase_value[c.p];
  const auto& coef = params.phase_coef[c.p];
  const auto& index = params.phase_param[c.p];
  const Lanes& f_squared = L.f_squared;
  const Lanes &two_theta = L.two_theta, &tan_theta = L.tan_theta, &cos_theta = L.cos_theta, &lambda = L.lambda;
  const int count = L.count;
  const std::uint64_t phase_refined = c.setup->phase_refined, global_refined = c.setup->global_refined;
  const auto refined = [phase_refined](int m) { return ((phase_refined >> m) & 1u) != 0; };
  // coef · amount of phase slot m, global slot m.
  const auto add_phase = [&](int m, const auto& amount) {
    if (!refined(m)) return;
    Lanes& t = terms.Next(index[m]);
    for (int n = 0; n < kBlock; ++n) t[n] = coef[m] * amount(n);
  };
  const auto& gc = params.global_coef;
  const auto add_global = [&](int m, const auto& amount) {
    if (((global_refined >> m) & 1u) == 0) return;
    Lanes& t = terms.Next(params.global_param[m]);
    for (int n = 0; n < kBlock; ++n) t[n] = gc[m] * amount(n);
  };
  // The preferred-orientation parameter of slot m (value rm, squared cosines c, its factor).
  const auto add_orientation = [&](int m, float rm, const Lanes& cs, const Lanes& factor) {
    if (!refined(m)) return;
    Lanes& t = terms.Next(index[m]);
    for (int n = 0; n < count; ++n) {
      const float base = (1.0f - cs[n]) / rm + rm * rm * cs[n];
      t[n] = -(coef[m] * 1.5f * (2.0f * rm * cs[n] - (1.0f - cs[n]) / (rm * rm)) * std::pow(base, -2.5f) * f_squared[n] /
               factor[n]);
    }
  };
  if (L.direction_block) {
    add_orientation(kPhasePreferred1, v[kPhasePreferred1], L.c1, L.pref1);
    add_orientation(kPhasePreferred2, v[kPhasePreferred2], L.c2, L.pref2);
  }
  if (refined(kPhaseOverallB)) {
    Lanes& t = terms.Next(index[kPhaseOverallB]);
    for (int n = 0; n < kBlock; ++n) t[n] = -(2.0f * coef[kPhaseOverallB] * L.s2[n] * f_squared[n]);
  }
  if (refined(kPhaseScale)) {
    Lanes& t = terms.Next(index[kPhaseScale]);
    for (int n = 0; n < kBlock; ++n) t[n] = coef[kPhaseScale] * f_squared[n] / v[kPhaseScale];
  }
  if (c.anisotropy) {
    add_phase(kPhaseEta0, [&](int n) { return f_squared[n]; });
    add_phase(kPhaseEta1, [&](int n) { return std::sqrt(L.ca[n]) * f_squared[n]; });
  } else {
    add_phase(kPhaseEta0, [&](int n) { return f_squared[n] * 1.0f; });
    add_phase(kPhaseEta1, [&](int n) { return f_squared[n] * two_theta[n]; });
    add_phase(kPhaseEta2, [&](int n) { return f_squared[n] * (two_theta[n] * two_theta[n]); });
  }
  if (c.profile_code == 6) {
    add_phase(kPhaseEta0Right, [&](int n) { return f_squared[n] * 1.0f; });
    add_phase(kPhaseEta1Right, [&](int n) { return f_squared[n] * two_theta[n]; });
    add_phase(kPhaseEta2Right, [&](int n) { return f_squared[n] * (two_theta[n] * two_theta[n]); });
  }
  // The width's slopes in U, V, W are those of its Gaussian part √H²; the strain and size
  // terms add to the width but not to these slopes. Where a width stands at its least, the
  // terms that no longer move it have no slope.
  const auto add_width = [&](int m, const Lanes* factor, const Lanes& half, const Lanes& moves) {
    if (!refined(m)) return;
    Lanes& t = terms.Next(index[m]);
    for (int n = 0; n < kBlock; ++n)
      t[n] = moves[n] * (coef[m] * (factor ? (*factor)[n] : 1.0f) * f_squared[n] / (2.0f * half[n]));
  };
  add_width(kPhaseU, &L.tan2, L.gauss_width, L.gauss_moves);
  add_width(kPhaseV, &tan_theta, L.gauss_width, L.gauss_moves);
  add_width(kPhaseW, nullptr, L.gauss_width, L.gauss_moves);
  if (c.profile_code == 6) {
    add_width(kPhaseURight, &L.tan2, L.right_width, L.right_moves);
    add_width(kPhaseVRight, &tan_theta, L.right_width, L.right_moves);
    add_width(kPhaseWRight, nullptr, L.right_width, L.right_moves);
  }
  if (refined(kPhaseStrain)) {
    Lanes& t = terms.Next(index[kPhaseStrain]);
    for (int n = 0; n < kBlock; ++n)
      t[n] = L.width_moves[n] * (coef[kPhaseStrain] * kDegreesPerRadian * f_squared[n] * tan_theta[n] * 4.0f);
  }
  if (refined(kPhaseSize)) {
    Lanes& t = terms.Next(index[kPhaseSize]);
    for (int n = 0; n < kBlock; ++n)
      t[n] = L.width_moves[n] * (coef[kPhaseSize] * kDegreesPerRadian * lambda[n] * f_squared[n] / cos_theta[n]);
  }
  add_global(kGlobalZero, [&](int n) { return f_squared[n]; });
  add_global(kGlobalDisplacement, [&](int n) { return f_squared[n] * cos_theta[n]; });
  add_global(kGlobalSOverL, [&](int n) { return f_squared[n]; });
  add_global(kGlobalHOverL, [&](int n) { return f_squared[n]; });
  if ((phase_refined >> kPhaseG11) & 0x3Fu) {  // the metric g11 to g12
    alignas(64) Lanes position{};
    for (int n = 0; n < kBlock; ++n)
      position[n] =
          0.5f * f_squared[n] * kTwoThetaPerRadian * (lambda[n] * lambda[n] / 4.0f) / std::sqrt(L.sin2[n] * L.cos2[n]);
    const auto add_cell = [&](int m, const Lanes& u, const Lanes& w) {
      if (!refined(m)) return;
      Lanes& t = terms.Next(index[m]);
      for (int n = 0; n < kBlock; ++n) t[n] = coef[m] * (u[n] * w[n]) * position[n];
    };
    add_cell(kPhaseG11, L.h, L.h);
    add_cell(kPhaseG22, L.k, L.k);
    add_cell(kPhaseG33, L.l, L.l);
    add_cell(kPhaseG23, L.k, L.l);
    add_cell(kPhaseG13, L.h, L.l);
    add_cell(kPhaseG12, L.h, L.k);
  }
  const float lambda1 = g_engine_controls.wavelength[1];
  if (lambda1 > 0.0f)
    add_global(kGlobalWavelength, [&](int n) { return f_squared[n] * kTwoThetaPerRadian * tan_theta[n] / lambda1; });
  add_phase(kPhaseAsymmetry, [&](int n) { return f_squared[n]; });
}

// Term adds: the terms added to the entries of the defined reflections. One term per entry
// within a window of kTermWindow entries (inside the rows): by whole vectors of entries; else
// term by term.
[[gnu::always_inline]] inline void AddTermsToRows(const BlockCall& c, const BlockLanes& L, const BlockTerms& terms) {
  const ReflectionBlock& b = block;
  const auto& term_index = terms.index;
  const auto& term = terms.term;
  int q_low = term_index[0], q_high = term_index[0];
  for (int i = 1; i < terms.count; ++i) {
    q_low = std::min(q_low, term_index[static_cast<std::size_t>(i)]);
    q_high = std::max(q_high, term_index[static_cast<std::size_t>(i)]);
  }
  std::uint32_t entries = 0;
  bool distinct = q_high - q_low < kTermWindow && q_low + kTermWindow <= kMaxLsParameters + 1;
  for (int i = 0; i < terms.count && distinct; ++i) {
    const std::uint32_t bit = std::uint32_t{1} << (term_index[static_cast<std::size_t>(i)] - q_low);
    distinct = (entries & bit) == 0;
    entries |= bit;
  }
  if (distinct) {
    static constexpr Lanes kNoTerm{};
    TermJob job;
    job.terms.fill(kNoTerm.data());
    for (int i = 0; i < terms.count; ++i)
      job.terms[static_cast<std::size_t>(term_index[static_cast<std::size_t>(i)] - q_low)] =
          term[static_cast<std::size_t>(i)].data();
    job.q0 = q_low;
    job.entries = entries;
    job.lanes = L.defined;
    job.row = &b.row;
    kLaneFunctions[c.level]->add_terms(job);
    return;
  }
  for (int n = 0; n < L.count; ++n) {
    if (b.status[static_cast<std::size_t>(n)] != kDefined) continue;
    float* const derivative = b.row[static_cast<std::size_t>(n)];
    for (int i = 0; i < terms.count; ++i)
      derivative[term_index[static_cast<std::size_t>(i)]] += term[static_cast<std::size_t>(i)][n];
  }
}

// Computes the block from reflection r of phase p (its code checked by the caller), stage by
// stage; `level` is the instruction level of the caller.
[[gnu::always_inline]] inline void ComputeBlockBody(int r, int p, int first_atom, int atom_count, int ls_count,
                                                    int level) {
  BlockCall c;
  c.r = r, c.p = p, c.first_atom = first_atom, c.atom_count = atom_count, c.ls_count = ls_count, c.level = level;
  c.profile_code = g_engine_controls.profile_code;
  c.anisotropy = c.profile_code == 3 || c.profile_code == 5;
  c.acentric = g_phase_operators.centric_factor[p] != 2;
  c.setup = &setups[p];
  c.reduced = &operator_setups[p];
  c.functions = &Functions(atom_count, level);
  BlockLanes L;

  // Set-up.
  StartBlock(c, L);
  SetUpIndices(c, L);
  alignas(64) std::array<int, kBlock> undefined_orientation{};
  SetUpOrientation(c, L, undefined_orientation);
  SetUpAngles(c, L);
  SetUpStatus(c, L, undefined_orientation);
  SetUpPeakShape(c, L);
  SetUpRows(c, L);

  // Lane sums and lane slopes, where the phase allows lanes.
  if (L.defined != 0 && atom_count > 0) {
    CheckSetup(c);
    if (PhaseGoesInLanes(c)) {
      LaneJob job;
      const int kind = SumLanes(c, L, job);
      SlopeLanes(c, L, job, kind);
    }
  }
  // The defined reflections not computed in lanes.
  for (unsigned left = L.defined & ~L.in_lanes; left != 0; left &= left - 1) ComputeAtomWise(c, L, std::countr_zero(left));

  PublishStructureFactors(L);
  if (ls_count == 0 || !c.checked) return;

  // Term adds.
  BlockTerms terms;
  CollectTerms(c, L, terms);
  if (terms.count == 0) return;
  AddTermsToRows(c, L, terms);
}

// ComputeBlockBody for each instruction set (its loops over the lanes are vectorised for it).
void ComputeBlockBaseline(int r, int p, int first_atom, int atom_count, int ls_count) {
  ComputeBlockBody(r, p, first_atom, atom_count, ls_count, 0);
}
[[gnu::target("avx2")]] void ComputeBlockAvx2(int r, int p, int first_atom, int atom_count, int ls_count) {
  ComputeBlockBody(r, p, first_atom, atom_count, ls_count, 1);
}
[[gnu::target("avx512f,avx512vl,avx512dq")]] void ComputeBlockAvx512(int r, int p, int first_atom, int atom_count,
                                                                      int ls_count) {
  ComputeBlockBody(r, p, first_atom, atom_count, ls_count, 2);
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

// Publishing: reflection r, lane n of the block, into its profile row, its F², its phase
// sums and its slot of the derivative window (entries written ahead by the block are left);
// an undefined reflection gets F² = 0, zero derivative entries and its line in the listing.
void PublishReflection(int r, int n, std::int32_t code, int ls_count) {
  auto& rows = g_reflection_list;
  const ReflectionBlock& b = block;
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

}  // namespace

void CalcReflection(int r) {
  if (r < 1 || r > kMaxReflections) return;
  auto& rows = g_reflection_list;
  auto& controls = g_engine_controls;
  const std::int32_t code = rows.reflection_code[r];
  if (code < 0) return;
  const ReflectionCodeParts parts = DecodeReflectionCode(code);
  const int p = parts.phase;
  const int w = parts.wavelength;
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
    controls.eta[i] = v[kPhaseEta0 - 1 + i];
    controls.eta_right[i] = v[kPhaseEta0Right - 1 + i];
  }
  controls.strain = v[kPhaseStrain];
  controls.size = v[kPhaseSize];

  PublishReflection(r, n, code, ls_count);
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

// The reflection stage of a Fourier run: the reflections of phase 1, their coefficients for
// the chosen synthesis, their symmetry equivalents in one half of reciprocal space.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "console/console.h"
#include "fourier/fourier_synthesis.h"
#include "fourier/fourier_work.h"
#include "records/cell_records.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

constexpr float kCos30 = 0.866025f;

// The equivalents of one reflection.
struct Equivalents {
  // Entries count from 1, one per operator. An entry whose a and b are both zero counts as
  // dropped.
  std::array<std::array<int, 3 + 1>, kFourierMaxOperators + 1> hkl{};
  std::array<float, kFourierMaxOperators + 1> a{};
  std::array<float, kFourierMaxOperators + 1> b{};
};

bool IsPatterson(int type) { return type == kPattersonObserved || type == kPattersonCalculated; }

// The indices stored so far, in an open-addressing table: a reflection listed twice (or two
// listed rows that are symmetry equivalents, as 1 0 0 and 0 1 0 in P 32 2 1) is expanded once.
class StoredIndices {
 public:
  // Needed before the first use too: the array starts as zeros, which are not kEmpty, so a probe
  // for another key would find no free slot to stop at.
  void Clear() { keys_.fill(kEmpty); }
  bool Contains(const std::array<int, 3 + 1>& hkl) const { return keys_[Find(Key(hkl))] != kEmpty; }
  void Add(const std::array<int, 3 + 1>& hkl) {
    const std::uint32_t key = Key(hkl);
    keys_[Find(key)] = key;
  }

 private:
  // Three times the expanded store, a power of two: the probe always ends.
  static constexpr std::size_t kSlots = 65536;
  static_assert(kSlots > 3 * kFourierMaxExpanded);
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static std::uint32_t Key(const std::array<int, 3 + 1>& hkl) {
    // Indices of a map run stay far inside -1023..1023.
    const auto part = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, -1023, 1023) + 1023); };
    // The top bit of h's part is shifted out, so keys stay distinct only while h is not negative,
    // as ExpandReflection stores it: h = 0..1023 still gives 1024 different values. The l part is
    // at most 2046, so no key equals kEmpty.
    return (part(hkl[1]) << 22) | (part(hkl[2]) << 11) | part(hkl[3]);
  }
  std::size_t Find(std::uint32_t key) const {
    // The slot count is a power of two, so the mask acts as a modulo, both here and where the
    // probe wraps.
    std::size_t slot = (key * 2654435761u) & (kSlots - 1);
    while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  std::array<std::uint32_t, kSlots> keys_{};
};

StoredIndices g_stored_indices;

// Expands one reflection and stores its distinct equivalents. False (after the console line)
// when the store is full.
bool ExpandReflection(int h, int k, int l, float stol, float a, float b, float scale) {
  FourierWork& w = g_fourier_work;
  if (a == 0.0f && b == 0.0f) return true;
  if (stol > w.stol_max || stol < w.stol_min) return true;

  static Equivalents eq;
  const bool patterson = IsPatterson(w.synthesis_type);
  const int count = w.operator_count;
  for (int n = 1; n <= count; ++n) {
    const auto& r = w.index_matrices[static_cast<std::size_t>(n)];
    const auto& t = w.shifts[static_cast<std::size_t>(n)];
    auto& e = eq.hkl[static_cast<std::size_t>(n)];
    for (int i = 1; i <= 3; ++i) e[i] = r[i][1] * h + r[i][2] * k + r[i][3] * l;
    float ea = a;
    float eb = 0.0f;
    // A Patterson coefficient has no phase, so the operators' translations do not affect it and b
    // stays 0.
    if (!patterson) {
      // The shifts count in twelfths of a cycle, so m is the phase change of this equivalent in
      // the same unit.
      int m = e[1] * t[1] + e[2] * t[2] + e[3] * t[3];
      float c = 1.0f, s = 0.0f;
      PhaseShiftCosSin(c, s, m);
      ea = a * c - b * s;
      eb = a * s + b * c;
    }
    // Keeps the half with h > 0, or h = 0 and k > 0, or h = k = 0 and l >= 0. The opposite
    // reflection has the conjugate coefficient, so (-1, 2, 3) becomes (1, -2, -3) with the sign of
    // b changed.
    if (e[1] < 0 || (e[1] == 0 && (e[2] < 0 || (e[2] == 0 && e[3] < 0)))) {
      for (int i = 1; i <= 3; ++i) e[i] = -e[i];
      eb = -eb;
    }
    eq.a[static_cast<std::size_t>(n)] = ea;
    eq.b[static_cast<std::size_t>(n)] = eb;
  }
  // The first of equal indices survives.
  for (int n = 1; n <= count; ++n) {
    const std::size_t un = static_cast<std::size_t>(n);
    if (eq.a[un] == 0.0f && eq.b[un] == 0.0f) continue;
    for (int j = n + 1; j <= count; ++j) {
      const std::size_t uj = static_cast<std::size_t>(j);
      if (eq.hkl[uj] == eq.hkl[un]) eq.a[uj] = eq.b[uj] = 0.0f;
    }
  }
  // A reflection whose equivalents are stored already (an earlier row of the same orbit)
  // adds nothing.
  for (int n = 1; n <= count; ++n) {
    const std::size_t un = static_cast<std::size_t>(n);
    // Tested for the whole orbit before anything is stored, so a repeated row cannot add part of
    // its equivalents a second time.
    if (!(eq.a[un] == 0.0f && eq.b[un] == 0.0f) && g_stored_indices.Contains(eq.hkl[un])) return true;
  }
  for (int n = 1; n <= count; ++n) {
    const std::size_t un = static_cast<std::size_t>(n);
    if (eq.a[un] == 0.0f && eq.b[un] == 0.0f) continue;
    if (w.expanded_count == kFourierMaxExpanded) {
      WriteConsoleLine(" Too many expanded reflections");
      return false;
    }
    const int stored = ++w.expanded_count;
    const auto& e = eq.hkl[un];
    g_stored_indices.Add(e);
    w.expanded_hkl[static_cast<std::size_t>(stored)] = e;
    w.coef_a[static_cast<std::size_t>(stored)] = eq.a[un] * scale;
    w.coef_b[static_cast<std::size_t>(stored)] = eq.b[un] * scale;
    for (int i = 1; i <= 3; ++i) {
      // Odd entries hold the maxima and even ones the minima of h, k and l. They start at 0, so
      // the ranges always include 0; the summation sizes its stores from them.
      if (e[i] > w.index_range[2 * i - 1]) w.index_range[2 * i - 1] = e[i];
      if (e[i] < w.index_range[2 * i]) w.index_range[2 * i] = e[i];
    }
  }
  return true;
}

}  // namespace

void PhaseShiftCosSin(float& cosine, float& sine, int& m) {
  static constexpr float kCos[12] = {1.0f, kCos30, 0.5f, 0.0f, -0.5f, -kCos30, -1.0f, -kCos30, -0.5f, 0.0f, 0.5f, kCos30};
  static constexpr float kSin[12] = {0.0f, 0.5f, kCos30, 1.0f, kCos30, 0.5f, 0.0f, -0.5f, -kCos30, -1.0f, -kCos30, -0.5f};
  // The remainder keeps the sign of m, so -4 stays -4 and becomes 8 by the next line: cosine -0.5,
  // sine -0.866025.
  m %= 12;
  if (m < 0) m += 12;
  cosine = kCos[m];
  sine = kSin[m];
}

void ReadNoReflection(std::span<int, 4> integers, std::span<float, 7> reals) {
  // 999 is the end mark the reading loop tests, so an unknown synthesis type or an absent file
  // ends it at once.
  integers[0] = 999;
  for (float& r : reals) r = 0.0f;
}

void ReadExpandReflections(int& status) {
  FourierWork& w = g_fourier_work;
  status = 0;
  w.expanded_count = 0;
  w.index_range = {};
  g_stored_indices.Clear();
  int read_count = 0;
  // The factor 2 stands for the half of reciprocal space that is not stored.
  const float scale = 2.0f / w.cell_volume;
  const int type = w.synthesis_type;
  const bool known_type = type >= kPattersonObserved && type <= kFourierDifference;

  if (w.f000 != 0.0f && known_type && type != kFourierDifference) {
    // The origin is its own opposite, so half of it is entered against the doubled scale: f000 =
    // 100 gives 50 * 2 / V = 100 / V. For a Patterson map, 2 * 50 * 50 * 2 / V = 10000 / V, the
    // square over V.
    const float half = w.f000 / 2.0f;
    const float a = IsPatterson(type) ? 2.0f * half * half : half;
    if (!ExpandReflection(0, 0, 0, 0.0f, a, 0.0f, scale)) {
      status = 1;
      return;
    }
  }

  std::array<int, 4> ints{};
  std::array<float, 7> reals{};
  float previous_two_theta = 0.0f;
  while (true) {
    if (known_type && g_fourier_files.reflection_file != nullptr) {
      ReadReflectionLine(*g_fourier_files.reflection_file, g_fourier_files.reflection_line, ints, reals);
    } else {
      ReadNoReflection(ints, reals);
    }
    const float two_theta = reals[6];
    // Two-theta must not fall along the list: a drop of more than 0.1, as from 60 to 40, ends the
    // reading, while smaller ones are tolerated.
    if (two_theta < previous_two_theta - 0.1f) break;
    if (ints[0] == 999) break;
    if (ints[3] > 1) break;
    previous_two_theta = two_theta;
    ++read_count;
    const float observed = reals[0];
    const float sigma = reals[1];
    // Weak reflections are left out but still count as read: with a cut of 3 and sigma 2, an
    // observed 5 is below 6 and is skipped.
    if (sigma <= 0.0f || observed < w.sigma_cut * sigma) continue;

    // Amplitudes are roots of the intensities. A negative observed value enters by its magnitude,
    // a negative calculated one as 0.
    const float io = std::sqrt(std::fabs(observed) + 1.0e-15f);
    const float ic = std::sqrt(std::fmax(reals[3] + 1.0e-15f, 0.0f));
    const float cos_phase = reals[4];
    const float sin_phase = reals[5];
    float a = 0.0f, b = 0.0f;
    switch (type) {
      case kPattersonObserved: a = observed; break;
      case kPattersonCalculated: a = reals[3]; break;
      case kFourierObserved: a = io * cos_phase, b = io * sin_phase; break;
      case kFourierCalculated: a = ic * cos_phase, b = ic * sin_phase; break;
      // Only the difference synthesis gets here, since an unknown type has left the loop at the
      // end mark.
      default: a = (io - ic) * cos_phase, b = (io - ic) * sin_phase; break;
    }
    if (!ExpandReflection(ints[0], ints[1], ints[2], reals[2], a, b, scale)) {
      status = 1;
      return;
    }
  }

  if (w.expanded_count == 0) {
    WriteConsoleLine(" No expanded reflections ");
    status = 1;
    return;
  }
  static const Layout read_layout("(I6,' reflections read')");
  static const Layout expanded_layout("(I6,' expanded reflections')");
  WriteConsoleLine(FormatFields(read_layout, {read_count}));
  WriteConsoleLine(FormatFields(expanded_layout, {w.expanded_count}));
}

}  // namespace torval

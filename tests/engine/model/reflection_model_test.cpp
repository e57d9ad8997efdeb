/*
 * Checks CalcReflection, which turns a packed reflection code and the engine's global state into a
 * row of F², angle, widths and shape plus a slot of derivatives. Structures are read once from a
 * data file; Install copies one into the globals as phase 1, a test then changes values or marks
 * parameters as refined, Compute packs the indices and runs the row, and small accessors read it
 * back. Install starts from cleared state, so marks and profile settings must follow it. Expected
 * values come from the reference file, double-precision sums, central differences, closed
 * formulas, or other calls of the same function.
 */
#include "engine/model/reflection_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/listing.h"
#include "engine/state.h"
#include "support/test_support.h"

namespace torval {
namespace {

// ---------------------------------------------------------------------------------------
// Test structures written by tools/make_structure_factors.py.

struct Atom {
  // Counts from 1 into Structure::sets, and goes unchanged into NTYP; FormFactor subtracts 1 to
  // index the vector. The default 0 names no set.
  int set = 0;
  std::array<float, 3> xyz{};
  float b = 0.0f, occ = 0.0f;
  // Order 11 22 33 12 13 23: FriedelMean pairs entry 3 with h·k, entry 4 with h·l and entry 5 with
  // k·l. This differs from the order of Structure::metric, whose mixed terms run 23 13 12.
  std::array<float, 6> beta{};
};
struct Reference {
  int h = 0, k = 0, l = 0;
  // two_theta is in degrees and phase in radians. A negative phase means that there is none to
  // compare, and the reference test then skips that check.
  double two_theta = 0.0, f_squared = 0.0, phase = 0.0;
};
struct Structure {
  std::string name;
  // The mixed entries already carry the factor 2 of the symmetric product: 1/d² adds g23·k·l once,
  // not twice.
  std::array<float, 6> metric{};  // g11 g22 g33 g23 g13 g12
  float wavelength = 0.0f;
  // 2 for a centrosymmetric group, 1 otherwise. It does not shorten the operator list: FriedelMean
  // sums the list as it stands and never reads this value, so the inversion images must be among
  // the operators.
  int centric = 1;
  // Three rows of four, row by row: the rotation is at 0-2, 4-6 and 8-10, the translation at 3, 7
  // and 11, in fractions of the cell edges.
  std::vector<std::array<float, 12>> operators;
  // a1 b1 a2 b2 a3 b3 a4 b4 c, the coefficients that FormFactor sums as c + Σ a·exp(−b·s²).
  std::vector<std::array<float, 9>> sets;
  std::vector<Atom> atoms;
  std::vector<Reference> reflections;
};

// Reads the data file at the first call and keeps the result for the life of the program, so
// references handed out by Find stay valid. The parser goes word by word: a keyword decides how
// many values follow, and a word it does not know is passed over. A file that cannot be opened
// gives an empty list, which the size check in MatchesIndependentStructureFactors and the failure
// in Find bring to light.
const std::vector<Structure>& Structures() {
  static const std::vector<Structure> structures = [] {
    std::vector<Structure> out;
    std::ifstream in(test::DataPath("model/structure_factors.txt"));
    std::string word;
    while (in >> word) {
      // The mark must stand alone as a word to open a comment; the rest of its line is read into
      // `word` and dropped.
      if (word == "#") {
        std::getline(in, word);
      } else if (word == "STRUCTURE") {
        // Later keywords fill out.back(), so a STRUCTURE line has to come before any of them:
        // back() of an empty vector is undefined.
        out.emplace_back();
        in >> out.back().name;
      } else if (word == "CELL") {
        // The six cell values are read and dropped; the calculations here take the reciprocal
        // metric from the METRIC entry.
        float skip;
        for (int i = 0; i < 6; ++i) in >> skip;
      } else if (word == "METRIC") {
        for (float& g : out.back().metric) in >> g;
      } else if (word == "WAVELENGTH") {
        in >> out.back().wavelength;
      } else if (word == "CENTRIC") {
        in >> out.back().centric;
      } else if (word == "OPERATORS") {
        int n = 0;
        in >> n;
        out.back().operators.resize(n);
        for (auto& op : out.back().operators)
          for (float& x : op) in >> x;
      } else if (word == "SETS") {
        int n = 0;
        in >> n;
        out.back().sets.resize(n);
        // A label stands before the nine coefficients of each set and is dropped. Atoms refer to a
        // set by its place in this list, so the order of the sets matters.
        for (auto& set : out.back().sets) {
          in >> word;
          for (float& x : set) in >> x;
        }
      } else if (word == "ATOMS") {
        int n = 0;
        in >> n;
        out.back().atoms.resize(n);
        for (auto& a : out.back().atoms) {
          in >> a.set >> a.xyz[0] >> a.xyz[1] >> a.xyz[2] >> a.b >> a.occ;
          for (float& x : a.beta) in >> x;
        }
      } else if (word == "REFLECTIONS") {
        int n = 0;
        in >> n;
        out.back().reflections.resize(n);
        for (auto& r : out.back().reflections) in >> r.h >> r.k >> r.l >> r.two_theta >> r.f_squared >> r.phase;
      }
    }
    return out;
  }();
  return structures;
}

// An unknown name fails the test without ending it, and returns an empty structure so that the
// caller still holds a valid reference. The empty one is static because the reference outlives the
// call.
const Structure& Find(const std::string& name) {
  for (const auto& s : Structures())
    if (s.name == name) return s;
  ADD_FAILURE() << "no structure " << name;
  static const Structure empty;
  return empty;
}

// Packs phase, wavelength number and indices into one number: w takes two bits above three bytes,
// each holding an index plus 128. Code(1, 1, 2, -1, 3) runs 5, then 5·256 + 130 = 1410, then
// 1410·256 + 127 = 361087, then 361087·256 + 131 = 92438403. An index outside −128 to 127, or w
// above 3, would spill into the neighbouring field.
std::int32_t Code(int p, int w, int h, int k, int l) {
  return ((((p * 4 + w) * 256 + 128 + h) * 256 + 128 + k) * 256 + 128 + l);
}

// A run with `s` as phase 1: scale 1, preferred-orientation parameters 1 (no correction),
// profile 1, one wavelength, nothing refined.
void Install(const Structure& s) {
  // Clearing first drops the marks, profile and operators of the test before. It also drops
  // whatever the caller has set, which is why f′, f″, parameter indices and directions are set
  // after Install throughout these tests.
  ClearEngineCommons();
  auto& v = g_refinable_parameters.phase_value[1];
  v[kPhaseScale] = 1.0f;
  // Relies on the six metric slots being consecutive from kPhaseG11 in the order 11 22 33 23 13
  // 12, the order of Structure::metric.
  for (int i = 0; i < 6; ++i) v[kPhaseG11 + i] = s.metric[i];
  v[kPhasePreferred1] = v[kPhasePreferred2] = v[kPhaseAsymmetry] = 1.0f;
  // With U, V, strain and size at 0 this gives a width of √0.01 = 0.1 at every angle.
  v[kPhaseW] = 0.01f;
  g_engine_controls.profile_code = 1;
  g_engine_controls.phase_count = 1;
  g_engine_controls.wavelength[1] = s.wavelength;
  g_refinable_parameters.wavelength_weight[1] = 1.0f;
  g_phase_operators.operator_count[1] = static_cast<int>(s.operators.size());
  g_phase_operators.centric_factor[1] = s.centric;
  // The engine's arrays count from 1 in phase, operator and element, so each subscript moves up by
  // one. The translations at 3, 7 and 11 here end up at 4, 8 and 12 there.
  for (std::size_t n = 0; n < s.operators.size(); ++n)
    for (int i = 0; i < 12; ++i) g_phase_operators.operator_[1][n + 1][i + 1] = s.operators[n][i];
  for (std::size_t t = 0; t < s.sets.size(); ++t)
    for (int i = 0; i < 9; ++i) g_scattering_factors.form_factor[t + 1][i + 1] = s.sets[t][i];
  g_pattern_setup.atoms_in_phase[1] = static_cast<int>(s.atoms.size());
  for (std::size_t j = 0; j < s.atoms.size(); ++j) {
    auto& a = g_refinable_parameters.atom_value[j + 1];
    const Atom& atom = s.atoms[j];
    a[kAtomX] = atom.xyz[0];
    a[kAtomY] = atom.xyz[1];
    a[kAtomZ] = atom.xyz[2];
    a[kAtomB] = atom.b;
    a[kAtomOccupancy] = atom.occ;
    // Copied in one run from kAtomBeta11, so the order of Atom::beta has to be that of the
    // engine's beta slots.
    for (int i = 0; i < 6; ++i) a[kAtomBeta11 + i] = atom.beta[i];
    g_refinable_parameters.NTYP[j + 1] = atom.set;
  }
}

// Puts h k l (phase 1, wavelength w) into row r and computes it.
void Compute(int r, int h, int k, int l, int w = 1) {
  g_reflection_list.reflection_code[r] = Code(1, w, h, k, l);
  CalcReflection(r);
}

float FSquared(int r) { return g_reflection_list.f_squared[r]; }
float Column(int r, int c) { return g_reflection_list.reflection_profile[r][c]; }
// Entry q of row r lies in slot r % 1024 + 1, so row 1023 uses slot 1024 and row 1024 uses slot 1.
// Rows 1024 apart share a slot; an entry must be read before such a row is computed.
float Entry(int r, int q) { return g_derivative_window.derivative[r % 1024 + 1][q]; }

// The form factor f0 of set `set`, counted from 1, at s² = sin²θ/λ². Computed in double, it serves
// as a reference for the single-precision results of the engine.
double FormFactor(const Structure& s, int set, double s2) {
  const auto& c = s.sets[set - 1];
  double f = c[8];
  for (int i = 0; i < 4; ++i) f += c[2 * i] * std::exp(-c[2 * i + 1] * s2);
  return f;
}

// The shorter way round the circle between two angles in radians. Phases of 0.001 and 6.283 differ
// by 6.282 as numbers but by 2π − 6.282 ≈ 0.0012 as angles, which is how a phase near 0 has to be
// judged.
double CircularDistance(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2.0 * M_PI);
  return std::min(d, 2.0 * M_PI - d);
}

// The mean of |F(h)|² and |F(−h)|² of `s` with the live f′ and f″ of its sets, each summed in
// double over every atom and operator (f = f0 + f′ + i f″).
double FriedelMean(const Structure& s, int h, int k, int l) {
  // Neither the scale, the wavelength weight nor preferred orientation enters here. The result
  // equals the engine's F² as long as these stay at the 1 that Install gives them.
  const auto& sf = g_scattering_factors;
  const auto& g = s.metric;
  // 1/d² from the metric, divided by 4, is sin²θ/λ², so no wavelength is needed.
  const double s2 = (g[0] * h * h + g[1] * k * k + g[2] * l * l + g[3] * k * l + g[4] * h * l + g[5] * h * k) / 4.0;
  double mean = 0.0;
  // The sign turns all the indices, and with them the translation part of the phase, to −h.
  // Without f″ both signs give the same |F|²; with it they may differ, which is why both are
  // summed.
  for (const int sign : {1, -1}) {
    double re = 0.0, im = 0.0;
    for (const Atom& a : s.atoms) {
      const double w = a.occ * std::exp(-a.b * s2);
      const double f = FormFactor(s, a.set, s2) + sf.f_prime[a.set], f2 = sf.f_double_prime[a.set];
      for (const auto& op : s.operators) {
        // The phase h·(R x + t) is summed in turns as (h R)·x + h·t and gets its factor 2π only in
        // the sine and cosine. The rotated indices hh are kept because the anisotropic exponent
        // needs them too.
        double hh[3], phase = sign * (h * op[3] + k * op[7] + l * op[11]);
        for (int i = 0; i < 3; ++i) {
          hh[i] = sign * (h * op[i] + k * op[4 + i] + l * op[8 + i]);
          phase += hh[i] * a.xyz[i];
        }
        const auto& b = a.beta;
        // The tensor belongs to the atom as listed. Using the rotated indices with it gives the
        // same exponent as rotating the tensor with the atom's image and keeping h k l. The mixed
        // terms count twice because beta holds only one of each symmetric pair.
        const double ex = b[0] * hh[0] * hh[0] + b[1] * hh[1] * hh[1] + b[2] * hh[2] * hh[2] + 2 * b[3] * hh[0] * hh[1] +
                          2 * b[4] * hh[0] * hh[2] + 2 * b[5] * hh[1] * hh[2];
        const double tau = std::exp(-ex), c = std::cos(2 * M_PI * phase), sn = std::sin(2 * M_PI * phase);
        // The product (f + i f″)(cos + i sin), split into its real part f·cos − f″·sin and its
        // imaginary part f·sin + f″·cos.
        re += w * tau * (f * c - f2 * sn);
        im += w * tau * (f * sn + f2 * c);
      }
    }
    mean += 0.5 * (re * re + im * im);
  }
  return mean;
}

// ---------------------------------------------------------------------------------------
// F², 2θ and the phase angle against the independent calculation.

TEST(CalcReflection, MatchesIndependentStructureFactors) {
  // Stops a missing or shortened data file from passing the test with an empty loop.
  ASSERT_GE(Structures().size(), 7u);
  for (const Structure& s : Structures()) {
    Install(s);
    double largest = 0.0;
    // The strongest reflection sets the absolute part of the tolerance. Where large terms cancel,
    // a weak F² keeps their rounding error, and a purely relative limit would fail it: with a
    // largest F² of 10000, a reference of 0 still allows 0.02.
    for (const auto& ref : s.reflections) largest = std::max(largest, ref.f_squared);
    int r = 0;
    for (const auto& ref : s.reflections) {
      Compute(++r, ref.h, ref.k, ref.l);
      const std::string where = s.name + " " + std::to_string(ref.h) + " " + std::to_string(ref.k) + " " + std::to_string(ref.l);
      EXPECT_NEAR(FSquared(r), ref.f_squared, 2e-5 * ref.f_squared + 2e-6 * largest) << where;
      EXPECT_NEAR(Column(r, 2), ref.two_theta, 2e-4) << where;
      if (ref.phase >= 0.0) {
        EXPECT_LT(CircularDistance(ReflectionPhaseAngle(r), ref.phase), 2e-3) << where;
      }
      const float phase = ReflectionPhaseAngle(r);
      EXPECT_TRUE(phase >= 0.0f && phase <= 6.2831855f) << where;
      // The structure factor of a centrosymmetric group is real here, so its phase is 0 or π. The
      // third value, π/2, is the one given when there is no amplitude, as
      // PhaseWithoutAtomsHasNoIntensity shows.
      if (s.centric == 2) {
        EXPECT_TRUE(phase == 0.0f || phase == 3.1415927f || phase == 1.5707964f) << where;
      }
    }
  }
}

// With f′ and f″ the intensity is the mean of |F(h)|² and |F(−h)|², each summed in double
// over every atom and operator (FriedelMean); the slope of a coordinate follows it.
TEST(CalcReflection, AnomalousTermsGiveTheFriedelMean) {
  for (const char* name : {"P1_40", "P21c_aniso"}) {
    const Structure& s = Find(name);
    Install(s);
    auto& sf = g_scattering_factors;
    // Set after Install, which would clear them. The two sets get different terms, so f″ does not
    // act as one common factor on the whole sum.
    sf.f_prime[1] = -0.4f, sf.f_double_prime[1] = 0.9f;
    sf.f_double_prime[2] = 0.25f;
    const int hkl[][3] = {{1, 0, 0}, {1, 1, 0}, {2, -1, 1}, {0, 2, 3}, {3, 1, -2}};
    int r = 0;
    for (const auto& m : hkl) {
      Compute(++r, m[0], m[1], m[2]);
      const double want = FriedelMean(s, m[0], m[1], m[2]);
      EXPECT_NEAR(FSquared(r), want, 2e-5 * want + 1e-3) << name << " " << m[0] << m[1] << m[2];
    }
    // The x slope of atom 1 (set 1) against a central difference.
    g_engine_controls.ls_param_count = 1;
    // With coefficient 1 the entry is the plain slope of F² in x, directly comparable with a
    // difference quotient.
    g_refinable_parameters.atom_param[1][kAtomX] = 1, g_refinable_parameters.atom_coef[1][kAtomX] = 1.0f;
    // (Each call on a lower row starts a new pass, in which the changed atom is seen.)
    Compute(9, 2, 1, -1);
    const float slope = Entry(9, 1);
    const double at = FSquared(9);
    float& x = g_refinable_parameters.atom_value[1][kAtomX];
    const float centre = x, step = 1e-4f;
    x = centre + step;
    Compute(8, 2, 1, -1);
    const double up = FSquared(8);
    x = centre - step;
    Compute(7, 2, 1, -1);
    const double down = FSquared(7);
    x = centre;
    // Divides by the distance between the two coordinates as they were rounded to float, not by
    // 2·step. With a step of 1e-4 the rounding of the coordinate is a visible part of the step.
    const double difference = (up - down) / (static_cast<double>(centre + step) - (centre - step));
    // A reflection that does not respond to the coordinate would let an entry of 0 pass, so the
    // comparison has to have something to measure.
    ASSERT_NE(difference, 0.0) << name;
    EXPECT_NEAR(slope, difference, 2e-3 * std::fabs(difference) + 1e-3 * at) << name;
  }
}

// Small phases (few atoms, one or two operators summed) are computed with the reflections of a
// block side by side: F² against the Friedel mean summed in double, and the slopes of x, B and
// occupancy against central differences, for acentric and centrosymmetric groups with f″.
TEST(CalcReflection, SmallPhasesMatchDirectSums) {
  // Row by row as in Structure::operators, with the translation as the fourth number of each row.
  // The glide is the inversion of screw_c: (−x, y+½, −z+½) becomes (x, −y−½, z−½), the same as (x,
  // −y+½, z+½) apart from whole cells.
  const std::array<float, 12> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const std::array<float, 12> inversion = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0};
  const std::array<float, 12> screw = {-1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, -1, 0};
  const std::array<float, 12> screw_c = {-1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, -1, 0.5f};
  const std::array<float, 12> glide = {1, 0, 0, 0, 0, -1, 0, 0.5f, 0, 0, 1, 0.5f};
  struct Group {
    const char* name;
    int centric;
    std::vector<std::array<float, 12>> operators;
  };
  const Group groups[] = {{"P 1", 1, {identity}},
                          {"P -1", 2, {identity, inversion}},
                          {"P 21", 1, {identity, screw}},
                          {"P 21/c", 2, {identity, screw_c, inversion, glide}}};
  for (const Group& group : groups) {
    // A copy, since Structures() is shared by all tests and the atoms, operators and centric
    // factor are changed here.
    Structure s = Find("P1_40");
    s.atoms.resize(12);
    // Coordinates outside 0 to 1 are the same positions.
    s.atoms[5].xyz[0] -= 2.0f, s.atoms[7].xyz[2] += 3.0f;
    s.operators = group.operators;
    s.centric = group.centric;
    // Gathers what has to be set again after each Install: the anomalous terms and the marks on
    // atom 3, with x, B and occupancy at indices 1, 2 and 3. It is run again before every slope,
    // so each starts from unshifted values.
    const auto install = [&] {
      Install(s);
      auto& sf = g_scattering_factors;
      sf.f_prime[1] = -0.4f, sf.f_double_prime[1] = 0.9f;
      sf.f_double_prime[2] = 0.25f;
      auto& p = g_refinable_parameters;
      for (int m : {kAtomX, kAtomB, kAtomOccupancy}) {
        p.atom_param[3][m] = m == kAtomX ? 1 : m == kAtomB ? 2 : 3, p.atom_coef[3][m] = 1.0f;
      }
      g_engine_controls.ls_param_count = 3;
    };
    install();
    // Twenty reflections in one run of calls (two blocks), some extinguished by the screw axis.
    const int hkl[][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, -1, 1}, {0, 2, 3}, {3, 1, -2}, {0, 3, 0},
                          {1, -2, 2}, {4, 0, 1}, {2, 2, -1}, {0, 5, 0}, {3, -3, 1}, {1, 4, 2}, {5, 1, 0},
                          {2, 0, -4}, {0, 1, 5}, {4, -2, 3}, {3, 3, 3}, {6, -1, 0}, {1, 6, -2}};
    std::vector<double> want;
    double largest = 0.0;
    // emplace_back returns the element it has just added, so one loop both fills the list of
    // wanted values and finds the largest.
    for (const auto& m : hkl) largest = std::max(largest, want.emplace_back(FriedelMean(s, m[0], m[1], m[2])));
    int r = 0;
    // All codes are in place before the first call, because a call may compute the reflections
    // after its own row along with it. Filling the rows one at a time through Compute would not
    // exercise that.
    for (const auto& m : hkl) g_reflection_list.reflection_code[++r] = Code(1, 1, m[0], m[1], m[2]);
    for (r = 1; r <= static_cast<int>(want.size()); ++r) {
      CalcReflection(r);
      EXPECT_NEAR(FSquared(r), want[static_cast<std::size_t>(r - 1)], 2e-5 * want[static_cast<std::size_t>(r - 1)] + 2e-6 * largest)
          << group.name << " reflection " << r;
    }
    // Each slope of atom 3 against a central difference (each call on a lower row starts a new
    // pass, in which the changed atom is seen).
    const int m_of[3] = {kAtomX, kAtomB, kAtomOccupancy};
    // x needs a small step because F² changes quickly and not linearly with it. B and occupancy
    // act more gently and take larger steps, so that the change stands clear of single-precision
    // rounding.
    const float step_of[3] = {1e-3f, 2e-2f, 1e-2f};
    for (int i = 0; i < 3; ++i) {
      // Each parameter takes three rows going down: 19, 18, 17 for x, then 16, 15, 14 for B and
      // 13, 12, 11 for occupancy. The numbers fall throughout, which is what makes each call start
      // a new pass.
      const int row = 19 - 3 * i;
      install();
      Compute(row, 2, 1, -1);
      const float slope = Entry(row, i + 1);
      const double at = FSquared(row);
      float& value = g_refinable_parameters.atom_value[3][m_of[i]];
      const float centre = value, step = step_of[i];
      value = centre + step;
      Compute(row - 1, 2, 1, -1);
      const double up = FSquared(row - 1);
      value = centre - step;
      Compute(row - 2, 2, 1, -1);
      const double down = FSquared(row - 2);
      value = centre;
      const double difference = (up - down) / (static_cast<double>(centre + step) - (centre - step));
      ASSERT_NE(difference, 0.0) << group.name << " slot " << m_of[i];
      EXPECT_NEAR(slope, difference, 2e-3 * std::fabs(difference) + 1e-3 * at) << group.name << " slot " << m_of[i];
    }
  }
}

// Operators whose rotations are whole numbers take their phase factors from tables; others
// the sine and cosine of each phase. A rotation entry one rounding away from 1 sends the phase
// the other way, and both give the same rows within that difference. Diagonal rotations with
// translation factors of ±1 make the sums from products of the first operator's factors
// (centred, centrosymmetric and acentric groups; a quarter-turn translation leaves some
// reflections to the operator sums).
TEST(CalcReflection, PhaseFactorTablesAgreeWithSinesAndCosines) {
  using Op = std::array<float, 12>;
  // Builds an operator with a diagonal rotation of ±1 entries and the translation (u, v, w).
  const auto op = [](int a, int b, int c, float u, float v, float w) -> Op {
    return {static_cast<float>(a), 0, 0, u, 0, static_cast<float>(b), 0, v, 0, 0, static_cast<float>(c), w};
  };
  // Appends a shifted copy of the operators for each centring translation; the unshifted ones stay
  // in front. The count n is taken before the loop because ops grows in it: 4 operators and 3
  // shifts give 16, not copies of copies. Each operator is copied out before push_back, which may
  // move the storage.
  const auto centred = [](std::vector<Op> ops, const std::vector<std::array<float, 3>>& shifts) {
    const std::size_t n = ops.size();
    for (const auto& t : shifts)
      for (std::size_t i = 0; i < n; ++i) {
        Op o = ops[i];
        o[3] += t[0], o[7] += t[1], o[11] += t[2];
        ops.push_back(o);
      }
    return ops;
  };
  struct Case {
    std::string name;
    Structure s;
  };
  std::vector<Case> cases;
  for (const char* name : {"P1_40", "P21c_aniso", "corundum"}) cases.push_back({name, Find(name)});
  const struct {
    const char* name;
    int centric;
    std::vector<Op> operators;
  } groups[] = {
      {"P 21/c", 2, {op(1, 1, 1, 0, 0, 0), op(-1, 1, -1, 0, 0.5f, 0.5f), op(-1, -1, -1, 0, 0, 0), op(1, -1, 1, 0, 0.5f, 0.5f)}},
      {"P 21 21 21", 1,
       {op(1, 1, 1, 0, 0, 0), op(-1, -1, 1, 0.5f, 0, 0.5f), op(1, -1, -1, 0.5f, 0.5f, 0), op(-1, 1, -1, 0, 0.5f, 0.5f)}},
      {"C 2/c", 2,
       centred({op(1, 1, 1, 0, 0, 0), op(-1, 1, -1, 0, 0, 0.5f), op(-1, -1, -1, 0, 0, 0), op(1, -1, 1, 0, 0, 0.5f)},
               {{0.5f, 0.5f, 0}})},
      {"F d d 2", 1,
       centred({op(1, 1, 1, 0, 0, 0), op(-1, -1, 1, 0, 0, 0), op(-1, 1, 1, 0.25f, 0.25f, 0.25f),
                op(1, -1, 1, 0.25f, 0.25f, 0.25f)},
               {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}})},
  };
  for (const auto& g : groups) {
    Structure s = Find("P1_40");
    s.operators = g.operators;
    s.centric = g.centric;
    cases.push_back({g.name, s});
  }
  for (const Case& c : cases) {
    // Installs the case afresh and returns one vector per reflection: F² first, then its
    // derivative entries. The entries of x, y, z and B of atoms 1 to 4 make 16 parameters.
    const auto rows = [&](bool nudge) {
      Install(c.s);
      auto& p = g_refinable_parameters;
      int q = 0;
      for (int g = 1; g <= 4; ++g)
        for (int m = kAtomX; m <= kAtomB; ++m) p.atom_param[g][m] = ++q, p.atom_coef[g][m] = 1.0f;
      g_engine_controls.ls_param_count = q;
      // The next float above 1, about 1.00000012. It changes the phases by next to nothing, but it
      // is no longer a whole number, so the run takes the sine and cosine path. It has to follow
      // Install, which writes the operators anew.
      if (nudge) g_phase_operators.operator_[1][1][1] = std::nextafter(1.0f, 2.0f);
      std::vector<std::vector<float>> out;
      const int hkl[][3] = {{1, 0, 0}, {1, 1, 0}, {2, -1, 1}, {0, 2, 3}, {3, 1, -2}, {4, 0, 2}, {2, 2, 2}, {1, 3, 1}};
      int r = 0;
      for (const auto& m : hkl) {
        Compute(++r, m[0], m[1], m[2]);
        std::vector<float> row = {FSquared(r)};
        for (int i = 1; i <= q; ++i) row.push_back(Entry(r, i));
        out.push_back(row);
      }
      return out;
    };
    const auto tables = rows(false), direct = rows(true);
    // Starting from 1 keeps the tolerance above zero even if the listed reflections were all
    // extinguished.
    float largest = 1.0f;
    for (const auto& row : tables) largest = std::max(largest, std::fabs(row[0]));
    for (std::size_t r = 0; r < tables.size(); ++r) {
      EXPECT_NEAR(direct[r][0], tables[r][0], 1e-5f * largest) << c.name << " reflection " << r + 1;
      // Derivatives are judged against the largest entry of their own row, since a small slope can
      // be left over from the cancelling of large terms. The added 1e-6 covers rows in which every
      // entry is 0.
      float scale = 0.0f;
      for (std::size_t i = 1; i < tables[r].size(); ++i) scale = std::max(scale, std::fabs(tables[r][i]));
      for (std::size_t i = 1; i < tables[r].size(); ++i)
        EXPECT_NEAR(direct[r][i], tables[r][i], 1e-4f * scale + 1e-6f) << c.name << " reflection " << r + 1 << " entry " << i;
    }
  }
}

// An empty atom sum must give exactly 0 and the fixed phase angle π/2, not an undefined one.
TEST(CalcReflection, PhaseWithoutAtomsHasNoIntensity) {
  Install(Find("NaCl"));
  g_pattern_setup.atoms_in_phase[1] = 0;
  Compute(1, 2, 0, 0);
  EXPECT_EQ(FSquared(1), 0.0f);
  EXPECT_EQ(ReflectionPhaseAngle(1), 1.5707964f);
}

// Operators that differ by a pure translation: a table whose translations form a group sums
// one operator per coset (F² times the squared count, or exactly 0 when h·t is not whole for
// some translation); translations that do not form a group are summed one by one.
TEST(CalcReflection, PureTranslationsOfTheTable) {
  // The reflection is first computed with the operators of the structure alone, then again with
  // shifted copies of its first operator; the ratio must be |Σ exp(2πi h·t)|². For 1 1 1 and (½,
  // ½, ½) the sum is 1 − 1 = 0; for 1 1 2 it is 1 + 1, giving 4. For 2 1 0 with the three face
  // translations h·t is 1.5, 1 and 0.5, so 1 − 1 + 1 − 1 = 0.
  const Structure& s = Find("P1_40");
  struct Case {
    std::vector<std::array<float, 3>> translations;  // besides 0 0 0
    std::array<int, 3> hkl;
    double factor;  // |Σ exp(2πi h·t)|²
  };
  const Case cases[] = {
      {{{0.5f, 0.5f, 0.5f}}, {1, 1, 2}, 4.0},
      {{{0.5f, 0.5f, 0.5f}}, {1, 1, 1}, 0.0},
      {{{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}}, {2, 0, 0}, 16.0},
      {{{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}}, {2, 1, 0}, 0.0},
      // {0, 1/3}: not a group, so no cosets; |1 + exp(2πi/3)|² = 1, |1 + 1|² = 4.
      {{{1.0f / 3.0f, 0.0f, 0.0f}}, {1, 2, 1}, 1.0},
      {{{1.0f / 3.0f, 0.0f, 0.0f}}, {3, 2, 1}, 4.0},
  };
  for (const Case& c : cases) {
    Install(s);
    Compute(1, c.hkl[0], c.hkl[1], c.hkl[2]);
    const float plain = FSquared(1);
    auto& ops = g_phase_operators;
    for (std::size_t n = 0; n < c.translations.size(); ++n) {
      // Slot 1 keeps the unshifted operator, so the copies begin at slot 2. This counts on the
      // structure having one operator: a further one would be in `plain` but be overwritten here.
      auto& op = ops.operator_[1][n + 2];
      op = ops.operator_[1][1];
      op[4] = c.translations[n][0], op[8] = c.translations[n][1], op[12] = c.translations[n][2];
    }
    ops.operator_count[1] = static_cast<int>(c.translations.size()) + 1;
    Compute(1, c.hkl[0], c.hkl[1], c.hkl[2]);
    const std::string what = std::to_string(c.translations.size()) + " translations, " + std::to_string(c.hkl[0]) +
                             std::to_string(c.hkl[1]) + std::to_string(c.hkl[2]);
    // An extinguished reflection must be exactly 0, not a small remainder of rounding; a tolerance
    // relative to a factor of 0 would also ask for that.
    if (c.factor == 0.0) {
      EXPECT_EQ(FSquared(1), 0.0f) << what;
    } else {
      EXPECT_NEAR(FSquared(1), c.factor * plain, 1e-5 * c.factor * plain) << what;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Preferred orientation.

struct OrientationCase {
  // The March-Dollase parameter r of the first direction. The expected factor is (r²·c² + (1 −
  // c²)/r)^(−3/2), where c is the cosine between h k l and the direction. For r = 2 this is
  // 4^(−1.5) = 2^(−3) along the direction and 0.5^(−1.5) = 2^1.5 across it.
  float r1;
  std::array<float, 3> direction;
  std::array<int, 3> hkl;
  double factor;  // P1
};

TEST(CalcReflection, PreferredOrientationFactor) {
  const OrientationCase cases[] = {
      {2.0f, {0, 0, 1}, {0, 0, 2}, std::pow(2.0, -3.0)},  // parallel: r^-3
      {2.0f, {0, 0, 1}, {2, 0, 0}, std::pow(2.0, 1.5)},   // perpendicular: r^1.5
      {0.7f, {0, 0, 1}, {0, 0, 2}, std::pow(0.7, -3.0)},
      {0.7f, {1, 1, 1}, {2, 0, 0}, std::pow((1.0 - 1.0 / 3) / 0.7 + 0.49 / 3, -1.5)},
      {1.0f, {1, 2, 3}, {3, 1, 1}, 1.0},                  // r = 1: no correction
      {2.0f, {0, 0, 0}, {0, 0, 2}, std::pow(2.0, -3.0)},  // 0 0 0 stands for 0 0 1
  };
  for (const auto& c : cases) {
    Install(Find("NaCl"));
    Compute(1, c.hkl[0], c.hkl[1], c.hkl[2]);
    // Computed while both parameters are still 1, so that dividing by it leaves the orientation
    // factor alone, without any structure factor in it.
    const double plain = FSquared(1);
    g_refinable_parameters.phase_value[1][kPhasePreferred1] = c.r1;
    for (int i = 0; i < 3; ++i) g_pattern_setup.pref_orientation[1][1 + i] = c.direction[i];
    Compute(1, c.hkl[0], c.hkl[1], c.hkl[2]);
    EXPECT_NEAR(FSquared(1) / plain, c.factor, 2e-6 * c.factor) << c.r1 << " " << c.hkl[0] << c.hkl[1] << c.hkl[2];
  }
}

// Under every profile, the Voigt ones too, ASYM field 3 is the second preferred orientation:
// it scales F² and leaves the widths and the shape value as they are.
TEST(CalcReflection, BothDirectionsMultiply) {
  for (int profile : {1, 3, 5}) {
    SCOPED_TRACE(profile);
    Install(Find("NaCl"));
    g_engine_controls.profile_code = profile;
    auto& v = g_refinable_parameters.phase_value[1];
    // A non-zero η1 and a set anisotropy direction let the shape value depend on a direction under
    // profiles 3 and 5. If the second orientation leaked into the shape, the equality check below
    // would show it.
    v[kPhaseEta1] = 0.3f;
    g_pattern_setup.halfwidth_aniso[1] = {0, 0, 0, 1};
    Compute(1, 0, 2, 4);
    const double plain = FSquared(1);
    const float width = Column(1, 1), shape = Column(1, 4);
    v[kPhasePreferred1] = 2.0f;
    v[kPhasePreferred2] = 0.5f;
    // Element 0 is unused; 1 to 3 hold the first direction and 4 to 6 the second.
    g_pattern_setup.pref_orientation[1] = {0, 0, 0, 1, 0, 1, 0};  // second direction 0 1 0
    Compute(1, 0, 2, 4);
    // 0 2 4 makes cos² = 0.8 with 0 0 1 and 0.2 with 0 1 0.
    const double first = std::pow(0.2 / 2.0 + 4.0 * 0.8, -1.5), second = std::pow(0.8 / 0.5 + 0.25 * 0.2, -1.5);
    // For 0 2 4 the brackets are 0.2/2 + 4·0.8 = 3.3 and 0.8/0.5 + 0.25·0.2 = 1.65, so the product
    // is 0.1668 · 0.4718 ≈ 0.0787 of the uncorrected F².
    EXPECT_NEAR(FSquared(1) / plain, first * second, 1e-6 * first * second);
    EXPECT_EQ(Column(1, 1), width);
    EXPECT_EQ(Column(1, 4), shape);
  }
}

// The amount is the slope of ln P at r = 1. Differentiating (r²c² + (1 − c²)/r)^(−3/2) there gives
// 1.5·(1 − 3c²): 1.5 across the direction, −3 along it, and 0 at c² = 1/3, where the correction
// has no first-order effect.
struct AmountCase {
  std::array<float, 3> direction;
  std::array<int, 3> hkl;
  double amount;  // entry / (c F²)
};

TEST(CalcReflection, PreferredOrientationDerivativeAmounts) {
  const AmountCase cases[] = {
      {{1, 1, 1}, {2, 0, 0}, 0.0},  // c² = 1/3
      {{0, 0, 1}, {2, 0, 0}, 1.5},  // c² = 0
      {{0, 0, 1}, {0, 0, 2}, -3.0}, // c² = 1
  };
  for (const auto& c : cases) {
    Install(Find("NaCl"));
    g_engine_controls.ls_param_count = 1;
    g_refinable_parameters.phase_param[1][kPhasePreferred1] = 1;
    // A coefficient other than 1 shows that it enters the entry as a factor; the check divides it
    // out again.
    g_refinable_parameters.phase_coef[1][kPhasePreferred1] = 0.5f;
    for (int i = 0; i < 3; ++i) g_pattern_setup.pref_orientation[1][1 + i] = c.direction[i];
    Compute(1, c.hkl[0], c.hkl[1], c.hkl[2]);
    EXPECT_NEAR(Entry(1, 1) / (0.5 * FSquared(1)), c.amount, 1e-5) << c.amount;
  }
}

// ---------------------------------------------------------------------------------------
// Angle, widths and peak shape.

TEST(CalcReflection, SecondWavelength) {
  const Structure& s = Find("corundum");
  Install(s);
  auto& v = g_refinable_parameters.phase_value[1];
  // Strain and size are set because the size term contains the wavelength: the width agrees below
  // only if the row takes the second wavelength there too.
  v[kPhaseStrain] = 0.002f;
  v[kPhaseSize] = 0.003f;
  g_engine_controls.wavelength[2] = 1.5444f;
  g_refinable_parameters.wavelength_weight[2] = 0.5f;
  Compute(1, 1, 0, 4, 2);
  // The same reflection as a first-wavelength row at 1.5444 Å.
  g_engine_controls.wavelength[1] = 1.5444f;
  // Row 1 keeps its values while the first wavelength changes, so both rows can be compared
  // afterwards. Angle and width must be equal to the bit; F² differs by the weights, 0.5 against
  // 1.
  Compute(2, 1, 0, 4, 1);
  EXPECT_EQ(Column(1, 2), Column(2, 2));
  EXPECT_EQ(Column(1, 1), Column(2, 1));
  EXPECT_FLOAT_EQ(FSquared(1), 0.5f * FSquared(2));
  EXPECT_EQ(g_derivative_window.tan_theta[2], g_derivative_window.tan_theta[3]);
}

TEST(CalcReflection, PeakShapeAndWidths) {
  Install(Find("NaCl"));
  auto& v = g_refinable_parameters.phase_value[1];
  auto& c = g_engine_controls;

  // Profile 1: η = η0 + η1·2θ + η2·2θ²; EngineControls take the phase's values.
  v[kPhaseEta0] = 0.2f, v[kPhaseEta1] = 0.01f, v[kPhaseEta2] = 1e-4f, v[kPhaseStrain] = 0.5f, v[kPhaseSize] = 0.25f;
  v[kPhaseEta0Right] = 0.3f, v[kPhaseEta1Right] = 0.02f, v[kPhaseEta2Right] = 2e-4f;
  v[kPhaseU] = 0.01f, v[kPhaseV] = -0.005f, v[kPhaseW] = 0.02f;
  // The angle read next feeds all the expected η values of this test. It can be reused for the
  // later profiles because the same reflection 2 2 0 and the same cell are computed again.
  Compute(1, 2, 2, 0);
  const float tt = Column(1, 2);
  EXPECT_FLOAT_EQ(Column(1, 4), 0.2f + 0.01f * tt + 1e-4f * tt * tt);
  EXPECT_EQ(c.eta[1], 0.2f);
  EXPECT_EQ(c.eta[3], 1e-4f);
  EXPECT_EQ(c.eta_right[2], 0.02f);
  EXPECT_EQ(c.strain, 0.5f);
  EXPECT_EQ(c.size, 0.25f);
  const double theta = tt * M_PI / 360.0, t = std::tan(theta);
  // H in degrees: √(U·tan²θ + V·tanθ + W) plus the strain term 4·strain·tanθ and the size term
  // λ·size/cosθ, both in radians and so multiplied by 180/π.
  const double width = std::sqrt(0.01 * t * t - 0.005 * t + 0.02) +
                       (4 * 0.5 * t + 1.5406 * 0.25 / std::cos(theta)) * 180.0 / M_PI;
  EXPECT_NEAR(Column(1, 1), width, 2e-5 * width);

  // Profile 2: η below 0.6 becomes 0.6.
  c.profile_code = 2;
  v[kPhaseEta0] = 0.3f, v[kPhaseEta1] = 0.0f, v[kPhaseEta2] = 0.0f;
  Compute(1, 2, 2, 0);
  EXPECT_EQ(Column(1, 4), 0.6f);

  // No width parameters at all: H = √0.0001.
  v[kPhaseU] = v[kPhaseV] = v[kPhaseW] = v[kPhaseStrain] = v[kPhaseSize] = 0.0f;
  Compute(1, 2, 2, 0);
  EXPECT_FLOAT_EQ(Column(1, 1), 0.01f);

  // Profile 6: the right half has no strain or size term, and its floor is on H′².
  c.profile_code = 6;
  // A large strain is set so that a strain term taken into the right half by mistake would lift
  // its width well above the floor of 0.01.
  v[kPhaseStrain] = 0.5f;
  v[kPhaseURight] = v[kPhaseVRight] = v[kPhaseWRight] = 0.0f;
  Compute(1, 2, 2, 0);
  EXPECT_FLOAT_EQ(Column(1, 5), 0.01f);
  // Above the floor the right width is √W′, so √0.04 = 0.2.
  v[kPhaseWRight] = 0.04f;
  Compute(1, 2, 2, 0);
  EXPECT_FLOAT_EQ(Column(1, 5), 0.2f);
  EXPECT_FLOAT_EQ(Column(1, 6), 0.3f + 0.02f * tt + 2e-4f * tt * tt);

  // Profiles 3 and 5: η = η0 + η1 |cos| to the anisotropy direction, not depending on 2θ.
  for (int profile : {3, 5}) {
    c.profile_code = profile;
    // η2 = 5 would swamp the result if it were used. In the cubic cell 1 0 1 makes |cos| = √0.5
    // with 0 0 1, so η is 0.1 + 0.4·0.7071 ≈ 0.383; 0 0 4 lies along the direction and gives 0.1 +
    // 0.4 = 0.5.
    v[kPhaseEta0] = 0.1f, v[kPhaseEta1] = 0.4f, v[kPhaseEta2] = 5.0f;
    g_pattern_setup.halfwidth_aniso[1] = {0, 0, 0, 1};
    Compute(1, 1, 0, 1);
    EXPECT_FLOAT_EQ(Column(1, 4), 0.1f + 0.4f * std::sqrt(0.5f));
    Compute(1, 0, 0, 4);
    EXPECT_FLOAT_EQ(Column(1, 4), 0.5f);
  }
}

TEST(CalcReflection, AnisotropicExponentIsLimited) {
  // One atom at the origin in P 1, set 1 of NaCl (Na).
  const Structure& s = Find("NaCl");
  Install(s);
  g_phase_operators.operator_count[1] = 1;
  g_phase_operators.centric_factor[1] = 1;
  g_pattern_setup.atoms_in_phase[1] = 1;
  auto& a = g_refinable_parameters.atom_value[1];
  // Clears the position, B and all betas, leaving the atom at the origin. Each phase is then 0,
  // and F is the form factor times the anisotropic factor alone.
  a = {};
  a[kAtomOccupancy] = 1.0f;
  const double s2 = s.metric[0] / 4.0;
  const double f = FormFactor(s, 1, s2);
  for (float e : {25.0f, 4.0f, -25.0f}) {
    a[kAtomBeta11] = e;  // β11 with h = 1
    Compute(1, 1, 0, 0);
    // With h = 1 and only β11 set the exponent is β11 itself, and it is held within −10 to 10: 25
    // gives e^(−10), −25 gives e^10, and 4 passes unchanged. F² carries the square of this factor.
    const double tau = std::exp(-std::clamp(static_cast<double>(e), -10.0, 10.0));
    EXPECT_NEAR(FSquared(1), f * f * tau * tau, 2e-6 * f * f * tau * tau) << e;
  }
}

// ---------------------------------------------------------------------------------------
// Values with no model in this cycle.

TEST(CalcReflection, UndefinedReflectionsGiveZeroWithAListingLine) {
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* line_part;
  };
  const Case cases[] = {
      {"sin2 >= 1", [] { g_engine_controls.wavelength[1] = 5.0f; }, "SIN**2(THETA)"},
      {"first PO parameter <= 0", [] { g_refinable_parameters.phase_value[1][kPhasePreferred1] = -0.2f; }, "PREFERRED ORIENTATION"},
      {"second PO parameter 0", [] { g_refinable_parameters.phase_value[1][kPhasePreferred2] = 0.0f; }, "PREFERRED ORIENTATION"},
      {"refined scale 0",
       [] {
         g_refinable_parameters.phase_value[1][kPhaseScale] = 0.0f;
         g_refinable_parameters.phase_param[1][kPhaseScale] = 2;
       },
       "SCALE"},
  };
  for (const auto& c : cases) {
    Install(Find("NaCl"));
    g_engine_controls.ls_param_count = 3;
    g_refinable_parameters.atom_param[1][kAtomB] = 1;
    g_refinable_parameters.atom_coef[1][kAtomB] = 1.0f;
    g_refinable_parameters.global_param[kGlobalZero] = 3;
    g_refinable_parameters.global_coef[kGlobalZero] = 1.0f;
    // The normal call fills row 7 and its slot with real values. The zeros found after the second
    // call have therefore been written by that call and are not left from the clearing.
    Compute(7, 2, 2, 2);
    ASSERT_GT(FSquared(7), 0.0f);
    const float two_theta = Column(7, 2);
    c.set();
    ListingCapture listing;
    Compute(7, 2, 2, 2);
    EXPECT_EQ(FSquared(7), 0.0f) << c.what;
    for (int q = 1; q <= 3; ++q) EXPECT_EQ(Entry(7, q), 0.0f) << c.what;
    // Slot 8 belongs to row 7. Although F² is 0, tan θ, width and shape must stay finite, and 2θ
    // must keep the value of the previous call.
    EXPECT_TRUE(std::isfinite(g_derivative_window.tan_theta[8])) << c.what;
    EXPECT_TRUE(std::isfinite(Column(7, 1)) && std::isfinite(Column(7, 4))) << c.what;
    EXPECT_EQ(Column(7, 2), two_theta) << c.what;
    ASSERT_EQ(listing.Lines().size(), 1u) << c.what;
    EXPECT_NE(listing.Lines()[0].find("REFLECTION    7 (   2   2   2 ) SET TO ZERO"), std::string::npos) << listing.Text();
    EXPECT_NE(listing.Lines()[0].find(c.line_part), std::string::npos) << listing.Text();
  }
}

// ---------------------------------------------------------------------------------------
// The derivative window.

TEST(DerivativeWindow, SlotsFollowTheReflectionNumber) {
  Install(Find("silicon"));
  g_engine_controls.ls_param_count = 1;
  g_refinable_parameters.global_param[kGlobalZero] = 1;
  g_refinable_parameters.global_coef[kGlobalZero] = 1.0f;
  // Rows on both sides of the slot count: 1023 fills the last slot, 1024 wraps to the first and
  // 1025 follows in the second. The −1 written beforehand shows whether the expected slot was the
  // one written.
  const std::pair<int, int> cases[] = {{1, 2}, {1023, 1024}, {1024, 1}, {1025, 2}, {2048, 1}};
  for (auto [r, slot] : cases) {
    g_derivative_window.tan_theta[slot] = -1.0f;
    g_derivative_window.derivative[slot][1] = -1.0f;
    Compute(r, 1, 1, 1);
    EXPECT_GT(g_derivative_window.tan_theta[slot], 0.0f) << r;
    EXPECT_EQ(g_derivative_window.derivative[slot][1], FSquared(r)) << r;  // zero point: F²
  }
}

TEST(DerivativeWindow, NothingRefinedLeavesTheEntries) {
  Install(Find("silicon"));
  g_refinable_parameters.atom_param[1][kAtomX] = 1;  // an index, but no least-squares parameters
  g_refinable_parameters.atom_coef[1][kAtomX] = 1.0f;
  // A marker value in the whole slot of row 1: with ls_param_count at 0 not even a clearing to 0
  // may touch the entries, while tan θ is still written.
  for (int q = 1; q <= kMaxLsParameters; ++q) g_derivative_window.derivative[2][q] = 7.0f;
  Compute(1, 3, 1, 1);
  for (int q = 1; q <= kMaxLsParameters; ++q) ASSERT_EQ(g_derivative_window.derivative[2][q], 7.0f);
  EXPECT_NEAR(g_derivative_window.tan_theta[2], std::tan(Column(1, 2) * M_PI / 360.0), 1e-6);
}

TEST(DerivativeWindow, CoupledAndSharedIndices) {
  const Structure& s = Find("P212121_aniso");
  Install(s);
  auto& p = g_refinable_parameters;
  g_engine_controls.ls_param_count = 3;
  // Separate entries for an atom coordinate and the zero point ...
  p.atom_param[2][kAtomX] = 1, p.atom_coef[2][kAtomX] = 1.0f;
  p.global_param[kGlobalZero] = 2, p.global_coef[kGlobalZero] = 1.0f;
  // ... and parameters coupled to another (index above 500) contribute nothing.
  p.atom_param[3][kAtomY] = 501, p.atom_coef[3][kAtomY] = 1.0f;
  p.phase_param[1][kPhaseOverallB] = 503, p.phase_coef[1][kPhaseOverallB] = 1.0f;
  p.global_param[kGlobalDisplacement] = 502, p.global_coef[kGlobalDisplacement] = 1.0f;
  Compute(1, 2, 1, 3);
  const float coordinate = Entry(1, 1), zero = Entry(1, 2);
  EXPECT_NE(coordinate, 0.0f);
  EXPECT_EQ(zero, FSquared(1));
  EXPECT_EQ(Entry(1, 3), 0.0f);
  // One index shared by both: the entry holds the sum.
  p.global_param[kGlobalZero] = 1;
  Compute(1, 2, 1, 3);
  EXPECT_FLOAT_EQ(Entry(1, 1), coordinate + zero);
  EXPECT_EQ(Entry(1, 2), 0.0f);
}

// Every atom slot's entry lands at its own index whatever the order of the indices: a row with
// the indices in atom order (after two that have no atom term), then the same row with them
// shuffled (some slots left out, some indices without an atom term, a count that fills no
// whole block of lanes); for several sets of refined slots and atom counts.
TEST(DerivativeWindow, EntriesFollowAnyOrderOfIndices) {
  // The row made with indices in atom order serves as the reference. The shuffled row must hold
  // the same numbers at other places, apart from the change of coefficient that goes with a new
  // index.
  const Structure& s = Find("P1_40");
  auto& p = g_refinable_parameters;
  const std::vector<std::vector<int>> slot_sets = {
      {kAtomX}, {kAtomY, kAtomB}, {kAtomX, kAtomY, kAtomZ}, {kAtomX, kAtomY, kAtomZ, kAtomB}};
  for (const auto& refined : slot_sets) {
    for (const int atoms : {40, 37, 13}) {
      const int k = static_cast<int>(refined.size());
      const int slots = k * atoms;
      // The coefficient depends on the index, not the slot, so a term written to the wrong index
      // also shows through a wrong factor.
      const auto coef_of = [](int q) { return q % 3 == 0 ? -0.5f : 1.0f; };
      const auto row = [&](const std::vector<int>& index_of, int count) {
        Install(s);
        // Fewer atoms than the structure holds simply takes the first ones; 37 and 13 leave a
        // partly filled group at the end of the vector loops.
        g_pattern_setup.atoms_in_phase[1] = atoms;
        for (int g = 1; g <= atoms; ++g)
          for (int i = 0; i < k; ++i) {
            const int q = index_of[static_cast<std::size_t>(k * (g - 1) + i)];
            p.atom_param[g][refined[static_cast<std::size_t>(i)]] = q, p.atom_coef[g][refined[static_cast<std::size_t>(i)]] = coef_of(q);
          }
        g_engine_controls.ls_param_count = count;
        Compute(3, 2, -1, 3);
        std::vector<float> entries;
        for (int q = 1; q <= count; ++q) entries.push_back(Entry(3, q));
        return entries;
      };
      const std::string what = std::to_string(k) + " slots, " + std::to_string(atoms) + " atoms";
      constexpr int kLead = 2;
      std::vector<int> in_order(static_cast<std::size_t>(slots));
      for (int i = 0; i < slots; ++i) in_order[static_cast<std::size_t>(i)] = kLead + i + 1;
      const std::vector<float> ordered = row(in_order, kLead + slots + 3);
      for (int q = 1; q <= kLead; ++q) EXPECT_EQ(ordered[static_cast<std::size_t>(q - 1)], 0.0f) << what;
      // A fixed shuffle (41 is prime to every count here); every seventh slot is not refined
      // and indices past the slots have no term.
      const auto target = [&](int i) { return 1 + (i * 41 + 11) % slots; };
      std::vector<int> shuffled(static_cast<std::size_t>(slots));
      const int extra = 5;
      for (int i = 0; i < slots; ++i) shuffled[static_cast<std::size_t>(i)] = i % 7 == 3 ? 0 : target(i);
      const std::vector<float> mixed = row(shuffled, slots + extra);
      for (int i = 0; i < slots; ++i) {
        const int q = shuffled[static_cast<std::size_t>(i)];
        if (q == 0) {
          // The index that this slot would have had is given to no other slot, so its entry must
          // be 0.
          EXPECT_EQ(mixed[static_cast<std::size_t>(target(i) - 1)], 0.0f) << what;
          continue;
        }
        // The ratio of the two coefficients is 1, −0.5 or −2. Scaling a float by a power of two is
        // exact, so the entries can be compared for equality.
        const float want = ordered[static_cast<std::size_t>(kLead + i)] * (coef_of(q) / coef_of(kLead + i + 1));
        EXPECT_EQ(mixed[static_cast<std::size_t>(q - 1)], want) << what << ", slot " << i;
      }
      for (int q = slots + 1; q <= slots + extra; ++q) EXPECT_EQ(mixed[static_cast<std::size_t>(q - 1)], 0.0f) << what;
    }
  }
}

TEST(DerivativeWindow, EmptyAtomStillHasAnOccupancySlope) {
  Install(Find("P1_40"));
  auto& p = g_refinable_parameters;
  g_engine_controls.ls_param_count = 4;
  // At zero occupancy the coordinate slopes vanish, but F² still changes when the atom is filled.
  // A slope obtained by dividing the atom's share by its occupancy would be 0/0 here, which is why
  // the entry is also checked for being finite.
  p.atom_value[5][kAtomOccupancy] = 0.0f;
  for (int m = kAtomX; m <= kAtomB; ++m) p.atom_param[5][m] = m, p.atom_coef[5][m] = 1.0f;
  // Frees index 4, which the loop above gave to B, for the occupancy.
  p.atom_param[5][kAtomB] = 0;
  p.atom_param[5][kAtomOccupancy] = 4, p.atom_coef[5][kAtomOccupancy] = 1.0f;
  Compute(1, 1, 2, -1);
  for (int q = 1; q <= 3; ++q) EXPECT_EQ(Entry(1, q), 0.0f) << q;
  const float slope = Entry(1, 4);
  EXPECT_TRUE(std::isfinite(slope));
  EXPECT_NE(slope, 0.0f);
  // It is the slope of F² in the occupancy.
  const float f0 = FSquared(1);
  p.atom_value[5][kAtomOccupancy] = 0.001f;
  Compute(1, 1, 2, -1);
  const float f1 = FSquared(1);
  // The lower point of the central difference takes a negative occupancy: the formula goes
  // straight through 0, and this keeps the difference symmetric about the empty atom.
  p.atom_value[5][kAtomOccupancy] = -0.001f;
  Compute(1, 1, 2, -1);
  EXPECT_NEAR(slope, (f1 - FSquared(1)) / 0.002f, 1e-3 * std::fabs(slope) + 1e-4 * f0);
}

TEST(DerivativeWindow, CentricPositionSlopeUsesOnlyCosineSums) {
  // In a centrosymmetric phase the coordinate slope is −2π ρ A_r DA: it agrees with the
  // difference quotient of F² (checked below for several atoms), and B_j stays 0 (phase 0 or π).
  Install(Find("P21c_aniso"));
  g_engine_controls.ls_param_count = 1;
  g_refinable_parameters.atom_param[3][kAtomZ] = 1;
  g_refinable_parameters.atom_coef[3][kAtomZ] = 1.0f;
  Compute(1, 1, 2, 3);
  const float slope = Entry(1, 1), f0 = FSquared(1);
  const float phase = ReflectionPhaseAngle(1);
  EXPECT_TRUE(phase == 0.0f || phase == 3.1415927f);
  float& z = g_refinable_parameters.atom_value[3][kAtomZ];
  const float z0 = z;
  z = z0 + 1e-4f;
  Compute(1, 1, 2, 3);
  // Kept in a variable because the next call writes the same row.
  const float up = FSquared(1);
  z = z0 - 1e-4f;
  Compute(1, 1, 2, 3);
  EXPECT_NEAR(slope, (up - FSquared(1)) / ((z0 + 1e-4f) - (z0 - 1e-4f)), 1e-2 * std::fabs(slope) + 1e-2 * f0);
}

// ---------------------------------------------------------------------------------------
// Every derivative against a central difference of the model's outputs.

enum class Output { kFSquared, kWidth, kPosition, kEta, kRightWidth, kRightEta, kScaled };

// One derivative to check. The test runs Install and setup, gives the parameter an index through
// `mark`, reads the entry, then moves *parameter() by ±step and compares the entry with the change
// in `output`. The output has to be the one quantity that this parameter's entry describes.
struct DifferenceCase {
  const char* what;
  const char* structure;
  std::array<int, 4> hklw;
  std::function<void()> setup;       // besides Install
  std::function<float*()> parameter; // the value that is varied
  std::function<void(int q)> mark;   // gives the parameter index q and coefficient 1
  Output output;
  float step;
};

float& Phase(int n) { return g_refinable_parameters.phase_value[1][n]; }
// These helpers return functions for the table of cases. They capture the numbers by value, as the
// arguments are gone by the time the test calls them.
std::function<float*()> PhaseSlot(int n) {
  return [n] { return &g_refinable_parameters.phase_value[1][n]; };
}
std::function<void(int)> MarkPhase(int n) {
  return [n](int q) {
    g_refinable_parameters.phase_param[1][n] = q;
    g_refinable_parameters.phase_coef[1][n] = 1.0f;
  };
}
std::function<float*()> AtomSlot(int g, int m) {
  return [g, m] { return &g_refinable_parameters.atom_value[g][m]; };
}
std::function<void(int)> MarkAtom(int g, int m) {
  return [g, m](int q) {
    g_refinable_parameters.atom_param[g][m] = q;
    g_refinable_parameters.atom_coef[g][m] = 1.0f;
  };
}
std::function<void(int)> MarkGlobal(int n) {
  return [n](int q) {
    g_refinable_parameters.global_param[n] = q;
    g_refinable_parameters.global_coef[n] = 1.0f;
  };
}

// Values that keep every formula away from its floor, where a derivative would not match a
// difference. Neither U·t² + V·t + W has a real root: the left one has its minimum at t = 0.25,
// 0.03 − 0.00125 = 0.02875.
void Shapes() {
  Phase(kPhaseU) = 0.02f, Phase(kPhaseV) = -0.01f, Phase(kPhaseW) = 0.03f;
  Phase(kPhaseEta0) = 0.4f, Phase(kPhaseEta1) = 0.004f, Phase(kPhaseEta2) = 2e-5f;
  Phase(kPhaseURight) = 0.03f, Phase(kPhaseVRight) = -0.02f, Phase(kPhaseWRight) = 0.05f;
  Phase(kPhaseEta0Right) = 0.5f, Phase(kPhaseEta1Right) = 0.003f, Phase(kPhaseEta2Right) = 1e-5f;
  Phase(kPhaseStrain) = 0.0015f, Phase(kPhaseSize) = 0.002f;
}
// Two different directions with r on either side of 1, so that each orientation parameter has a
// slope of its own and a mix-up of the two would show.
void Orientation() {
  Phase(kPhasePreferred1) = 0.8f, Phase(kPhasePreferred2) = 1.2f;
  g_pattern_setup.pref_orientation[1] = {0, 1, 0, 2, 0, 1, 1};
  g_pattern_setup.halfwidth_aniso[1] = {0, 1, 1, 0};
}

TEST(DerivativeWindow, AgreesWithCentralDifferences) {
  const auto nothing = [] {};
  const auto split = [] {
    Shapes();
    g_engine_controls.profile_code = 6;
  };
  const auto voigt = [] {
    Shapes();
    Orientation();
    g_engine_controls.profile_code = 3;
  };
  // Adds a second wavelength 0.25 % longer with half the weight, for cases whose fourth number is
  // 2.
  const auto second = [] {
    g_engine_controls.wavelength[2] = g_engine_controls.wavelength[1] * 1.0025f;
    g_refinable_parameters.wavelength_weight[2] = 0.5f;
  };
  const DifferenceCase cases[] = {
      // Structure parameters: F² itself.
      {"x", "P1_40", {2, -1, 3, 1}, nothing, AtomSlot(7, kAtomX), MarkAtom(7, kAtomX), Output::kFSquared, 1e-4f},
      {"y", "P1_40", {1, 4, 0, 1}, Orientation, AtomSlot(12, kAtomY), MarkAtom(12, kAtomY), Output::kFSquared, 1e-4f},
      {"z", "corundum", {1, 0, 4, 1}, nothing, AtomSlot(1, kAtomZ), MarkAtom(1, kAtomZ), Output::kFSquared, 1e-4f},
      {"z O", "ZnO", {1, 0, 1, 1}, nothing, AtomSlot(2, kAtomZ), MarkAtom(2, kAtomZ), Output::kFSquared, 1e-4f},
      {"x aniso", "P212121_aniso", {1, 2, 3, 1}, nothing, AtomSlot(1, kAtomX), MarkAtom(1, kAtomX), Output::kFSquared, 1e-4f},
      {"z centric", "P21c_aniso", {2, 1, -2, 1}, nothing, AtomSlot(2, kAtomZ), MarkAtom(2, kAtomZ), Output::kFSquared, 1e-4f},
      {"B", "P1_40", {3, 1, 2, 1}, nothing, AtomSlot(3, kAtomB), MarkAtom(3, kAtomB), Output::kFSquared, 0.02f},
      {"B second wavelength", "NaCl", {4, 2, 0, 2}, second, AtomSlot(2, kAtomB), MarkAtom(2, kAtomB), Output::kFSquared, 0.02f},
      {"occupancy", "corundum", {1, 0, 4, 1}, nothing, AtomSlot(2, kAtomOccupancy), MarkAtom(2, kAtomOccupancy), Output::kFSquared, 1e-3f},
      {"beta11", "P212121_aniso", {2, 1, 1, 1}, nothing, AtomSlot(1, kAtomBeta11), MarkAtom(1, kAtomBeta11), Output::kFSquared, 1e-4f},
      {"beta22", "P212121_aniso", {1, 3, 2, 1}, nothing, AtomSlot(2, kAtomBeta22), MarkAtom(2, kAtomBeta22), Output::kFSquared, 1e-4f},
      {"beta33", "P21c_aniso", {1, 1, 4, 1}, nothing, AtomSlot(1, kAtomBeta33), MarkAtom(1, kAtomBeta33), Output::kFSquared, 1e-4f},
      {"beta12", "P212121_aniso", {2, 3, 1, 1}, nothing, AtomSlot(1, kAtomBeta12), MarkAtom(1, kAtomBeta12), Output::kFSquared, 1e-4f},
      {"beta13", "P21c_aniso", {2, 1, 3, 1}, nothing, AtomSlot(1, kAtomBeta13), MarkAtom(1, kAtomBeta13), Output::kFSquared, 1e-4f},
      {"beta23", "P212121_aniso", {1, 2, 4, 1}, nothing, AtomSlot(3, kAtomBeta23), MarkAtom(3, kAtomBeta23), Output::kFSquared, 1e-4f},
      {"overall B", "silicon", {3, 3, 1, 1}, nothing, PhaseSlot(kPhaseOverallB), MarkPhase(kPhaseOverallB), Output::kFSquared, 0.02f},
      {"first PO", "corundum", {1, 1, 3, 1}, Orientation, PhaseSlot(kPhasePreferred1), MarkPhase(kPhasePreferred1), Output::kFSquared, 1e-3f},
      {"second PO", "corundum", {1, 1, 3, 1}, Orientation, PhaseSlot(kPhasePreferred2), MarkPhase(kPhasePreferred2), Output::kFSquared, 1e-3f},
      {"scale", "NaCl", {2, 2, 0, 1}, nothing, PhaseSlot(kPhaseScale), MarkPhase(kPhaseScale), Output::kScaled, 1e-3f},
      // Peak shape: F² times the slope of η.
      {"eta0", "NaCl", {2, 2, 0, 1}, Shapes, PhaseSlot(kPhaseEta0), MarkPhase(kPhaseEta0), Output::kEta, 1e-3f},
      {"eta1", "NaCl", {2, 2, 0, 1}, Shapes, PhaseSlot(kPhaseEta1), MarkPhase(kPhaseEta1), Output::kEta, 1e-4f},
      {"eta2", "NaCl", {4, 2, 0, 1}, Shapes, PhaseSlot(kPhaseEta2), MarkPhase(kPhaseEta2), Output::kEta, 1e-6f},
      {"eta0 voigt", "corundum", {1, 0, 4, 1}, voigt, PhaseSlot(kPhaseEta0), MarkPhase(kPhaseEta0), Output::kEta, 1e-3f},
      {"eta1 voigt", "corundum", {1, 0, 4, 1}, voigt, PhaseSlot(kPhaseEta1), MarkPhase(kPhaseEta1), Output::kEta, 1e-3f},
      {"right eta0", "NaCl", {2, 2, 0, 1}, split, PhaseSlot(kPhaseEta0Right), MarkPhase(kPhaseEta0Right), Output::kRightEta, 1e-3f},
      {"right eta1", "NaCl", {2, 2, 0, 1}, split, PhaseSlot(kPhaseEta1Right), MarkPhase(kPhaseEta1Right), Output::kRightEta, 1e-4f},
      {"right eta2", "NaCl", {2, 2, 0, 1}, split, PhaseSlot(kPhaseEta2Right), MarkPhase(kPhaseEta2Right), Output::kRightEta, 1e-6f},
      // Widths: F² times the slope of H (H′).
      {"U", "ZnO", {2, 0, 1, 1}, Shapes, PhaseSlot(kPhaseU), MarkPhase(kPhaseU), Output::kWidth, 1e-3f},
      {"V", "ZnO", {2, 0, 1, 1}, Shapes, PhaseSlot(kPhaseV), MarkPhase(kPhaseV), Output::kWidth, 1e-3f},
      {"W", "ZnO", {2, 0, 1, 1}, Shapes, PhaseSlot(kPhaseW), MarkPhase(kPhaseW), Output::kWidth, 1e-3f},
      {"U right", "NaCl", {4, 2, 0, 1}, split, PhaseSlot(kPhaseURight), MarkPhase(kPhaseURight), Output::kRightWidth, 1e-3f},
      {"V right", "NaCl", {4, 2, 0, 1}, split, PhaseSlot(kPhaseVRight), MarkPhase(kPhaseVRight), Output::kRightWidth, 1e-3f},
      {"W right", "NaCl", {4, 2, 0, 1}, split, PhaseSlot(kPhaseWRight), MarkPhase(kPhaseWRight), Output::kRightWidth, 1e-3f},
      {"strain", "silicon", {4, 2, 2, 1}, Shapes, PhaseSlot(kPhaseStrain), MarkPhase(kPhaseStrain), Output::kWidth, 1e-4f},
      {"size", "silicon", {4, 2, 2, 1}, Shapes, PhaseSlot(kPhaseSize), MarkPhase(kPhaseSize), Output::kWidth, 1e-4f},
      {"size second wavelength", "silicon", {4, 2, 2, 2}, [&] { Shapes(); second(); }, PhaseSlot(kPhaseSize), MarkPhase(kPhaseSize),
       Output::kWidth, 1e-4f},
      // Position: F² times the slope of 2θ.
      {"g11", "P1_40", {2, -1, 3, 1}, nothing, PhaseSlot(kPhaseG11), MarkPhase(kPhaseG11), Output::kPosition, 1e-4f},
      {"g22", "P1_40", {2, -1, 3, 1}, nothing, PhaseSlot(kPhaseG22), MarkPhase(kPhaseG22), Output::kPosition, 1e-4f},
      {"g33", "P1_40", {2, -1, 3, 1}, nothing, PhaseSlot(kPhaseG33), MarkPhase(kPhaseG33), Output::kPosition, 1e-4f},
      {"g23", "P1_40", {2, -1, 3, 1}, nothing, PhaseSlot(kPhaseG23), MarkPhase(kPhaseG23), Output::kPosition, 1e-4f},
      {"g13", "P1_40", {2, -1, 3, 1}, nothing, PhaseSlot(kPhaseG13), MarkPhase(kPhaseG13), Output::kPosition, 1e-4f},
      {"g12", "P1_40", {2, -1, 3, 1}, nothing, PhaseSlot(kPhaseG12), MarkPhase(kPhaseG12), Output::kPosition, 1e-4f},
      {"wavelength", "corundum", {1, 1, 6, 1}, nothing, [] { return &g_engine_controls.wavelength[1]; }, MarkGlobal(kGlobalWavelength),
       Output::kPosition, 1e-3f},
  };
  for (const auto& c : cases) {
    const Structure& s = Find(c.structure);
    Install(s);
    c.setup();
    // Two parameters with only the second marked: entry 1 has no source and must come out as 0.
    g_engine_controls.ls_param_count = 2;
    c.mark(2);
    // Plain names (not a structured binding), so that the lambda below may capture them.
    const int h = c.hklw[0], k = c.hklw[1], l = c.hklw[2], w = c.hklw[3];
    Compute(5, h, k, l, w);
    // Both are copied before the row is computed again. The F² of the unchanged parameters is also
    // the fixed factor for widths, positions and shapes below.
    const float entry = Entry(5, 2);
    const float f_squared = FSquared(5);
    ASSERT_GT(f_squared, 0.0f) << c.what;
    EXPECT_EQ(Entry(5, 1), 0.0f) << c.what;

    float* value = c.parameter();
    const float centre = *value;
    const float ratio = g_engine_controls.wavelength[2] / g_engine_controls.wavelength[1];
    auto evaluate = [&](float x) {
      *value = x;
      if (value == &g_engine_controls.wavelength[1] && w == 2) g_engine_controls.wavelength[2] = x * ratio;
      Compute(5, h, k, l, w);
      // An entry for a width, position or shape is F² times the slope of that quantity. F² is
      // therefore held at its first value, so that its own change with the parameter does not
      // enter the difference. The scale is not part of F², so kScaled multiplies by it, and the
      // slope of the product is F² itself.
      switch (c.output) {
        case Output::kFSquared: return static_cast<double>(FSquared(5));
        case Output::kScaled: return static_cast<double>(x) * FSquared(5);
        case Output::kWidth: return static_cast<double>(f_squared) * Column(5, 1);
        case Output::kPosition: return static_cast<double>(f_squared) * Column(5, 2);
        case Output::kEta: return static_cast<double>(f_squared) * Column(5, 4);
        case Output::kRightWidth: return static_cast<double>(f_squared) * Column(5, 5);
        case Output::kRightEta: return static_cast<double>(f_squared) * Column(5, 6);
      }
      return 0.0;
    };
    const float up = centre + c.step, down = centre - c.step;
    // Each evaluation sets the parameter before computing, so it does not matter which of the two
    // calls the compiler runs first.
    const double difference = (evaluate(up) - evaluate(down)) / (static_cast<double>(up) - down);
    *value = centre;
    // Single-precision outputs: allow their rounding over the step, and 0.5 % of the slope.
    const double noise = 4e-7 * std::fabs(evaluate(centre)) / c.step + 1e-9 * f_squared;
    // The noise term is the rounding of a float output spread over the step: an output of 1000 and
    // a step of 1e-3 allow 4e-7 · 1000 / 1e-3 = 0.4.
    EXPECT_NEAR(entry, difference, 5e-3 * std::fabs(difference) + noise) << c.what;
    EXPECT_NE(entry, 0.0f) << c.what;
    EXPECT_LT(noise, 0.05 * std::fabs(difference)) << c.what;  // the comparison means something
  }
}

TEST(DerivativeWindow, PositionTermsOfZeroPointDisplacementAndAsymmetry) {
  Install(Find("silicon"));
  auto& p = g_refinable_parameters;
  // Of these five, only the displacement takes a factor from the angle, cos θ; the others enter
  // the row as F² times their coefficient. The coefficients −2 and 0.5 show that they are applied
  // with their sign.
  g_engine_controls.ls_param_count = 5;
  p.global_param[kGlobalZero] = 1, p.global_coef[kGlobalZero] = 1.0f;
  p.global_param[kGlobalDisplacement] = 2, p.global_coef[kGlobalDisplacement] = -2.0f;
  p.global_param[kGlobalSOverL] = 3, p.global_coef[kGlobalSOverL] = 1.0f;
  p.global_param[kGlobalHOverL] = 4, p.global_coef[kGlobalHOverL] = 0.5f;
  p.phase_param[1][kPhaseAsymmetry] = 5, p.phase_coef[1][kPhaseAsymmetry] = 1.0f;
  Compute(1, 3, 1, 1);
  const float f2 = FSquared(1);
  const double cos_theta = std::cos(Column(1, 2) * M_PI / 360.0);
  EXPECT_EQ(Entry(1, 1), f2);
  EXPECT_NEAR(Entry(1, 2), -2.0 * f2 * cos_theta, 1e-6 * f2);
  EXPECT_EQ(Entry(1, 3), f2);
  EXPECT_EQ(Entry(1, 4), 0.5f * f2);
  EXPECT_EQ(Entry(1, 5), f2);
}

// ---------------------------------------------------------------------------------------
// Cycles: every reflection in turn, a parameter change, every reflection again. The second
// pass must give exactly what single calls on the changed parameters give.

namespace cycles {

constexpr int kReflections = 24;

// A copy of all that one call leaves behind. It holds values and no references, because the rows
// and derivative slots are written again by later calls.
struct Result {
  float f_squared = 0.0f, phase = 0.0f, two_theta = 0.0f, width = 0.0f, tan_theta = 0.0f;
  std::vector<float> entries;
};

// A test structure with x, y, z and B of every atom refined under their own indices, the
// occupancy of atom 2, one index shared by slots of atoms 3 and 4, and the phase's scale and
// overall B and the zero point; optionally split into two phases (16 atoms and the rest) whose
// reflections alternate.
void Prepare(const char* structure, bool two_phases) {
  const Structure& s = Find(structure);
  Install(s);
  Shapes();
  auto& p = g_refinable_parameters;
  const int atoms = static_cast<int>(s.atoms.size());
  int q = 0;
  // Indices run through the atoms in order, four for each. With 40 atoms these are 1 to 160,
  // followed by 161 for the occupancy, 162 for the scale, 163 for the overall B and 164 for the
  // zero point.
  for (int g = 1; g <= atoms; ++g)
    for (int m = kAtomX; m <= kAtomB; ++m) p.atom_param[g][m] = ++q, p.atom_coef[g][m] = 1.0f;
  p.atom_param[2][kAtomOccupancy] = ++q, p.atom_coef[2][kAtomOccupancy] = 1.0f;
  // The y of atom 4 joins the x of atom 3 with the opposite sign. The index it was first given
  // stays in the count but has no term.
  p.atom_param[4][kAtomY] = p.atom_param[3][kAtomX], p.atom_coef[4][kAtomY] = -1.0f;
  p.phase_param[1][kPhaseScale] = ++q, p.phase_coef[1][kPhaseScale] = 1.0f;
  p.phase_param[1][kPhaseOverallB] = ++q, p.phase_coef[1][kPhaseOverallB] = 1.0f;
  p.global_param[kGlobalZero] = ++q, p.global_coef[kGlobalZero] = 1.0f;
  g_engine_controls.ls_param_count = q;
  if (two_phases) {
    g_engine_controls.phase_count = 2;
    // Atoms of phase 2 follow those of phase 1 in the same table, so atom 17 is its first. Phase 2
    // copies the phase parameters together with their indices: scale and overall B of both phases
    // share entries, each row filling them from its own phase.
    g_pattern_setup.atoms_in_phase[1] = 16;
    g_pattern_setup.atoms_in_phase[2] = atoms - 16;
    p.phase_value[2] = p.phase_value[1];
    p.phase_param[2] = p.phase_param[1];
    p.phase_coef[2] = p.phase_coef[1];
    g_phase_operators.operator_count[2] = g_phase_operators.operator_count[1];
    g_phase_operators.centric_factor[2] = g_phase_operators.centric_factor[1];
    g_phase_operators.operator_[2] = g_phase_operators.operator_[1];
  }
  const int hkl[kReflections][3] = {{1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, -1, 1}, {2, 0, 0}, {0, 2, 1},
                                    {1, 2, -1}, {2, 1, 1}, {0, 0, 3}, {2, -2, 1}, {3, 1, 0}, {1, 3, 2},
                                    {3, 0, -2}, {2, 2, 2}, {0, 4, 1}, {4, 1, -1}, {1, -3, 3}, {3, 3, 0},
                                    {2, 0, 4}, {4, -2, 1}, {0, 3, 4}, {5, 1, 0}, {1, 5, -2}, {3, -3, 3}};
  for (int r = 1; r <= kReflections; ++r) {
    // Odd rows belong to phase 2 and even rows to phase 1, so each call of a run changes phase.
    const int phase = two_phases ? 1 + r % 2 : 1;
    g_reflection_list.reflection_code[r] = Code(phase, 1, hkl[r - 1][0], hkl[r - 1][1], hkl[r - 1][2]);
  }
}

// A call on another structure, so that nothing kept from earlier calls fits the next one.
void Forget() {
  // Overwrites the global state, so Prepare has to follow before the next measured call.
  Install(Find("NaCl"));
  Compute(1, 1, 1, 1);
}

Result Read(int r) {
  Result out;
  out.f_squared = FSquared(r);
  out.phase = ReflectionPhaseAngle(r);
  out.two_theta = Column(r, 2);
  out.width = Column(r, 1);
  out.tan_theta = g_derivative_window.tan_theta[r % 1024 + 1];
  // The number of entries follows ls_param_count, so runs with different counts give vectors of
  // different length, which compare as unequal.
  for (int q = 1; q <= g_engine_controls.ls_param_count; ++q) out.entries.push_back(Entry(r, q));
  return out;
}

// Compares for equality without a tolerance: results that reuse earlier work must be the same
// floats as results computed afresh.
void ExpectSame(const Result& got, const Result& want, const std::string& what) {
  EXPECT_EQ(got.f_squared, want.f_squared) << what;
  EXPECT_EQ(got.phase, want.phase) << what;
  EXPECT_EQ(got.two_theta, want.two_theta) << what;
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.tan_theta, want.tan_theta) << what;
  EXPECT_EQ(got.entries, want.entries) << what;
}

struct Change {
  const char* what;
  const char* structure;
  bool two_phases;
  std::function<void()> apply;
};

}  // namespace cycles

TEST(CalcReflection, SecondCycleFollowsParameterChanges) {
  using namespace cycles;
  auto& p = g_refinable_parameters;
  const Change changes[] = {
      {"x of an atom", "P1_40", false, [&] { p.atom_value[3][kAtomX] += 0.013f; }},
      {"B of an atom", "P1_40", false, [&] { p.atom_value[2][kAtomB] += 0.3f; }},
      {"occupancy", "P1_40", false, [&] { p.atom_value[2][kAtomOccupancy] *= 0.5f; }},
      {"a beta becomes non-zero", "P1_40", false, [&] { p.atom_value[9][kAtomBeta11] = 0.004f; }},
      {"a beta of an anisotropic atom", "P21c_aniso", false, [&] { p.atom_value[1][kAtomBeta33] *= 1.5f; }},
      {"a coefficient", "P1_40", false, [&] { p.atom_coef[2][kAtomX] = -0.5f; }},
      {"an index dropped", "P1_40", false, [&] { p.atom_param[5][kAtomZ] = 0; }},
      {"an index shared", "P21c_aniso", false, [&] { p.atom_param[2][kAtomZ] = p.atom_param[1][kAtomX]; }},
      {"a beta refined", "P21c_aniso", false, [&] { p.atom_param[2][kAtomBeta12] = 3, p.atom_coef[2][kAtomBeta12] = 1.0f; }},
      {"a scattering set", "P1_40", false, [&] { p.NTYP[7] = p.NTYP[7] == 1 ? 2 : 1; }},
      {"fewer least-squares parameters", "P1_40", false, [&] { g_engine_controls.ls_param_count -= 7; }},
      {"form-factor coefficient", "P1_40", false, [&] { g_scattering_factors.form_factor[1][1] *= 1.1f; }},
      {"phase scale and metric", "P21c_aniso", false, [&] { p.phase_value[1][kPhaseScale] *= 2.0f, p.phase_value[1][kPhaseG22] *= 1.01f; }},
      {"atom of the second phase", "P1_40", true, [&] { p.atom_value[30][kAtomY] -= 0.02f; }},
      {"atoms moved between phases", "P1_40", true,
       [&] { g_pattern_setup.atoms_in_phase[1] = 20, g_pattern_setup.atoms_in_phase[2] -= 4; }},
  };
  for (const Change& c : changes) {
    // Single calls, each on a freshly installed run.
    std::vector<Result> before, after;
    // Guards the table of changes: a change that altered no F² and no entry in any row could not
    // reveal values wrongly kept from the first cycle.
    bool changed = false;
    for (int r = 1; r <= kReflections; ++r) {
      Forget();
      Prepare(c.structure, c.two_phases);
      CalcReflection(r);
      before.push_back(Read(r));
      Forget();
      Prepare(c.structure, c.two_phases);
      // Applied after Prepare, which would otherwise set the changed value back.
      c.apply();
      CalcReflection(r);
      after.push_back(Read(r));
      changed = changed || after.back().entries != before.back().entries || after.back().f_squared != before.back().f_squared;
    }
    EXPECT_TRUE(changed) << c.what << ": the change shows";
    // Two cycles on one run, the change in between.
    Prepare(c.structure, c.two_phases);
    // No Forget comes before this run: the last single call worked with the changed values, and
    // Prepare has put the old ones back. The first cycle must notice that as well.
    for (int r = 1; r <= kReflections; ++r) {
      CalcReflection(r);
      ExpectSame(Read(r), before[r - 1], std::string(c.what) + ", first cycle, reflection " + std::to_string(r));
    }
    // The change falls between two passes over the same rows with nothing else reset, so whatever
    // is kept from the first pass has to be recognised as out of date.
    c.apply();
    for (int r = 1; r <= kReflections; ++r) {
      CalcReflection(r);
      ExpectSame(Read(r), after[r - 1], std::string(c.what) + ", second cycle, reflection " + std::to_string(r));
    }
  }
}

// One run of calls computes reflections of a phase together; each row is the row of the
// reflection computed alone: phases switching within the run, reflections without an angle
// among them, and numbers across the window's size, where slots come round. The listing lines
// come with their calls.
TEST(CalcReflection, RunOfCallsGivesTheRowsOfSingleCalls) {
  using namespace cycles;
  // The 48 rows run from 1000 to 1047 and take slots 1001 to 1024 and then 1 to 24, so the run
  // passes the wrap of the derivative window.
  constexpr int kFirst = 1000;
  std::vector<std::int32_t> codes;
  for (int i = 0; i < 48; ++i) {
    const int phase = (i / 5) % 3 == 2 ? 2 : 1;  // runs of ten of phase 1, five of phase 2
    const int h = 1 + i % 4, k = i % 5 - 2, l = i % 3;
    // i % 11 == 7 holds for i = 7, 18, 29 and 40. These four reflections with h = 60 account for
    // the four listing lines expected below.
    codes.push_back(i % 11 == 7 ? Code(phase, 1, 60, 2, 1) : Code(phase, 1, h, k, l));  // the first has no angle
  }
  // Puts all codes in place even when a single row is wanted, so that the single calls and the run
  // start from the same list.
  const auto install = [&] {
    Prepare("P1_40", true);
    for (std::size_t i = 0; i < codes.size(); ++i) g_reflection_list.reflection_code[kFirst + static_cast<int>(i)] = codes[i];
  };
  std::vector<Result> alone;
  std::vector<std::string> alone_lines;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    Forget();
    install();
    ListingCapture listing;
    CalcReflection(kFirst + static_cast<int>(i));
    alone.push_back(Read(kFirst + static_cast<int>(i)));
    for (const std::string& line : listing.Lines()) alone_lines.push_back(line);
  }
  ASSERT_EQ(alone_lines.size(), 4u);
  Forget();
  install();
  ListingCapture listing;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int r = kFirst + static_cast<int>(i);
    CalcReflection(r);
    ExpectSame(Read(r), alone[i], "reflection " + std::to_string(r));
  }
  // The lines must come in the order of the calls, even where a reflection was computed ahead of
  // its own call.
  EXPECT_EQ(listing.Lines(), alone_lines);
}

// Every instruction level gives the same rows bit for bit: sums over the atoms in the same
// order, one formula per lane, and the same entries written however they are moved.
TEST(CalcReflection, SameRowsAtEveryInstructionLevel) {
  using namespace cycles;
  struct Case {
    const char* structure;
    bool two_phases, betas, shared;
    int extra_atoms;  // copies of the first atoms, moved, each with its own indices
    bool occupancy = true;  // the occupancy of atom 2 refined (without it the second phase interleaves its slots)
  };
  // Prepares the case, adds its variations and computes all rows at the instruction level in
  // force. q refers to the engine's own parameter count, so each new index raises that count too.
  const auto run = [](const Case& c) {
    Prepare(c.structure, c.two_phases);
    auto& p = g_refinable_parameters;
    int& q = g_engine_controls.ls_param_count;
    if (c.betas)
      for (int m = kAtomBeta11; m <= kAtomBeta23; ++m) p.atom_param[1][m] = ++q, p.atom_coef[1][m] = 1.0f;
    // Gives the y of atom 4 an index of its own in place of the shared one; its coefficient stays
    // −1.
    if (!c.shared) p.atom_param[4][kAtomY] = ++q;
    if (!c.occupancy) p.atom_param[2][kAtomOccupancy] = 0;
    const int atoms = g_pattern_setup.atoms_in_phase[1];
    // New atoms go directly behind those of phase 1, so extra atoms are for cases with one phase:
    // with two they would overwrite atoms of the second. If the count exceeds the structure's
    // atoms, j reaches copies made earlier in this loop.
    for (int j = 1; j <= c.extra_atoms; ++j) {
      const int g = atoms + j;
      p.atom_value[g] = p.atom_value[j];
      p.atom_value[g][kAtomX] += 0.1f * static_cast<float>(j % 7);
      p.NTYP[g] = p.NTYP[j];
      for (int m = kAtomX; m <= kAtomB; ++m) p.atom_param[g][m] = ++q, p.atom_coef[g][m] = 1.0f;
    }
    g_pattern_setup.atoms_in_phase[1] = atoms + c.extra_atoms;
    std::vector<Result> rows;
    for (int r = 1; r <= kReflections; ++r) {
      CalcReflection(r);
      rows.push_back(Read(r));
    }
    return rows;
  };
  const Case cases[] = {{"P1_40", false, false, true, 0},
                        {"P1_40", false, false, false, 0},
                        {"P1_40", false, false, false, 21},
                        {"P1_40", true, false, false, 0},
                        {"P1_40", true, false, false, 0, false},
                        {"P21c_aniso", false, true, true, 0},
                        {"P21c_aniso", false, true, false, 50}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.structure) + (c.two_phases ? " two phases" : "") +
                             (c.shared ? " shared" : "") + (c.occupancy ? "" : " no occupancy") + " +" +
                             std::to_string(c.extra_atoms);
    LimitInstructionLevel(2);
    const std::vector<Result> widest = run(c);
    for (int level : {1, 0}) {
      // Clears away what the previous level computed, so that the rows below come from the level
      // under test.
      Forget();
      LimitInstructionLevel(level);
      const std::vector<Result> rows = run(c);
      for (int r = 1; r <= kReflections; ++r)
        ExpectSame(rows[r - 1], widest[r - 1], what + " level " + std::to_string(level) + " reflection " + std::to_string(r));
    }
  }
  // Sets the limit back to the level used as reference, so that later tests do not run at level 0.
  LimitInstructionLevel(2);
}

}  // namespace
}  // namespace torval

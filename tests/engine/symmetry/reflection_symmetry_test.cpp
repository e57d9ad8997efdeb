/*
 * Checks how generator codes are prepared for reflections and how one reflection is then expanded
 * into its equivalents, phase shifts and absence flag. Prepare must run first, since Expand works
 * on the generators it left in the globals. Expand puts the triple into slot 1 of
 * g_reflection_symmetry_work and returns a summary; tests that need further equivalents or phases
 * read them from that global before the next Expand overwrites them.
 */
#include "engine/symmetry/reflection_symmetry.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "engine/state.h"

namespace torval {
namespace {

using Hkl = std::array<int, 3>;

void Prepare(int laue_code, std::initializer_list<int> generators) {
  ClearEngineCommons();
  g_current_phase_symmetry.laue_code = laue_code;
  int i = 1;
  for (int g : generators) g_current_phase_symmetry.generators[i++] = g;
  ASSERT_EQ(PrepareReflectionSymmetry(), 0);
}

// The member first is slot 1 after the call, which can differ from the triple passed in.
struct Result {
  bool absent;
  int count;
  Hkl first;
};

Result Expand(Hkl v) {
  auto& rs = g_reflection_symmetry_work;
  rs.equivalents[1][1] = v[0];
  rs.equivalents[2][1] = v[1];
  rs.equivalents[3][1] = v[2];
  rs.phase_shift[1] = 0.0f;
  rs.absent = 0;
  EXPECT_EQ(ExpandReflection(), 0);
  return {rs.absent != 0, rs.equivalent_count, {rs.equivalents[1][1], rs.equivalents[2][1], rs.equivalents[3][1]}};
}

TEST(ReflectionSymmetry, PrimitiveAndInversion) {
  Prepare(1, {});
  EXPECT_EQ(g_reflection_symmetry_work.generator_count, 0);
  EXPECT_EQ(g_current_phase_symmetry.operator_count, 1);
  EXPECT_EQ(g_current_phase_symmetry.acentric, 1);
  Result r = Expand({-1, 0, 0});
  EXPECT_FALSE(r.absent);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.first, (Hkl{-1, 0, 0}));

  Prepare(1, {0x122});
  EXPECT_EQ(g_current_phase_symmetry.acentric, 0);
  // With a centre, h and -h are equivalent, and the listed one has its first non-zero index
  // positive. (0,2,-1) below already meets this and stays.
  EXPECT_EQ(Expand({-1, 2, 3}).first, (Hkl{1, -2, -3}));
  EXPECT_EQ(Expand({0, -1, 2}).first, (Hkl{0, 1, -2}));
  EXPECT_EQ(Expand({0, 0, -3}).first, (Hkl{0, 0, 3}));
  EXPECT_EQ(Expand({0, 2, -1}).first, (Hkl{0, 2, -1}));
  EXPECT_FALSE(Expand({0, 2, -1}).absent);
}

TEST(ReflectionSymmetry, P21OverC) {
  Prepare(2, {0x342, 0x260});
  const auto& f = g_reflection_symmetry_work.generator_fields;
  EXPECT_EQ(f[1], (std::array<int, 8>{0, 0, 2, 0, 0, 1, 1, 1}));
  EXPECT_EQ(f[2], (std::array<int, 8>{0, 0, 0, 0, 2, 1, 0, 1}));
  // The half-cell screw shift along y makes k odd absent on this row. The glide does the same for
  // l odd when k = 0, so (1,0,1) goes and (1,0,2) stays.
  EXPECT_TRUE(Expand({0, 1, 0}).absent);
  EXPECT_FALSE(Expand({0, 2, 0}).absent);
  EXPECT_TRUE(Expand({0, 0, 1}).absent);
  EXPECT_TRUE(Expand({1, 0, 1}).absent);
  EXPECT_FALSE(Expand({1, 0, 2}).absent);
  const Result r = Expand({1, 1, 1});
  EXPECT_FALSE(r.absent);
  EXPECT_EQ(r.count, 2);
  const auto& rs = g_reflection_symmetry_work;
  EXPECT_EQ((Hkl{rs.equivalents[1][2], rs.equivalents[2][2], rs.equivalents[3][2]}), (Hkl{-1, 1, -1}));
  EXPECT_EQ(rs.phase_shift[2], 1.0f);
}

TEST(ReflectionSymmetry, RhombohedralAndScrewAxes) {
  Prepare(8, {0x2000, 0x2004});
  EXPECT_EQ(g_current_phase_symmetry.operator_count, 9);
  // The centring keeps only triples with -h + k + l divisible by 3: (-1,0,1) gives 2 and is
  // absent, (0,1,2) gives 3 and is present.
  for (const Hkl& v : {Hkl{1, 0, 0}, Hkl{-1, 0, 1}, Hkl{0, 0, 1}}) EXPECT_TRUE(Expand(v).absent);
  for (const Hkl& v : {Hkl{1, 0, 1}, Hkl{0, 1, 2}}) {
    const Result r = Expand(v);
    EXPECT_FALSE(r.absent);
    // Centring shifts leave the indices alone, so nine operators yield three distinct triples.
    EXPECT_EQ(r.count, 3);
  }
  Prepare(8, {0x2008});
  EXPECT_TRUE(Expand({0, 0, 1}).absent);
  EXPECT_TRUE(Expand({0, 0, 2}).absent);
  EXPECT_FALSE(Expand({0, 0, 3}).absent);
  EXPECT_FALSE(Expand({0, 0, 6}).absent);
  const Result r = Expand({1, 0, 1});
  ASSERT_EQ(r.count, 3);
  const auto& rs = g_reflection_symmetry_work;
  EXPECT_EQ((Hkl{rs.equivalents[1][2], rs.equivalents[2][2], rs.equivalents[3][2]}), (Hkl{-1, 1, 1}));
  EXPECT_EQ((Hkl{rs.equivalents[1][3], rs.equivalents[2][3], rs.equivalents[3][3]}), (Hkl{0, -1, 1}));
  EXPECT_FLOAT_EQ(rs.phase_shift[2], 2.0f / 3.0f);
  // The shift adds up with each turn of the threefold, 2/3 and then 4/3, and is not wrapped back
  // below 1.
  EXPECT_FLOAT_EQ(rs.phase_shift[3], 4.0f / 3.0f);
}

TEST(ReflectionSymmetry, FaceCentredCubic) {
  // F M -3 M as the symbol interpreter writes it.
  Prepare(14, {0x240, 0x204, 0x4000, 0x100, 0x2, 0x20, 0x11});
  // 48 point operations times 4 face-centring vectors.
  EXPECT_EQ(g_current_phase_symmetry.operator_count, 192);
  EXPECT_EQ(g_current_phase_symmetry.acentric, 0);
  const auto& rs = g_reflection_symmetry_work;
  ASSERT_EQ(rs.generator_count, 7);
  EXPECT_EQ(rs.generator_fields[7][1], 1);  // the cubic threefold acts last
  // Face centring needs indices that are all even or all odd.
  EXPECT_TRUE(Expand({1, 1, 0}).absent);
  EXPECT_TRUE(Expand({2, 1, 0}).absent);
  const Result general = Expand({2, 4, 6});
  EXPECT_FALSE(general.absent);
  // The 48 equivalents are counted as 24 pairs of h and -h; (1,1,1) has 8 equivalents and so
  // counts 4.
  EXPECT_EQ(general.count, 24);
  EXPECT_EQ(Expand({-2, -4, -6}).count, 24);
  EXPECT_EQ(Expand({1, 1, 1}).count, 4);
}

}  // namespace
}  // namespace torval

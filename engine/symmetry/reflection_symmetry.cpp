/*
 * Turns generator codes into index operations and uses them to list a reflection's equivalents,
 * with phase shifts, and to detect systematic absences. PrepareReflectionSymmetry runs once per
 * set of generators and leaves the split fields, rotation codes and centric flag in shared state;
 * ExpandReflection then runs per reflection and reads them. Translations are kept as whole
 * twelfths, so an image that returns to known indices can be compared exactly: a whole-turn
 * difference makes it a duplicate, any other makes the reflection absent. The order of the
 * generator rows matters, since each row acts on all equivalents found before it.
 */
#include "engine/symmetry/reflection_symmetry.h"

#include <array>
#include <cstdlib>

#include "engine/listing.h"
#include "engine/state.h"

namespace torval {
namespace {

enum Column { kKind = 1, kXCode, kXTranslation, kYCode, kYTranslation, kZSign, kZTranslation };

// Translations in twelfths: 0, 1/2, 1/4, 3/4, 1/3, 2/3 (indexed from 1).
constexpr int kTranslation[7] = {0, 0, 6, 3, 9, 4, 8};
// z steps of the threefold about z, by its variant 1–3 (twelfths).
constexpr int kThreefoldStep[4] = {0, 0, 8, 4};

// One equivalent while a reflection is expanded.
struct Entry {
  // Indices of this equivalent. Code packs them into one integer that is distinct while k and l
  // stay within 255 in magnitude, and negating all three indices negates it, which is how a
  // centric mate is recognised.
  int h = 0, k = 0, l = 0;
  int t[4] = {0, 0, 0, 0};  // translation in twelfths, components 1–3, not reduced
  // Selectors accumulated since the base entry: bit 0 means swapped, bit 1 negated. A 4 in y_state
  // marks an image of the threefold about z.
  int x_state = 0;
  int y_state = 0;
  // Number of the entry whose indices this one is built from, negative when l has changed sign
  // relative to it.
  int signed_base = 0;
  int shift_numerator = 0;  // t·h of the reflection under test, in twelfths of a turn
  int Code() const { return (h * 512 + k) * 512 + l; }
};

}  // namespace

int PrepareReflectionSymmetry() {
  ReflectionSymmetryWork& rs = g_reflection_symmetry_work;
  PositionGenerationWork& pg = g_position_generation_work;
  CurrentPhaseSymmetry& ps = g_current_phase_symmetry;
  auto& codes = pg.rotation_codes;
  int count = 1;
  codes[1] = 0;
  int rows = 0;
  for (int i = 1; i <= kMaxGenerators; ++i) {
    const int g = ps.generators[i];
    if (g < 1) break;
    auto& row = rs.generator_fields[i];
    row.fill(0);
    // Example: 0x142 splits into x code 2, y code 0, y translation 1 and z sign 1, which is -x, y
    // + 1/2, -z, as translation 1 stands for 6 twelfths.
    if (g < 0x2000) {
      row[kKind] = 0;
      row[kXCode] = g % 4;
      row[kXTranslation] = (g / 4) % 4;
      row[kYCode] = (g / 16) % 4;
      row[kYTranslation] = (g / 64) % 4;
      row[kZSign] = (g / 256) % 2;
      row[kZTranslation] = (g / 512) % 16;
    } else {
      // Kind 3 is the centring, 1 the threefold along the cell diagonal and 2 the threefold about
      // z. For kind 2 the z-sign column holds the variant that later indexes kThreefoldStep.
      row[kKind] = g == 0x2000 ? 3 : g == 0x4000 ? 1 : 2;
      row[kZSign] = (g / 4) % 32;
    }
    rows = i;
    const int present = count;
    const int grows = g == 0x2000 || g > 0x2000 ? 3 : 2;
    // Tested before the new codes are written, so the table cannot be overrun.
    if (present * grows > kMaxOperators) {
      WriteConsoleAndListingLine(" SPACE GROUP HAS MORE THAN 192 OPERATIONS");
      return 1;
    }
    for (int e = 1; e <= present; ++e) {
      const int c = codes[e];
      if (g == 0x2000) {
        codes[++count] = 0;
        codes[++count] = 0;
        continue;
      }
      // The mask drops the translations and keeps selectors, z sign and threefold bits, so
      // exclusive-or combines the operations.
      int r = (g ^ c) & 0xE133;
      // A swap carries a lone sign to the other coordinate. With g = 0x011 and c = 0x002 the plain
      // result 0x013 becomes 0x031, that is y, -x.
      if ((g & 0x11) != 0 && ((c & 0x22) == 0x02 || (c & 0x22) == 0x20)) r ^= 0x22;
      codes[++count] = r;
      if (g > 0x2000) codes[++count] = r + 0x8000;
    }
  }
  rs.generator_count = rows;
  ps.operator_count = count;
  // The threefold about the cell diagonal acts last, on all images of the other generators.
  if (rows >= 2) {
    for (int i = 1; i < rows; ++i) {
      if (rs.generator_fields[i][kKind] == 1) {
        // Just the field rows are reordered; the rotation codes keep the order in which the
        // generators were given.
        for (int j = i; j < rows; ++j) rs.generator_fields[j] = rs.generator_fields[j + 1];
        rs.generator_fields[rows].fill(0);
        rs.generator_fields[rows][kKind] = 1;
        break;
      }
    }
  }
  ps.acentric = 1;
  for (int e = 1; e <= count; ++e) {
    // 0x122 negates x, y and z; translations were masked out of the codes and play no part here.
    if (codes[e] == 0x122) ps.acentric = 0;
  }
  return 0;
}

// Starts from the reflection itself and applies one generator row after another. It stops with
// absent = 1 at the first contradictory phase shift; equivalent_count is set on every way out.
int ExpandReflection() {
  ReflectionSymmetryWork& rs = g_reflection_symmetry_work;
  const CurrentPhaseSymmetry& ps = g_current_phase_symmetry;
  const bool centric = ps.acentric == 0;
  int& h = rs.equivalents[1][1];
  int& k = rs.equivalents[2][1];
  int& l = rs.equivalents[3][1];
  // Of a reflection and its inverse, the one whose first nonzero index is positive is kept, so -1
  // 2 3 becomes 1 -2 -3. h, k and l are references, so column 1 itself changes.
  if (centric) {
    if (h < 0) {
      h = -h;
      k = -k;
      l = -l;
    } else if (h == 0 && k < 0) {
      k = -k;
      l = -l;
    } else if (h == 0 && k == 0 && l < 0) {
      l = -l;
    }
  }
  std::array<Entry, kMaxEquivalents + 1> entries;
  entries[1] = Entry{h, k, l, {0, 0, 0, 0}, 0, 0, 1, 0};
  rs.phase_shift[1] = 0.0f;
  int count = 1;
  bool overflow = false;

  // Judges an image at the next free position: returns false when the reflection is absent.
  auto judge = [&](Entry image, int row_kind, int x_code) -> bool {
    const int p = count + 1;
    // Returning true keeps a full table from being mistaken for an absence; the outer loop then
    // stops on the overflow flag.
    if (p > kMaxEquivalents) {
      overflow = true;
      return true;
    }
    // The shift uses the indices of the starting reflection, not those of the image. For 0x142, 0
    // 1 0 returns to itself with shift 6 and is absent, while 0 2 0 gets 12, a whole turn, and
    // stays.
    image.shift_numerator = image.t[1] * h + image.t[2] * k + image.t[3] * l;
    rs.phase_shift[p] = static_cast<float>(image.shift_numerator) / 12.0f;
    const int c = image.Code();
    if (centric && ps.laue_code >= 12 && row_kind == 0 && x_code % 2 == 0 && c <= 0) return true;
    for (int i = 1; i < p; ++i) {
      const int ci = entries[i].Code();
      if (ci == c || (centric && ci == -c)) {
        // Compared in whole twelfths, so that no rounding of the shifts can fake an absence.
        if ((image.shift_numerator - entries[i].shift_numerator) % 12 != 0) return false;
        return true;  // the same reflection at a whole-turn difference: dropped
      }
    }
    entries[p] = image;
    rs.equivalents[1][p] = image.h;
    rs.equivalents[2][p] = image.k;
    rs.equivalents[3][p] = image.l;
    count = p;
    return true;
  };

  for (int g = 1; g <= rs.generator_count; ++g) {
    const auto& row = rs.generator_fields[g];
    const int kind = row[kKind];
    if (kind == 3) {
      // The centring adds no equivalents, it only extinguishes: 1 0 0 gives 1 and is absent, 1 0 1
      // gives 0 and stays.
      if ((h - k - l) % 3 != 0) {
        rs.absent = 1;
        rs.equivalent_count = count;
        return 0;
      }
      continue;
    }
    // The count is frozen so that images added by this row are not fed through it again.
    const int n0 = count;
    for (int e = 1; e <= n0; ++e) {
      const Entry& src = entries[e];
      if (kind == 0) {
        const int xc = row[kXCode], xt = row[kXTranslation], yc = row[kYCode], yt = row[kYTranslation];
        const int zs = row[kZSign], zt = row[kZTranslation];
        const int b = std::abs(src.signed_base);
        const Entry& base = entries[b];
        Entry image;
        int idx[3] = {0, 0, 0};
        // Old and new selectors combine by exclusive-or, and the result says where the base index
        // goes and with which sign. For x code 3 and y code 1 (-y, x), 1 2 3 becomes 2 -1 3.
        const int x = (xc % 2 == 1 ? src.y_state : src.x_state) ^ xc;
        idx[(x % 2)] = ((x / 2) % 2 == 1) ? -base.h : base.h;
        const int y = (yc % 2 == 1 ? src.x_state : src.y_state) ^ yc;
        idx[1 - (y % 2)] = ((y / 2) % 2 == 1) ? -base.k : base.k;
        const int base_sign = src.signed_base < 0 ? -1 : 1;
        const int s = (zs == 0 ? 1 : -1) * base_sign;
        image.h = idx[0];
        image.k = idx[1];
        image.l = s * base.l;
        image.signed_base = s * b;
        // The earlier translation is carried through the new operation, swapped and negated like
        // the coordinates, before the row's own translation is added.
        const int tx = src.t[(xc % 2) + 1];
        image.t[1] = (((xc / 2) % 2 == 1) ? -tx : tx) + kTranslation[xt + 1];
        const int ty = src.t[2 - (yc % 2)];
        image.t[2] = (((yc / 2) % 2 == 1) ? -ty : ty) + kTranslation[yt + 1];
        int zf = zs == 0 ? 1 : -1;
        if (b > 1 && src.y_state >= 4 && yc % 2 == 1) zf = -zf;
        // The z field can reach 15, so the index is capped at the table's last entry.
        image.t[3] = zf * src.t[3] + kTranslation[std::min(zt + 1, 6)];
        image.x_state = x;
        image.y_state = y;
        if (!judge(image, 0, xc)) {
          rs.absent = 1;
          rs.equivalent_count = count;
          return 0;
        }
      } else {
        // Threefolds: two images, the second made from the first (also when it was dropped).
        Entry first = src;
        bool absent = false;
        for (int step = 0; step < 2 && !absent; ++step) {
          Entry image;
          if (kind == 1) {
            image.h = first.k;
            image.k = first.l;
            image.l = first.h;
            image.t[1] = src.t[1];
            image.t[2] = src.t[2];
            image.t[3] = src.t[3];
            image.x_state = 0;
            image.y_state = 0;
          } else {
            image.h = -first.h - first.k;
            image.k = first.h;
            image.l = first.l;
            // Variant 2 adds 8 twelfths per step: 0 0 1 returns with shift 8 and is absent, while
            // 0 0 3 gets 24, two whole turns, and stays.
            image.t[3] = first.t[3] + kThreefoldStep[row[kZSign]];
            image.x_state = 0;
            image.y_state = 4;
          }
          // A threefold image becomes its own base, at the position it takes if judge keeps it.
          image.signed_base = count + 1;
          absent = !judge(image, kind, 0);
          first = image;
        }
        if (absent) {
          rs.absent = 1;
          rs.equivalent_count = count;
          return 0;
        }
      }
    }
    if (overflow) break;
  }
  rs.equivalent_count = count;
  if (overflow) {
    WriteConsoleAndListingLine(" TOO MANY EQUIVALENT REFLECTIONS");
    return 1;
  }
  rs.absent = 0;
  return 0;
}

}  // namespace torval

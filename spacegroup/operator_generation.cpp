/*
 * Turns generator codes into space-group operators by following one test point. BuildOrbit applies
 * the codes in turn to the points found so far, DecodeOrbit reads every point back as a rotation
 * and a translation, and OperatorsFormGroup checks the result in integer arithmetic.
 * ExpandGeneratorsToOperators runs these steps in that order on the library's global state and
 * publishes the operators after the check has passed. RemoveRedundantGenerators reuses the orbit
 * on a work area of its own, and LaueCodeOfOperators needs just a decoded table. Point 1 must hold
 * the test point before BuildOrbit is called.
 */
#include "spacegroup/operator_generation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "spacegroup/symbol_interpreter.h"

namespace torval {
namespace {

constexpr float kLimit = 0.99999f;
// Images of the test point lie on multiples of 1/108, about 0.0093, so this tolerance absorbs
// float rounding without merging different points.
constexpr float kCoincidence = 0.0001f;

// The shift of a quarter field: 0, 1/2, 1/4, 3/4.
float QuarterShift(int field) {
  static constexpr float kShifts[4] = {0.0f, 0.5f, 0.25f, 0.75f};
  // The mask lets callers pass a shifted code with its higher fields still attached.
  return kShifts[field & 3];
}

bool IsTestPoint(const OrbitPoints& orbit, int n) {
  const auto i = static_cast<std::size_t>(n);
  return std::fabs(orbit.x[i] - orbit.x[1]) - kCoincidence <= 0.0f &&
         std::fabs(orbit.y[i] - orbit.y[1]) - kCoincidence <= 0.0f &&
         std::fabs(orbit.z[i] - orbit.z[1]) - kCoincidence <= 0.0f;
}

// The count goes up before the reduction because ReduceNewestPoint works on the point at
// orbit.count. A full orbit is left unchanged.
bool Append(OrbitPoints& orbit, float x, float y, float z, CellBoundary boundary) {
  if (orbit.count >= kMaxOperators) return false;
  const auto n = static_cast<std::size_t>(++orbit.count);
  orbit.x[n] = x;
  orbit.y[n] = y;
  orbit.z[n] = z;
  ReduceNewestPoint(orbit, boundary);
  return true;
}

// One ordinary code applied to (x, y, z).
void ApplyOrdinary(int code, float x, float y, float z, float& nx, float& ny, float& nz) {
  // Bits 0-1 pick the x row and bits 2-3 its shift, bits 4-5 and 6-7 do the same for y, bit 8
  // negates z, bits 9-10 shift z by quarters and bits 11-12 by thirds. For example, 0x142 gives
  // -x, y+1/2, -z.
  const float xs[4] = {x, y, -x, -y};
  const float ys[4] = {y, x, -y, -x};
  nx = xs[code & 3] + QuarterShift(code >> 2);
  ny = ys[(code >> 4) & 3] + QuarterShift(code >> 6);
  const int thirds = (code >> 11) & 3;
  nz = ((code >> 8) & 1) != 0 ? -z : z;
  nz = nz + QuarterShift(code >> 9);
  nz = nz + (thirds == 1 ? 1.0f / 3.0f : thirds >= 2 ? 2.0f / 3.0f : 0.0f);
}

// Operator key modulo lattice translations: rotation entries and translations in twelfths.
struct IntOperator {
  int r[3][3];
  int t[3];
};

IntOperator ToInt(const OperatorTable& ops, int n) {
  IntOperator o{};
  const auto& row = ops[static_cast<std::size_t>(n)];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) o.r[i][j] = static_cast<int>(std::lround(row[static_cast<std::size_t>(4 * i + j + 1)]));
    const long tw = std::lround(row[static_cast<std::size_t>(4 * i + 4)] * 12.0f);
    // The double remainder brings negative values into 0 to 11 as well: -1 becomes 11, and 12
    // becomes 0.
    o.t[i] = static_cast<int>(((tw % 12) + 12) % 12);
  }
  return o;
}

// Packs nine base-3 digits and three base-12 digits into one number. Keys are unique as long as
// rotation entries are -1, 0 or 1 and translations are 0 to 11.
std::int64_t KeyOf(const IntOperator& o) {
  std::int64_t k = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) k = k * 3 + (o.r[i][j] + 1);
  }
  for (int i = 0; i < 3; ++i) k = k * 12 + o.t[i];
  return k;
}

// The rotation is Ra Rb and the translation ta + Ra tb, modulo 12. Applying -x, y+1/2, -z twice
// gives the identity rotation and a y translation of 6 + 6 = 12, which becomes 0.
IntOperator Compose(const IntOperator& a, const IntOperator& b) {  // a after b
  IntOperator c{};
  for (int i = 0; i < 3; ++i) {
    int t = a.t[i];
    for (int j = 0; j < 3; ++j) {
      int s = 0;
      for (int m = 0; m < 3; ++m) s += a.r[i][m] * b.r[m][j];
      c.r[i][j] = s;
      t += a.r[i][j] * b.t[j];
    }
    c.t[i] = ((t % 12) + 12) % 12;
  }
  return c;
}

// Operators are decoded here first, so a set that fails the group check never overwrites the
// library's table.
OperatorTable g_scratch_operators;

// Appends the image(s) of point `source` under `code` (not 0x2000), each reduced at once.
// Returns the number of images (1 or 2), 0 when the orbit is full (nothing appended).
int ApplyGeneratorCode(OrbitPoints& orbit, int code, int source, CellBoundary boundary) {
  const auto s = static_cast<std::size_t>(source);
  const float x = orbit.x[s];
  const float y = orbit.y[s];
  const float z = orbit.z[s];
  // Tested before the range check below, which would otherwise take 0x4000 for a threefold about
  // z. The images are z,x,y and y,z,x, which complete the cycle with the source point.
  if (code == 0x4000) {
    if (!Append(orbit, z, x, y, boundary)) return 0;
    const auto f = static_cast<std::size_t>(orbit.count);
    if (!Append(orbit, orbit.z[f], orbit.x[f], orbit.y[f], boundary)) return 1;
    return 2;
  }
  if (code >= 0x2000) {
    // Threefold about z with z shift t; the second image is the threefold applied to the first.
    const float t = static_cast<float>(((code / 4) % 4) - 1) / 3.0f;
    // Bits 2-3 of the code hold the shift in thirds plus one: 1 gives 0, 2 gives 1/3 and 3 gives
    // 2/3.
    if (!Append(orbit, -y, x - y, z + t, boundary)) return 0;
    const auto f = static_cast<std::size_t>(orbit.count);
    const float fx = orbit.x[f];
    const float fy = orbit.y[f];
    if (!Append(orbit, -fy, fx - fy, orbit.z[f] + t, boundary)) return 1;
    return 2;
  }
  float nx = 0.0f, ny = 0.0f, nz = 0.0f;
  ApplyOrdinary(code, x, y, z, nx, ny, nz);
  return Append(orbit, nx, ny, nz, boundary) ? 1 : 0;
}

}  // namespace

void ReduceNewestPoint(OrbitPoints& orbit, CellBoundary boundary) {
  const auto n = static_cast<std::size_t>(orbit.count);
  for (float* c : {&orbit.x[n], &orbit.y[n], &orbit.z[n]}) {
    // Adding 8 makes moderately negative coordinates positive before the remainder is taken, so
    // -2/108 becomes 106/108. A value within rounding of 1 is then set to 0, since both name the
    // same place in the cell. The negated comparison also catches NaN.
    float v = std::fmod(*c + 8.0f, 1.0f);
    const bool at_edge = boundary == CellBoundary::kAboveLimit ? v > kLimit : v - kLimit >= 0.0f;
    if (at_edge || !(v >= 0.0f)) v = 0.0f;
    *c = v;
  }
}

int BuildOrbit(OrbitPoints& orbit, const GeneratorList& generators, CellBoundary boundary, OrbitObserver& observer) {
  orbit.count = 1;
  ReduceNewestPoint(orbit, boundary);
  for (int slot = 1; slot <= kGeneratorSlots; ++slot) {
    const int code = generators[static_cast<std::size_t>(slot)];
    if (code == 0) break;
    observer.GeneratorStarts(slot);
    // A generator acts on the points that existed before it, not on its own images. An inversion
    // thus takes the orbit from 1 point to 2, and a following twofold axis from 2 to 4.
    const int before = orbit.count;
    bool skip = false;
    for (int i = 1; i <= before && !skip; ++i) {
      const int first_new = orbit.count + 1;
      const auto s = static_cast<std::size_t>(i);
      if (code == 0x2000) {
        if (!Append(orbit, orbit.x[s] + 1.0f / 3.0f, orbit.y[s] + 2.0f / 3.0f, orbit.z[s] + 2.0f / 3.0f, boundary) ||
            !Append(orbit, orbit.x[s] + 2.0f / 3.0f, orbit.y[s] + 1.0f / 3.0f, orbit.z[s] + 1.0f / 3.0f, boundary)) {
          return kGenerationTooManyPoints;
        }
      } else {
        // The threefold codes append two images and ordinary codes one; fewer means that the orbit
        // is full.
        const int wanted = (code >= 0x2000) ? 2 : 1;
        if (ApplyGeneratorCode(orbit, code, i, boundary) != wanted) return kGenerationTooManyPoints;
      }
      for (int n = first_new; n <= orbit.count; ++n) {
        // Comparing with point 1 is enough when the points so far form a group: an operation
        // already among them sends the point of its inverse back to the test point.
        if (!IsTestPoint(orbit, n)) continue;
        const CoincidenceVerdict verdict = observer.Coincides(slot, n);
        if (verdict == CoincidenceVerdict::kFail) return kGenerationRefusedImage;
        if (verdict == CoincidenceVerdict::kSkipGenerator) {
          // The return to the test point may show up only at a later source point, so the images
          // this generator has already added are dropped too.
          orbit.count = before;
          skip = true;
          break;
        }
      }
    }
  }
  return kGenerationOk;
}

int DecodeOrbit(const OrbitPoints& orbit, OperatorTable& operators) {
  for (int n = 1; n <= orbit.count; ++n) {
    const auto ns = static_cast<std::size_t>(n);
    auto& op = operators[ns];
    const float coords[3] = {orbit.x[ns], orbit.y[ns], orbit.z[ns]};
    for (int row = 0; row < 3; ++row) {
      // Each coordinate is 9 times the translation in twelfths plus a remainder from -4 to 4,
      // where 2 means x, 3 y, 4 z and 1 y-x. For -x+1/2, k is 54 - 2 = 52; (52+4)/9 gives 6
      // twelfths and (52+4)%9 - 4 gives -2, hence -x. The added 0.1 keeps a product just below a
      // whole number from being truncated downwards.
      const int k = static_cast<int>(108.0f * coords[row] + 0.1f);
      const int translation = ((k + 4) / 9) % 12;
      const int r = ((k + 4) % 9) - 4;
      const float s = r >= 0 ? 1.0f : -1.0f;
      float e[3] = {0.0f, 0.0f, 0.0f};
      switch (std::abs(r)) {
        case 1: e[0] = -s; e[1] = s; break;
        case 2: e[0] = s; break;
        case 3: e[1] = s; break;
        case 4: e[2] = s; break;
        default: break;  // not an image of the test point; the group check refuses it
      }
      const std::size_t base = static_cast<std::size_t>(4 * row);
      op[base + 1] = e[0];
      op[base + 2] = e[1];
      op[base + 3] = e[2];
      op[base + 4] = static_cast<float>(translation) / 12.0f;
    }
  }
  return orbit.count;
}

// Requires distinct operators, the identity and closure under composition. Inverses need no test
// of their own, because a finite closed set of invertible operations contains them.
bool OperatorsFormGroup(const OperatorTable& operators, int count) {
  if (count < 1 || count > kMaxOperators) return false;
  std::array<IntOperator, kMaxOperators + 1> ops{};
  std::array<std::int64_t, kMaxOperators> keys{};
  for (int n = 1; n <= count; ++n) {
    ops[static_cast<std::size_t>(n)] = ToInt(operators, n);
    const IntOperator& o = ops[static_cast<std::size_t>(n)];
    // Counts the rows without a non-zero entry, which DecodeOrbit leaves behind for a coordinate
    // it cannot read.
    int nonzero = 0;
    for (const auto& row : o.r) {
      int in_row = 0;
      for (const int e : row) in_row += e != 0 ? 1 : 0;
      nonzero += in_row == 0 ? 1 : 0;
    }
    if (nonzero != 0) return false;  // a row that is not an image of the test point
    keys[static_cast<std::size_t>(n - 1)] = KeyOf(o);
  }
  auto end = keys.begin() + count;
  // Both the duplicate test and the binary searches rely on this order. Keys past `end` are unused
  // zeros and stay out of it.
  std::sort(keys.begin(), end);
  if (std::adjacent_find(keys.begin(), end) != end) return false;
  const IntOperator identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
  if (!std::binary_search(keys.begin(), end, KeyOf(identity))) return false;
  for (int a = 1; a <= count; ++a) {
    for (int b = 1; b <= count; ++b) {
      const IntOperator c = Compose(ops[static_cast<std::size_t>(a)], ops[static_cast<std::size_t>(b)]);
      if (!std::binary_search(keys.begin(), end, KeyOf(c))) return false;
    }
  }
  return true;
}

namespace {

// The first image of the test point under `code`, reduced into the cell.
void ImageOfTestPoint(int code, float& x, float& y, float& z) {
  const float px = kTestPointX, py = kTestPointY, pz = kTestPointZ;
  // These formulas must agree with the first image that BuildOrbit appends for the same code. The
  // second image of a threefold is not needed, since it follows from applying the first operation
  // twice.
  if (code == 0x2000) {
    x = px + 1.0f / 3.0f, y = py + 2.0f / 3.0f, z = pz + 2.0f / 3.0f;
  } else if (code == 0x4000) {
    x = pz, y = px, z = py;
  } else if (code >= 0x2000) {
    x = -py, y = px - py, z = pz + static_cast<float>(((code / 4) % 4) - 1) / 3.0f;
  } else {
    ApplyOrdinary(code, px, py, pz, x, y, z);
  }
  for (float* c : {&x, &y, &z}) *c = std::fmod(*c + 8.0f, 1.0f);
}

bool InOrbit(const OrbitPoints& orbit, float x, float y, float z) {
  auto near = [](float a, float b) {
    const float d = std::fabs(a - b);
    // Distance is measured around the cell, so 0.99999 and 0 differ by 0.00001 and count as equal.
    return std::min(d, 1.0f - d) < kCoincidence;
  };
  for (int n = 1; n <= orbit.count; ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (near(orbit.x[i], x) && near(orbit.y[i], y) && near(orbit.z[i], z)) return true;
  }
  return false;
}

// Translations are ignored, so operators that differ by a centring or screw shift count as the
// same rotation.
bool HasRotation(const std::array<IntOperator, kMaxOperators + 1>& ops, int count, const int (&r)[3][3]) {
  for (int n = 1; n <= count; ++n) {
    const IntOperator& o = ops[static_cast<std::size_t>(n)];
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) same = same && o.r[i][j] == r[i][j];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

int RemoveRedundantGenerators(GeneratorList& generators) {
  // A code is redundant when it maps the test point into the orbit of the codes kept before
  // it, that is when its operation is already in their group.
  static OrbitPoints orbit;
  GeneratorList kept{};
  int count = 0;
  int removed = 0;
  for (int slot = 1; slot <= kGeneratorSlots; ++slot) {
    const int code = generators[static_cast<std::size_t>(slot)];
    if (code == 0) break;
    orbit.x[1] = kTestPointX;
    orbit.y[1] = kTestPointY;
    orbit.z[1] = kTestPointZ;
    SkipRedundantGenerators observer;
    // The orbit is rebuilt from the kept codes for each candidate. With 0x122 (-x,-y,-z) and 0x102
    // (-x,y,-z) kept, 0x020 (x,-y,z) is already their product and is removed. If the orbit cannot
    // be completed, membership is unknown and the code stays.
    const bool complete = BuildOrbit(orbit, kept, CellBoundary::kAboveLimit, observer) == kGenerationOk;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ImageOfTestPoint(code, x, y, z);
    if (complete && InOrbit(orbit, x, y, z)) {
      ++removed;
      continue;
    }
    kept[static_cast<std::size_t>(++count)] = code;
  }
  if (removed == 0) return 0;
  for (int slot = 1; slot <= count; ++slot) generators[static_cast<std::size_t>(slot)] = kept[static_cast<std::size_t>(slot)];
  // At least one code was removed here, so the closing 0 has a slot; older codes behind it are
  // never read.
  generators[static_cast<std::size_t>(count + 1)] = 0;
  return removed;
}

int LaueCodeOfOperators(const OperatorTable& operators, int count, int& unique_axis) {
  unique_axis = 0;
  if (count < 1 || count > kMaxOperators) return 0;
  // The distinct rotations, each with its opposite: the Laue group.
  std::array<IntOperator, kMaxOperators + 1> rotations{};
  int n = 0;
  std::array<IntOperator, kMaxOperators + 1> all{};
  for (int i = 1; i <= count; ++i) all[static_cast<std::size_t>(i)] = ToInt(operators, i);
  for (int i = 1; i <= count; ++i) {
    // Adding the opposite of every rotation supplies the inversion that the Laue group has even
    // when the space group lacks it. P 21 has two rotations, which become four and lead to the
    // monoclinic case with unique axis 2.
    for (const int sign : {1, -1}) {
      IntOperator r{};
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) r.r[a][b] = sign * all[static_cast<std::size_t>(i)].r[a][b];
      }
      if (HasRotation(rotations, n, r.r) || n >= kMaxOperators) continue;
      rotations[static_cast<std::size_t>(++n)] = r;
    }
  }
  static constexpr int kCubicThreefold[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  static constexpr int kFourfold[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  static constexpr int kSixfold[3][3] = {{1, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  static constexpr int kDiagonalTwofold[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
  // The threefold z,x,y tells rhombohedral axes from hexagonal ones at orders 6 and 12, and cubic
  // from hexagonal at order 24.
  const bool cubic_threefold = HasRotation(rotations, n, kCubicThreefold);
  switch (n) {
    case 2:
      return kLaueTriclinic;
    case 4:
      for (int axis = 0; axis < 3; ++axis) {
        // A twofold along one axis keeps that coordinate and negates the other two. Four rotations
        // without such an axis get code 0.
        int r[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        r[axis][axis] = 1;
        if (HasRotation(rotations, n, r)) unique_axis = axis + 1;
      }
      return unique_axis != 0 ? kLaueMonoclinic : 0;
    case 6:
      return cubic_threefold ? kLaueRhombohedralLow : kLaueTrigonalLow;
    case 8:
      return HasRotation(rotations, n, kFourfold) ? kLaueTetragonalLow : kLaueOrthorhombic;
    case 12:
      if (cubic_threefold) return kLaueRhombohedralHigh;
      if (HasRotation(rotations, n, kSixfold)) return kLaueHexagonalLow;
      // The twofold y,x,-z lies along a+b, the direction that separates -3m1 from -31m.
      return HasRotation(rotations, n, kDiagonalTwofold) ? kLaueTrigonal3m1 : kLaueTrigonal31m;
    case 16:
      return kLaueTetragonalHigh;
    case 24:
      return cubic_threefold ? kLaueCubicLow : kLaueHexagonalHigh;
    case 48:
      return kLaueCubicHigh;
    default:
      return 0;
  }
}

void ExpandGeneratorsToOperators(int& status) {
  g_library_orbit.x[1] = kTestPointX;
  g_library_orbit.y[1] = kTestPointY;
  g_library_orbit.z[1] = kTestPointZ;
  g_library_orbit.count = 1;
  SkipRedundantGenerators observer;
  status = BuildOrbit(g_library_orbit, g_library_symbol_symmetry.generators, CellBoundary::kAboveLimit, observer);
  // On failure the operators and both counts keep their earlier values, although g_library_orbit
  // has already been overwritten.
  if (status != kGenerationOk) return;
  const int count = DecodeOrbit(g_library_orbit, g_scratch_operators);
  if (!OperatorsFormGroup(g_scratch_operators, count)) {
    status = kGenerationNotAGroup;
    return;
  }
  // The two counts are set together and must stay equal. Rows of the table beyond the count are
  // not cleared, so readers must stop at it.
  g_library_symbol_symmetry.operator_count = count;
  g_library_operators.operator_count = count;
  for (int n = 1; n <= count; ++n) {
    g_library_operators.operators[static_cast<std::size_t>(n)] = g_scratch_operators[static_cast<std::size_t>(n)];
  }
}

}  // namespace torval

// The summation stage of a Fourier run: the grid, the factorised sum section by section, the
// extremes, the scaling and the map file's sections.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "fourier/fourier_synthesis.h"
#include "fourier/fourier_work.h"
#include "fourier/map_file.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

// Per expanded reflection, what does not change from section to section: its l and the index
// of its (h, k) pair in the first-stage store.
struct ReflectionTerms {
  std::array<int, kFourierMaxExpanded + 1> l{};
  std::array<int, kFourierMaxExpanded + 1> pair{};
};

// Entry i holds the cosine of (i - 1) thousandths of a cycle; the increment is 2 pi / 1000. The
// angle is a running float sum and drifts a little, so the quarter points are set to their exact
// values afterwards.
void BuildCosineTable(std::array<float, kFourierCosineEntries + 1>& table) {
  float angle = 0.0f;
  for (int i = 1; i <= kFourierCosineEntries; ++i) {
    table[static_cast<std::size_t>(i)] = std::cos(angle);
    angle += 0.0062831854f;
  }
  table[1] = 1.0f;
  table[251] = 0.0f;
  table[501] = -1.0f;
  table[751] = 0.0f;
  table[1001] = 1.0f;
}

// Cosine and sine of a phase of t cycles, to a thousandth of a cycle.
inline void LookUp(const std::array<float, kFourierCosineEntries + 1>& table, float t, float& c, float& s) {
  // The 1.5 is 1 for the table's base and 0.5 for rounding: t = 0.25 gives 251.5, entry 251,
  // cosine 0.
  const float x = 1000.0f * t + 1.5f;
  // Casting a non-finite or huge value to an integer is undefined, so such a phase uses entry 1.
  std::int64_t i = std::isfinite(x) && std::fabs(x) < 9.0e15f ? static_cast<std::int64_t>(x) : 1;
  // Whole cycles are added or removed in one step until i lies in 1..1001: -248 becomes 752, and
  // 1252 becomes 252.
  if (i < 1) i += 1000 * ((1 - i + 999) / 1000);
  if (i > 1001) i -= 1000 * ((i - 1001 + 999) / 1000);
  // The entry a quarter cycle further on is minus the sine, hence the sign below. For i = 251, j
  // is 501, the table holds -1 and s is 1.
  const std::int64_t j = i + 250 > 1001 ? i - 750 : i + 250;
  c = table[static_cast<std::size_t>(i)];
  s = -table[static_cast<std::size_t>(j)];
}

// Step and point count of one axis.
void SetAxis(float minimum, float maximum, float& step, int& points) {
  const float range = maximum - minimum;
  // The step is rounded up to a hundredth so that the range fits the grid: a range of 1 gives 3.70
  // + 0.99999, cut to 4, so 0.04 and 26 points.
  step = std::trunc(range / 27.0f * 100.0f + 0.99999f) / 100.0f;
  if (step > 0.0f) {
    const float n = range / step + 1.00001f;
    points = n >= static_cast<float>(kFourierMaxGrid) ? kFourierMaxGrid : (n >= 1.0f ? static_cast<int>(n) : 1);
  } else {
    // A zero, negative or NaN range ends here, with the single point at the minimum.
    step = 1.0f;
    points = 1;
  }
}

// NINT with halves away from zero, kept within the map's values.
int ScaledValue(float value, float rmax) {
  float scaled = value * 999.0f / rmax;
  // Written as a negated test so that a NaN also becomes 999 and never reaches the cast.
  if (!(scaled <= 999.0f)) scaled = 999.0f;
  if (scaled < -999.0f) scaled = -999.0f;
  return static_cast<int>(std::round(scaled));
}

}  // namespace

void SumFourierMap(int& status) {
  FourierWork& w = g_fourier_work;
  FourierSumWork& s = g_fourier_sum_work;
  // Failure is assumed until the whole map is written, so every early return reports it.
  status = 1;

  BuildCosineTable(s.cosine);

  for (int axis = 1; axis <= 3; ++axis) SetAxis(w.limits[2 * axis - 1], w.limits[2 * axis], w.steps[axis], w.points[axis]);
  const int nx = w.points[1], ny = w.points[2], nz = w.points[3];
  const float x0 = w.limits[1], y0 = w.limits[3], z0 = w.limits[5];
  const float dx = w.steps[1], dy = w.steps[2], dz = w.steps[3];
  // Kept in the shared work area because the peak search reads the rows back with the same layout.
  w.row_layout.AssignCut(BuildRowLayout(nx));

  const int hmin = w.index_range[2], hmax = w.index_range[1];
  const int kmin = w.index_range[4], kmax = w.index_range[3];
  const std::int64_t nh = static_cast<std::int64_t>(hmax) - hmin + 1;
  const std::int64_t nk = static_cast<std::int64_t>(kmax) - kmin + 1;
  // Each pair takes two floats. The product is formed in 64 bits and compared with the store
  // before it is narrowed to int below.
  if (2 * nh * nk > kFourierFirstStore) {
    WriteConsoleLine(" NRSTOR TO LARGE");
    return;
  }
  if (2 * nh * ny > kFourierSecondStore) {
    WriteConsoleLine(" NSSTOR TO LARGE");
    return;
  }

  static ReflectionTerms terms;
  const int count = w.expanded_count;
  for (int r = 1; r <= count; ++r) {
    const auto& hkl = w.expanded_hkl[static_cast<std::size_t>(r)];
    terms.l[static_cast<std::size_t>(r)] = hkl[3];
    // With kmin = -3, kmax = 3 and hmin = 0, the pair (1, -1) starts at 2 * (1 * 7 + 2) = 18.
    terms.pair[static_cast<std::size_t>(r)] = 2 * static_cast<int>((hkl[1] - hmin) * nk + (hkl[2] - kmin));
  }
  const int first_size = static_cast<int>(2 * nh * nk);
  const int second_size = static_cast<int>(2 * nh * ny);
  float* first = s.first_store.data();
  float* second = s.second_store.data();
  const auto& table = s.cosine;

  for (int iz = 1; iz <= nz; ++iz) {
    const float z = z0 + static_cast<float>(iz - 1) * dz;

    // Sum over l for every (h, k).
    for (int i = 0; i < first_size; ++i) first[i] = 0.0f;
    for (int r = 1; r <= count; ++r) {
      const std::size_t ur = static_cast<std::size_t>(r);
      float c, sn;
      LookUp(table, static_cast<float>(terms.l[ur]) * z, c, sn);
      const float a = w.coef_a[ur], b = w.coef_b[ur];
      float* pair = first + terms.pair[ur];
      // This is (a + ib) times exp(-2 pi i l z), real part first. The k stage repeats the same
      // product with ky, so three short sums replace one long sum at every grid point.
      pair[0] += a * c + b * sn;
      pair[1] += b * c - a * sn;
    }

    // Sum over k for every (h, y point).
    for (int i = 0; i < second_size; ++i) second[i] = 0.0f;
    for (int h = hmin; h <= hmax; ++h) {
      const int hi = h - hmin;
      for (int k = kmin; k <= kmax; ++k) {
        const float* pair = first + 2 * (hi * nk + (k - kmin));
        const float c1 = pair[0], c2 = pair[1];
        const float step = static_cast<float>(k) * dy;
        float t = static_cast<float>(k) * y0;
        float* out = second + 2 * hi * ny;
        for (int iy = 1; iy <= ny; ++iy) {
          float c, sn;
          LookUp(table, t, c, sn);
          out[0] += c1 * c + c2 * sn;
          out[1] += c2 * c - c1 * sn;
          out += 2;
          t += step;
        }
      }
    }

    // Sum over h for every (x point, y point).
    for (int iy = 1; iy <= ny; ++iy) {
      float* row = s.map.data() + MapIndex(1, iy, iz);
      for (int ix = 0; ix < nx; ++ix) row[ix] = 0.0f;
      for (int h = hmin; h <= hmax; ++h) {
        const float* pair = second + 2 * ((h - hmin) * ny + (iy - 1));
        const float d1 = pair[0], d2 = pair[1];
        const float step = static_cast<float>(h) * dx;
        float t = static_cast<float>(h) * x0;
        for (int ix = 0; ix < nx; ++ix) {
          float c, sn;
          LookUp(table, t, c, sn);
          // Only the real part is summed: the expansion keeps one half of reciprocal space with a
          // doubled scale, and the other half would cancel the imaginary part.
          row[ix] += d1 * c + d2 * sn;
          t += step;
        }
      }
    }
  }

  // Extremes.
  float rmax = 0.0f, rmin = 0.0f;
  // Needs its own flag, since a NaN fails both comparisons below and would leave the extremes
  // looking normal.
  bool finite = true;
  for (int iz = 1; iz <= nz; ++iz) {
    for (int iy = 1; iy <= ny; ++iy) {
      for (int ix = 1; ix <= nx; ++ix) {
        const float v = s.map[static_cast<std::size_t>(MapIndex(ix, iy, iz))];
        if (!std::isfinite(v)) finite = false;
        if (v > rmax) rmax = v;
        if (v < rmin) rmin = v;
      }
    }
  }
  if (!finite) {
    WriteConsoleLine(" Map values out of range");
    return;
  }
  w.rmax = rmax;
  w.rmin = rmin;
  static const Layout rmax_layout("(7X,'RMAX = ',F10.5)");
  static const Layout rmin_layout("(7X,'RMIN = ',F10.5)");
  WriteConsoleLine("");
  WriteConsoleLine("       Fourier summation done");
  WriteConsoleLine("");
  WriteConsoleLine(FormatFields(rmax_layout, {rmax}));
  WriteConsoleLine(FormatFields(rmin_layout, {rmin}));

  // From here rmax is the largest magnitude, so both signs fit -999..999: extremes 4 and -5 scale
  // by 5 and give 799 and -999. The console lines above show the true extremes and must come
  // first.
  if (w.rmax < std::fabs(w.rmin)) w.rmax = std::fabs(w.rmin);
  // An all-zero map would otherwise divide by zero in ScaledValue.
  if (w.rmax == 0.0f) w.rmax = 10.0f;

  // Sections, the grid line after the first section line, then the end line.
  const Layout row_layout(w.row_layout.Trimmed());
  std::array<FieldArg, kFourierMaxGrid> row_values{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool written = true;
  const std::string section_line = FormatMapSectionLine(0.0f, w.rmax);
  for (int iz = 1; iz <= nz; ++iz) {
    // The append stands left of && so that it runs even after an earlier line has failed; the
    // failure is reported once, after the end line.
    written = AppendMapLine(section_line) && written;
    if (iz == 1) written = AppendMapLine(FormatMapGridLine(w.limits, w.steps, w.points)) && written;
    for (int iy = 1; iy <= ny; ++iy) {
      for (int ix = 1; ix <= nx; ++ix) {
        row_values[static_cast<std::size_t>(ix - 1)] =
            FieldArg(ScaledValue(s.map[static_cast<std::size_t>(MapIndex(ix, iy, iz))], w.rmax));
      }
      written = AppendMapLine(FormatFields(row_layout, std::span<const FieldArg>(row_values.data(), static_cast<std::size_t>(nx)))) && written;
    }
  }
  written = AppendMapLine(FormatMapSectionLine(-100.0f, w.rmax)) && written;
  if (!written) {
    WriteConsoleLine(MapFileFailureLine());
    return;
  }
  status = 0;
}

}  // namespace torval

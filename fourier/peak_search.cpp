// The peak search of a Fourier run: maxima and minima of the map beyond the scan levels, read
// back from the map file, every section searched (across the cell edges when the map spans one
// period), each position refined by a Gaussian fitted to its 19-point neighbourhood and
// reduced into the cell, written to the peak file and the console. A peak is written once:
// its repetition one cell further on (closer than a grid step after the reduction) is not;
// peaks related by the space group's operators are all written.

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "fourier/fourier_synthesis.h"
#include "fourier/fourier_work.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

using Plane = std::array<std::array<int, kFourierMaxGrid + 1>, kFourierMaxGrid + 1>;  // [j][i], from 1

// Reads map lines in order; false at the end of the file.
bool NextLine(std::istream& file, std::string& line) {
  if (!std::getline(file, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

class MapReader {
 public:
  MapReader(std::istream& file, bool negate) : file_(file), negate_(negate), layout_(g_fourier_work.row_layout.Trimmed()) {
    const int nx = g_fourier_work.points[1];
    for (int i = 0; i < nx; ++i) targets_.emplace_back(&row_[static_cast<std::size_t>(i)]);
  }

  // Passes over the head, the marks and the title.
  bool SkipHead() {
    static const Layout head("(I5)");
    int marks = 0;
    if (!NextLine(file_, line_) || !ReadFields(line_, head, {&marks}) || marks < 0) return false;
    for (int i = 0; i <= marks; ++i) {
      if (!NextLine(file_, line_)) return false;
    }
    return true;
  }

  // Reads the next section (its section line, the grid line after the first one, ny rows).
  bool ReadSection(Plane& plane) {
    if (!NextLine(file_, line_)) return false;
    if (first_ && !NextLine(file_, line_)) return false;
    first_ = false;
    const int nx = g_fourier_work.points[1], ny = g_fourier_work.points[2];
    for (int j = 1; j <= ny; ++j) {
      if (!NextLine(file_, line_) || !ReadFields(line_, layout_, targets_)) return false;
      for (int i = 1; i <= nx; ++i) {
        const int v = row_[static_cast<std::size_t>(i - 1)];
        plane[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = negate_ ? -v : v;
      }
    }
    return true;
  }

 private:
  std::istream& file_;
  bool negate_;
  bool first_ = true;
  Layout layout_;
  std::array<int, kFourierMaxGrid> row_{};
  std::vector<FieldTarget> targets_;
  std::string line_;
};

float Determinant(const float m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The offset in grid steps from the 19 logarithms L[a+1][b+1][c+1] (corners unused); all
// zero when the fit is degenerate or any offset exceeds one step.
void FitOffset(const float L[3][3][3], float delta[3]) {
  auto at = [&L](int a, int b, int c) { return L[a + 1][b + 1][c + 1]; };
  // Gradient: along axis d, the five points at +1 minus the five at -1.
  float g[3] = {0.0f, 0.0f, 0.0f};
  float hd[3] = {0.0f, 0.0f, 0.0f};
  for (int d = 0; d < 3; ++d) {
    float plus = 0.0f, minus = 0.0f, side = 0.0f, cross = 0.0f, face = 0.0f;
    const int e = (d + 1) % 3, f = (d + 2) % 3;
    auto point = [&](int pd, int pe, int pf) {
      int o[3];
      o[d] = pd, o[e] = pe, o[f] = pf;
      return at(o[0], o[1], o[2]);
    };
    for (int s : {-1, 1}) {
      const float five = point(s, 0, 0) + point(s, 1, 0) + point(s, -1, 0) + point(s, 0, 1) + point(s, 0, -1);
      (s > 0 ? plus : minus) = five;
      side += point(s, 1, 0) + point(s, -1, 0) + point(s, 0, 1) + point(s, 0, -1);
      cross += point(0, s, 0) + point(0, 0, s);
      face += point(0, s, 1) + point(0, s, -1);
    }
    g[d] = (plus - minus) / 10.0f;
    hd[d] = (-10.0f * at(0, 0, 0) + point(1, 0, 0) + point(-1, 0, 0) + 5.0f * side - 6.0f * cross - 2.0f * face) / 21.0f;
  }
  const float hxy = (at(1, 1, 0) + at(-1, -1, 0) - at(1, -1, 0) - at(-1, 1, 0)) / 4.0f;
  const float hxz = (at(1, 0, 1) + at(-1, 0, -1) - at(1, 0, -1) - at(-1, 0, 1)) / 4.0f;
  const float hyz = (at(0, 1, 1) + at(0, -1, -1) - at(0, 1, -1) - at(0, -1, 1)) / 4.0f;
  const float h[3][3] = {{hd[0], hxy, hxz}, {hxy, hd[1], hyz}, {hxz, hyz, hd[2]}};
  delta[0] = delta[1] = delta[2] = 0.0f;
  const float det = Determinant(h);
  if (det == 0.0f) return;
  float result[3];
  for (int col = 0; col < 3; ++col) {
    float m[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] = c == col ? -g[r] : h[r][c];
    }
    result[col] = Determinant(m) / det;
    if (!(std::fabs(result[col]) <= 1.0f)) return;
  }
  delta[0] = result[0], delta[1] = result[1], delta[2] = result[2];
}

// The sections of the map, [k] from 1.
using MapSections = std::array<Plane, kFourierMaxGrid + 1>;

// How the points along one axis are searched: a map that spans exactly one period (its last
// point repeats its first) is searched at points 1 .. n - 1 with the neighbours taken across
// the cell edge; any other map at its inner points 2 .. n - 1.
struct AxisRange {
  int first = 2;
  int last = 0;
  int count = 0;
  bool periodic = false;

  AxisRange(int n, float step) : last(n - 1), count(n) {
    periodic = n >= 3 && std::fabs(static_cast<float>(n - 1) * step - 1.0f) < 1e-4f;
    if (periodic) first = 1;
  }
  // The point `offset` steps from `index`, across the edge for a periodic axis.
  int Neighbour(int index, int offset) const {
    int k = index + offset;
    if (periodic) {
      if (k < 1) k += count - 1;
      if (k > count - 1) k -= count - 1;
    }
    return k;
  }
};

// A fractional coordinate reduced into [0, 1) as the peak file shows it: a value that would
// be written as 1.0000 is 0.
float ReduceIntoCell(float v) {
  if (!std::isfinite(v)) return 0.0f;
  float r = v - std::floor(v);
  if (!(r >= 0.0f) || r >= 0.99995f) r = 0.0f;
  return r;
}

// The peaks of one search, reduced into the cell.
using PeakPositions = std::vector<std::array<float, 3>>;

// True when `p` lies closer than one grid step along every axis, across the cell edges, to a
// peak already written: the same peak seen again one cell further on.
bool AlreadyFound(const PeakPositions& found, const std::array<float, 3>& p) {
  const FourierWork& w = g_fourier_work;
  for (const auto& q : found) {
    bool close = true;
    for (int axis = 0; axis < 3 && close; ++axis) {
      float d = std::fabs(p[static_cast<std::size_t>(axis)] - q[static_cast<std::size_t>(axis)]);
      d = std::min(d, 1.0f - d);
      close = d < std::fabs(w.steps[static_cast<std::size_t>(axis + 1)]);
    }
    if (close) return true;
  }
  return false;
}

// Searches section k and writes its peaks not found before; returns their number.
int SearchSection(const MapSections& map, int k, const std::array<AxisRange, 3>& axes, int level, float z, char kind,
                  const std::array<float, kFourierMaxGrid + 1>& xs, const std::array<float, kFourierMaxGrid + 1>& ys,
                  PeakPositions& written) {
  const FourierWork& w = g_fourier_work;
  static const Layout peak_layout("('XYZ',7X,A1,I3,5X,'1',5F10.4)");
  const char kind_text[2] = {kind, '\0'};
  int found = 0;
  for (int j = axes[1].first; j <= axes[1].last; ++j) {
    for (int i = axes[0].first; i <= axes[0].last; ++i) {
      auto value = [&](int a, int b, int c) {
        const Plane& p = map[static_cast<std::size_t>(axes[2].Neighbour(k, c))];
        return p[static_cast<std::size_t>(axes[1].Neighbour(j, b))][static_cast<std::size_t>(axes[0].Neighbour(i, a))];
      };
      const int v = value(0, 0, 0);
      if (v <= level) continue;
      if (!(v > value(-1, 0, 0) && v > value(-1, -1, 0) && v > value(0, -1, 0) && v > value(1, -1, 0) &&
            v > value(0, 0, -1) && v > value(-1, 0, -1) && v > value(1, 0, -1) && v > value(0, -1, -1) &&
            v > value(0, 1, -1)))
        continue;
      if (!(v >= value(1, 0, 0) && v >= value(-1, 1, 0) && v >= value(0, 1, 0) && v >= value(1, 1, 0) &&
            v >= value(0, 0, 1) && v >= value(-1, 0, 1) && v >= value(1, 0, 1) && v >= value(0, -1, 1) &&
            v >= value(0, 1, 1)))
        continue;

      float L[3][3][3] = {};
      for (int a = -1; a <= 1; ++a) {
        for (int b = -1; b <= 1; ++b) {
          for (int c = -1; c <= 1; ++c) {
            if (a != 0 && b != 0 && c != 0) continue;
            const int u = value(a, b, c);
            L[a + 1][b + 1][c + 1] = std::log(static_cast<float>(u > 1 ? u : 1));
          }
        }
      }
      float delta[3];
      FitOffset(L, delta);
      const float x = ReduceIntoCell(xs[static_cast<std::size_t>(i)] + delta[0] * w.steps[1]);
      const float y = ReduceIntoCell(ys[static_cast<std::size_t>(j)] + delta[1] * w.steps[2]);
      const float zp = ReduceIntoCell(z + delta[2] * w.steps[3]);
      if (AlreadyFound(written, {x, y, zp})) continue;
      written.push_back({x, y, zp});
      const std::string line = FormatFields(peak_layout, {std::string_view(kind_text, 1), v, x, y, zp, 0.1f, 1.0f});
      if (g_fourier_files.peak_file != nullptr) {
        g_fourier_files.peak_file->Write(line);
        g_fourier_files.peak_file->Write("\r\n");
      }
      WriteConsoleLine(line);
      ++found;
    }
  }
  return found;
}

void SearchSign(bool negative) {
  const FourierWork& w = g_fourier_work;
  const int level = w.scan_levels[negative ? 2 : 1];
  if (level <= 0) return;
  static const Layout heading("(/,7X,A8,' peaks, scan level = ',I4,/)");
  static const Layout count_layout("(/,I6,' peaks found')");
  WriteConsoleLine(FormatFields(heading, {negative ? "Negative" : "Positive", level}));

  const int nx = w.points[1], ny = w.points[2], nz = w.points[3];
  std::array<float, kFourierMaxGrid + 1> xs{}, ys{};
  for (int i = 1; i <= nx; ++i) xs[static_cast<std::size_t>(i)] = w.limits[1] + static_cast<float>(i - 1) * w.steps[1];
  for (int j = 1; j <= ny; ++j) ys[static_cast<std::size_t>(j)] = w.limits[3] + static_cast<float>(j - 1) * w.steps[2];

  int found = 0;
  std::ifstream file(g_fourier_files.map_path, std::ios::binary);
  static MapSections map;
  MapReader reader(file, negative);
  // Every section is read first: the search of a section needs its neighbours on both sides,
  // across the cell edge when the map spans one period along z.
  int sections = 0;
  if (file.is_open() && reader.SkipHead()) {
    while (sections < nz && reader.ReadSection(map[static_cast<std::size_t>(sections + 1)])) ++sections;
  }
  // A map of fewer than three points along an axis has no inner point to search.
  const std::array<AxisRange, 3> axes{AxisRange(nx, w.steps[1]), AxisRange(ny, w.steps[2]), AxisRange(nz, w.steps[3])};
  PeakPositions written;
  if (sections == nz && nx >= 3 && ny >= 3 && nz >= 3) {
    for (int k = axes[2].first; k <= axes[2].last; ++k) {
      const float z = w.limits[5] + static_cast<float>(k - 1) * w.steps[3];
      found += SearchSection(map, k, axes, level, z, negative ? 'N' : 'P', xs, ys, written);
    }
  }
  WriteConsoleLine(FormatFields(count_layout, {found}));
}

}  // namespace

void SearchMapPeaks() {
  SearchSign(false);
  SearchSign(true);
}

}  // namespace torval

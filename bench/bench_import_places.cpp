// The import of a structure file whose atoms the group must weigh against one another to keep
// each place once: 2000 rows (the most an import reads), each on a place of its own, under
// F d -3 m (192 operators). Each iteration reads the CIF and reduces its atoms; the file is then
// refused for the atom list's capacity, as such a file is. And 2000 rows stacked on 3 places
// under F m -3 m (192 operators), in each format: the rows of a place are images of its first
// atom, which alone is weighed against later rows, so that the cost stays near that of 2000
// distinct places.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "import/cif_import.h"
#include "import/expo_import.h"
#include "import/shelx_import.h"
#include "records/fixed_text.h"

namespace {

using namespace torval;
namespace fs = std::filesystem;

std::string HostileCif(int rows) {
  std::string cif =
      "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'F d -3 m'\nloop_\n"
      "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  // Places spread over the cell by a fixed linear congruential sequence: none an image of another.
  unsigned state = 12345u;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  };
  for (int k = 0; k < rows; ++k) {
    std::array<char, 96> row{};
    const double x = next(), y = next(), z = next();
    std::snprintf(row.data(), row.size(), "C%d C %.5f %.5f %.5f\n", k, x, y, z);
    cif += row.data();
  }
  return cif;
}

void ImportHostileCif(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("torval-bench-import-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "cell.cif";
  std::ofstream(file, std::ios::binary) << HostileCif(2000);
  PathText path;
  path.Assign(file.string());
  ConsoleCapture console;
  for (auto _ : state) {
    console.Clear();
    benchmark::DoNotOptimize(ImportCIF(1, path));
  }
  fs::remove_all(dir);
}
BENCHMARK(ImportHostileCif)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2000 rows on 3 places under F m -3 m, as a CIF (format 0), a SHELX instruction file (1) or an
// EXPO listing (2): the places of rock salt's ions and of the tetrahedral hole, on which 48 and 24
// operators put each row, so that every row's images fall where the rows of its place stand.
std::string StackedFile(int format, int rows) {
  const double places[3][3] = {{0.0, 0.0, 0.0}, {0.5, 0.5, 0.5}, {0.25, 0.25, 0.25}};
  std::string text = format == 0 ? "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
                                   "_symmetry_space_group_name_H-M 'F m -3 m'\nloop_\n_atom_site_label\n"
                                   "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                     : format == 1 ? "TITL t in Fm-3m\nCELL 0.71 10 10 10 90 90 90\nSFAC C\n"
                                   : " SPACE Fm-3m\nRefined cell          10.000  10.000  10.000  90.000  90.000  90.000\n"
                                     " Serial  Atom   x   y   z   B   occ\n ------\n";
  for (int k = 0; k < rows; ++k) {
    const double* p = places[k % 3];
    std::array<char, 128> row{};
    if (format == 0) {
      std::snprintf(row.data(), row.size(), "C%d C %.5f %.5f %.5f\n", k, p[0], p[1], p[2]);
    } else if (format == 1) {
      std::snprintf(row.data(), row.size(), "C%d 1 %.5f %.5f %.5f 11.0 0.05\n", k % 1000, p[0], p[1], p[2]);
    } else {
      std::snprintf(row.data(), row.size(), "%4d)  C%-4d%12.5f%12.5f%12.5f%12.5f%12.5f\n", k % 10000, k % 1000, p[0],
                    p[1], p[2], 1.0, 1.0);
    }
    text += row.data();
  }
  return text + (format == 1 ? "END\n" : format == 2 ? "\n" : "");
}

void ImportStackedPlaces(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("torval-bench-stacked-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "cell.txt";
  std::ofstream(file, std::ios::binary) << StackedFile(format, 2000);
  PathText path;
  path.Assign(file.string());
  ConsoleCapture console;
  for (auto _ : state) {
    console.Clear();
    const int status = format == 0 ? ImportCIF(1, path) : format == 1 ? ImportShelxIns(1, path) : ImportExpoOutput(1, path);
    if (status != 0) state.SkipWithError("the file was not imported");
  }
  fs::remove_all(dir);
}
BENCHMARK(ImportStackedPlaces)->ArgName("format")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

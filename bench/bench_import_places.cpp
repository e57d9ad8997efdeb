// The import of a structure file whose atoms the group must weigh against one another to keep
// each place once: 2000 rows (the most an import reads), each on a place of its own, under
// F d -3 m (192 operators). Each iteration reads the CIF and reduces its atoms; the file is then
// refused for the atom list's capacity, as such a file is.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "import/cif_import.h"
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

}  // namespace

BENCHMARK_MAIN();

/*
 * Runs one synthesis as a straight sequence of stages that pass their results on through global
 * work structures and reach their files through pointers in g_fourier_files. The record table has
 * to be loaded first, because the input stage looks its records up there. One SafeFileWriter stays
 * open for the map across input, reflections and summation, and is committed before the peak
 * search, which reads the finished map back from disk.
 */
#include "fourier/fourier_synthesis.h"

#include <cmath>
#include <fstream>
#include <string>

#include "console/console.h"
#include "fourier/fourier_work.h"
#include "records/file_ops.h"
#include "records/fixed_text.h"
#include "records/record_table.h"

namespace torval {

namespace {

// A name in the project directory: "" when it does not fit the path width (console line).
std::string ProjectPath(std::string_view name, std::string_view directory) {
  PathText path;
  if (!path.Assign(name)) {
    WriteConsoleLine(" File name too long: " + std::string(TrimRight(name)));
    return {};
  }
  // A blank directory skips the prefixing and leaves the name relative; a refused prefix gives the
  // same empty string that callers test for.
  if (!TrimRight(directory).empty() && PrefixDirectory(path, TrimRight(directory)) == 0) return {};
  return NativePath(path.View());
}

}  // namespace

int ComputeFourierSynthesis(std::string_view parameter_file, std::string_view reflection_file,
                            std::string_view base_name, std::string_view project_directory) {
  g_fourier_files = FourierRunFiles{};

  const std::string work_path = ProjectPath(parameter_file, project_directory);
  if (work_path.empty() || LoadRecordFile(work_path) < 1) {
    WriteConsoleLine(" Error opening  project file ");
    return 1;
  }

  // The output files lie in the project directory, named after the project, whatever the
  // working copy is called.
  const std::string_view base = TrimRight(base_name);
  // The base name goes straight into both file names, so a separator in it would place the output
  // in another directory.
  if (base.empty() || base.find('/') != std::string_view::npos || base.find('\\') != std::string_view::npos) {
    WriteConsoleLine(" Invalid project name for the Fourier files: " + std::string(base));
    return 1;
  }
  const std::string map_name = "%" + std::string(base) + ".plo";
  const std::string peak_name = "%" + std::string(base) + ".prm";
  g_fourier_files.map_path = ProjectPath(map_name, project_directory);
  g_fourier_files.peak_path = ProjectPath(peak_name, project_directory);
  if (g_fourier_files.map_path.empty() || g_fourier_files.peak_path.empty()) return 1;

  // Cleared only after the checks above, so a run they refuse leaves the previous results in the
  // work structures.
  ResetFourierWork();

  SafeFileWriter map_file(g_fourier_files.map_path);
  if (!map_file.Open()) {
    WriteConsoleLine(map_file.FailureLine(" Error opening Fourier plot file"));
    return 1;
  }
  g_fourier_files.map_file = &map_file;
  // Failures from here to the end of the summation leave through this: the unfinished map is
  // dropped, and both pointers, which refer to locals of this function, are nulled before those go
  // out of scope.
  auto fail = [&map_file]() {
    map_file.Abandon();
    g_fourier_files.map_file = nullptr;
    g_fourier_files.reflection_file = nullptr;
    return 1;
  };

  int status = 0;
  ReadFourierInput(status);
  if (status != 0) return fail();

  const std::string reflection_path = ProjectPath(reflection_file, project_directory);
  std::ifstream reflections;
  if (!reflection_path.empty()) reflections.open(reflection_path, std::ios::binary);
  if (!reflections.is_open()) {
    WriteConsoleLine(" Error opening Fourier file");
    return fail();
  }
  g_fourier_files.reflection_file = &reflections;
  ReadExpandReflections(status);
  reflections.close();
  g_fourier_files.reflection_file = nullptr;
  if (status != 0) return fail();

  SumFourierMap(status);
  if (status != 0) return fail();
  // Nulled before the commit, so AppendMapLine refuses further lines.
  g_fourier_files.map_file = nullptr;
  if (!map_file.Commit()) {
    WriteConsoleLine(map_file.FailureLine(kMapWriteError));
    return 1;
  }

  // The peak file always holds exactly the peaks of this synthesis: it is rewritten even when
  // no search runs.
  SafeFileWriter peak_file(g_fourier_files.peak_path);
  if (!peak_file.Open()) {
    WriteConsoleLine(peak_file.FailureLine(" Error opening Fourier peak file"));
    return 1;
  }
  g_fourier_files.peak_file = &peak_file;
  // One level above 0 is enough to search. FORD levels of -5 and 1200 both become 0 in
  // ReadOptions, and the peak file is then committed without a line.
  if (g_fourier_work.scan_levels[1] > 0 || g_fourier_work.scan_levels[2] > 0) SearchMapPeaks();
  g_fourier_files.peak_file = nullptr;
  if (!peak_file.Commit()) {
    WriteConsoleLine(peak_file.FailureLine(" Error writing Fourier peak file"));
    return 1;
  }

  WriteConsoleLine("");
  WriteConsoleLine("");
  WriteConsoleLine("       Fourier calculation done");
  WriteConsoleLine("");
  return 0;
}

}  // namespace torval

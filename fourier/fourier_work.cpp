/*
 * Defines the global state that the stages of a run share, and the helpers that write to the open
 * map file and word its failures.
 */
#include "fourier/fourier_work.h"

namespace torval {

FourierWork g_fourier_work;
FourierSumWork g_fourier_sum_work;
FourierRunFiles g_fourier_files;

void ResetFourierWork() {
  g_fourier_work = FourierWork{};
  g_fourier_sum_work = FourierSumWork{};
}

bool AppendMapLine(std::string_view line) {
  SafeFileWriter* file = g_fourier_files.map_file;
  if (file == nullptr) return false;
  bool ok = file->Write(line);
  // The line end is attempted even after a failed write; either failure gives false.
  ok = file->Write("\n") && ok;
  return ok;
}

std::string MapFileFailureLine() {
  const SafeFileWriter* file = g_fourier_files.map_file;
  if (file != nullptr) return file->FailureLine(kMapWriteError);
  return std::string(kMapWriteError);
}

}  // namespace torval

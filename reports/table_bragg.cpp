// The extracted Bragg intensities of a TABLE+ page, listed from the Fourier reflection file in
// two passes: the first finds the strongest observed intensity, the second writes the lines.
#include <cmath>
#include <fstream>
#include <string>

#include "console/console.h"
#include "records/cell_records.h"
#include "records/file_ops.h"
#include "records/record_table.h"
#include "reports/result_table.h"

namespace torval {

namespace {

constexpr int kEndIndex = 999;

// The reflection file named by the page's PWFO record (FindRecordFileName), else, when it is
// missing or blank, "%" + base name + ".fou"; a relative name is taken in the project's
// directory. False (with a console line) when the record's name is longer than the record
// holds or the name does not fit a path.
bool FourierFileName(const TablePage& page, std::string_view base_name, PathText& name) {
  RecordFileName read;
  FoundRecord found;
  if (FindRecordFileName("PWFO", read, found) && read.too_long) {
    WriteConsoleLine(" " + page.record_file.Str() + ": " + found.Text() + ": " + LongFileNameReason());
    return false;
  }
  std::string text = read.name;
  if (text.empty()) text = "%" + std::string(TrimRight(base_name)) + ".fou";
  if (!name.Assign(text)) {
    WriteConsoleLine(" Fourier file name too long: " + text);
    return false;
  }
  return PrefixDirectory(name, page.project_dir) != 0;
}

}  // namespace

void WriteTableBraggIntensities(TablePage& page, std::string_view base_name) {
  PathText name;
  std::ifstream file;
  if (FourierFileName(page, base_name, name)) file.open(NativePath(name.View()), std::ios::binary);
  if (!file.is_open()) {
    WriteConsoleLine(" Error opening Fourier file");
    return;
  }
  PutTableLine(page, "' Extracted Bragg intensities : ',/", {});
  PutTableLine(page, "A,A,/,/", {"   h   k   l     2-Th        d      Rel(I)    ", "Iobs     Icalc     esd"});

  std::array<int, 4> hkl{};
  std::array<float, 7> reals{};
  int line_number = 0;
  int listed = 0;
  float largest = 0.0f;
  while (true) {
    PumpMessages();
    ReadReflectionLine(file, line_number, hkl, reals);
    if (hkl[0] >= kEndIndex) break;
    ++listed;
    if (reals[0] > largest) largest = reals[0];
  }
  // With no positive observed intensity every relative intensity shows 0.
  const float scale = largest > 0.0f ? 999.0f / largest : 0.0f;

  // Second pass over the same lines: a line that ended the first pass is not read again.
  file.clear();
  file.seekg(0);
  line_number = 0;
  const float lambda = page.wavelength;
  for (int i = 0; i < listed; ++i) {
    PumpMessages();
    ReadReflectionLine(file, line_number, hkl, reals);
    if (hkl[0] >= kEndIndex) break;
    const float two_theta = reals[6];
    const float s = std::sin(0.5f * two_theta / 57.29578f);
    // 2-theta 0 has no d spacing: shown as 0.
    const float d = s != 0.0f ? (0.5f * lambda) / s : 0.0f;
    PutTableLine(page, "3I4,F10.3,F10.4,4I9",
                 {hkl[0], hkl[1], hkl[2], two_theta, d, RoundTableInt(reals[0] * scale), RoundTableInt(reals[0]),
                  RoundTableInt(reals[3]), RoundTableInt(reals[1])});
  }
}

}  // namespace torval

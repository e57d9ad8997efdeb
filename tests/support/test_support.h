// Helpers shared by the tests: test data files and scratch directories.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/fixed_text.h"

namespace torval::test {

// Path of a file in tests/data.
std::filesystem::path DataPath(std::string_view name);

// A fresh, empty directory under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Writes bytes to a file, replacing it; returns false on failure.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// A path as the record library takes it; fails the test when it does not fit.
PathText Path(std::string_view text);
inline PathText Path(const char* text) { return Path(std::string_view(text)); }
inline PathText Path(const std::string& text) { return Path(std::string_view(text)); }
inline PathText Path(const std::filesystem::path& path) { return Path(path.string()); }

// The text of a record file: each line blank-padded to 80 columns (a longer one whole) and ended
// by CR LF.
std::string RecordFileText(const std::vector<std::string>& lines);

// The records New Project writes for its one phase (a hydrogen atom at the origin of a 10 Å P 1
// cell, without betas: no BETA and no CBET), after its control records.
inline const std::vector<std::string> kNewProjectPhaseLines = {
    "PHTI      Phase no. 1",
    "PHNA          1  0.0  0.0  1.0  0.0  0.0  1.0  0.0  1.0  0.0",
    "SPGR      P 1",
    "CSCA           0.000     0.000",
    "CCEL           0.000     0.000     0.000     0.000     0.000     0.000",
    "CASY           0.000     0.000     0.000",
    "CHWT           0.000     0.000     0.000     0.000     0.000     0.000",
    "CSTS           0.000     0.000",
    "CPKS           0.000     0.000     0.000     0.000     0.000     0.000",
    "CXYZ H         0.000     0.000     0.000     0.000     0.000",
    "SCAL        0.1000E-02     0.000",
    "CELL        10.00000  10.00000  10.00000  90.00000  90.00000  90.00000",
    "PHMW          0      0.00      0.00      0.00",
    "ASYM         1.00000   0.00000   1.00000",
    "HWTH         0.00000   0.00000   0.02000   0.00000   0.00000   0.00000",
    "STSZ         0.00000   0.00000",
    "PKSH         0.50000   0.00000   0.00000   0.00000   0.00000   0.00000",
    "XYZ       H        1  0.00000  0.00000  0.00000  1.00000  1.00000  1  0  0  0",
};

// The lines of a text (ended by LF or CR LF), each without its line end and trailing blanks, so
// that a record filled to 80 columns compares with its text.
std::vector<std::string> TrimmedLines(std::string_view text);

}  // namespace torval::test

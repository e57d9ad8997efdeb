/*
 * Holds the one instance of each shared geometry structure, writes output lines and implements the
 * scratch file. A ScratchFile is opened, filled with Write, then rewound and read back in the
 * order of writing. Failures collect in a flag that Open resets and Close keeps.
 */
#include "distances/geometry_state.h"

#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <type_traits>

#include "console/console.h"
#include "records/file_ops.h"

namespace torval {

KaldenControl g_kalden_control;
GeometryCell g_geometry_cell;
GeometryAtoms g_geometry_atoms;
GeometryOperators g_geometry_operators;
GeometryPositions g_geometry_positions;

void ClearGeometryState() {
  g_kalden_control = KaldenControl{};
  g_geometry_cell = GeometryCell{};
  g_geometry_atoms = GeometryAtoms{};
  g_geometry_operators = GeometryOperators{};
  g_geometry_positions = GeometryPositions{};
}

void WriteGeometryLine(std::string_view text) {
  std::ostream* out = g_kalden_control.output;
  if (out == nullptr) return;
  out->write(text.data(), static_cast<std::streamsize>(text.size()));
  out->put('\n');
}

// Records go to disk as raw bytes through fwrite and fread, which is valid for trivially copyable
// types.
static_assert(std::is_trivially_copyable_v<DistanceScratchRecord>);

ScratchFile::~ScratchFile() { Close(); }

bool ScratchFile::Open(std::string_view directory) {
  Close();
  failed_ = false;
  std::string dir = NativePath(directory);
  if (dir.empty()) dir.push_back('.');
  std::string name = dir;
  if (name.back() != '/') name.push_back('/');
  name.append(".kalden-scratch-XXXXXX");
  const int fd = mkstemp(name.data());
  if (fd >= 0) {
    // The open descriptor keeps the data reachable after the name is gone.
    unlink(name.c_str());
    file_ = fdopen(fd, "w+b");
    // On success the stream owns the descriptor; after a failed fdopen it would leak unless closed
    // here.
    if (file_ == nullptr) close(fd);
  }
  if (file_ == nullptr) file_ = std::tmpfile();
  return file_ != nullptr;
}

void ScratchFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void ScratchFile::Write(const DistanceScratchRecord& record) {
  PumpMessages();
  if (file_ == nullptr || std::fwrite(&record, sizeof record, 1, file_) != 1) failed_ = true;
}

void ScratchFile::Read(DistanceScratchRecord& record) {
  PumpMessages();
  if (file_ == nullptr || std::fread(&record, sizeof record, 1, file_) != 1) {
    failed_ = true;
    record = DistanceScratchRecord{};
  }
}

void ScratchFile::Rewind() {
  if (file_ == nullptr) return;
  // C requires a flush or a reposition before a stream that was written can be read.
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) failed_ = true;
}

}  // namespace torval

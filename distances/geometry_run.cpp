/*
 * Carries the distance and angle calculation from input to finished output, either as a listing
 * for one project or a project list, or as CIF loops. Both entry points load a record file, point
 * g_kalden_control.output at their stream and call ProcessProject, which reads limits and atoms
 * once and then takes the phases in turn through cell, symmetry, positions and search. The search
 * works with a scratch file that lives for one phase. The first failing phase ends the run.
 */
#include "distances/geometry_run.h"

#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

#include "console/console.h"
#include "distances/distance_search.h"
#include "distances/geometry_input.h"
#include "distances/geometry_state.h"
#include "distances/geometry_symmetry.h"
#include "distances/position_generation.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_lines.h"
#include "records/record_table.h"

namespace torval {
namespace {

// A stream buffer over a SafeFileWriter, so that the listing is built in a temporary file
// beside the target and replaces it only when complete.
class SafeWriterBuffer final : public std::streambuf {
 public:
  explicit SafeWriterBuffer(SafeFileWriter& writer) : writer_(writer) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return writer_.Write(std::string_view(&ch, 1)) ? c : traits_type::eof();
  }
  // Reporting 0 characters after a failed write makes the ostream set badbit, so later output to
  // it is dropped.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return writer_.Write(std::string_view(s, static_cast<std::size_t>(n))) ? n : 0;
  }

 private:
  SafeFileWriter& writer_;
};

std::string DirectoryOf(std::string_view path) {
  const std::string native = NativePath(path);
  const std::size_t slash = native.find_last_of('/');
  // The slash is kept, so a file in the root directory gives "/"; ScratchFile::Open reads an empty
  // result as the current directory.
  return slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
}

void WritePhaseBanner(int phase) {
  const std::string title(g_kalden_control.phase_title[static_cast<std::size_t>(phase)].Trimmed());
  static const Layout kBanner("('   * PHASE NO. ',I2,': ',A,' *')");
  const std::string line = FormatFields(kBanner, {phase, title});
  // 18 is the banner's width without indent and title: 12 for "* PHASE NO. ", 2 for the number, 2
  // for ": " and 2 for " *". A title of 6 characters gets 24 stars.
  const std::string stars = "   " + std::string(title.size() + 18, '*');
  WriteGeometryLine("");
  WriteGeometryLine(stars);
  WriteGeometryLine("");
  WriteGeometryLine(line);
  WriteGeometryLine("");
  WriteGeometryLine(stars);
}

// Limits, atoms and every phase of the loaded project. Returns 0, or 1 on the failure of a
// phase.
int ProcessProject(GeometryForm form, int mode, const std::string& scratch_dir) {
  int phase_count = 1;
  int error = 0;
  ReadGeometryLimits(form, phase_count, mode, error);
  ReadGeometryAtoms(form, phase_count, error);
  for (int p = 1; p <= phase_count; ++p) {
    if (form == GeometryForm::kListing && phase_count > 1) WritePhaseBanner(p);
    ReadGeometryCell(form, error);
    if (error != 0) return 1;
    ReadGeometrySymmetry(form, error);
    if (error != 0) return 1;
    GenerateAtomPositions(form, p);
    ScratchFile scratch;
    if (!scratch.Open(scratch_dir)) {
      WriteConsoleLine(" Error opening scratch file for distances");
      return 1;
    }
    g_kalden_control.scratch = &scratch;
    SearchDistancesAngles(form);
    // The scratch file is local to this pass of the loop, so the shared pointer must be cleared
    // before it goes out of scope.
    g_kalden_control.scratch = nullptr;
    const bool failed = scratch.Failed();
    scratch.Close();
    if (failed) {
      WriteConsoleLine(" Error writing or reading the scratch file of distances");
      return 1;
    }
  }
  return 0;
}

// The next project named in the list, or false at its end.
bool NextListedProject(RecordFileLines& list, PathText& project) {
  RecordFileLine list_line;
  if (!list.Next(list_line)) return false;
  PumpMessages();
  const std::string line(list_line.text);
  if (!project.Assign(line)) {
    WriteConsoleLine(" Project name too long: " + line.substr(0, 80));
    project.Clear();
    // True with a blank project makes RunKalden skip this entry; false would end the whole list.
    return true;
  }
  FixedText<3> extension;
  extension.Assign("rec");
  EnsureFileExtension(project, extension);
  return true;
}

}  // namespace

int RunKalden(const PathText& input, const PathText& listing, int mode) {
  KaldenControl& k = g_kalden_control;
  const std::string_view trimmed = input.Trimmed();
  const std::size_t point = trimmed.find_last_of('.');
  // At most three characters after the last point are kept and compared in two spellings:
  // "runs.mlt" is a list, "runs.Mlt" is a project.
  const std::string_view extension = point == std::string_view::npos ? std::string_view() : trimmed.substr(point + 1, 3);
  const bool list_run = extension == "MLT" || extension == "mlt";
  std::string list_bytes;
  // The list is read before the listing is opened, so a missing list leaves an existing listing as
  // it was.
  if (list_run && (!IsRegularFile(NativePath(trimmed)) || !ReadWholeFile(NativePath(trimmed), list_bytes))) {
    WriteConsoleLine(" Error opening project list " + std::string(trimmed));
    return 1;
  }
  RecordFileLines list(list_bytes);
  SafeFileWriter writer(NativePath(listing.View()));
  if (listing.IsBlank() || !writer.Open()) {
    WriteConsoleLine(listing.IsBlank() ? std::string(" Error opening kalden list file")
                                       : writer.FailureLine(" Error opening kalden list file"));
    return 1;
  }
  SafeWriterBuffer buffer(writer);
  std::ostream out(&buffer);
  k.output = &out;
  const std::string scratch_dir = DirectoryOf(listing.View());
  int result = 0;
  while (true) {
    PathText project = input;
    if (list_run) {
      if (!NextListedProject(list, project)) break;
      if (project.IsBlank()) continue;
    }
    if (LoadRecordFile(project) < 1) {
      if (list_run) continue;
      WriteConsoleLine(" Error opening project file ");
      result = 1;
      break;
    }
    if (ProcessProject(GeometryForm::kListing, mode, scratch_dir) != 0) {
      result = 1;
      break;
    }
    if (!list_run) break;
  }
  // Reached after a failed phase too, so the listing keeps what was written before it. The stream
  // is flushed before Commit puts the file in place, and detached because out and buffer end with
  // this function.
  out.flush();
  k.output = nullptr;
  if (!writer.Commit()) {
    WriteConsoleLine(writer.FailureLine(" Error writing kalden list file"));
    return 1;
  }
  return result;
}

void WriteCifGeometry(const PathText& working_copy, std::ostream& cif) {
  KaldenControl& k = g_kalden_control;
  if (LoadRecordFile(working_copy) < 1) {
    WriteConsoleLine(" Error opening project file ");
    return;
  }
  // The caller owns the stream; it is lent to the shared state for this run and withdrawn below,
  // so that no later WriteGeometryLine reaches it.
  k.output = &cif;
  ProcessProject(GeometryForm::kCif, 2, DirectoryOf(working_copy.View()));
  k.output = nullptr;
}

}  // namespace torval

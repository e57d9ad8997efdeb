#include "fourier/add_atoms.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "import/phase_records.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_lines.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "project/site_integers.h"
#include "project/status_line.h"

namespace torval {

namespace {

// Native path of the peak file; empty when it would not fit the path width.
std::string PeakFilePath() {
  PathText name;
  if (!name.Assign("%" + g_project_files.base_name.Str() + ".prm")) return {};
  if (PrefixDirectory(name, g_project_files.project_dir) != 1) return {};
  return NativePath(name.View());
}

// The peak file's bytes and the offset of the first line the list did not take in.
struct PeakFileText {
  std::string bytes;
  std::size_t unread_from = 0;
};

bool ReadPeakFile(const std::string& path, PeakFileText& text) {
  ResetFourierPeakList();
  if (path.empty()) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  text.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  PumpMessages();

  static const Layout kPeakLine("(10X,A4,6X,3F10.0)");
  FourierPeakList& peaks = g_fourier_peak_list;
  std::size_t pos = 0;
  while (pos < text.bytes.size() && peaks.peak_count < kMaxFourierPeaks) {
    std::size_t end = text.bytes.find('\n', pos);
    const std::size_t next = end == std::string::npos ? text.bytes.size() : end + 1;
    if (end == std::string::npos) end = text.bytes.size();
    std::string_view line(text.bytes.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LabelText label;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (!ReadFields(line, kPeakLine, {&label, &x, &y, &z})) break;
    const int k = ++peaks.peak_count;
    peaks.peak_label[k] = label;
    peaks.peak_x[k] = x;
    peaks.peak_y[k] = y;
    peaks.peak_z[k] = z;
    pos = next;
  }
  text.unread_from = pos;
  return true;
}

// The atoms the phases' counts cover.
int CountedAtoms() {
  int counted = 0;
  for (int p = 1; p <= g_job_control.phase_count; ++p) counted += g_phase_table.atom_count[p];
  return counted;
}

// Places the atom after the last atom of phase 1; the atoms of the later phases move up one
// place, each with the records it was read from.
void InsertIntoPhaseOne(const PeakAtom& atom) {
  PhaseTable& phases = g_phase_table;
  AtomList& atoms = g_atom_list;
  const int at = phases.atom_count[1] + 1;
  const int counted = CountedAtoms();
  for (int i = counted; i >= at; --i) CopyAtomEntry(atoms, i + 1, i);
  atoms.label[at] = atom.label;
  atoms.atom_type[at] = atom.atom_type;
  atoms.params[at] = atom.params;
  atoms.params_cw[at] = atom.params_cw;
  atoms.params_esd[at] = {};
  atoms.site[at] = {};
  atoms.record[at] = 0;  // a new atom: no record lends it its text
  ++phases.atom_count[1];
  phases.atom_total = counted + 1;
}

// The peak file without the chosen peak: the other listed peaks with five decimals, then the
// lines that were not listed, as they stood. False, with a console line that names the file
// and the reason, when it cannot be written (the file is then as it was).
bool RewritePeakFile(const std::string& path, const PeakFileText& text, int chosen_peak) {
  static const Layout kPeakLine("('XYZ       ',A4,'     1',5F10.5)");
  const FourierPeakList& peaks = g_fourier_peak_list;
  SafeFileWriter writer(path);
  if (!writer.Open()) {
    WriteConsoleLine(writer.FailureLine(" Error opening Fourier peak file"));
    return false;
  }
  for (int k = 1; k <= peaks.peak_count; ++k) {
    if (k == chosen_peak) continue;
    writer.Write(FormatFields(kPeakLine, {peaks.peak_label[k].View(), peaks.peak_x[k], peaks.peak_y[k],
                                          peaks.peak_z[k], 0.1f, 1.0f}));
    writer.Write("\r\n");
  }
  writer.Write(std::string_view(text.bytes).substr(text.unread_from));
  PumpMessages();
  if (writer.Commit()) return true;
  WriteConsoleLine(writer.FailureLine(" Error writing Fourier peak file"));
  return false;
}

// The lines of the peak file as Add Peaks and Distances appends them to the working copy: each
// without its line end and trailing blanks.
std::vector<std::string_view> AppendedPeakLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(TrimRight(line));
    pos = next;
  }
  return lines;
}

// The numbers of the working copy's lines that are the copy of the peak file Add Peaks and
// Distances appended: the last place where the peak file's lines all stand, in order, on
// consecutive lines, each of them an atom record that no atom count holds (PhaseRecordsKept),
// and every whole copy directly before it (the command run more than once). A line is compared
// whole, past column 80 too, trailing blanks aside. A line of the user's own is never taken for
// a peak line on its own, even one that reads the same: only a whole copy is taken.
std::vector<int> AppendedPeakCopies(std::string_view peak_bytes, const PathText& work) {
  const std::vector<std::string_view> peaks = AppendedPeakLines(peak_bytes);
  std::string work_bytes;
  if (peaks.empty() || !ReadWholeFile(NativePath(work.View()), work_bytes)) return {};

  // The kept atom records in file order, each with its whole line as the file holds it.
  std::vector<KeptRecordLine> kept(PhaseRecordsKept().begin(), PhaseRecordsKept().end());
  std::sort(kept.begin(), kept.end(),
            [](const KeptRecordLine& a, const KeptRecordLine& b) { return a.number < b.number; });
  struct Candidate {
    int number;
    std::string_view text;
  };
  std::vector<Candidate> lines;
  RecordFileLines file(work_bytes);
  RecordFileLine line;
  std::size_t k = 0;
  while (k < kept.size() && file.Next(line)) {
    if (line.number != kept[k].number) continue;
    // A line that no longer stands as it was read is no copy of anything.
    const std::string_view as_read = CutBetweenCharacters(line.text, static_cast<std::size_t>(kRecordWidth));
    if (kept[k].line.Trimmed() == TrimRight(as_read)) {
      lines.push_back({line.number, TrimRight(line.text)});
    }
    ++k;
  }

  const std::size_t n = peaks.size();
  // Whether lines[from, from + n) are a whole copy on consecutive lines.
  const auto copy_at = [&](std::size_t from) {
    for (std::size_t i = 0; i < n; ++i) {
      if (lines[from + i].text != peaks[i]) return false;
      if (i > 0 && lines[from + i].number != lines[from + i - 1].number + 1) return false;
    }
    return true;
  };
  std::vector<int> numbers;
  std::size_t end = lines.size();
  while (end >= n && !copy_at(end - n)) --end;
  while (end >= n && copy_at(end - n) &&
         (numbers.empty() || lines[end - 1].number + 1 == numbers.back())) {
    for (std::size_t i = end; i-- > end - n;) numbers.push_back(lines[i].number);
    end -= n;
  }
  return numbers;
}

}  // namespace

int ReadFourierPeaks() {
  PeakFileText text;
  if (!ReadPeakFile(PeakFilePath(), text)) return -1;
  return g_fourier_peak_list.peak_count;
}

int AddAtomsFromPeaks(int chosen_peak, const PeakAtomEditor& edit_atom) {
  const std::string path = PeakFilePath();
  PeakFileText text;
  if (!ReadPeakFile(path, text)) {
    LogStatus("Error opening Fourier peak file");
    return kPeakAtomNotAdded;
  }
  FourierPeakList& peaks = g_fourier_peak_list;
  if (peaks.peak_count < 1) {
    LogStatus("No atoms read");
    return kPeakAtomNotAdded;
  }
  if (chosen_peak == 0) return kPeakAtomNotAdded;
  if (chosen_peak < 1 || chosen_peak > peaks.peak_count) {
    WriteConsoleLine(" No such Fourier peak:" + FormatFields(Layout("(I5)"), {chosen_peak}));
    return kPeakAtomNotAdded;
  }
  peaks.chosen_peak = chosen_peak;

  PathText work;
  if (!PhaseWorkingCopyPath(work) || LoadRecordFileToRewrite(work) < 1) {
    WriteConsoleLine(" Error opening parfile ");
    return kPeakAtomNoWorkingCopy;
  }
  // A working copy that cannot be taken leaves the open project as it was.
  const PathText open_project = g_project_files.project_file;
  if (!ReadPhaseRecords()) {
    g_project_files.project_file = open_project;
    return PhaseRecordsRefusal().empty() ? kPeakAtomNotAdded : kPeakAtomRecordsNotTaken;
  }

  PeakAtom atom;
  atom.label = peaks.peak_label[chosen_peak];
  atom.params[1] = peaks.peak_x[chosen_peak];
  atom.params[2] = peaks.peak_y[chosen_peak];
  atom.params[3] = peaks.peak_z[chosen_peak];
  atom.params[4] = 0.1f;
  atom.params[5] = 1.0f;
  g_editor_requests.current_phase = 1;
  g_editor_requests.add_atom = 0;
  if (edit_atom && !edit_atom(atom)) return kPeakAtomNotAdded;
  // A type below 1 would be read back as a record of another layout (its values shifted).
  const int types = g_job_control.atom_type_count;
  if (atom.atom_type < 1 || (types > 0 && atom.atom_type > types)) {
    WriteConsoleLine(" Atom type" + FittedNumber("I4", atom.atom_type) + " does not exist; no atom added.");
    LogStatus("Error in Add Atoms");
    return kPeakAtomNotAdded;
  }
  if (CountedAtoms() >= kMaxAtoms) {
    WriteConsoleLine(" The atom list is full (500 atoms); no atom added.");
    return kPeakAtomNotAdded;
  }
  g_editor_requests.add_atom = 1;
  InsertIntoPhaseOne(atom);
  // Its site-symmetry count and special-position flags, as the atom dialogs store them: the
  // engine divides the occupancy by the count and holds the flagged coordinates.
  StoreSiteIntegers(g_phase_table.atom_count[1]);
  // The peak lines appended to the working copy leave it with the atom; the peak file keeps the
  // peaks not used, for Add Peaks and Distances to append again.
  DropKeptPhaseRecordLines(AppendedPeakCopies(text.bytes, work));
  PhaseRecordBlocks blocks;
  if (!BuildPhaseRecordBlocks(PhaseBlockLayout::kAddAtoms, 0, blocks) || !WritePhaseRecordBlocks(blocks)) {
    // The working copy is as it was: the peak stays in the peak file.
    LogStatus("Error in Add Atoms");
    return kPeakAtomNotAdded;
  }

  if (!RewritePeakFile(path, text, chosen_peak)) {
    LogStatus("Error opening Fourier peak file");
    return kPeakAtomNotAdded;
  }
  LogStatus("One atom added to phase 1");
  return kPeakAtomAdded;
}

}  // namespace torval

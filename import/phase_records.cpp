#include "import/phase_records.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/fixed_layout.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"
#include "records/text_utils.h"
#include "workbench/project.h"
#include "workbench/status_line.h"

namespace torval {

namespace {

constexpr int kRecordBufferLines = 5000;
// Ten first-block lines per phase and two lines per atom, for every phase and atom, and the
// four lines that drop the atom keywords when no atom is written.
constexpr int kAtomKeywordMarkers = 2;

using Block = std::array<RecordLine, kRecordBufferLines>;

std::size_t U(int i) { return static_cast<std::size_t>(i); }


// Takes the next record of `keyword` and reads its data by `layout`; false when there is no
// such record or its numbers do not read (the targets are then to be defaulted by the caller).
bool TakeRecord(std::string_view keyword, const Layout& layout, std::initializer_list<FieldTarget> targets) {
  RecordLine data;
  if (FindRecord(keyword, data) != 1) return false;
  return ReadFields(data.View(), layout, targets);
}

// The first `width` data characters of the next record of `keyword` into `text`; false when
// the record is missing.
template <int N>
bool TakeText(std::string_view keyword, FixedText<N>& text) {
  RecordLine data;
  if (FindRecord(keyword, data) != 1) return false;
  text.AssignCut(data.View());
  return true;
}

void Refuse(std::string_view reason) {
  static const Layout layout("(' Phase records not taken: ',A)");
  WriteConsoleLine(FormatFields(layout, {reason}));
}

void ReadPhaseHeader(int p) {
  PhaseTable& t = g_phase_table;
  const std::size_t i = U(p);
  if (!TakeText("PHTI", t.phase_title[i])) t.phase_title[i].Assign("untitled");

  static const Layout phna("(I5,9F5.0)");
  int count = 0;
  Reals1<6> vectors{};
  Reals1<3> anisotropy{};
  if (TakeRecord("PHNA", phna,
                 {&count, &vectors[1], &vectors[2], &vectors[3], &anisotropy[1], &anisotropy[2], &anisotropy[3],
                  &vectors[4], &vectors[5], &vectors[6]})) {
    t.atom_count[i] = count;
    t.orientation_vectors[i] = vectors;
    t.anisotropy_vector[i] = anisotropy;
  } else {
    t.atom_count[i] = 1;
    t.orientation_vectors[i] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    t.anisotropy_vector[i] = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  Reals1<6>& v = t.orientation_vectors[i];
  if (v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f) v[3] = 1.0f;
  if (v[4] == 0.0f && v[5] == 0.0f && v[6] == 0.0f) v[5] = 1.0f;
  Reals1<3>& a = t.anisotropy_vector[i];
  if (a[1] == 0.0f && a[2] == 0.0f && a[3] == 0.0f) a[3] = 1.0f;

  static const Layout phmw("(I5,3F15.0)");
  int operators = 0;
  float mass = 0.0f, absorption = 0.0f, f000 = 0.0f;
  if (TakeRecord("PHMW", phmw, {&operators, &mass, &absorption, &f000})) {
    t.operator_count[i] = operators;
    t.cell_mass[i] = mass;
    t.absorption_coefficient[i] = absorption;
    t.f000[i] = f000;
  } else {
    t.operator_count[i] = 0;
    t.cell_mass[i] = t.absorption_coefficient[i] = t.f000[i] = 0.0f;
  }

  if (!TakeText("SPGR", t.space_group[i])) t.space_group[i].Assign("P 1");
}

// N reals of width `width` (after the columns `skip` passes over) from the next record of
// `keyword`; all N take `defaults` when the record is missing or does not read.
template <std::size_t N>
void TakeReals(std::string_view keyword, int width, std::array<float*, N> targets, std::array<float, N> defaults,
               std::string_view skip = "") {
  const Layout layout("(" + std::string(skip) + std::to_string(N) + "F" + std::to_string(width) + ".0)");
  std::array<float, N> values{};
  RecordLine data;
  bool ok = FindRecord(keyword, data) == 1;
  if (ok) {
    std::vector<FieldTarget> fields;
    for (float& value : values) fields.emplace_back(&value);
    ok = ReadFields(data.View(), layout, std::span<const FieldTarget>(fields));
  }
  for (std::size_t k = 0; k < N; ++k) *targets[k] = ok ? values[k] : defaults[k];
}

template <std::size_t M>
std::array<float*, 6> Six(std::array<float, M>& r, int first) {
  return {&r[U(first)], &r[U(first + 1)], &r[U(first + 2)], &r[U(first + 3)], &r[U(first + 4)], &r[U(first + 5)]};
}

void ReadPhaseCodewords(int p) {
  PhaseTable& t = g_phase_table;
  const std::size_t i = U(p);
  TakeReals<2>("CSCA", 10, {&t.scale_cw[i], &t.overall_b_cw[i]}, {0.0f, 0.0f});
  TakeReals<3>("CASY", 10, {&t.orientation1_cw[i], &t.asymmetry_cw[i], &t.orientation2_cw[i]}, {});
  TakeReals<6>("CCEL", 10, Six(t.cell_cw[i], 1), {});
  TakeReals<6>("CPKS", 10, Six(t.shape_cw[i], 1), {});
  TakeReals<6>("CHWT", 10, Six(t.profile_cw[i], 1), {});
  TakeReals<2>("CSTS", 10, {&t.profile_cw[i][7], &t.profile_cw[i][8]}, {});
}

void ReadPhaseValues(int p) {
  PhaseTable& t = g_phase_table;
  const std::size_t i = U(p);
  TakeReals<2>("SCAL", 15, {&t.scale[i], &t.overall_b[i]}, {0.001f, 0.0f});
  TakeReals<3>("ASYM", 10, {&t.orientation1[i], &t.asymmetry[i], &t.orientation2[i]}, {1.0f, 0.0f, 1.0f});
  TakeReals<6>("CELL", 10, Six(t.cell[i], 1), {10.0f, 10.0f, 10.0f, 90.0f, 90.0f, 90.0f});
  TakeReals<6>("PKSH", 10, Six(t.shape[i], 1), {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  TakeReals<6>("HWTH", 10, Six(t.profile[i], 1), {0.0f, 0.0f, 0.02f, 0.0f, 0.0f, 0.0f});
  TakeReals<2>("STSZ", 10, {&t.profile[i][7], &t.profile[i][8]}, {});
}

// Atoms in file order. False when an XYZ record's numbers do not read.
bool ReadAtoms() {
  static const Layout xyz("(A4,6X,I3,5F9.0,4I3)");
  static const Layout unreadable("(' XYZ record',I4,' does not read: ',A)");
  AtomList& atoms = g_atom_list;
  int total = 0;
  for (int j = 1; j <= kProjectMaxAtoms; ++j) {
    RecordLine data;
    if (FindRecord("XYZ ", data) != 1) break;
    LabelText label;
    int type = 0;
    std::array<float, 5> v{};
    Ints1<kAtomSiteIntegers> site{};
    if (!ReadFields(data.View(), xyz, {&label, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &site[1], &site[2], &site[3], &site[4]})) {
      Refuse(FormatFields(unreadable, {j, data.Trimmed()}));
      return false;
    }
    if (type < 0) break;
    const std::size_t a = U(j);
    atoms.label[a] = label;
    atoms.atom_type[a] = type;
    for (int k = 1; k <= 5; ++k) atoms.params[a][U(k)] = v[U(k - 1)];
    atoms.site[a] = site;
    TakeReals<6>("BETA", 9, Six(atoms.params[a], 6), {}, "10X,");  // after its label
    TakeReals<5>("CXYZ", 10,
                 {&atoms.params_cw[a][1], &atoms.params_cw[a][2], &atoms.params_cw[a][3], &atoms.params_cw[a][4],
                  &atoms.params_cw[a][5]},
                 {});
    TakeReals<6>("CBET", 10, Six(atoms.params_cw[a], 6), {});
    total = j;
  }
  g_phase_table.atom_total = total;
  return true;
}

}  // namespace

bool ReadPhaseRecords() {
  ResetJobControl();
  ResetPhaseTable();
  ResetAtomList();

  PathText path;
  if (!PhaseWorkingCopyPath(path) || LoadRecordFile(path) < 1) {
    LogStatus(" Error opening project file.");
    g_project_files.project_file.Clear();
    return false;
  }

  static const Layout jobt("(8I5)");
  JobControl job{};
  RecordLine data;
  if (FindRecord("JOBT", data) == 1) {
    if (!ReadFields(data.View(), jobt,
                    {&job.job_code, &job.profile_code, &job.phase_count, &job.background_type,
                     &job.excluded_region_count, &job.atom_type_count, &job.weighting, &job.point_step})) {
      Refuse("the JOBT record does not read");
      return false;
    }
  } else {
    job = kDefaultJobControl;
  }
  g_job_control = job;
  const int n = job.phase_count;
  if (n < 1 || n > kProjectMaxPhases) {
    static const Layout bad_count("(' Phase records not taken: JOBT gives',I6,' phases (1 to',I3,')')");
    WriteConsoleLine(FormatFields(bad_count, {n, kProjectMaxPhases}));
    return false;
  }

  int atoms = 0;
  for (int p = 1; p <= n; ++p) {
    ReadPhaseHeader(p);
    const int count = g_phase_table.atom_count[U(p)];
    if (count < 0) {
      Refuse("a PHNA record gives a negative number of atoms");
      return false;
    }
    atoms += count;
    if (atoms > kProjectMaxAtoms) {
      static const Layout too_many("(' Phase records not taken: the phases hold more than',I4,' atoms')");
      WriteConsoleLine(FormatFields(too_many, {kProjectMaxAtoms}));
      return false;
    }
  }
  for (int p = 1; p <= n; ++p) ReadPhaseCodewords(p);
  for (int p = 1; p <= n; ++p) ReadPhaseValues(p);
  return ReadAtoms();
}

namespace {

// The text of a title or symbol record: left-adjusted, and the default of a missing record
// when blank, so that the record keeps its place (a record without data would be dropped and
// the records of the later phases would move up one phase).
template <int N>
std::string RecordText(const FixedText<N>& text, std::string_view fallback) {
  FixedText<N> copy = text;
  LeftAdjust(copy.Span());
  return copy.IsBlank() ? std::string(fallback) : copy.Str();
}

class BlockBuilder {
 public:
  explicit BlockBuilder(Block& lines) : lines_(lines) {
    for (RecordLine& line : lines_) line.Clear();
  }
  void Add(const Layout& layout, std::initializer_list<FieldArg> values) {
    lines_[U(count_)].AssignCut(FormatRecordFields(layout, values));
    ++count_;
  }
  // A line with the keyword alone: it drops the keyword's old records and is not written.
  void AddDropMarker(std::string_view keyword) {
    lines_[U(count_)].AssignCut(keyword);
    ++count_;
    ++markers_;
  }
  int Count() const { return count_; }

  // In place of the anchor's first old record; appended (without the drop markers) when the
  // file holds no anchor record. False when the block could not be written.
  bool Write(const PathText& file) {
    if (count_ == 0) return true;
    if (UpdateRecords(file, count_, std::span<const RecordLine>(lines_)) >= 1) return true;
    return AddRecords(file, count_ - markers_, std::span<const RecordLine>(lines_)) >= 1;
  }

 private:
  Block& lines_;
  int count_ = 0;
  int markers_ = 0;
};

Block g_block_buffer;

bool PhasesFit(int leave_out) {
  const int n = g_job_control.phase_count;
  if (n < 1 || n > kProjectMaxPhases) {
    Refuse("the phase count lies outside 1 to 10; nothing written");
    return false;
  }
  if (leave_out < 0 || leave_out > n || (leave_out != 0 && n < 2)) {
    Refuse("no such phase to leave out, or it is the only phase; nothing written");
    return false;
  }
  int atoms = 0;
  for (int p = 1; p <= n; ++p) {
    const int count = g_phase_table.atom_count[U(p)];
    if (count < 0 || count > kProjectMaxAtoms - atoms) {
      Refuse("the atom counts of the phases exceed the atom list; nothing written");
      return false;
    }
    atoms += count;
  }
  return true;
}

}  // namespace

bool PhaseWorkingCopyPath(PathText& path) {
  path = g_project_files.work_file;
  return !path.IsBlank() && PrefixDirectory(path, g_project_files.project_dir) == 1;
}

bool FileSnapshot::Take(const PathText& file) {
  path_ = NativePath(file.View());
  std::ifstream in(path_, std::ios::binary);
  if (!in) return false;
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool FileSnapshot::Restore() const {
  SafeFileWriter writer(path_);
  if (writer.Open() && writer.Write(bytes_) && writer.Commit()) return true;
  writer.Abandon();
  return false;
}

bool WritePhaseRecords(int leave_out) {
  if (!PhasesFit(leave_out)) return false;
  PathText file;
  FileSnapshot before;
  if (!PhaseWorkingCopyPath(file) || !before.Take(file)) {
    WriteConsoleLine(" Error writing phase records: the working copy cannot be read");
    return false;
  }
  // A block that cannot be written puts the working copy back as it was: blocks written
  // alone would leave atom records out of step with the phase counts.
  const auto failed = [&before]() {
    WriteConsoleLine(before.Restore() ? " Error writing phase records: the working copy is left as it was"
                                      : " Error writing phase records: the working copy could not be put back");
    return false;
  };
  const int n = g_job_control.phase_count;
  PhaseTable& t = g_phase_table;
  AtomList& atoms = g_atom_list;

  static const Layout phti("('PHTI      ',A)");
  static const Layout phna("('PHNA      ',I5,9F5.1)");
  static const Layout phmw("('PHMW      ',I5,3F10.2)");
  static const Layout spgr("('SPGR      ',A)");
  static const Layout csca("('CSCA      ',2F10.3)");
  static const Layout ccel("('CCEL      ',6F10.3)");
  static const Layout casy("('CASY      ',3F10.3)");
  static const Layout chwt("('CHWT      ',6F10.3)");
  static const Layout csts("('CSTS      ',2F10.3)");
  static const Layout cpks("('CPKS      ',6F10.3)");
  static const Layout cxyz("('CXYZ ',A4,1X,5F10.3)");
  static const Layout cbet("('CBET ',A4,1X,6F10.3)");
  static const Layout scal("('SCAL      ',E12.4,F10.3)");
  static const Layout cell("('CELL      ',6F10.5)");
  static const Layout asym("('ASYM      ',3F10.5)");
  static const Layout hwth("('HWTH      ',6F10.5)");
  static const Layout stsz("('STSZ      ',2F10.5)");
  static const Layout pksh("('PKSH      ',6F10.5)");
  static const Layout xyz("('XYZ       ',A4,3X,I3,5F9.5,4I3)");
  static const Layout beta("('BETA      ',A4,6X,6F9.5)");
  static const Layout jobt("('JOBT      ',8I5)");

  // First block.
  {
    BlockBuilder block(g_block_buffer);
    int a = 0;
    int atom_lines = 0;
    for (int p = 1; p <= n; ++p) {
      const std::size_t i = U(p);
      const int count = t.atom_count[i];
      if (p == leave_out) {
        a += count;
        continue;
      }
      const auto& v = t.orientation_vectors[i];
      const auto& w = t.anisotropy_vector[i];
      const auto& cc = t.cell_cw[i];
      const auto& pc = t.profile_cw[i];
      const auto& sc = t.shape_cw[i];
      block.Add(phti, {RecordText(t.phase_title[i], "untitled")});
      block.Add(phna, {count, v[1], v[2], v[3], w[1], w[2], w[3], v[4], v[5], v[6]});
      block.Add(phmw, {t.operator_count[i], t.cell_mass[i], t.absorption_coefficient[i], t.f000[i]});
      block.Add(spgr, {RecordText(t.space_group[i], "P 1")});
      block.Add(csca, {t.scale_cw[i], t.overall_b_cw[i]});
      block.Add(ccel, {cc[1], cc[2], cc[3], cc[4], cc[5], cc[6]});
      block.Add(casy, {t.orientation1_cw[i], t.asymmetry_cw[i], t.orientation2_cw[i]});
      block.Add(chwt, {pc[1], pc[2], pc[3], pc[4], pc[5], pc[6]});
      block.Add(csts, {pc[7], pc[8]});
      block.Add(cpks, {sc[1], sc[2], sc[3], sc[4], sc[5], sc[6]});
      for (int j = a + 1; j <= a + count; ++j) {
        const auto& c = atoms.params_cw[U(j)];
        block.Add(cxyz, {atoms.label[U(j)], c[1], c[2], c[3], c[4], c[5]});
        block.Add(cbet, {atoms.label[U(j)], c[6], c[7], c[8], c[9], c[10], c[11]});
        atom_lines += 2;
      }
      a += count;
    }
    if (atom_lines == 0) {
      block.AddDropMarker("CXYZ");
      block.AddDropMarker("CBET");
    }
    if (!block.Write(file)) return failed();
  }

  // Second block.
  {
    BlockBuilder block(g_block_buffer);
    int a = 0;
    int atom_lines = 0;
    for (int p = 1; p <= n; ++p) {
      const std::size_t i = U(p);
      const int count = t.atom_count[i];
      if (p == leave_out) {
        a += count;
        continue;
      }
      const auto& c = t.cell[i];
      const auto& f = t.profile[i];
      const auto& s = t.shape[i];
      block.Add(scal, {t.scale[i], t.overall_b[i]});
      block.Add(cell, {c[1], c[2], c[3], c[4], c[5], c[6]});
      block.Add(asym, {t.orientation1[i], t.asymmetry[i], t.orientation2[i]});
      block.Add(hwth, {f[1], f[2], f[3], f[4], f[5], f[6]});
      block.Add(stsz, {f[7], f[8]});
      block.Add(pksh, {s[1], s[2], s[3], s[4], s[5], s[6]});
      for (int j = a + 1; j <= a + count; ++j) {
        const std::size_t k = U(j);
        if (atoms.label[k].IsBlank()) atoms.label[k].Assign("X");
        const auto& q = atoms.params[k];
        const auto& site = atoms.site[k];
        block.Add(xyz, {atoms.label[k], atoms.atom_type[k], q[1], q[2], q[3], q[4], q[5], site[1], site[2], site[3], site[4]});
        block.Add(beta, {atoms.label[k], q[6], q[7], q[8], q[9], q[10], q[11]});
        atom_lines += 2;
      }
      a += count;
    }
    if (atom_lines == 0) {
      block.AddDropMarker("XYZ ");
      block.AddDropMarker("BETA");
    }
    if (!block.Write(file)) return failed();
  }

  // JOBT on its own.
  {
    BlockBuilder block(g_block_buffer);
    const JobControl& j = g_job_control;
    const int phases = leave_out != 0 ? j.phase_count - 1 : j.phase_count;
    block.Add(jobt, {j.job_code, j.profile_code, phases, j.background_type, j.excluded_region_count,
                     j.atom_type_count, j.weighting, j.point_step});
    if (!block.Write(file)) return failed();
  }
  if (leave_out != 0) --g_job_control.phase_count;
  return true;
}

}  // namespace torval

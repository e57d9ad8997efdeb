#include "editors/project/multiple_run.h"

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "editors/project/globals_editor.h"
#include "editors/project/multiple_run_ids.h"
#include "engine/run/input_refusals.h"
#include "engine/run/engine_files.h"
#include "records/file_ops.h"
#include "records/record_lines.h"
#include "records/record_table.h"
#include "project/status_line.h"

namespace torval {

MultipleRunControls g_multiple_run_controls;
void ResetMultipleRunControls() { g_multiple_run_controls = MultipleRunControls{}; }

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

using namespace multiple_run_ids;

// The project's RELX values as read (cycles, limit, 2θ start, step, stop) with the four
// relaxation factors of the dialog.
RecordBuilder RelxRecord(const ProjectControls& c, const ProjectControls& read) {
  RecordBuilder r("RELX");
  r.Integer(c.cycle_count, 5, "Number of cycles")
      .Fixed(c.convergence_limit, 5, 2, "Convergence limit", KeptOrGiven(c.convergence_limit == read.convergence_limit))
      .Fixed(c.relax_atomic, 5, 2, "Atomic", Digits::kGiven)
      .Fixed(c.relax_thermal, 5, 2, "Thermal", Digits::kGiven)
      .Fixed(c.relax_profile, 5, 2, "Profile", Digits::kGiven)
      .Fixed(c.relax_others, 5, 2, "Others", Digits::kGiven)
      .Fixed(c.two_theta_start, 10, 5, "Two-theta start", KeptOrGiven(c.two_theta_start == read.two_theta_start))
      .Fixed(c.two_theta_step, 10, 5, "Two-theta step", KeptOrGiven(c.two_theta_step == read.two_theta_step))
      .Fixed(c.two_theta_end, 10, 5, "Two-theta stop", KeptOrGiven(c.two_theta_end == read.two_theta_end));
  return r;
}

RecordBuilder FiveReals(std::string_view keyword, const Reals1<kBackgroundTerms>& values,
                        const Reals1<kBackgroundTerms>& read, int first, int decimals) {
  RecordBuilder r(keyword);
  for (int i = first; i < first + 5; ++i) {
    r.Fixed(values[U(i)], 10, decimals, "Background", KeptOrGiven(values[U(i)] == read[U(i)]));
  }
  return r;
}

void TakeFive(std::string_view keyword, Reals1<kBackgroundTerms>& values) {
  static const Layout five("(5F10.0)");
  for (int first = 1; first <= kBackgroundTerms; first += 5) {
    float* p = &values[U(first)];
    if (!TakeRecord(keyword, five, {p, p + 1, p + 2, p + 3, p + 4})) std::fill(p, p + 5, 0.0f);
  }
}

// Reads one listed project (loaded in the record table), applies the dialog's values and
// builds its two blocks.
void BuildProjectBlocks(RecordBlock& first, RecordBlock& second) {
  const MultipleRunControls& m = g_multiple_run_controls;
  GlobalParameters& g = g_global_parameters;
  ProjectControls& c = g_project_controls;
  TakeFive("BKGR", g.background);
  TakeFive("CBKG", g.background_codewords);
  const GlobalParameters read_globals = g;
  if (m.background_terms <= static_cast<float>(kBackgroundTerms)) {
    const int keep = m.background_terms < 0.0f ? 0 : static_cast<int>(std::trunc(m.background_terms));
    for (int i = keep + 1; i <= kBackgroundTerms; ++i) g.background[U(i)] = g.background_codewords[U(i)] = 0.0f;
  }
  static const Layout relx("(I5,5F5.0,3F10.0)");
  if (!TakeRecord("RELX", relx, {&c.cycle_count, &c.convergence_limit, &c.relax_atomic, &c.relax_thermal,
                                 &c.relax_profile, &c.relax_others, &c.two_theta_start, &c.two_theta_step,
                                 &c.two_theta_end})) {
    c.cycle_count = 3;
    c.convergence_limit = 0.3f;
    c.two_theta_start = 10.0f;
    c.two_theta_step = 0.02f;
    c.two_theta_end = 100.0f;
  }
  const ProjectControls read_controls = c;
  // The zero point and its codeword are replaced by the dialog's: their first records are taken
  // so that the blocks write them anew, and any later one stays.
  static const Layout one("(F10.0)");
  float unused = 0.0f;
  TakeRecord("ZETT", one, {&unused});
  TakeRecord("CZET", one, {&unused});
  c.relax_atomic = m.relax_atomic;
  c.relax_thermal = m.relax_thermal;
  c.relax_profile = m.relax_profile;
  c.relax_others = m.relax_others;
  g.zero_point = {0.0f, m.zero_point, 0.0f};
  g.zero_point_codewords = {0.0f, m.zero_refine, 0.0f};

  first = RecordBlock{};
  first.Add(RelxRecord(c, read_controls));
  first.Add(RecordBuilder("ZETT")
                .Fixed(m.zero_point, 10, 5, "Two-theta zero", Digits::kGiven)
                .Fixed(0.0f, 10, 5, "Two-theta zero", Digits::kLayout));
  for (int k = 1; k <= kBackgroundTerms; k += 5) first.Add(FiveReals("BKGR", g.background, read_globals.background, k, 1));
  second = RecordBlock{};
  second.Add(RecordBuilder("CZET")
                 .Fixed(m.zero_refine, 10, 3, "Two-theta zero", Digits::kLayout)
                 .Fixed(0.0f, 10, 3, "Two-theta zero", Digits::kLayout));
  for (int k = 1; k <= kBackgroundTerms; k += 5) {
    second.Add(FiveReals("CBKG", g.background_codewords, read_globals.background_codewords, k, 3));
  }
}

bool IsProjectListName(std::string_view name) {
  name = TrimRight(name);
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos) return false;
  const std::string_view extension = name.substr(point + 1, 3);
  return extension == "MLT" || extension == "mlt";
}

}  // namespace

MultipleRunDialog::MultipleRunDialog() {
  for (int id : {kAtomic, kThermal, kProfile, kOthers, kZero, kTerms}) state.AddReal(id, 0.0f);
  state.AddCheck(kRefine, false);
  for (int id : {kOkButton, kApply, kCancelButton}) state.AddButton(id);
}

void MultipleRunDialog::Command(int id) {
  if (id == kRefine) state.SetChecked(kRefine, !state.Checked(kRefine));
}

namespace {

// Every project file the list names, in list order up to the first blank line, rewritten with
// the blocks of MultipleRunControls, all or none: each one is loaded, its rewrite made and
// checked before any is written (PrepareRecordBlocksWrite, WritePreparedRewrites). False after
// console lines, with every project as it was, when the list does not open, a listed project
// does not load, a block does not fit, the folder a project's file really lives in (links
// followed) is held by another run or workbench, or a project cannot be written.
bool WriteListedProjects() {
  const ProjectFiles& f = g_project_files;
  PathText list_path = f.project_file;
  std::string list_bytes;
  if (PrefixDirectory(list_path, f.project_dir) != 1) {
    WriteConsoleLine("Error opening mlt file");
    return false;
  }
  const std::string list_native = NativePath(list_path.View());
  if (!ReadWholeFile(list_native, list_bytes)) {
    WriteConsoleLine("Error opening mlt file " + NameInFolderText(list_native) + ": " + WholeFileFailure(list_native));
    return false;
  }
  RecordBlock first, second;
  std::vector<PreparedRewrite> rewrites;
  RecordFileLines list(list_bytes);
  for (RecordFileLine list_line; list.Next(list_line);) {
    std::string_view line = list_line.text;
    // As a batch reads its list: a line of blanks and tabs ends it, and blanks and tabs before a
    // name are no part of it.
    if (IsBlankRecordLine(line)) break;
    const std::string control = ProjectNameControlByteNote(list_line.number, line);
    if (!control.empty()) {
      WriteConsoleLine(" Batch file refused: " + list_path.Str() + ": " + control);
      return false;
    }
    line.remove_prefix(line.find_first_not_of(" \t"));
    PathText path;
    if (!path.Assign(line)) {
      WriteConsoleLine(" Project name longer than 260 characters in the mlt file; nothing more done.");
      return false;
    }
    FixedText<8> extension;
    extension.Assign("rec");
    if (EnsureFileExtension(path, extension) != 1 || PrefixDirectory(path, f.project_dir) != 1 ||
        LoadRecordFileToRewrite(path) < 1) {
      const std::string native = NativePath(path.View());
      std::string bytes;
      const std::string why = ReadWholeFile(native, bytes) ? "" : ": " + WholeFileFailure(native);
      WriteConsoleLine(" Error opening recfile " + NameInFolderText(native) + why);
      return false;
    }
    BuildProjectBlocks(first, second);
    if (!first.Ok() || !second.Ok()) {
      const RecordBlock& failed = first.Ok() ? second : first;
      if (failed.failed_out_of_range) {
        // A value outside its range: the refusal names the range, then the project.
        WriteConsoleLine(" " + failed.failed_text + " In " + path.Str());
        return false;
      }
      WriteConsoleLine(" The value of \"" + failed.failed_field + "\" does not fit its record field in " + path.Str() +
                       (failed.failed_hint.empty() ? "" : ". " + failed.failed_hint));
      return false;
    }
    // A zero shift with which the run of the project finds no reflection, where it finds one
    // now, is refused for it.
    const std::string native = NativePath(path.View());
    std::string bytes;
    FixedText<PathText::kWidth> folder;
    GetDirectoryPart(path, folder);
    const MultipleRunControls& m = g_multiple_run_controls;
    const ReflectionTrial found = ReadWholeFile(native, bytes)
                                      ? ReflectionReachLostBy(bytes, folder.Trimmed(),
                                                              [&](ReflectionReachRecords& records) {
                                                                records.zero = m.zero_point;
                                                                records.displacement = 0.0f;
                                                              })
                                      : ReflectionTrial{};
    if (found.NoneFound()) {
      WriteConsoleLine(" " + NoReflectionText(found, false, m.zero_point, "ZETT field 1", path.Str()));
      return false;
    }
    // A project listed again under another name takes the same blocks once.
    bool listed = false;
    for (const PreparedRewrite& r : rewrites) listed = listed || SameFileObject(NativePath(r.name), native);
    if (listed) continue;
    rewrites.emplace_back();
    // The records the blocks did not read stay as they stand.
    const std::vector<KeptRecordLine> not_read = RecordLinesNotRead();
    if (!PrepareRecordBlocksWrite(path, {&first, &second}, rewrites.back(), not_read)) return false;
  }
  // The folders the rewrites land in, links followed, each locked as a run locks it while they
  // are written: one that another run or workbench holds refuses them all. The workbench holds
  // its own project folder already.
  std::vector<std::unique_ptr<HeldFile>> held;
  std::set<FileIdentity> locked;
  const std::string own_folder = f.project_dir.IsBlank() ? std::string(".") : NativePath(f.project_dir.View());
  FileIdentity own;
  const bool own_known = IdentifyFile(own_folder, own);
  for (const PreparedRewrite& r : rewrites) {
    std::string folder = WrittenFileFolder(NativePath(r.name));
    FileIdentity identity;
    if (!IdentifyFile(folder, identity)) {
      WriteConsoleLine(" The folder " + folder + " of " + r.name + " does not exist; no project of the list is written");
      return false;
    }
    if ((own_known && identity == own) || !locked.insert(identity).second) continue;
    auto lock = std::make_unique<HeldFile>();
    if (folder.back() != '/') folder += '/';
    switch (lock->Claim(folder + std::string(kTempParameterFile))) {
      case HeldFile::ClaimResult::kClaimed:
        break;
      case HeldFile::ClaimResult::kBusy:
        WriteConsoleLine(" Another run or workbench is using the directory " + folder +
                         "; no project of the list is written");
        return false;
      case HeldFile::ClaimResult::kFailed:
        WriteConsoleLine(" Cannot lock the directory " + folder + FailureSuffix(lock->Failure()) +
                         "; no project of the list is written");
        return false;
    }
    held.push_back(std::move(lock));
  }
  return WritePreparedRewrites(rewrites);
}

// What the number of background coefficients kept counts, and the numbers it takes.
constexpr std::string_view kTermsCount =
    " It counts the background coefficients kept in each project (BKGR and CBKG fields 1 to 5, five to a record, 25 "
    "in all): it takes numbers from 0 up, and 25 or more keeps all of them.";

// The number of background coefficients kept, as typed into its field (no record holds it): a
// negative number, one beyond a 4-byte real and one with more digits than a 4-byte real keeps
// (1.99999999999, whose real keeps 2) are refused with the records it counts in.
std::string ReadBackgroundTerms(const DialogState& state, float& terms) {
  if (state.HasOwnValue(kTerms)) {
    terms = state.OwnValue(kTerms);
    return {};
  }
  const TypedNumber read = ReadTypedNumber(state.Text(kTerms));
  if (read.kind == TypedNumberKind::kNotANumber) return NotANumberText("No. of background parameters");
  if (read.kind == TypedNumberKind::kTooManyDigits && read.nearest.empty()) {
    return "The value of \"No. of background parameters\" lies beyond the numbers it takes." + std::string(kTermsCount);
  }
  if (read.value < 0.0f) return "The number of background parameters cannot be negative." + std::string(kTermsCount);
  if (read.kind == TypedNumberKind::kTooManyDigits) {
    return "The value of \"No. of background parameters\" has more digits than a number of it keeps: " + read.nearest +
           " can be written." + std::string(kTermsCount);
  }
  terms = read.value;
  return {};
}

}  // namespace

DialogMessage MultipleRunDialog::Finish(int button) {
  MultipleRunControls m;
  FieldReader read(state);
  m.relax_atomic = read.Real(kAtomic, "Atomic", BuiltFieldPlace("RELX", 3, 5));
  m.relax_thermal = read.Real(kThermal, "Thermal", BuiltFieldPlace("RELX", 4, 5));
  m.relax_profile = read.Real(kProfile, "Profile", BuiltFieldPlace("RELX", 5, 5));
  m.relax_others = read.Real(kOthers, "Others", BuiltFieldPlace("RELX", 6, 5));
  m.zero_point = read.Real(kZero, "Two-theta zero", BuiltFieldPlace("ZETT", 1, 10));
  m.zero_refine = state.Checked(kRefine) ? 1.0f : 0.0f;
  const std::string caption(kCaption);
  if (!read.Ok()) return {caption, read.Problem()};
  const std::string terms_refused = ReadBackgroundTerms(state, m.background_terms);
  if (!terms_refused.empty()) return {caption, terms_refused};
  // The typed values in their record fields, with a RELX whose other values take little room.
  ProjectControls trial;
  trial.relax_atomic = m.relax_atomic;
  trial.relax_thermal = m.relax_thermal;
  trial.relax_profile = m.relax_profile;
  trial.relax_others = m.relax_others;
  RecordBlock check;
  check.Add(RelxRecord(trial, trial));
  check.Add(RecordBuilder("ZETT").Fixed(m.zero_point, 10, 5, "Two-theta zero", Digits::kGiven));
  if (!check.Ok()) return {caption, check.failed_text};
  // Written now: a write that fails leaves the dialog open with what was typed.
  const MultipleRunControls old = g_multiple_run_controls;
  g_multiple_run_controls = m;
  const std::string unwritten = DialogWriteFailure(WriteListedProjects, kWriteFailedStatus);
  if (!unwritten.empty()) {
    g_multiple_run_controls = old;
    return {caption, unwritten};
  }
  g_multiple_run_controls.result = button == kApply ? kDialogRun : kDialogOk;
  return {};
}

void MultipleRunDialog::Cancel() { g_multiple_run_controls.result = kDialogCancel; }

int EditMultipleRunControl(const MultipleRunDialogRunner& run_dialog) {
  const ProjectFiles& f = g_project_files;
  if (!IsProjectListName(f.project_file.View())) {
    WriteConsoleLine(" No mlt-file.");
    return kEditorNotRun;
  }
  ResetMultipleRunControls();
  MultipleRunDialog dialog;
  if (run_dialog) run_dialog(dialog);
  // OK and Apply have written the projects (Finish).
  const int result = g_multiple_run_controls.result;
  return result == kDialogOk || result == kDialogRun ? result : kDialogCancel;
}

}  // namespace torval

#include "editors/project/multiple_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "editors/project/controls_editor.h"
#include "editors/project/globals_editor.h"
#include "editors/project/multiple_run_ids.h"
#include "engine/run/batch.h"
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

using namespace multiple_run_ids;

constexpr std::array<int, 4> kRelaxIds{kAtomic, kThermal, kProfile, kOthers};

// The project's RELX values as read (cycles, limit, 2θ start, step, stop) with the four
// relaxation factors, each given where it differs from the one read.
RecordBuilder RelxRecord(const ProjectControls& c, const ProjectControls& read) {
  const auto digits = [&](float ProjectControls::*m) { return KeptOrGiven(c.*m == read.*m); };
  RecordBuilder r("RELX");
  r.Integer(c.cycle_count, 5, "Number of cycles", KeptOrGiven(c.cycle_count == read.cycle_count))
      .Fixed(c.convergence_limit, 5, 2, "Convergence limit", digits(&ProjectControls::convergence_limit))
      .Fixed(c.relax_atomic, 5, 2, "Atomic", digits(&ProjectControls::relax_atomic))
      .Fixed(c.relax_thermal, 5, 2, "Thermal", digits(&ProjectControls::relax_thermal))
      .Fixed(c.relax_profile, 5, 2, "Profile", digits(&ProjectControls::relax_profile))
      .Fixed(c.relax_others, 5, 2, "Others", digits(&ProjectControls::relax_others))
      .Fixed(c.two_theta_start, 10, 5, "Two-theta start", digits(&ProjectControls::two_theta_start))
      .Fixed(c.two_theta_step, 10, 5, "Two-theta step", digits(&ProjectControls::two_theta_step))
      .Fixed(c.two_theta_end, 10, 5, "Two-theta stop", digits(&ProjectControls::two_theta_end));
  return r;
}

std::array<float*, 4> RelaxFactors(ProjectControls& c) {
  return {&c.relax_atomic, &c.relax_thermal, &c.relax_profile, &c.relax_others};
}

// Whether the reading found the first record of `keyword` but could not read it.
bool FirstRecordUnread(std::string_view keyword) {
  for (const UnreadRecordLine& line : UnreadRecords()) {
    const std::array<char, 4> key = UpperKeywordOf(line.line.View());
    if (std::string_view(key.data(), key.size()) == keyword) return true;
  }
  return false;
}

// The records of `keyword` in the loaded record table.
int LoadedRecordCount(std::string_view keyword) {
  int count = 0;
  ForEachLoadedLine([&](const NumberedLine& line) {
    if (line.IsRecord() && std::string_view(line.keyword.data(), line.keyword.size()) == keyword) ++count;
    return true;
  });
  return count;
}

// One listed project as read (loaded in the record table): its RELX into ProjectControls as the
// Controls editor reads it (the editors' defaults when it is missing or does not read), the
// records the Globals editor reads into GlobalParameters and JobControl, and the lines the
// reading could not read (UnreadRecords). `relx_read` tells whether RELX read.
void ReadListedProject(bool& relx_read) {
  ForgetUnreadRecords();
  relx_read = TakeRelxRecord(g_project_controls);
  ReadGlobalsRecords();
}

// The workbench's own values, which reading a listed project overwrites, put back when it ends.
struct KeepWorkbenchValues {
  JobControl job = g_job_control;
  int raw_data_present = g_project_files.raw_data_present;
  ProjectControls controls = g_project_controls;
  GlobalParameters globals = g_global_parameters;
  ~KeepWorkbenchValues() {
    g_job_control = job;
    g_project_files.raw_data_present = raw_data_present;
    g_project_controls = controls;
    g_global_parameters = globals;
  }
};

// The records of `keyword` in `from`, each with whether a value of it was given; the failure of
// `from` goes with them.
RecordBlock RecordsOf(const RecordBlock& from, std::string_view keyword, int at_most = 5) {
  RecordBlock block = from;
  block.lines.clear();
  block.given.clear();
  for (std::size_t i = 0; i < from.lines.size(); ++i) {
    if (from.lines[i].View().substr(0, 4) != keyword || block.Count() == at_most) continue;
    block.lines.push_back(from.lines[i]);
    block.given.push_back(from.given[i]);
  }
  return block;
}

// Drops the block's last records beyond the `kept` first while they hold only zeros, so that a
// project gets no records of zeros it did not hold.
void DropZeroRecordsBeyond(RecordBlock& block, int kept, const Reals1<kBackgroundTerms>& values) {
  while (block.Count() > std::max(kept, 1)) {
    const int first = 5 * (block.Count() - 1) + 1;
    for (int i = first; i < first + 5; ++i) {
      if (values[static_cast<std::size_t>(i)] != 0.0f) return;
    }
    block.lines.pop_back();
    block.given.pop_back();
  }
}

// The blocks of the loaded listed project with the values given in MultipleRunControls, one per
// record that takes one: RELX, ZETT, BKGR, CZET, CBKG.
std::vector<RecordBlock> BuildProjectBlocks() {
  const MultipleRunControls& m = g_multiple_run_controls;
  const KeepWorkbenchValues workbench;
  const int bkgr_count = LoadedRecordCount("BKGR");
  const int cbkg_count = LoadedRecordCount("CBKG");
  bool relx_read = false;
  ReadListedProject(relx_read);
  GlobalParameters& g = g_global_parameters;
  ProjectControls& c = g_project_controls;
  const GlobalParameters read_globals = g;
  const ProjectControls read_controls = c;
  const JobControl read_job = g_job_control;
  const std::array<float*, 4> relax = RelaxFactors(c);
  const std::array<float, 4> given_relax{m.relax_atomic, m.relax_thermal, m.relax_profile, m.relax_others};
  for (std::size_t k = 0; k < relax.size(); ++k) {
    if (m.relax_given[k]) *relax[k] = given_relax[k];
  }
  if (m.zero_given) g.zero_point[1] = m.zero_point;
  if (m.refine_given) {
    const float read = read_globals.zero_point_codewords[1];
    g.zero_point_codewords[1] = m.zero_refine == 0.0f ? 0.0f : read != 0.0f ? read : 1.0f;
  }
  if (m.terms_given && m.background_terms <= static_cast<float>(kBackgroundTerms)) {
    const int keep = m.background_terms < 0.0f ? 0 : static_cast<int>(std::trunc(m.background_terms));
    for (int i = keep + 1; i <= kBackgroundTerms; ++i) {
      g.background[static_cast<std::size_t>(i)] = g.background_codewords[static_cast<std::size_t>(i)] = 0.0f;
    }
  }
  const RecordBlock values = BuildGlobalValueBlock(read_globals, read_job);
  const RecordBlock codewords = BuildGlobalCodewordBlock(read_globals);
  std::vector<RecordBlock> blocks;
  if (std::any_of(m.relax_given.begin(), m.relax_given.end(), [](bool given) { return given; })) {
    blocks.emplace_back().Add(RelxRecord(c, read_controls));
  }
  if (m.zero_given) blocks.push_back(RecordsOf(values, "ZETT", 1));
  if (m.terms_given) {
    blocks.push_back(RecordsOf(values, "BKGR"));
    DropZeroRecordsBeyond(blocks.back(), bkgr_count, g.background);
  }
  if (m.refine_given) blocks.push_back(RecordsOf(codewords, "CZET", 1));
  if (m.terms_given) {
    blocks.push_back(RecordsOf(codewords, "CBKG"));
    DropZeroRecordsBeyond(blocks.back(), cbkg_count, g.background_codewords);
  }
  return blocks;
}

bool IsProjectListName(std::string_view name) {
  name = TrimRight(name);
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos) return false;
  const std::string_view extension = name.substr(point + 1, 3);
  return extension == "MLT" || extension == "mlt";
}

}  // namespace

MultipleRunDialog::MultipleRunDialog(const MultipleRunShown& shown) : notice_(shown.notice) {
  for (std::size_t k = 0; k < kRelaxIds.size(); ++k) {
    if (shown.relax[k]) state.AddReal(kRelaxIds[k], *shown.relax[k]);
    else state.AddEdit(kRelaxIds[k], "");
  }
  if (shown.zero) state.AddReal(kZero, *shown.zero);
  else state.AddEdit(kZero, "");
  state.AddEdit(kTerms, "");
  if (shown.refine) state.AddCheck(kRefine, *shown.refine);
  else state.AddPartlyChecked(kRefine);
  refine_opened_ = {state.Checked(kRefine), state.PartlyChecked(kRefine)};
  for (int id : {kOkButton, kApply, kCancelButton}) state.AddButton(id);
}

void MultipleRunDialog::Command(int id) {
  if (id != kRefine) return;
  state.CycleCheck(kRefine);
}

namespace {

// The project files the list names, in list order up to the first blank line, each line taken by
// the batch's own routine (TakeBatchProjectLine: blanks and tabs before and after a name are no
// part of it; ".rec" added to a name without an extension) in the project directory. False when
// the list does not open or a line cannot name a project, after console lines when `tell`.
bool ReadProjectList(std::vector<PathText>& paths, bool tell) {
  std::optional<QuietConsole> quiet;
  if (!tell) quiet.emplace();
  const auto say = [](const std::string& text) {
    WriteConsoleLine(text);
    return false;
  };
  const ProjectFiles& f = g_project_files;
  PathText list_path = f.project_file;
  std::string list_bytes;
  if (PrefixDirectory(list_path, f.project_dir) != 1) return say("Error opening mlt file");
  const std::string list_native = NativePath(list_path.View());
  if (!ReadWholeFile(list_native, list_bytes)) {
    return say("Error opening mlt file " + NameInFolderText(list_native) + ": " + WholeFileFailure(list_native));
  }
  RecordFileLines list(list_bytes);
  for (RecordFileLine list_line; list.Next(list_line);) {
    // As a batch reads its list: a line of blanks and tabs ends it, and each line is taken by
    // the batch's own routine.
    if (IsBlankRecordLine(list_line.text)) break;
    PathText path;
    if (!TakeBatchProjectLine(list_line, list_path, path)) return false;
    if (PrefixDirectory(path, f.project_dir) != 1) {
      return say(" Error opening recfile " + NameInFolderText(NativePath(path.View())));
    }
    paths.push_back(path);
  }
  return true;
}

// Loads a listed project into the record table; false, after the console line when `tell`, when
// it does not load.
bool LoadListedProject(const PathText& path, bool tell) {
  if (LoadRecordFileToRewrite(path) >= 1) return true;
  if (tell) {
    const std::string native = NativePath(path.View());
    std::string bytes;
    const std::string why = ReadWholeFile(native, bytes) ? "" : ": " + WholeFileFailure(native);
    WriteConsoleLine(" Error opening recfile " + NameInFolderText(native) + why);
  }
  return false;
}

// Every project file the list names rewritten with the values given in MultipleRunControls, all
// or none: each one is loaded, its rewrite made and checked before any is written
// (PrepareRecordBlocksWrite, WritePreparedRewrites). Nothing is read or written while no value
// is given. False after console lines, with every project as it was, when the list does not
// open, names one project file under two paths (BatchProjectFiles), a listed project does
// not load, a block does not fit, the folder a project's file really lives in (links followed)
// is held by another run or workbench, or a project cannot be written. Without `write` the same
// checks, up to the locks, with nothing written.
bool WriteListedProjects(bool write) {
  const MultipleRunControls& m = g_multiple_run_controls;
  if (!m.zero_given && !m.refine_given && !m.terms_given &&
      std::none_of(m.relax_given.begin(), m.relax_given.end(), [](bool given) { return given; })) {
    return true;
  }
  const ProjectFiles& f = g_project_files;
  std::vector<PathText> paths;
  if (!ReadProjectList(paths, true)) return false;
  std::vector<PreparedRewrite> rewrites;
  // One file under two names of the list is refused, as a batch refuses it, before anything is
  // written; under one name twice it takes the values once. Each name is looked up once.
  BatchProjectFiles files;
  for (const PathText& path : paths) {
    const std::string native = NativePath(path.View());
    bool again = false;
    const std::string refused = files.Add(path.Str(), again);
    if (!refused.empty()) {
      WriteConsoleLine(" " + refused);
      return false;
    }
    if (again) continue;
    if (!LoadListedProject(path, true)) return false;
    const std::vector<RecordBlock> blocks = BuildProjectBlocks();
    for (const RecordBlock& failed : blocks) {
      if (failed.Ok()) continue;
      if (failed.failed_out_of_range) {
        // A value outside its range: the refusal names the range, then the project.
        WriteConsoleLine(" " + failed.failed_text + " In " + path.Str());
        return false;
      }
      WriteConsoleLine(" The value of \"" + failed.failed_field + "\" does not fit its record field in " + path.Str() +
                       (failed.failed_hint.empty() ? "" : ". " + failed.failed_hint));
      return false;
    }
    // The records the blocks did not read stay as they stand.
    const std::vector<KeptRecordLine> not_read = RecordLinesNotRead();
    // A zero shift with which the run of the project finds no reflection, where it finds one
    // now, is refused for it.
    std::string bytes;
    FixedText<PathText::kWidth> folder;
    GetDirectoryPart(path, folder);
    const ReflectionTrial found = m.zero_given && ReadWholeFile(native, bytes)
                                      ? ReflectionReachLostBy(bytes, folder.Trimmed(),
                                                              [&](ReflectionReachRecords& records) {
                                                                records.zero = m.zero_point;
                                                              })
                                      : ReflectionTrial{};
    if (found.NoneFound()) {
      WriteConsoleLine(" " + NoReflectionText(found, false, m.zero_point, "ZETT field 1", path.Str()));
      return false;
    }
    rewrites.emplace_back();
    std::vector<const RecordBlock*> written;
    for (const RecordBlock& block : blocks) written.push_back(&block);
    if (!PrepareRecordBlocksWrite(path, written, rewrites.back(), not_read)) return false;
  }
  if (!write) return true;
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
    return "The value of \"No. of background parameters\" has more digits than a number of it keeps: " +
           OfferText(read.nearest) + std::string(kTermsCount);
  }
  terms = read.value;
  return {};
}

}  // namespace

DialogMessage MultipleRunDialog::Finish(int button) {
  static constexpr std::array<LabelledField, 5> kFields{{{kZero, "Two-theta zero"},
                                                         {kAtomic, "Atomic"},
                                                         {kThermal, "Thermal"},
                                                         {kProfile, "Profile"},
                                                         {kOthers, "Others"}}};
  return WithOfferChecked(state, kFields, [&](bool write) { return Attempt(button, write); });
}

DialogMessage MultipleRunDialog::Attempt(int button, bool write) {
  MultipleRunControls m;
  // A field is given when its text was typed or changed and is not blank; only then is it read.
  const auto given = [&](int id) {
    return state.Changed(id) && state.Text(id).find_first_not_of(" \t") != std::string::npos;
  };
  FieldReader read(state);
  static constexpr std::array<const char*, 4> kLabels{"Atomic", "Thermal", "Profile", "Others"};
  const std::array<float*, 4> relax{&m.relax_atomic, &m.relax_thermal, &m.relax_profile, &m.relax_others};
  for (std::size_t k = 0; k < kRelaxIds.size(); ++k) {
    m.relax_given[k] = given(kRelaxIds[k]);
    const int field = static_cast<int>(k) + 3;
    if (m.relax_given[k]) *relax[k] = read.Real(kRelaxIds[k], kLabels[k], BuiltFieldPlace("RELX", field, 5));
  }
  m.zero_given = given(kZero);
  if (m.zero_given) m.zero_point = read.Real(kZero, "Two-theta zero", BuiltFieldPlace("ZETT", 1, 10));
  // The box is given when it ends checked or unchecked, other than it opened.
  m.refine_given = !state.PartlyChecked(kRefine) &&
                   std::pair(state.Checked(kRefine), false) != refine_opened_;
  m.zero_refine = state.Checked(kRefine) ? 1.0f : 0.0f;
  const std::string caption(kCaption);
  if (!read.Ok()) return {caption, read.Problem(), false, read.Offer()};
  m.terms_given = given(kTerms);
  if (m.terms_given) {
    const std::string terms_refused = ReadBackgroundTerms(state, m.background_terms);
    if (!terms_refused.empty()) return {caption, terms_refused};
  }
  // The values given in their record fields, among the others' defaults.
  const ProjectControls defaults;
  RecordBuilder relx_check("RELX");
  relx_check.Integer(defaults.cycle_count, 5, "Number of cycles", Digits::kLayout)
      .Fixed(defaults.convergence_limit, 5, 2, "Convergence limit", Digits::kLayout);
  for (std::size_t k = 0; k < kRelaxIds.size(); ++k) {
    relx_check.Fixed(*relax[k], 5, 2, kLabels[k], m.relax_given[k] ? Digits::kGiven : Digits::kLayout);
  }
  RecordBlock check;
  check.Add(relx_check);
  check.Add(RecordBuilder("ZETT").Fixed(m.zero_point, 10, 5, "Two-theta zero",
                                        m.zero_given ? Digits::kGiven : Digits::kLayout));
  if (!check.Ok()) return {caption, check.failed_text, false, check.failed_offer};
  // Written now: a write that fails leaves the dialog open with what was typed.
  const MultipleRunControls old = g_multiple_run_controls;
  g_multiple_run_controls = m;
  std::string unwritten;
  if (write) {
    unwritten = DialogWriteFailure([] { return WriteListedProjects(true); }, kWriteFailedStatus);
  } else {
    // The checks alone, said in the refusal only.
    const QuietConsole quiet;
    const ConsoleRecorder said;
    if (!WriteListedProjects(false)) {
      for (const std::string& line : said.Lines()) unwritten += (unwritten.empty() ? "" : "\n") + line;
      if (unwritten.empty()) unwritten = std::string(kWriteFailedStatus);
    }
  }
  if (!unwritten.empty() || !write) {
    g_multiple_run_controls = old;
    return {caption, unwritten};
  }
  g_multiple_run_controls.result = button == kApply ? kDialogRun : kDialogOk;
  return {};
}

void MultipleRunDialog::Cancel() { g_multiple_run_controls.result = kDialogCancel; }

namespace {

// What the dialog shows for the listed projects: the values all of them hold alike, read as
// WriteListedProjects reads them, and the lines that did not read. Nothing is shown, and nothing
// told, when the list or a project cannot be read: OK names that.
MultipleRunShown ReadShownValues() {
  MultipleRunShown shown;
  std::vector<PathText> paths;
  if (!ReadProjectList(paths, false) || paths.empty()) return shown;
  struct Read {
    std::array<std::optional<float>, 4> relax;
    std::optional<float> zero;
    bool refine = false;
  };
  std::vector<Read> projects;
  std::vector<std::string> names;
  std::vector<std::vector<UnreadRecordLine>> unread;
  const KeepWorkbenchValues workbench;
  // Each file once, as OK writes it: a file under two entries holds one set of values.
  BatchProjectFiles files;
  for (const PathText& path : paths) {
    bool again = false;
    if (!files.Add(path.Str(), again).empty() || again) continue;
    if (!LoadListedProject(path, false)) return shown;
    bool relx_read = false;
    ReadListedProject(relx_read);
    Read r;
    const std::array<float*, 4> relax = RelaxFactors(g_project_controls);
    for (std::size_t k = 0; k < relax.size(); ++k) {
      if (relx_read) r.relax[k] = *relax[k];
    }
    if (!FirstRecordUnread("ZETT")) r.zero = g_global_parameters.zero_point[1];
    r.refine = g_global_parameters.zero_point_codewords[1] != 0.0f;
    projects.push_back(r);
    names.push_back(path.Str());
    unread.emplace_back(UnreadRecords().begin(), UnreadRecords().end());
  }
  const auto alike = [&](auto value_of) -> std::optional<float> {
    const std::optional<float> first = value_of(projects.front());
    for (const Read& r : projects) {
      if (!first || value_of(r) != first) return std::nullopt;
    }
    return first;
  };
  for (std::size_t k = 0; k < shown.relax.size(); ++k) shown.relax[k] = alike([k](const Read& r) { return r.relax[k]; });
  shown.zero = alike([](const Read& r) { return r.zero; });
  shown.refine = projects.front().refine;
  if (std::any_of(projects.begin(), projects.end(), [&](const Read& r) { return r.refine != shown.refine; })) {
    shown.refine.reset();
  }
  std::vector<UnreadLine> lines;
  for (std::size_t n = 0; n < unread.size(); ++n) {
    for (const UnreadRecordLine& line : unread[n]) {
      lines.push_back({line.number, line.line.View(), names[n], line.refusal});
    }
  }
  shown.notice = UnreadRecordsText(lines);
  ForgetUnreadRecords();
  return shown;
}

}  // namespace

int EditMultipleRunControl(const MultipleRunDialogRunner& run_dialog) {
  const ProjectFiles& f = g_project_files;
  if (!IsProjectListName(f.project_file.View())) {
    WriteConsoleLine(" No mlt-file.");
    return kEditorNotRun;
  }
  ResetMultipleRunControls();
  MultipleRunDialog dialog(ReadShownValues());
  if (run_dialog) run_dialog(dialog);
  // OK and Apply have written the projects (Finish).
  const int result = g_multiple_run_controls.result;
  return result == kDialogOk || result == kDialogRun ? result : kDialogCancel;
}

}  // namespace torval

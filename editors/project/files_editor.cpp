/*
 * Takes the title, job control, pattern format, file names and two numbers from the loaded working
 * copy into the shared project objects, edits them through a DialogState, and writes them back as
 * one block of records. EditFilesRecords sets the order: load, read, build the dialog, run it
 * until Finish or Cancel. Finish collects the fields into local copies and checks them, then puts
 * them into the shared objects, because BuildFilesBlock reads from there; a refusal or failed
 * write after that point puts the old values back. The tables kInputs and kOutputs drive how file
 * names are read, shown, browsed, checked and written.
 */
#include "editors/project/files_editor.h"

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "editors/phase/cell_constraints.h"
#include "editors/project/files_ids.h"
#include "engine/run/input_refusals.h"
#include "engine/run/output_names.h"
#include "console/console.h"
#include "records/file_ops.h"
#include "records/record_table.h"
#include "project/status_line.h"

namespace torval {

namespace {

namespace fs = std::filesystem;

using namespace files_ids;

constexpr int kFormatGroup = 1;

// The background factor the engine takes without a FRMT record.
constexpr float kDefaultBackgroundFactor = 1.0f;

// The four output files: field, "Def." box, Browse button, default extension, record.
struct OutputFile {
  int field;
  int box;
  int browse;
  // Includes its dot, as DefaultOutputName appends it directly; the extensions in Browse have
  // none.
  const char* extension;
  // A pointer to member, so that one row serves both g_project_files and the local copy that
  // Finish fills.
  PathText ProjectFiles::*name;
  const char* keyword;
  const char* label;
};
// Row k goes with default_flags_[k] of the dialog, so the table and that array must have the same
// length. The order of the rows is also the order of their records in the written block.
constexpr std::array<OutputFile, 4> kOutputs{{
    {kListFile, kListDefault, kBrowseList, ".out", &ProjectFiles::list_file, "PWUT", "Output list file"},
    {kParameterFile, kParameterDefault, kBrowseParameter, ".par", &ProjectFiles::work_file, "PWPR", "Output parameter file"},
    {kSummaryFile, kSummaryDefault, kBrowseSummary, ".sum", &ProjectFiles::summary_file, "PWSM", "Output data summary file"},
    {kFourierFile, kFourierDefault, kBrowseFourier, ".fou", &ProjectFiles::fourier_file, "PWFO", "Output Fourier file"},
}};

// There is no default name here: an input name left blank stays blank and is written as a blank
// record.
struct InputFile {
  int field;
  int browse;
  PathText ProjectFiles::*name;
  const char* keyword;
  const char* label;
};
constexpr std::array<InputFile, 3> kInputs{{
    {kData, kBrowseData, &ProjectFiles::data_file, "PWDT", "Input raw data file"},
    {kBackground, kBrowseBackground, &ProjectFiles::background_file, "PWBG", "Input background file"},
    {kWeight, kBrowseWeight, &ProjectFiles::weight_file, "PWWG", "Input weighting file"},
}};

// The whole TITL text as ReadFilesRecords read it (its data field holds more than the title).
std::string& TitleAsRead() {
  // Filled by ReadFilesRecords and compared with the title field in the FilesDialog constructor,
  // so the reading has to come first.
  static std::string text;
  return text;
}

// The name the next record of `keyword` gives (ReadRecordFileName), whole: a name too long for
// the record is shown as it stands, and OK refuses it as it refuses a typed one. False when no
// record is left (`name` as it was).
bool TakeFileName(std::string_view keyword, PathText& name) {
  RecordLine data;
  FoundRecord found;
  if (!TakeTextRecord(keyword, data, found)) return false;
  name.AssignCut(ReadRecordFileName(LoadedWholeLine(found), data.View()).name);
  return true;
}

bool CarriesOwnWeights(int format) { return format == 6 || format == 7; }

// The text of an edit field as the dialog reads it: trailing blanks and control characters
// dropped.
std::string FieldText(const DialogState& s, int id) {
  // Leading blanks stay. The cast matters where char is signed: a byte above 127, such as part of
  // a UTF-8 letter, would otherwise compare below a blank and be dropped.
  std::string text = s.Text(id);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

// A name of the project resolved in the project directory, as the system opens it.
fs::path Resolved(std::string_view name) {
  PathText path;
  path.AssignCut(name);
  PrefixDirectory(path, g_project_files.project_dir);
  // Normalising works on the text alone, so it also serves a target that does not exist yet;
  // "sub/../a.par" and "a.par" come out equal.
  return fs::path(NativePath(path.View())).lexically_normal();
}

// Equal paths settle it without the file system; only different spellings go on to SameFileObject.
bool SameFile(const fs::path& a, const fs::path& b) { return a == b || SameFileObject(a.string(), b.string()); }

// The refusal of a pattern file (PWDT, in the format of FRMT field 1) over whose points a run of
// the working copy finds no reflection, where the pattern it names now gives one
// (ReflectionReachLostBy); empty when a run finds one, or when the pattern does not read (the run
// names that itself).
std::string PatternReachRefusal(const ProjectFiles& f, int format, int job_code) {
  if (f.data_file.IsBlank()) return {};
  // The pattern name, its format and the job code are replaced for the trial; the other records
  // stay as the working copy gives them.
  const ReflectionTrial found = WorkingCopyReachLostBy([&](ReflectionReachRecords& records) {
    records.data_file = f.data_file.Trimmed();
    records.data_format = format;
    records.job_code = job_code;
  });
  if (!found.NoneFound()) return {};
  const std::string with = "Over the points of the pattern file " + std::string(f.data_file.Trimmed()) + " (PWDT), ";
  if (found.stop == ReflectionStop::kNoneListed) {
    return with + "no reflection lies in the refinement range (RELX fields 7 and 9), and a run finds none (NO "
                  "REFLECTIONS FOUND): give the pattern the project is for.";
  }
  return with + "every reflection reaches only points that the excluded regions (EXRG) hold, and a run finds none "
                "(NO REFLECTIONS FOUND): give the pattern the project is for.";
}

}  // namespace

// Serves as a value and as a test: a name equal to it is shown as the default and written blank.
// Base name "quartz" with ".sum" gives "%quartz.sum".
std::string DefaultOutputName(std::string_view extension) {
  return "%" + g_project_files.base_name.Str() + std::string(extension);
}

float ReadFilesRecords() {
  ProjectFiles& f = g_project_files;
  ProjectControls& c = g_project_controls;
  RecordLine data;
  f.title.Clear();
  TitleAsRead().clear();
  TakeLongTextRecord("TITL", f.title, TitleAsRead());
  // The dialog shows none of these values, but a run button sets the job code, and the block
  // writes the JOBT record anew.
  ReadJobControl(kDefaultEditorJobControl);
  static const Layout frmt("(I5,2F10.0)");
  float third = 1.0f;
  if (!TakeRecord("FRMT", frmt, {&c.raw_data_format, &c.background_factor, &third})) {
    // The engine's own defaults: a background file is taken as it stands.
    c.raw_data_format = 1;
    // All three values are set, so that nothing a failed reading may have left in them counts.
    c.background_factor = kDefaultBackgroundFactor;
    third = 1.0f;
  }
  // A third value left out reads as 0: it takes its default.
  if (third <= 0.0f) third = 1.0f;
  for (const InputFile& in : kInputs) {
    (f.*in.name).Clear();
    // TakeFileName leaves the name alone when there is no record, so without the Clear above a
    // name from an earlier reading would stay.
    TakeFileName(in.keyword, f.*in.name);
  }
  for (const OutputFile& out : kOutputs) {
    if (out.name == &ProjectFiles::work_file) {
      // The working copy keeps its name; its record is taken all the same, as the block
      // writes it anew.
      TakeTextRecord(out.keyword, data);
      continue;
    }
    PathText& name = f.*out.name;
    name.Clear();
    TakeFileName(out.keyword, name);
    // Covers a missing record and a blank one alike. BuildFilesBlock writes a default name as
    // blank, and this line turns the blank into the name again.
    if (name.IsBlank()) name.AssignCut(DefaultOutputName(out.extension));
  }
  static const Layout envi("(F15.0)");
  if (!TakeRecord("ENVI", envi, {&c.environment_info})) c.environment_info = 0.0f;
  // Has to follow the last record taken, or records that the block writes anew would still count
  // as not read.
  RememberLinesNotRead();
  return third;
}

// The copies in read_controls_ and read_job_ are made before any edit; BuildFilesBlock compares
// with them later to tell kept numbers from changed ones.
FilesDialog::FilesDialog(float third_format_value)
    : format_(g_project_controls.raw_data_format), third_value_(third_format_value), read_controls_(g_project_controls),
      read_job_(g_job_control) {
  const ProjectFiles& f = g_project_files;
  // A title longer than the title field is shown whole; unchanged, it is written back whole.
  long_title_ = WholeTextShown(TitleAsRead(), f.title);
  state.AddEdit(kTitle, long_title_.empty() ? f.title.Trimmed() : std::string_view(long_title_));
  // A format above 8 checks the last button, but format_ keeps its number: 11 shows as 8 and,
  // unless a format button is clicked, OK writes 11 again. A format below 1 checks no button.
  const int checked = format_ > 8 ? 8 : format_;
  for (int id = kFormatFirst; id <= kFormatLast; ++id) state.AddRadio(id, kFormatGroup, id - (kFormatFirst - 1) == checked);
  for (const InputFile& in : kInputs) {
    state.AddEdit(in.field, (f.*in.name).Trimmed());
    state.AddButton(in.browse);
  }
  if (CarriesOwnWeights(format_)) {
    state.AddEdit(kWeight, "");
    state.Enable(kWeight, false);
  }
  state.AddReal(kFactor, g_project_controls.background_factor, RecordNumberText("FRMT", 0, 2));
  for (std::size_t k = 0; k < kOutputs.size(); ++k) {
    const OutputFile& out = kOutputs[k];
    const std::string name((f.*out.name).Trimmed());
    // A name that the record spells out in full but that equals the default also gives a checked
    // box and an empty, greyed field.
    const bool is_default = name.empty() || name == DefaultOutputName(out.extension);
    default_flags_[k] = is_default;
    state.AddEdit(out.field, is_default ? "" : name);
    state.AddCheck(out.box, is_default);
    state.AddButton(out.browse);
    state.Enable(out.field, !is_default);
    state.Enable(out.browse, !is_default);
  }
  state.AddReal(kEnvironment, g_project_controls.environment_info, RecordNumberText("ENVI", 0, 1));
  // The run buttons stay enabled whatever was read, since a data file can still be typed here;
  // Finish works out from the field whether raw data are present.
  for (int id : {kOkButton, kRefineButton, kCompareButton, kCalculateButton, kCancelButton}) state.AddButton(id);
}

void FilesDialog::Command(int id) {
  if (id >= kFormatFirst && id <= kFormatLast) {
    state.CheckRadio(id);
    // Id 413 gives 413 - 410 = format 3.
    format_ = id - (kFormatFirst - 1);
    // Only the greying follows the click. The text stays, so going from format 6 back to 5 makes
    // the same name editable again.
    state.Enable(kWeight, !CarriesOwnWeights(format_));
    return;
  }
  for (std::size_t k = 0; k < kOutputs.size(); ++k) {
    const OutputFile& out = kOutputs[k];
    if (id != out.box) continue;
    // The flag decides, and the check box and the greying follow it. Going to the default empties
    // the field, which Finish reads as the default name; leaving it enables an empty field to type
    // in.
    if (default_flags_[k]) {
      default_flags_[k] = false;
    } else {
      state.SetText(out.field, "");
      default_flags_[k] = true;
    }
    state.SetChecked(out.box, default_flags_[k]);
    state.Enable(out.field, !default_flags_[k]);
    state.Enable(out.browse, !default_flags_[k]);
  }
}

BrowseRequest FilesDialog::Browse(int button) const {
  static constexpr std::array<const char*, 9> kByFormat{"*", "dat", "udf", "xrdml", "gdf", "xy", "xyw", "epf", "txt"};
  // Entry 0 is the pattern for any file; a format outside 1 to 8, which a record can hold, takes
  // it instead of running past the table.
  const std::string by_format = kByFormat[format_ >= 1 && format_ <= 8 ? static_cast<std::size_t>(format_) : 0];
  BrowseRequest r;
  // Set before the switch, so a button that matches no case still gets the directory and nothing
  // else.
  r.directory = g_project_files.project_dir.Str();
  switch (button) {
    case kBrowseData: r.filter_description = "Pattern file"; r.extension = by_format; r.title = "Input Pattern File"; break;
    case kBrowseWeight: r.filter_description = "Weighting file"; r.extension = by_format; r.title = "Weighting File"; break;
    case kBrowseBackground: r.filter_description = "Background file"; r.extension = by_format; r.title = "Background File"; break;
    case kBrowseList: r.filter_description = "Output list file"; r.extension = "out"; r.title = "Output List File"; break;
    case kBrowseParameter: r.filter_description = "Output parameter file"; r.extension = "par"; r.title = "Output Parameter File"; break;
    case kBrowseSummary: r.filter_description = "Output data summary file"; r.extension = "raw"; r.title = "Output Data Summary File"; break;
    case kBrowseFourier: r.filter_description = "Fourier file"; r.extension = "fou"; r.title = "Fourier File"; break;
    default: break;
  }
  return r;
}

DialogMessage FilesDialog::Browsed(int button, std::string_view chosen_path) {
  int field = 0;
  std::string label;
  for (const InputFile& in : kInputs) {
    if (in.browse == button) field = in.field, label = in.label;
  }
  for (const OutputFile& out : kOutputs) {
    if (out.browse == button) field = out.field, label = out.label;
  }
  // An empty path, or a button found in neither table, changes nothing and gives no message.
  if (field == 0 || chosen_path.empty()) return {};
  const fs::path chosen = fs::path(std::string(chosen_path)).lexically_normal();
  const fs::path dir = fs::path(g_project_files.project_dir.Str()).lexically_normal();
  std::string name = chosen.string();
  // With the project in /p, /p/data/a.dat becomes data/a.dat. /q/a.dat would become ../q/a.dat,
  // and a path with another root gives an empty result; both keep the full path.
  const fs::path relative = chosen.lexically_relative(dir);
  if (!relative.empty() && *relative.begin() != ".." && relative.is_relative()) name = relative.string();
  // Measured after the shortening, so a long path inside the project directory can still fit.
  if (static_cast<int>(name.size()) > kFileNameWidth) {
    return {std::string(kCaption), TooLongText(label, kFileNameWidth)};
  }
  state.SetText(field, name);
  return {};
}

// The overwrite question comes after the checks of lengths, numbers, output names and reflections,
// so the user is not asked about replacing a file when one of those refuses.
DialogMessage FilesDialog::Finish(int button, const AskOverwrite& ask) {
  const std::string caption(kCaption);
  ProjectFiles f = g_project_files;
  ProjectControls c = g_project_controls;
  JobControl j = g_job_control;
  const std::string title = FieldText(state, kTitle);
  // An untouched long title skips the length check: f.title takes what fits, while the block gets
  // the whole text further down. Once edited, it must fit like any other title.
  const bool whole_title = !long_title_.empty() && title == long_title_;
  if (whole_title) {
    f.title.AssignCut(title);
  } else if (!f.title.Assign(title)) {
    return {caption, TooLongText("Title", kTitleWidth)};
  }
  for (const InputFile& in : kInputs) {
    // Two limits apply: what a PathText can hold, beyond which Assign fails, and the width of the
    // name in its record.
    if (!(f.*in.name).Assign(FieldText(state, in.field)) || (f.*in.name).Length() > kFileNameWidth) {
      return {caption, TooLongText(in.label, kFileNameWidth)};
    }
  }
  for (const OutputFile& out : kOutputs) {
    std::string name = FieldText(state, out.field);
    // An empty field means the default name whether or not the "Def." box is checked.
    if (name.empty()) name = DefaultOutputName(out.extension);
    if (!(f.*out.name).Assign(name) || (f.*out.name).Length() > kFileNameWidth) {
      return {caption, TooLongText(out.label, kFileNameWidth)};
    }
  }
  f.raw_data_present = f.data_file.IsBlank() ? 0 : 1;
  // Needs raw_data_present from the name just typed: Refine with neutrons gives 0 + 1 = 1 with a
  // data file, but 2 + 1 = 3, a calculation, without one. OK leaves the job code alone.
  if (button != kOkButton) j.job_code = RunButtonJobCode(button, RadiationOf(j.job_code), f.raw_data_present);
  c.raw_data_format = format_;
  // The reader keeps the first refusal and gives 0 for a refused field, so both numbers are read
  // before Ok is asked; c must not be used when it says no.
  FieldReader read(state);
  c.background_factor = read.Real(kFactor, "Background factor", BuiltFieldPlace("FRMT", 2, 10));
  c.environment_info = read.Real(kEnvironment, "Environmental info", BuiltFieldPlace("ENVI", 1, 10));
  if (!read.Ok()) return {caption, read.Problem()};

  // The output names as a run checks them; then a new parameter-file name replaces an existing
  // file only when the user agrees.
  PathText project_path = f.project_file;
  PrefixDirectory(project_path, f.project_dir);
  const std::string refusal = OutputNameRefusal(
      {project_path.Str(), f.project_dir.Str(), DefaultOutputName(".par"),
       {f.data_file.Str(), f.background_file.Str(), f.weight_file.Str()},
       {f.work_file.Str(), f.list_file.Str(), f.summary_file.Str(), f.fourier_file.Str()}});
  if (!refusal.empty()) return {caption, refusal};
  const std::string no_reflection = PatternReachRefusal(f, format_, j.job_code);
  if (!no_reflection.empty()) return {caption, no_reflection};
  bool copy_needed = false;
  const PathText& old_name = g_project_files.work_file;
  if (f.work_file.Trimmed() != old_name.Trimmed()) {
    const fs::path target = Resolved(f.work_file.View());
    // Two spellings of the same file, such as "a.par" and "./a.par", need neither a question nor a
    // copy.
    if (!SameFile(target, Resolved(old_name.View()))) {
      std::error_code error;
      // Without an `ask` function an existing target counts as a no. The message has no text, only
      // keep_open, since the user has already answered. The error_code form of exists does not
      // throw.
      if (fs::exists(target, error) && !(ask && ask(target.string()))) return {caption, "", true};
      copy_needed = true;
    }
  }

  const ProjectFiles old_files = g_project_files;
  const ProjectControls old_controls = g_project_controls;
  const JobControl old_job = g_job_control;
  g_project_files = f;
  g_project_controls = c;
  g_job_control = j;
  // Each failing return from here on has to call this, or the shared objects would keep values
  // that were never written.
  const auto restore = [&] {
    g_project_files = old_files;
    g_project_controls = old_controls;
    g_job_control = old_job;
  };
  RecordBlock block = BuildFilesBlock(third_value_, read_controls_, read_job_, whole_title ? long_title_ : std::string());
  if (!block.Ok()) {
    restore();
    return {caption, block.failed_text};
  }
  // Written now, into a copy of the working copy under its new name when it was renamed: a
  // write that fails leaves the dialog open with what was typed.
  PathText old_path = old_files.work_file;
  PathText new_path;
  // The old path is built from the saved names, and the new one is asked for only after the new
  // names are in g_project_files.
  const bool placed = PrefixDirectory(old_path, old_files.project_dir) == 1 && WorkingCopyPath(new_path);
  const std::string unwritten = WriteDialogBlocks(new_path, {&block}, [&] {
    // This step gives false when a path could not be formed or the copy failed. Without a rename
    // there is nothing to copy, and the block goes into the working copy where it is.
    if (!placed) return false;
    if (!copy_needed || CopyFileOver(old_path, new_path) == 1) return true;
    WriteConsoleLine("Error copying file. No file update.");
    return false;
  });
  if (!unwritten.empty()) {
    restore();
    return {caption, unwritten};
  }
  // Moved only after the write, as the lambda and the writer work on the local block until then.
  block_ = std::move(block);
  copy_needed_ = copy_needed;
  g_editor_requests.dialog_result = button == kOkButton ? kDialogOk : kDialogRun;
  return {};
}

// Nothing has to be undone here: a refused Finish leaves the shared objects as it found them.
void FilesDialog::Cancel() { g_editor_requests.dialog_result = kDialogCancel; }

RecordBlock BuildFilesBlock(float third_format_value, const ProjectControls& read, const JobControl& read_job,
                            std::string_view whole_title) {
  const ProjectFiles& f = g_project_files;
  const ProjectControls& c = g_project_controls;
  RecordBlock block;
  block.Add(RecordBuilder("TITL").Text(whole_title.empty() ? f.title.View() : whole_title));
  block.Add(JobControlRecord(g_job_control, read_job));
  // The third value has no control in the dialog, so it is passed in and written as kept. The
  // other two count as kept only when equal to what was read.
  block.Add(RecordBuilder("FRMT")
                .Integer(c.raw_data_format, 5, "Input raw data file format",
                         KeptOrGiven(c.raw_data_format == read.raw_data_format))
                .Fixed(c.background_factor, 10, 5, "Background factor",
                       KeptOrGiven(c.background_factor == read.background_factor))
                .Fixed(third_format_value, 10, 3, "Format", Digits::kKept));
  for (const InputFile& in : kInputs) block.Add(RecordBuilder(in.keyword).Text((f.*in.name).Trimmed()));
  for (const OutputFile& out : kOutputs) {
    const std::string name((f.*out.name).Trimmed());
    // Left blank, the name is formed anew from the project's base name at the next reading, so it
    // follows a changed base name.
    block.Add(RecordBuilder(out.keyword).Text(name == DefaultOutputName(out.extension) ? "" : name));
  }
  block.Add(RecordBuilder("ENVI").Fixed(c.environment_info, 10, 3, "Environmental info",
                                        KeptOrGiven(c.environment_info == read.environment_info)));
  return block;
}

int EditFilesRecords(const FilesDialogRunner& run_dialog) {
  if (g_project_files.project_type != kProjectFile) return kEditorNotRun;
  if (!LoadWorkingCopy()) return kEditorNotRun;
  // The reading runs before the constructor, which fills the controls from the shared objects.
  FilesDialog dialog(ReadFilesRecords());
  // Set before the dialog runs, so a runner that returns without Finish, or no runner at all,
  // counts as Cancel.
  g_editor_requests.dialog_result = kDialogCancel;
  if (run_dialog) run_dialog(dialog);
  // OK and the run buttons have written the block (Finish).
  return EditorResult();
}

}  // namespace torval

/*
 * Carries the auxiliary settings from the working copy's records into a dialog model and back. The
 * records are read into the shared AuxiliaryControls first, because the dialog's constructor takes
 * its snapshot and field values from there. Finish gathers the fields in a local copy, puts it in
 * the shared settings, builds the block from them and writes it, restoring the old settings if
 * either step fails. The snapshot taken at opening decides, value by value, whether a number is
 * written as kept or as newly given.
 */
#include "editors/project/auxiliaries_editor.h"

#include <array>
#include <string>

#include "editors/project/auxiliaries_ids.h"
#include "editors/project/crystallinity.h"
#include "project/long_file_names.h"
#include "records/record_table.h"

namespace torval {

namespace {

// Items are counted from 1 as in the records; index 0 of these arrays is a filler.
std::size_t U(int i) { return static_cast<std::size_t>(i); }

using namespace auxiliaries_ids;

constexpr int kTypeGroup = 1, kTemperatureGroup = 2;

// The constructor and Finish both walk this table through the member pointer, so a new real field
// of FORD needs an entry here as well as its place in the layout and in BuildAuxiliaryBlock.
struct RealField {
  int id;
  float AuxiliaryControls::*member;
  const char* label;
  int item;  // in FORD
};
// The item numbers must match the FORD layout: three integers come first, then F(000) as item 4,
// the maximum as 5, the minimum as 6 and the cut-off as 7.
constexpr std::array<RealField, 4> kFordReals{{
    {kMinSinThetaLambda, &AuxiliaryControls::min_sin_theta_lambda, "Minimum sin(th)/l", 6},
    {kMaxSinThetaLambda, &AuxiliaryControls::max_sin_theta_lambda, "Maximum sin(th)/l", 5},
    {kSigmaCutoff, &AuxiliaryControls::sigma_cutoff, "Sigma cut-off", 7},
    {kF000, &AuxiliaryControls::f000, "F(000)", 4},
}};

// Array fields: the id, its item and its label.
struct ItemField {
  // `item` serves both as the index into the settings array and as the field number in the record.
  int id;
  int item;
  const char* label;
};
constexpr std::array<ItemField, 6> kLimitFields{{{kMinX, 1, "Minimum x"},
                                                 {kMaxX, 2, "Maximum x"},
                                                 {kMinY, 3, "Minimum y"},
                                                 {kMaxY, 4, "Maximum y"},
                                                 {kMinZ, 5, "Minimum z"},
                                                 {kMaxZ, 6, "Maximum z"}}};
// DIST holds both maxima before both minima, so the items run 3, 1, 4, 2 here.
constexpr std::array<ItemField, 4> kDistanceFields{{{kMinDistance, 3, "Minimum distance"},
                                                    {kMaxDistance, 1, "Maximum distance"},
                                                    {kMinAngleDistance, 4, "Minimum distance for angles"},
                                                    {kMaxAngleDistance, 2, "Maximum distance for angles"}}};
// Item 4 of TABL, the temperature factor type, has no entry because two radio buttons hold it.
constexpr std::array<ItemField, 3> kTableFields{{{kCoordinateDecimals, 1, "No. of decimals in coordinates"},
                                                 {kOccupancyDecimals, 2, "occupancy factors"},
                                                 {kAnisotropicDecimals, 3, "anisotropic thermal factors"}}};

// The label of the field of `fields` that shows `item`.
template <std::size_t N>
const char* LabelOfItem(const std::array<ItemField, N>& fields, int item) {
  // A search by item rather than by position, since the tables need not follow record order: item
  // 1 of kDistanceFields is its second entry, "Maximum distance".
  for (const ItemField& f : fields) {
    if (f.item == item) return f.label;
  }
  return "";
}

// The whole PTIT text as ReadAuxiliaryRecords read it (its data field holds more than the
// plot title).
std::string& PlotTitleAsRead() {
  // Lives on between the read and the dialog's constructor, which makes its own copy if the title
  // is too long for its field.
  static std::string text;
  return text;
}

}  // namespace

void ReadAuxiliaryRecords() {
  AuxiliaryControls& a = g_auxiliary_controls;
  // Values are read into the scratch copy `r` and reach `a` only when the whole record reads, so a
  // record that fails part way cannot mix its values with older ones; the defaults in `d` then
  // replace that record's items together.
  const AuxiliaryControls d{};
  AuxiliaryControls r = d;
  static const Layout ford("(I5,I5,I5,F10.0,F10.0,F10.0,F10.0)");
  if (TakeRecord("FORD", ford, {&r.fourier_type, &r.scan_positive, &r.scan_negative, &r.f000,
                                &r.max_sin_theta_lambda, &r.min_sin_theta_lambda, &r.sigma_cutoff})) {
    a.fourier_type = r.fourier_type;
    a.scan_positive = r.scan_positive;
    a.scan_negative = r.scan_negative;
    a.f000 = r.f000;
    a.max_sin_theta_lambda = r.max_sin_theta_lambda;
    a.min_sin_theta_lambda = r.min_sin_theta_lambda;
    a.sigma_cutoff = r.sigma_cutoff;
  } else {
    a.fourier_type = d.fourier_type;
    a.scan_positive = d.scan_positive;
    a.scan_negative = d.scan_negative;
    a.f000 = d.f000;
    a.max_sin_theta_lambda = d.max_sin_theta_lambda;
    a.min_sin_theta_lambda = d.min_sin_theta_lambda;
    a.sigma_cutoff = d.sigma_cutoff;
  }
  static const Layout flim("(6F10.0)");
  auto& l = r.summation_limits;
  a.summation_limits = TakeRecord("FLIM", flim, {&l[1], &l[2], &l[3], &l[4], &l[5], &l[6]}) ? l : d.summation_limits;
  RecordLine data;
  a.plot_title.Clear();
  // Cleared along with the field, so that the title of an earlier read cannot survive into this
  // one.
  PlotTitleAsRead().clear();
  TakeLongTextRecord("PTIT", a.plot_title, PlotTitleAsRead());
  static const Layout dist("(4F10.0)");
  auto& s = r.distance_limits;
  a.distance_limits = TakeRecord("DIST", dist, {&s[1], &s[2], &s[3], &s[4]}) ? s : d.distance_limits;
  static const Layout tabl("(4I5)");
  auto& t = r.table_options;
  a.table_options = TakeRecord("TABL", tabl, {&t[1], &t[2], &t[3], &t[4]}) ? t : d.table_options;
  static const Layout crys("(3F10.0)");
  auto& c = r.crystallinity;
  a.crystallinity = TakeRecord("CRYS", crys, {&c[1], &c[2], &c[3]}) ? c : d.crystallinity;
  // Must follow the last TakeRecord, when it is settled which lines have been read.
  RememberLinesNotRead();
}

// `read_` keeps the settings as they were at opening; later comparisons are made against it, even
// after Calculate.
AuxiliaryDialog::AuxiliaryDialog() : read_(g_auxiliary_controls) {
  const AuxiliaryControls& a = g_auxiliary_controls;
  default_title_.AssignCut(g_project_files.title.View().substr(0, PlotTitleText::kWidth));
  // A type outside 2 to 6 is shown as 6, so one radio is checked from the start: a stored 0 checks
  // id 544, and OK then writes 6.
  const int type = a.fourier_type >= 2 && a.fourier_type <= 6 ? a.fourier_type : 6;
  for (int id = kTypeFirst; id <= kTypeLast; ++id) state.AddRadio(id, kTypeGroup, id - kTypeFirst + 2 == type);
  // Any value but 2 selects the first type, so a stored 0 comes back from Finish as 1.
  state.AddRadio(kBeta, kTemperatureGroup, a.table_options[4] != 2);
  state.AddRadio(kU, kTemperatureGroup, a.table_options[4] == 2);
  // A plot title longer than its field is shown whole; unchanged, it is written back whole.
  long_title_ = WholeTextShown(PlotTitleAsRead(), a.plot_title);
  state.AddEdit(kTitle, long_title_.empty() ? a.plot_title.Trimmed() : std::string_view(long_title_));
  state.AddCheck(kDefault, false);
  state.AddReal(kScanPositive, static_cast<float>(a.scan_positive));
  state.AddReal(kScanNegative, static_cast<float>(a.scan_negative));
  for (const RealField& f : kFordReals) state.AddReal(f.id, a.*f.member, RecordNumberText("FORD", 0, f.item));
  for (const ItemField& f : kLimitFields) {
    state.AddReal(f.id, a.summation_limits[U(f.item)], RecordNumberText("FLIM", 0, f.item));
  }
  for (const ItemField& f : kDistanceFields) {
    state.AddReal(f.id, a.distance_limits[U(f.item)], RecordNumberText("DIST", 0, f.item));
  }
  for (const ItemField& f : kTableFields) state.AddReal(f.id, static_cast<float>(a.table_options[U(f.item)]));
  state.AddReal(kLow, a.crystallinity[1], RecordNumberText("CRYS", 0, 1));
  state.AddReal(kHigh, a.crystallinity[2], RecordNumberText("CRYS", 0, 2));
  state.AddReal(kValue, a.crystallinity[3], RecordNumberText("CRYS", 0, 3));
  state.Enable(kValue, false);
  // The number is held here because its field is disabled; Finish takes it from this member and
  // does not parse the field.
  crystallinity_ = a.crystallinity[3];
  for (int id : {kCalculate, kOkButton, kApply, kCancelButton}) state.AddButton(id);
}

namespace {

// The CRYS record of the limits and crystallinity `now`, those `read` from the file kept.
RecordBuilder CrystallinityRecord(const Reals1<3>& now, const Reals1<3>& read) {
  // Used by Calculate to test the limits and by the block to write them, so both hold the limits
  // to the same rules.
  RecordBuilder crys("CRYS");
  for (int i = 1; i <= 2; ++i) crys.Fixed(now[U(i)], 10, 2, "Calculation limits", KeptOrGiven(now[U(i)] == read[U(i)]));
  // The crystallinity itself is kept, or calculated.
  crys.Fixed(now[3], 10, 2, "Crystallinity", now[3] == read[3] ? Digits::kKept : Digits::kLayout)
      .AsGiven(now[3] != read[3]);
  return crys;
}

}  // namespace

DialogMessage AuxiliaryDialog::Command(int id) {
  if ((id >= kTypeFirst && id <= kTypeLast) || id == kBeta || id == kU) {
    state.CheckRadio(id);
  } else if (id == kDefault) {
    // The field is blanked only when the box is switched on. Switching it off enables the field
    // but does not bring the earlier title back.
    if (!use_default_title_) state.SetText(kTitle, "");
    use_default_title_ = !use_default_title_;
    state.SetChecked(kDefault, use_default_title_);
    state.Enable(kTitle, !use_default_title_);
  } else if (id == kCalculate) {
    const ProjectFiles& f = g_project_files;
    FieldReader read(state);
    const float low = read.Real(kLow, "Calculation limits", BuiltFieldPlace("CRYS", 1, 10));
    const float high = read.Real(kHigh, "Calculation limits", BuiltFieldPlace("CRYS", 2, 10));
    // Item 3 carries the present crystallinity into the record check; a successful calculation
    // replaces it in this array.
    Reals1<3> limits{0.0f, low, high, crystallinity_};
    if (!read.Ok()) return {std::string(kCaption), read.Problem()};
    // Limits that the record refuses (a run refuses them) give no crystallinity either.
    const RecordBuilder crys = CrystallinityRecord(limits, read_.crystallinity);
    if (!crys.Ok()) return {std::string(kCaption), crys.FailedText()};
    // The file name is tested first, so no calculation starts without a usable summary file. If
    // the calculation does not succeed, the previous value stays in place and no message is given.
    if (FileNameUsable(f.summary_file) &&
        CalcCrystallinity(f.project_dir, f.work_file, f.summary_file, limits) == kCrystallinityComputed) {
      crystallinity_ = limits[3];
      state.SetReal(kValue, crystallinity_);
    }
  }
  return {};
}

DialogMessage AuxiliaryDialog::Finish(int button) {
  // Everything is collected in this local copy, so the early returns below leave the shared
  // settings untouched.
  AuxiliaryControls a = g_auxiliary_controls;
  // CheckedIndex counts from 1 within the range, so the first radio, 540, gives 1 + 1 = type 2 and
  // the last, 544, gives type 6.
  a.fourier_type = state.CheckedIndex(kTypeFirst, kTypeLast) + 1;
  a.table_options[4] = state.Checked(kU) ? 2 : 1;
  std::string whole_title;
  if (use_default_title_) {
    a.plot_title = default_title_;
  } else if (!long_title_.empty() && TrimRight(state.Text(kTitle)) == long_title_) {
    a.plot_title.AssignCut(long_title_);
    whole_title = long_title_;
  } else if (!a.plot_title.Assign(state.Text(kTitle))) {
    return {std::string(kCaption), TooLongText("Plot title", PlotTitleText::kWidth)};
  }
  FieldReader read(state);
  a.scan_positive = read.Whole(kScanPositive, "Positive peaks", BuiltFieldPlace("FORD", 2, 5, false));
  a.scan_negative = read.Whole(kScanNegative, "Negative peaks", BuiltFieldPlace("FORD", 3, 5, false));
  for (const RealField& f : kFordReals) {
    a.*f.member = read.Real(f.id, f.label, BuiltFieldPlace("FORD", f.item, 10));
  }
  for (const ItemField& f : kLimitFields) {
    a.summation_limits[U(f.item)] = read.Real(f.id, f.label, BuiltFieldPlace("FLIM", f.item, 10));
  }
  for (const ItemField& f : kDistanceFields) {
    a.distance_limits[U(f.item)] = read.Real(f.id, f.label, BuiltFieldPlace("DIST", f.item, 10));
  }
  for (const ItemField& f : kTableFields) {
    a.table_options[U(f.item)] = read.Whole(f.id, f.label, BuiltFieldPlace("TABL", f.item, 5, false));
  }
  const float low = read.Real(kLow, "Calculation limits", BuiltFieldPlace("CRYS", 1, 10));
  const float high = read.Real(kHigh, "Calculation limits", BuiltFieldPlace("CRYS", 2, 10));
  a.crystallinity = {0.0f, low, high, crystallinity_};
  // Tested once after all the fields; values from fields that did not read are still only in `a`.
  if (!read.Ok()) return {std::string(kCaption), read.Problem()};

  const AuxiliaryControls old = g_auxiliary_controls;
  // BuildAuxiliaryBlock takes its values from the shared settings, so they have to be replaced
  // before the block is built, and both failure paths below put `old` back.
  g_auxiliary_controls = a;
  RecordBlock block = BuildAuxiliaryBlock(read_, whole_title);
  if (!block.Ok()) {
    g_auxiliary_controls = old;
    return {std::string(kCaption), block.failed_text};
  }
  // Written now: a write that fails leaves the dialog open with what was typed.
  const std::string unwritten = WriteEditorBlocks({&block});
  if (!unwritten.empty()) {
    g_auxiliary_controls = old;
    return {std::string(kCaption), unwritten};
  }
  // The block is kept and the result set only after the write has succeeded; any button other than
  // Apply counts as OK.
  block_ = std::move(block);
  g_editor_requests.dialog_result = button == kApply ? kDialogRun : kDialogOk;
  return {};
}

void AuxiliaryDialog::Cancel() { g_editor_requests.dialog_result = kDialogCancel; }

RecordBlock BuildAuxiliaryBlock(const AuxiliaryControls& read, std::string_view whole_title) {
  const AuxiliaryControls& a = g_auxiliary_controls;
  // The comparison is exact: a value counts as kept only if it equals the one read at opening.
  const auto fixed = [&](RecordBuilder& r, float value, float was, int decimals, const char* name) {
    r.Fixed(value, 10, decimals, name, KeptOrGiven(value == was));
  };
  RecordBlock block;
  RecordBuilder ford("FORD");
  // The calls follow the column order of the FORD layout: three fields of 5, then four of 10, 55
  // columns in all. Reordering them would put values under the wrong items.
  ford.Integer(a.fourier_type, 5, "Type of synthesis", KeptOrGiven(a.fourier_type == read.fourier_type))
      .Integer(a.scan_positive, 5, "Positive peaks", KeptOrGiven(a.scan_positive == read.scan_positive))
      .Integer(a.scan_negative, 5, "Negative peaks", KeptOrGiven(a.scan_negative == read.scan_negative));
  fixed(ford, a.f000, read.f000, 0, "F(000)");
  fixed(ford, a.max_sin_theta_lambda, read.max_sin_theta_lambda, 2, "Maximum sin(th)/l");
  fixed(ford, a.min_sin_theta_lambda, read.min_sin_theta_lambda, 2, "Minimum sin(th)/l");
  fixed(ford, a.sigma_cutoff, read.sigma_cutoff, 2, "Sigma cut-off");
  block.Add(ford);
  RecordBuilder flim("FLIM");
  // Goes by item number, so the fields land in record order whatever the order of the label table.
  for (int i = 1; i <= 6; ++i) {
    fixed(flim, a.summation_limits[U(i)], read.summation_limits[U(i)], 2, LabelOfItem(kLimitFields, i));
  }
  block.Add(flim);
  block.Add(RecordBuilder("PTIT").Text(whole_title.empty() ? a.plot_title.Trimmed() : whole_title));
  RecordBuilder dist("DIST");
  for (int i = 1; i <= 4; ++i) {
    fixed(dist, a.distance_limits[U(i)], read.distance_limits[U(i)], 2, LabelOfItem(kDistanceFields, i));
  }
  block.Add(dist);
  RecordBuilder tabl("TABL");
  for (int i = 1; i <= 4; ++i) {
    // The label table covers items 1 to 3 only, so item 4 gets its name here.
    tabl.Integer(a.table_options[U(i)], 5, i <= 3 ? LabelOfItem(kTableFields, i) : "Temperature factor type",
                 KeptOrGiven(a.table_options[U(i)] == read.table_options[U(i)]));
  }
  block.Add(tabl);
  block.Add(CrystallinityRecord(a.crystallinity, read.crystallinity));
  return block;
}

int EditAuxiliaryRecords(const AuxiliaryDialogRunner& run_dialog) {
  if (g_project_files.project_type != kProjectFile) return kEditorNotRun;
  if (!LoadWorkingCopy()) return kEditorNotRun;
  ReadAuxiliaryRecords();
  AuxiliaryDialog dialog;
  // Set before the dialog runs, so that one closed without Finish, or an empty runner, counts as
  // Cancel.
  g_editor_requests.dialog_result = kDialogCancel;
  if (run_dialog) run_dialog(dialog);
  // OK and the run buttons have written the block (Finish).
  return EditorResult();
}

}  // namespace torval

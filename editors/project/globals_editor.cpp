/*
 * Edits the zero shift, axial divergence, wavelength and background coefficients of the working
 * copy, with the codewords that mark them for refinement. ReadGlobalsRecords fills
 * g_global_parameters, and the GlobalsDialog constructor copies it to read_, the reference for
 * deciding which digits, e.s.d.s and codewords are kept. Finish hands Attempt to WithOfferChecked,
 * which may run it several times; Attempt puts the new values into the shared objects, since the
 * block builders read from there, and takes them out again unless the blocks were written. The
 * Update button is separate and writes only the ELAM record at once.
 */
#include "editors/project/globals_editor.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editors/phase/cell_constraints.h"
#include "editors/project/globals_ids.h"
#include "engine/model/reflection_generation.h"
#include "engine/run/input_refusals.h"
#include "project/dialog_numbers.h"
#include "project/status_line.h"
#include "records/record_rewrite.h"
#include "records/record_table.h"

namespace torval {

namespace {

// The value arrays here are indexed from 1 with int arithmetic; a negative i would turn into a
// huge index.
std::size_t U(int i) { return static_cast<std::size_t>(i); }

using namespace globals_ids;

// Used when neither WAVE nor ELAM gives a wavelength.
constexpr float kDefaultWavelength = 1.54051f;
constexpr int kPolynomialTerms = 6;  // coefficients editable with a polynomial background

// Fills values[first] to values[first + n - 1], with n at most 5: first 6 and n 5 fill terms 6 to
// 10. The numbers go through a scratch array, so a record that does not read gives zeros
// throughout and never a mixture.
template <std::size_t N>
void TakeOrZero(std::string_view keyword, const Layout& layout, std::array<float, N>& values, int first, int n) {
  std::array<float, 5> v{};
  std::array<FieldTarget, 5> targets{&v[0], &v[1], &v[2], &v[3], &v[4]};
  const bool ok = TakeRecord(keyword, layout, std::span<const FieldTarget>(targets.data(), U(n)));
  for (int k = 0; k < n; ++k) values[U(first + k)] = ok ? v[U(k)] : 0.0f;
}

// The codeword of a box: 0 unchecked; checked, the codeword read when it was already
// refined (so that its number and any constraint it shares stay), else 1.
float Codeword(const DialogState& s, int box, float read) {
  // A codeword read as 21.5 stays 21.5 while the box is checked, even after unchecking and
  // checking it again, because `read` comes from the snapshot and not from the box. A codeword
  // read as 0 becomes 1 when checked.
  if (!s.Checked(box)) return 0.0f;
  return read != 0.0f ? read : 1.0f;
}

// A pair of values followed, as a refinement writes them, by their e.s.d.s; zeros when the
// record is missing or does not read.
void TakePairWithEsds(std::string_view keyword, Reals1<2>& values, Reals1<2>& esds) {
  static const Layout four("(4F10.0)");
  std::array<float, 4> v{};
  if (!TakeRecord(keyword, four, {&v[0], &v[1], &v[2], &v[3]})) v = {};
  // The record holds value, value, e.s.d., e.s.d.; index 0 of both arrays is unused. PairWithEsds
  // writes the same order.
  values = {0.0f, v[0], v[1]};
  esds = {0.0f, v[2], v[3]};
}

// The refusal of a zero shift or a wavelength with which a run stops as it lists the reflections
// and assigns them to the points, where the working copy as it stands runs on
// (ReflectionReachLostBy): `change` puts the dialog's values in place of the records'.
std::string GlobalsReachRefusal(const std::function<void(ReflectionReachRecords&)>& change, bool lambda, float value,
                                std::string_view place) {
  // The trial tells how a run would stop, and each way gets its own text, since the cure differs.
  // An empty result means that the values are accepted.
  const ReflectionTrial found = WorkingCopyReachLostBy(change);
  const std::string head = std::string("The value of \"") + (lambda ? "Lambda" : "Two-theta zero") + "\", " +
                           WholeNumberText(value) + " (" + std::string(place) + "), ";
  const std::string phase = std::to_string(found.phase);
  switch (found.stop) {
    case ReflectionStop::kNone:
      return {};
    case ReflectionStop::kIndexLimits:
      return head + "needs indices beyond " + std::to_string(kMaxReflectionIndex) + " in the cell of phase " + phase +
             " (CELL fields 1 to 3) to reach the end of the refinement range, and a run stops (" + found.run_line +
             "): give the wavelength in Angstrom.";
    case ReflectionStop::kTooManyReflections:
      // The number named is the largest count that still passes, one below the constant.
      return head + "gives the cell of phase " + phase + " more than " + std::to_string(kMaxReflections - 1) +
             " reflections in the refinement range (RELX fields 7 and 9), and a run stops (Too many reflections): "
             "give the wavelength in Angstrom.";
    case ReflectionStop::kPhaseWithout:
      return head + "leaves phase " + phase +
             " no reflection that reaches a point of the refinement range (RELX fields 7 and 9), and a run stops (NO "
             "REFLECTIONS FOUND FOR PHASE " + phase + "): give the " +
             (lambda ? "wavelength in Angstrom." : "zero shift in degrees 2theta.");
    // When no phase has a reflection left there is no single phase to name, so these two share the
    // general text below.
    case ReflectionStop::kNoneListed:
    case ReflectionStop::kNoneReached:
      break;
  }
  return NoReflectionText(found, lambda, value, place);
}

}  // namespace

std::string NoReflectionText(const ReflectionTrial& found, bool lambda, float value, std::string_view place,
                             std::string_view project) {
  // Any stop other than kNoneReached gets the text about the range, so callers should pass only a
  // result in which no reflection was found.
  const std::string where = found.stop != ReflectionStop::kNoneReached
                                ? "out of the refinement range (RELX fields 7 and 9)"
                                : "to where its peak reaches only points that the excluded regions (EXRG) hold";
  // The project is named only when one is given; without it the sentence runs on with no gap.
  return std::string("The value of \"") + (lambda ? "Lambda" : "Two-theta zero") + "\", " + WholeNumberText(value) + " (" +
         std::string(place) + "), moves every reflection " + where +
         (project.empty() ? "" : " in " + std::string(project)) + ", and a run finds none (NO REFLECTIONS FOUND): give the " +
         (lambda ? "wavelength in Angstrom." : "zero shift in degrees 2theta.");
}

void ReadGlobalsRecords() {
  GlobalParameters& g = g_global_parameters;
  ReadJobControl(kDefaultJobControl);
  // Decides which run buttons the dialog enables and, in Attempt, whether a refinement or
  // comparison is possible.
  g_project_files.raw_data_present = FindRawDataPresent();
  static const Layout two("(2F10.0)");
  static const Layout five("(5F10.0)");
  // The values and their codewords are separate records. Each group falls back to zeros by itself,
  // so a missing CZET does not lose the zero shift.
  TakePairWithEsds("ZETT", g.zero_point, g.zero_point_esd);
  TakeOrZero("CZET", two, g.zero_point_codewords, 1, 2);
  TakePairWithEsds("AXID", g.axial_divergence, g.axial_divergence_esd);
  TakeOrZero("CAXI", two, g.axial_divergence_codewords, 1, 2);
  static const Layout one("(F10.0)");
  // The first ELAM gives the wavelength without WAVE; it is taken in any case, as the Update
  // button writes it anew.
  float elam = 0.0f;
  const bool elam_read = TakeRecord("ELAM", one, {&elam});
  // WAVE comes first, then ELAM, then the default. When WAVE does not read, the e.s.d. is set to
  // 0, as it belongs to no other source.
  if (!TakeRecord("WAVE", two, {&g.wavelength, &g.wavelength_esd})) {
    g.wavelength = elam_read ? elam : kDefaultWavelength;
    g.wavelength_esd = 0.0f;
  }
  float codeword = 0.0f;
  g.wavelength_codeword = TakeRecord("CWAV", one, {&codeword}) ? codeword : 0.0f;
  // Each pass takes the next BKGR record: first is 1, then 6, then 11, for terms 1 to 5, 6 to 10
  // and so on. This counts on kBackgroundTerms being a multiple of 5.
  for (int first = 1; first <= kBackgroundTerms; first += 5) TakeOrZero("BKGR", five, g.background, first, 5);
  for (int first = 1; first <= kBackgroundTerms; first += 5) {
    TakeOrZero("CBKG", five, g.background_codewords, first, 5);
  }
  // Has to come after the last record is taken; the Update button passes the remembered lines on
  // when it rewrites the file.
  RememberLinesNotRead();
}

// read_ and read_job_ are copied before any field can change, so ReadGlobalsRecords must have run
// by then.
GlobalsDialog::GlobalsDialog() : read_(g_global_parameters), read_job_(g_job_control) {
  GlobalParameters& g = g_global_parameters;
  const JobControl& j = g_job_control;
  state.AddReal(kZero, g.zero_point[1], RecordNumberText("ZETT", 0, 1));
  state.AddCheck(kZeroBox, g.zero_point_codewords[1] != 0.0f);
  // The linear term is not edited here: its field and box show what the records hold, greyed,
  // and OK keeps both.
  state.AddReal(kLinear, g.zero_point[2], RecordNumberText("ZETT", 0, 2));
  state.AddCheck(kLinearBox, g.zero_point_codewords[2] != 0.0f);
  state.Enable(kLinear, false);
  state.Enable(kLinearBox, false);
  // Attempt makes the same test before it reads the two axial fields, so the greying and the
  // reading must change together.
  const bool axial = j.profile_code == 7;
  state.AddReal(kSource, g.axial_divergence[1], RecordNumberText("AXID", 0, 1));
  state.AddReal(kDetector, g.axial_divergence[2], RecordNumberText("AXID", 0, 2));
  // Under another profile the axial divergence is shown greyed, and kept as it stands.
  state.AddCheck(kSourceBox, g.axial_divergence_codewords[1] != 0.0f);
  state.AddCheck(kDetectorBox, g.axial_divergence_codewords[2] != 0.0f);
  // Works on a range of ids, so both fields and both boxes must be numbered within it, and no
  // unrelated control may be.
  state.EnableRange(kSource, kDetectorBox, axial);
  // The wavelength comes from WAVE, or from ELAM without it.
  const bool wave = !RecordNumberText("WAVE", 0, 1).empty();
  state.AddReal(kLambda, g.wavelength, RecordNumberText(wave ? "WAVE" : "ELAM", 0, 1));
  state.AddReal(kEsd, g.wavelength_esd, wave ? RecordNumberText("WAVE", 0, 2) : std::string());
  state.Enable(kEsd, false);
  state.AddCheck(kLambdaBox, g.wavelength_codeword != 0.0f);
  state.AddButton(kUpdate);
  const bool chebyshev = j.background_type == -1;
  for (int i = 1; i <= kBackgroundTerms; ++i) {
    // Background type -1 opens all terms; any other type opens the first six. Attempt uses the
    // same limit when it reads the fields.
    const bool editable = chebyshev || i <= kPolynomialTerms;
    // Records count from 0 and fields from 1: term 7 gives 6 / 5 = 1 and 6 % 5 + 1 = 2, the second
    // field of the second BKGR record.
    const std::string text = RecordNumberText("BKGR", (i - 1) / 5, (i - 1) % 5 + 1);
    state.AddReal(kFirstCoefficient - 1 + i, g.background[U(i)], text);
    // A greyed term shows no check even when its codeword was not 0, and Attempt then takes its
    // codeword as 0.
    state.AddCheck(kFirstCoefficientBox - 1 + i, editable && g.background_codewords[U(i)] != 0.0f);
    state.Enable(kFirstCoefficient - 1 + i, editable);
    state.Enable(kFirstCoefficientBox - 1 + i, editable);
  }
  for (int id = kFirstClear; id <= kLastClear; ++id) state.AddButton(id);
  for (int id : {kOkButton, kRefineButton, kCompareButton, kCalculateButton, kCancelButton}) state.AddButton(id);
  // Without raw data only a calculation makes sense, and RunButtonJobCode would turn the other two
  // into one.
  state.Enable(kRefineButton, g_project_files.raw_data_present != 0);
  state.Enable(kCompareButton, g_project_files.raw_data_present != 0);
}

DialogMessage GlobalsDialog::Command(int id) {
  if (id >= kFirstClear && id <= kLastClear) {
    // Each clear button covers one record of five terms: the second gives 5 * 1 + 1 = 6, so terms
    // 6 to 10.
    const int first = 5 * (id - kFirstClear) + 1;
    for (int i = first; i < first + 5; ++i) {
      state.SetReal(kFirstCoefficient - 1 + i, 0.0f);
      state.SetChecked(kFirstCoefficientBox - 1 + i, false);
    }
    return {};
  }
  if (id == kUpdate) {
    GlobalParameters& g = g_global_parameters;
    FieldReader read(state);
    // Read against the layout of ELAM, not WAVE, because that is the record Update writes; a
    // refusal then names the right record.
    const float lambda = read.Real(kLambda, "Lambda", BuiltFieldPlace("ELAM", 1, 10));
    if (!read.Ok()) return {std::string(kCaption), read.Problem()};
    RecordBuilder elam("ELAM");
    const Digits digits = KeptOrGiven(lambda == read_.wavelength);
    // The one wavelength goes into both wavelength fields with a ratio of 1, and the trial below
    // uses the same four numbers.
    elam.Fixed(lambda, 10, 6, "Lambda", digits)
        .Fixed(lambda, 10, 6, "Lambda", digits)
        .Fixed(1.0f, 10, 5, "Alpha2/Alpha1", Digits::kLayout);
    if (!elam.Ok()) return {std::string(kCaption), elam.FailedText()};
    // Tried before the file is touched, so a wavelength that would stop the run leaves the old
    // ELAM record in place.
    const std::string no_reflection = GlobalsReachRefusal(
        [&](ReflectionReachRecords& records) { records.elam = {0.0f, lambda, lambda, 1.0f}; }, true, lambda,
        "ELAM fields 1 and 2");
    if (!no_reflection.empty()) return {std::string(kCaption), no_reflection};
    PathText path;
    // In place of the old ELAM record only; the notes after the end line are kept.
    const std::array<RecordLine, 1> line{elam.Line()};
    const std::array<RecordBlockEdit, 1> edit{RecordBlockEdit{line, 0}};
    const std::string unwritten = DialogWriteFailure(
        [&] { return WorkingCopyPath(path) && RewriteRecordBlocks(path, edit, LinesNotRead()); }, kWriteFailedStatus);
    if (!unwritten.empty()) return {std::string(kCaption), unwritten};
    // Only the shared value follows. read_ keeps the wavelength first read, so a later OK still
    // compares with that one.
    g.wavelength = lambda;
    return {};
  }
  // Ids that are not in the dialog, controls other than check boxes, and greyed boxes all fall
  // through without effect.
  if (state.Has(id) && state.KindOf(id) == DialogState::Kind::kCheck && state.Enabled(id)) {
    state.SetChecked(id, !state.Checked(id));
  }
  return {};
}

DialogMessage GlobalsDialog::Finish(int button) {
  std::vector<LabelledField> fields = {{kZero, "Two-theta zero"}, {kLambda, "Lambda"}};
  std::vector<std::string> labels;
  // The labels are completed before the next loop takes views of them: a push_back can move the
  // strings, and a view of a short string would then point at freed memory. They must also match
  // the names Attempt gives its fields, as an offer finds its field by label.
  for (int i = 1; i <= kBackgroundTerms; ++i) labels.push_back("Background " + std::to_string(i));
  for (int i = 1; i <= kBackgroundTerms; ++i) fields.push_back({kFirstCoefficient - 1 + i, labels[U(i - 1)]});
  // The lambda runs within this call, so holding the locals by reference is enough. Attempt must
  // leave no trace when `write` is false, as it may be tried with several values for one click.
  return WithOfferChecked(state, fields, [&](bool write) { return Attempt(button, write); });
}

DialogMessage GlobalsDialog::Attempt(int button, bool write) {
  // Starts from the shared values, so whatever is not read below, such as greyed coefficients,
  // stays as it is.
  GlobalParameters g = g_global_parameters;
  JobControl j = g_job_control;
  if (button != kOkButton) j.job_code = RunButtonJobCode(button, RadiationOf(j.job_code), g_project_files.raw_data_present);
  FieldReader read(state);
  g.zero_point[1] = read.Real(kZero, "Two-theta zero", BuiltFieldPlace("ZETT", 1, 10));
  // Under another profile the greyed fields are not read, and their contents cannot cause a
  // refusal.
  if (j.profile_code == 7) {
    g.axial_divergence[1] = read.Real(kSource, "Axial divergence", BuiltFieldPlace("AXID", 1, 10));
    g.axial_divergence[2] = read.Real(kDetector, "Axial divergence", BuiltFieldPlace("AXID", 2, 10));
  }
  g.wavelength = read.Real(kLambda, "Lambda", BuiltFieldPlace("WAVE", 1, 10));
  const int editable = j.background_type == -1 ? kBackgroundTerms : kPolynomialTerms;
  for (int i = 1; i <= editable; ++i) {
    g.background[U(i)] = read.Real(kFirstCoefficient - 1 + i, "Background " + std::to_string(i),
                                   BuiltFieldPlace("BKGR", (i - 1) % 5 + 1, 10));
  }
  // Tested after all fields are read, since a refused one has given 0; the offer goes along for
  // WithOfferChecked to try.
  if (!read.Ok()) return {std::string(kCaption), read.Problem(), false, read.Offer()};
  const GlobalParameters& r = read_;
  // The linear term, and the axial divergence under another profile than 7, are shown greyed
  // with their codewords, which OK keeps as read.
  const auto shown = [&](int box, float read) { return state.Enabled(box) ? Codeword(state, box, read) : read; };
  g.zero_point_codewords = {0.0f, Codeword(state, kZeroBox, r.zero_point_codewords[1]),
                            shown(kLinearBox, r.zero_point_codewords[2])};
  g.axial_divergence_codewords = {0.0f, shown(kSourceBox, r.axial_divergence_codewords[1]),
                                  shown(kDetectorBox, r.axial_divergence_codewords[2])};
  for (int i = 1; i <= kBackgroundTerms; ++i) {
    // Terms beyond the editable ones have unchecked boxes, so their codewords become 0 while their
    // values stay.
    g.background_codewords[U(i)] = Codeword(state, kFirstCoefficientBox - 1 + i, r.background_codewords[U(i)]);
  }
  g.wavelength_codeword = Codeword(state, kLambdaBox, r.wavelength_codeword);

  const GlobalParameters old_globals = g_global_parameters;
  const JobControl old_job = g_job_control;
  // The builders take their values from the shared objects, so these must be replaced first; each
  // return below that does not end in a write puts the old ones back.
  g_global_parameters = g;
  g_job_control = j;
  RecordBlock values = BuildGlobalValueBlock(read_, read_job_);
  RecordBlock codewords = BuildGlobalCodewordBlock(read_);
  if (!values.Ok() || !codewords.Ok()) {
    g_global_parameters = old_globals;
    g_job_control = old_job;
    // When both blocks fail, the values are reported before the codewords.
    const RecordBlock& failed = !values.Ok() ? values : codewords;
    return {std::string(kCaption), failed.failed_text, false, failed.failed_offer};
  }
  // Then a zero shift or a wavelength with which a run finds no reflection.
  const bool wave = g.wavelength_codeword != 0.0f && g.wavelength != r.wavelength;
  const std::string no_reflection = GlobalsReachRefusal(
      [&](ReflectionReachRecords& records) {
        records.job_code = j.job_code;
        records.zero = g.zero_point[1];
        // The second value of ZETT, which this dialog shows but does not edit, goes into the trial
        // as well.
        records.displacement = g.zero_point[2];
        records.wavelength_codeword = g.wavelength_codeword;
        records.wave = g.wavelength;
      },
      wave, wave ? g.wavelength : g.zero_point[1], wave ? "WAVE field 1" : "ZETT field 1");
  // A trial ends here even when nothing is wrong: the message then has an empty text, which tells
  // WithOfferChecked that the values are accepted.
  if (!no_reflection.empty() || !write) {
    g_global_parameters = old_globals;
    g_job_control = old_job;
    return {std::string(kCaption), no_reflection};
  }
  // Written now: a write that fails leaves the dialog open with what was typed.
  const std::string unwritten = WriteEditorBlocks({&values, &codewords});
  if (!unwritten.empty()) {
    g_global_parameters = old_globals;
    g_job_control = old_job;
    return {std::string(kCaption), unwritten};
  }
  // Kept only once both blocks are written, so a refused attempt or a trial never replaces them.
  values_ = std::move(values);
  codewords_ = std::move(codewords);
  g_editor_requests.dialog_result = button == kOkButton ? kDialogOk : kDialogRun;
  return {};
}

// Only the result is set. A wavelength that Update has written stays in the file.
void GlobalsDialog::Cancel() { g_editor_requests.dialog_result = kDialogCancel; }

namespace {

// `keyword` with values[first..first + n - 1] as Fw.d each; with `numbered` each field is named
// `field` and its number ("Background 7").
template <std::size_t N>
RecordBuilder Reals(std::string_view keyword, const std::array<float, N>& values, const std::array<float, N>& read,
                    int first, int n, int width, int decimals, std::string_view field, bool numbered = false) {
  // Both arrays are indexed from 1: first 6 and n 5 write terms 6 to 10 and, numbered, name them
  // "Background 6" to "Background 10". Comparing each value with the one read keeps the digits of
  // untouched terms when a neighbour in the same record changes.
  RecordBuilder r(keyword);
  for (int i = first; i < first + n; ++i) {
    const std::string name = numbered ? std::string(field) + " " + std::to_string(i) : std::string(field);
    r.Fixed(values[U(i)], width, decimals, name, KeptOrGiven(values[U(i)] == read[U(i)]));
  }
  return r;
}

// `keyword` with values[1..2] as F10.5 and, when either is not 0, the e.s.d.s read with them
// as F10.6: the e.s.d. of a value that differs from the one read no longer belongs to it and
// is written as 0.
// Each value is named as the dialog's reading names it (`second` for the second, when given).
RecordBuilder PairWithEsds(std::string_view keyword, const Reals1<2>& values, const Reals1<2>& read,
                           const Reals1<2>& read_esds, std::string_view field, std::string_view second = {}) {
  RecordBuilder r = Reals(keyword, values, read, 1, 1, 10, 5, field);
  // Written apart from the first value because it can carry a name of its own, as "Linear" does in
  // ZETT.
  r.Fixed(values[2], 10, 5, second.empty() ? field : second, KeptOrGiven(values[2] == read[2]));
  Reals1<2> esds{};
  // Each value decides for its own e.s.d.: with 0.001 and 0.002 read, a changed first value gives
  // 0 and 0.002. If both come out as 0, the record ends after the two values.
  for (int i = 1; i <= 2; ++i) esds[U(i)] = values[U(i)] == read[U(i)] ? read_esds[U(i)] : 0.0f;
  if (esds[1] != 0.0f || esds[2] != 0.0f) {
    for (int i = 1; i <= 2; ++i) r.Fixed(esds[U(i)], 10, 6, field, Digits::kKept);
  }
  return r;
}

}  // namespace

RecordBlock BuildGlobalValueBlock(const GlobalParameters& read, const JobControl& read_job) {
  const GlobalParameters& g = g_global_parameters;
  RecordBlock block;
  // Attempt may have set a new job code, and read_job tells which numbers of the record are
  // unchanged.
  block.Add(JobControlRecord(g_job_control, read_job));
  block.Add(PairWithEsds("ZETT", g.zero_point, read.zero_point, read.zero_point_esd, "Two-theta zero", "Linear"));
  block.Add(PairWithEsds("AXID", g.axial_divergence, read.axial_divergence, read.axial_divergence_esd,
                         "Axial divergence"));
  block.Add(RecordBuilder("WAVE")
                .Fixed(g.wavelength, 10, 6, "Lambda", KeptOrGiven(g.wavelength == read.wavelength))
                .Fixed(g.wavelength_esd, 10, 6, "Esd", Digits::kKept));
  // One record for each five terms, in the order in which ReadGlobalsRecords takes them; the
  // records carry no term number, so their order alone assigns the values.
  for (int first = 1; first <= kBackgroundTerms; first += 5) {
    block.Add(Reals("BKGR", g.background, read.background, first, 5, 10, 1, "Background", true));
  }
  return block;
}

RecordBlock BuildGlobalCodewordBlock(const GlobalParameters& read) {
  const GlobalParameters& g = g_global_parameters;
  RecordBlock block;
  block.Add(Reals("CZET", g.zero_point_codewords, read.zero_point_codewords, 1, 2, 10, 3, "Two-theta zero"));
  block.Add(Reals("CAXI", g.axial_divergence_codewords, read.axial_divergence_codewords, 1, 2, 10, 3,
                  "Axial divergence"));
  // Codeword gives back the number read for a box that stays checked, so the comparison finds it
  // equal and the record keeps it.
  block.Add(RecordBuilder("CWAV").Fixed(g.wavelength_codeword, 10, 3, "Lambda",
                                        KeptOrGiven(g.wavelength_codeword == read.wavelength_codeword)));
  for (int first = 1; first <= kBackgroundTerms; first += 5) {
    // The terms are grouped as in BKGR, so a codeword stands in the same record and field position
    // as its coefficient.
    block.Add(Reals("CBKG", g.background_codewords, read.background_codewords, first, 5, 10, 3, "Background", true));
  }
  return block;
}

int EditGlobalsRecords(const GlobalsDialogRunner& run_dialog) {
  if (g_project_files.project_type != kProjectFile) return kEditorNotRun;
  if (!LoadWorkingCopy()) return kEditorNotRun;
  ReadGlobalsRecords();
  // Has to follow the reading, because the constructor takes its snapshot and its texts from what
  // was read.
  GlobalsDialog dialog;
  // Stands for every way out of the runner that does not pass through a successful Finish.
  g_editor_requests.dialog_result = kDialogCancel;
  if (run_dialog) run_dialog(dialog);
  // OK and the run buttons have written the blocks (Finish).
  return EditorResult();
}

}  // namespace torval

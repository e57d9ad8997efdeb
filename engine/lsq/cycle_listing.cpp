/*
 * Turns the results of a refinement cycle into fixed-column text for the listing, and sends the
 * cycle number and the residual lines to the console as well. The parameter routines take values
 * and shift/e.s.d. ratios as parallel arrays read with the same slot constant, and pass them with
 * a layout to List, which cuts the formatted text into listing lines. Which rows appear depends on
 * shared state: the profile code, the background type and the wavelength's refinement coefficient.
 * ListResiduals also changes that state, since it stores the chi-squared it computes in
 * g_fit_statistics.
 */
#include "engine/lsq/cycle_listing.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"
#include "engine/listing.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

// The widest ratio an F6.2 field can hold with its sign: "-99.99" fills all six characters, so
// capped ratios keep the atom columns aligned.
constexpr float kRatioLimit = 99.99f;
// "999.99" likewise fills the six characters of the F6.2 fields in the residual lines.
constexpr float kResidualLimit = 999.99f;

// Writes the lines of `layout` filled with `values` to the listing; a value wider than its field
// is shown whole (any coordinate, any axial ratio is a legal value), one its field would cut to
// fewer than five significant digits with them (FormatFieldsShown). The ratios and statistics
// are figures, to their layout's decimals.
void List(const Layout& layout, std::initializer_list<FieldArg> values) {
  const std::string text = FormatFieldsShown(layout, values);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // The piece after the last newline is written even when empty, so text that ends in a
      // newline gives a closing blank line, and text without one gives a single line.
      WriteListingLine(std::string_view(text).substr(start));
      return;
    }
    WriteListingLine(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

// A value with its ratio, after the label of `layout`.
void ListValue(const Layout& layout, float value, float ratio) { List(layout, {value, FieldArg::Figure(ratio)}); }

// A shift/e.s.d. ratio of the slot `k`.
FieldArg Ratio(const SlotValues& ratio, int k) { return FieldArg::Figure(ratio[static_cast<std::size_t>(k)]); }

// Above the limit, or undefined, becomes the limit.
float CapResidual(float value) { return value <= kResidualLimit ? value : kResidualLimit; }

float At(const SlotValues& v, int k) { return v[static_cast<std::size_t>(k)]; }

}  // namespace

// Gives shift/esd held within ±99.99. A shift of -0.002 with an e.s.d. of 0.004 gives -0.5; a
// shift of 0.5 with an e.s.d. of 0.001 gives 500 and comes back as 99.99.
float ShiftEsdRatio(float shift, float esd) {
  // A zero e.s.d. leaves nothing to divide by and counts as no shift, not as an infinite one.
  if (esd == 0.0f) return 0.0f;
  const float r = shift / esd;
  // Must come before the limit test: a comparison with NaN is false, so NaN would pass through it
  // and be returned.
  if (std::isnan(r)) return 0.0f;
  if (std::fabs(r) > kRatioLimit) return r < 0.0f ? -kRatioLimit : kRatioLimit;
  return r;
}

bool WavelengthRefined() { return g_refinable_parameters.global_coef[kGlobalWavelength] != 0.0f; }

void ListCycleHeader(int cycle) {
  // The layouts are function-local statics, built on the first call and reused in later cycles.
  // The row of plus signs belongs to the listing alone; the console gets just the number.
  static const Layout listing("1X,74('+')//' CYCLE NUMBER =',I3");
  static const Layout console("' CYCLE NUMBER =',I3");
  List(listing, {cycle});
  WriteConsoleLine(FormatFieldsWhole(console, {cycle}));  // from cycle 1000 on, as the listing shows it
}

void ListPhaseHeader(int phase) {
  static const Layout header("/' #### PHASE ',I2,': ',A70/");
  static const Layout heading("' NEW PARAMETERS AND SHIFTS/E.S.D '/");
  static const Layout columns("' ATOM       X     S/D     Y     S/D     ','Z     S/D     B    S/D    G     S/D'/");
  // Cut to the A70 field, because List would show a longer title whole. Starting at position 0,
  // substr also accepts a shorter or empty title.
  const std::string_view title = g_engine_labels.phase_title[static_cast<std::size_t>(phase)].View().substr(0, 70);
  List(header, {phase, title});
  List(heading, {});
  List(columns, {});
}

// Prints each value followed by its ratio, in the column order headed by ListPhaseHeader: x, y, z,
// B, occupancy. A change to a width here has to be matched in that heading.
void ListAtomLine(int atom, const SlotValues& value, const SlotValues& ratio) {
  static const Layout layout("1X,A4,2X,3(F8.5,F6.2),F7.2,F6.2,F7.3,F6.2");
  List(layout, {g_engine_labels.atom_label[static_cast<std::size_t>(atom)], At(value, kAtomX), Ratio(ratio, kAtomX),
                At(value, kAtomY), Ratio(ratio, kAtomY), At(value, kAtomZ), Ratio(ratio, kAtomZ), At(value, kAtomB),
                Ratio(ratio, kAtomB), At(value, kAtomOccupancy), Ratio(ratio, kAtomOccupancy)});
}

void ListAnisotropicHeading() {
  static const Layout layout(
      "/11X,'B11    S/D    B22    S/D    B33    S/D'/11X,'B12    S/D    B13    S/D    B23    S/D'/");
  List(layout, {});
}

void ListAnisotropicLines(int atom, const SlotValues& value, const SlotValues& ratio) {
  // The 7X of the second row equals the 1X, A4 and 2X before the first row's numbers, so B12, B13
  // and B23 stand under B11, B22 and B33.
  static const Layout layout("1X,A4,2X,3(F8.5,F6.2)/7X,3(F8.5,F6.2)");
  List(layout, {g_engine_labels.atom_label[static_cast<std::size_t>(atom)], At(value, kAtomBeta11),
                Ratio(ratio, kAtomBeta11), At(value, kAtomBeta22), Ratio(ratio, kAtomBeta22), At(value, kAtomBeta33),
                Ratio(ratio, kAtomBeta33), At(value, kAtomBeta12), Ratio(ratio, kAtomBeta12), At(value, kAtomBeta13),
                Ratio(ratio, kAtomBeta13), At(value, kAtomBeta23), Ratio(ratio, kAtomBeta23)});
}

void ListPhaseParameters(const SlotValues& value, const SlotValues& ratio) {
  static const Layout scale("/' OVERALL SCALE FACTOR            =',F12.7,F8.2");
  static const Layout temperature("' OVERALL TEMP. FACTOR            =',F12.5,F8.2");
  static const Layout cell("' CELL PARAMETERS                 =',F12.5,F8.2");
  static const Layout more("'                                 =',F12.5,F8.2");
  static const Layout orientation("' PREFERRED ORIENTATION PARAMETER =',F12.5,F8.2");
  static const Layout asymmetry("' ASYMMETRY PARAMETER             =',F12.5,F8.2");
  ListValue(scale, At(value, kPhaseScale), At(ratio, kPhaseScale));
  ListValue(temperature, At(value, kPhaseOverallB), At(ratio, kPhaseOverallB));
  ListValue(cell, At(value, kPhaseG11), At(ratio, kPhaseG11));
  // Walks the slots by number, so kPhaseG22 to kPhaseG12 must stay contiguous and in the order to
  // be printed; the label stands only on the kPhaseG11 row above.
  for (int k = kPhaseG22; k <= kPhaseG12; ++k) ListValue(more, At(value, k), At(ratio, k));
  ListValue(orientation, At(value, kPhasePreferred1), At(ratio, kPhasePreferred1));
  ListValue(orientation, At(value, kPhasePreferred2), At(ratio, kPhasePreferred2));
  ListValue(asymmetry, At(value, kPhaseAsymmetry), At(ratio, kPhaseAsymmetry));
}

// Codes 3 and 5 take the Voigt branch, which alone uses esd and wavelength; other codes list
// half-widths, strain, size and shape, and code 6 adds the right-side sets.
void ListProfileParameters(const SlotValues& value, const SlotValues& ratio, const SlotValues& esd, float wavelength) {
  static const Layout more("'                                 =',F12.5,F8.2");
  // Prints slots from..to inclusive, the first with its label and the rest under a blank one. The
  // slot constants of a run must be consecutive.
  auto list_run = [&](const Layout& first, int from, int to) {
    ListValue(first, At(value, from), At(ratio, from));
    for (int k = from + 1; k <= to; ++k) ListValue(more, At(value, k), At(ratio, k));
  };
  const int code = g_engine_controls.profile_code;
  if (code == 3 || code == 5) {
    static const Layout voigt("' VOIGT PEAK WIDTH/SHAPE :'");
    static const Layout gaussian("' GAUSSIAN COMPONENT HALF-WIDTH   =',F12.5,F8.2");
    static const Layout lorentzian("' LORENTZIAN COMPONENT PARAMETERS =',F12.5,F8.2");
    static const Layout size("/' EQUIVALENT PARTICLE SIZE OF',F8.0,'(',F5.0,') A'");
    static const Layout size_by("'                          BY',F8.0,'(',F5.0,') A'");
    List(voigt, {});
    list_run(gaussian, kPhaseU, kPhaseW);
    list_run(lorentzian, kPhaseEta0, kPhaseEta1);
    const float x = At(value, kPhaseEta0);
    const float y = At(value, kPhaseEta1);
    if (x != 0.0f) {
      // With wavelength 1.54 and x = 0.1, d is about 882.
      const float d = wavelength * 57.29578f / x;
      // The relative error of x carries over to d: an e.s.d. of 0.01 on x = 0.1 is 10 %, so a d of
      // 882 gets about 88. The wavelength's own error is not included. Since d/x has the sign of
      // the wavelength, a negative x does not make sigma negative.
      const float sigma = At(esd, kPhaseEta0) * d / x;
      List(size, {FieldArg::Figure(d), FieldArg::Figure(sigma)});
    }
    // Without a sum of the two terms there is no size to give.
    if (y != 0.0f && x + y != 0.0f) {
      const float d = wavelength * 57.29578f / (x + y);
      // The two e.s.d.s add in quadrature, without a covariance term: 0.03 and 0.04 give 0.05 for
      // the sum, which is then scaled by d / (x + y) as above.
      const float sigma =
          std::sqrt(At(esd, kPhaseEta1) * At(esd, kPhaseEta1) + At(esd, kPhaseEta0) * At(esd, kPhaseEta0)) * d / (x + y);
      List(size_by, {FieldArg::Figure(d), FieldArg::Figure(sigma)});
    }
    // Leaves before the strain, size and shape rows, which are not listed for codes 3 and 5.
    return;
  }
  static const Layout halfwidth("' HALFWIDTH PARAMETERS            =',F12.5,F8.2");
  static const Layout strain("' STRAIN                          =',F12.5,F8.2");
  static const Layout size("' SIZE                            =',F12.5,F8.2");
  static const Layout shape("' PEAK SHAPE PARAMETERS           =',F12.5,F8.2");
  list_run(halfwidth, kPhaseU, kPhaseW);
  ListValue(strain, At(value, kPhaseStrain), At(ratio, kPhaseStrain));
  ListValue(size, At(value, kPhaseSize), At(ratio, kPhaseSize));
  list_run(shape, kPhaseEta0, kPhaseEta2);
  if (code == 6) {
    static const Layout right_width("' RIGHT SIDE HALF-WIDTH           =',F12.5,F8.2");
    static const Layout right_shape("' RIGHT SIDE PEAK SHAPE           =',F12.5,F8.2");
    list_run(right_width, kPhaseURight, kPhaseWRight);
    list_run(right_shape, kPhaseEta0Right, kPhaseEta2Right);
  }
}

void ListGlobalParameters(const SlotValues& value, const SlotValues& ratio) {
  static const Layout heading("/' GLOBAL PARAMETERS:'");
  static const Layout zero1("' ZEROPOINT 1                     =',F12.5,F8.2");
  static const Layout zero2("' ZEROPOINT 2                     =',F12.5,F8.2");
  static const Layout axial1("' AXIAL DIVERGENCE 1              =',F12.5,F8.2");
  static const Layout axial2("' AXIAL DIVERGENCE 2              =',F12.5,F8.2");
  static const Layout wave("' Wavelength                      =',F12.7,F8.2");
  static const Layout background("' BACKGROUND PARAMETERS           =',F12.1,F8.2");
  // 34X is the length of the background label up to and including its equals sign, so later
  // coefficients line up under the first.
  static const Layout background_more("34X,F12.1,F8.2");
  List(heading, {});
  ListValue(zero1, At(value, kGlobalZero), At(ratio, kGlobalZero));
  ListValue(zero2, At(value, kGlobalDisplacement), At(ratio, kGlobalDisplacement));
  ListValue(axial1, At(value, kGlobalSOverL), At(ratio, kGlobalSOverL));
  ListValue(axial2, At(value, kGlobalHOverL), At(ratio, kGlobalHOverL));
  // The wavelength row appears only when its coefficient is nonzero; otherwise the value is left
  // out altogether.
  if (WavelengthRefined()) ListValue(wave, At(value, kGlobalWavelength), At(ratio, kGlobalWavelength));
  // Background coefficients are listed only for types below 1.
  if (g_pattern_setup.background_type < 1) {
    ListValue(background, At(value, kGlobalBackgroundFirst), At(ratio, kGlobalBackgroundFirst));
    for (int k = kGlobalBackgroundFirst + 1; k <= kGlobalBackgroundLast; ++k)
      ListValue(background_more, At(value, k), At(ratio, k));
  }
}

// Needs the sums, R values and Durbin-Watson figures already in g_fit_statistics; it computes
// chi-squared and the restraint residuals from them.
void ListResiduals() {
  FitStatistics& fit = g_fit_statistics;
  // For example, 4000 observations and 25 parameters leave 3975 degrees of freedom, and a weighted
  // residual sum of 7950 then gives a chi-squared of 2.00.
  const int degrees_of_freedom = g_cycle_context.observation_count - g_engine_controls.ls_param_count;
  // With no more observations than parameters χ² is undefined: it shows as the cap.
  fit.chi2 = degrees_of_freedom > 0 ? CapResidual(fit.sum_w_residual2 / static_cast<float>(degrees_of_freedom))
                                    : kResidualLimit;

  static const Layout heading("/' RESIDUALS:'/");
  static const Layout residuals("' Rp =',F6.2,'   Rwp =',F6.2,'  CHI2 =',F6.2,'   Rp (-Background) =',F6.2");
  List(heading, {});
  const std::string line = FormatFields(residuals, {fit.rp, fit.rwp, fit.chi2, fit.rp_net});
  WriteListingLine(line);
  WriteConsoleLine(line);

  // Both sums are divisors below, so the restraint line is left out when either is zero, as when
  // no restraint has contributed.
  if (fit.restr_sum_target != 0.0f && fit.restr_sum_w_target2 != 0.0f) {
    static const Layout restraints("' RESTAINTS RESIDUALS : R =',F6.2,'   Rw =',F6.2,'   Rw(comb) =',F6.2");
    const float r = CapResidual(100.0f * fit.restr_sum_abs / fit.restr_sum_target);
    const float rw = CapResidual(100.0f * std::sqrt(fit.restr_sum_w2 / fit.restr_sum_w_target2));
    // Pools pattern and restraints before the root: residual sums of 300 and 100 over 9000 and
    // 1000 give sqrt(0.04), shown as 20.00.
    const float rw_comb = CapResidual(
        100.0f * std::sqrt((fit.sum_w_residual2 + fit.restr_sum_w2) / (fit.sum_w_obs2 + fit.restr_sum_w_target2)));
    const std::string restraint_line = FormatFields(restraints, {r, rw, rw_comb});
    WriteListingLine(restraint_line);
    WriteConsoleLine(restraint_line);
  }

  static const Layout durbin_watson("/' DURBIN-WATSON D STATISTICS :','   UNWEIGHTED =',F8.3,'   WEIGHTED =',F8.3");
  // Goes to the listing only, unlike the residual lines above.
  List(durbin_watson, {FieldArg::Figure(fit.durbin_watson), FieldArg::Figure(fit.durbin_watson_w)});
}

}  // namespace torval

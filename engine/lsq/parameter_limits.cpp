#include "engine/lsq/parameter_limits.h"

#include <cstdlib>

#include "console/console.h"
#include "engine/state.h"
#include "records/fixed_layout.h"

namespace torval {

namespace {

constexpr int kStoppedMark = 1000;
constexpr int kTestedMark = 2000;

int ClampCount(int count, int capacity) { return count < 0 ? 0 : (count > capacity ? capacity : count); }

void WriteLimitWarning(int parameter, const char* side, float bound) {
  static const Layout kWarning("' ***  WARNING  ***  Parameter ',I3,A6,' limit. Reset to ',A");
  WriteConsoleLine(FormatFields(kWarning, {parameter, side, FittedNumber("F12.6", bound)}));
}

}  // namespace

void ApplyParameterLimits(const int& ls_index, float& value_shift, float& ls_shift, const float& value) {
  RefinableParameters& rp = g_refinable_parameters;
  const int count = ClampCount(rp.limit_param[0], kMaxLimits);
  for (int k = 1; k <= count; ++k) {
    const int e = rp.limit_param[k];
    const int n = std::abs(e);
    if (n > kMaxLsParameters || n == 0) continue;
    if (rp.param_map[n] != ls_index) continue;
    const float shifted = value + value_shift;
    const float c = ls_shift != 0.0f ? value_shift / ls_shift : 1.0f;
    const float bound = rp.limit_value[k];
    const bool below = e < 0 && shifted <= bound;
    const bool above = e > 0 && shifted >= bound;
    if (below || above) {
      value_shift = bound - value;
      if (c != 0.0f) ls_shift = value_shift / c;
      WriteLimitWarning(n, below ? " below" : " above", bound);
      rp.limit_param[k] = e + kStoppedMark;
      return;
    }
    rp.limit_param[k] = e + kTestedMark;
  }
}

void ReportFlaggedParameter(const int& ls_index, const float& new_value, const float& esd, const float& shift) {
  EngineControls& ec = g_engine_controls;
  const int count = ClampCount(ec.tracked_params[0], kMaxTrackedParams);
  static const Layout kLine("5X,I5,E12.4,'(',E9.4,')',E12.4");
  for (int k = 1; k <= count; ++k) {
    const int n = ec.tracked_params[k];
    if (n < 1 || n > kMaxLsParameters) continue;
    if (g_refinable_parameters.param_map[n] != ls_index) continue;
    WriteConsoleLine(FormatFields(kLine, {ls_index, new_value, esd, shift}));
    ec.tracked_params[k] = -n;
  }
}

}  // namespace torval

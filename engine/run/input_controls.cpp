// Output controls, wavelengths and instrument constants (UTPT, DSPL, CWAV, ELAM, WAVE, RLIM);
// refinement controls, damping, parameter limits, blocks and excluded regions (RELX, DAMP,
// LIMP, BLOK, EXRG).
#include "console/console.h"
#include "engine/listing.h"
#include "engine/run/input_sections.h"

namespace torval {

int ReadOutputControls(InputReaderState& /*state*/) {
  EngineControls& controls = g_engine_controls;
  RecordLine data;
  controls.reflection_list_range = 0;
  controls.correlation_limit = 0;
  if (FindInputRecord("UTPT", data) &&
      !ReadRecordValues(data, "2I5", {&controls.reflection_list_range, &controls.correlation_limit})) {
    return 1;
  }
  if (controls.reflection_list_range == 0) controls.reflection_list_range = 25;
  if (controls.correlation_limit < 50 || controls.correlation_limit > 100) controls.correlation_limit = 90;

  if (FindInputRecord("DSPL", data)) {
    auto& t = controls.tracked_params;
    if (!ReadRecordValues(data, "14I5",
                          {&t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8], &t[9], &t[10], &t[11], &t[12],
                           &t[13], &t[14]})) {
      return 1;
    }
    int count = 0;
    while (count < kMaxTrackedParams && t[static_cast<std::size_t>(count + 1)] > 0) ++count;
    t[0] = count;
  }
  return 0;
}

}  // namespace torval

// Set-up shared by the tests of the phase sections of the input reader: a cleared engine state
// with the controls that the earlier sections would have read, and a project's records loaded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/model/elements.h"
#include "engine/run/input_sections.h"
#include "engine/run/phase_sections.h"
#include "records/fixed_text.h"
#include "records/record_table.h"
#include "support/test_support.h"

namespace torval::test {

// The engine state as the sections before the phase loop leave it for a job with the built-in
// element sets, Cu Kα1 and 10–120° 2θ.
inline void PrepareEngine(int jobtyp, int profile, int phases) {
  ClearEngineCommons();
  g_engine_debug_flag.debug_mode = 0;
  PresetInput();
  EngineControls& ec = g_engine_controls;
  ec.JOBTYP = jobtyp;
  ec.profile_code = profile;
  ec.phase_count = phases;
  ec.wavelength[1] = 1.5406f;
  ec.two_theta_start = 10.0f;
  ec.two_theta_end = 120.0f;
  ec.two_theta_step = 0.02f;
  ec.peak_range = 4.0f;
  for (int s = 1; s <= kMaxScatteringSets; ++s) {
    ElementSymbol symbol;
    GetElementSymbol(symbol, s);
    g_engine_labels.scattering_set_name[static_cast<std::size_t>(s)].Assign(symbol.View());
    g_scattering_factors.form_factor[static_cast<std::size_t>(s)][1] = 1.0f;
    g_scattering_factors.f_prime[static_cast<std::size_t>(s)] = 0.5f;
  }
}

inline void RefineEverything(InputReaderState& state) {
  state.relax_atomic = state.relax_thermal = state.relax_profile = state.relax_other = 1.0f;
}

// Loads a fixture of tests/data/run into the record table.
inline void LoadFixture(std::string_view name) {
  ASSERT_GT(LoadRecordFile(DataPath(std::string("run/") + std::string(name)).string()), 0) << name;
}

// Loads records given as text (lines separated by '\n').
inline void LoadRecords(const ScratchDir& dir, std::string_view text) {
  const auto path = dir / "project.rec";
  ASSERT_TRUE(WriteFileBytes(path, std::string(text) + "END\n"));
  ASSERT_GT(LoadRecordFile(path.string()), 0);
}

// The lines of a captured text with their trailing blanks removed.
inline std::vector<std::string> TrimmedLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) out.emplace_back(TrimRight(line));
  return out;
}

// Position of the first line equal to `line` at or after `from`; -1 when there is none.
inline int FindLine(const std::vector<std::string>& lines, std::string_view line, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<std::size_t>(i)] == line) return i;
  }
  return -1;
}

}  // namespace torval::test

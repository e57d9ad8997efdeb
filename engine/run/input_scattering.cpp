// Scattering sets of the run: every built-in element (JOBT field 6 below 1), or one set per
// ANOM record, with AXTB, BXTB and CXTB coefficients for an X-ray set that the element table
// does not hold.
#include "console/console.h"
#include "engine/model/elements.h"
#include "engine/model/scattering.h"
#include "engine/run/input_sections.h"
#include "records/field_ranges.h"

namespace torval {
namespace {

bool IsNeutronJob() { return g_engine_controls.JOBTYP % 2 == 0; }

void FillBuiltInSets(float wavelength) {
  ScatteringFactors& f = g_scattering_factors;
  for (int n = 1; n <= kMaxScatteringSets; ++n) {
    const auto k = static_cast<std::size_t>(n);
    ElementSymbol symbol;
    GetElementSymbol(symbol, n);
    g_engine_labels.scattering_set_name[k].Assign(symbol.View());
    ScatteringValues values{};
    if (GetScatteringFactors(wavelength, g_engine_labels.scattering_set_name[k].View(), values) == 0) continue;
    for (int j = 1; j <= 9; ++j) {
      f.form_factor[k][static_cast<std::size_t>(j)] = IsNeutronJob() ? 0.0f : values[static_cast<std::size_t>(j)];
    }
    f.f_prime[k] = values[10];
    f.f_double_prime[k] = values[11];
  }
}

// One of the coefficient records of set k, whose ANOM record is `anom`: `first` is the first
// form-factor slot it fills, every second slot from there.
int ReadCoefficientRecord(std::string_view keyword, std::size_t k, std::size_t first, int count,
                          const FoundRecord& anom) {
  RecordLine data;
  if (!FindInputRecord(keyword, data)) {
    WriteConsoleLine(FormatFields(Layout("A"), {std::string(" ") + std::string(keyword) + " missing"}));
    WriteUnreadRecordNote(keyword);
    WriteStopRecordLine(anom, "\"" + ShownLineText(g_engine_labels.scattering_set_name[k].Trimmed()) +
                                  "\" is no element of the form-factor table, and an X-ray job reads its form factor "
                                  "from AXTB, BXTB and CXTB records, one of each for each such type; give them, or an "
                                  "element's symbol in columns 11-14");
    return 1;
  }
  auto& ff = g_scattering_factors.form_factor[k];
  const bool ok = count == 4 ? ReadRecordValues(data, "10X,4F10.0",
                                                {&ff[first], &ff[first + 2], &ff[first + 4], &ff[first + 6]})
                             : ReadRecordValues(data, "10X,F10.0", {&ff[first]});
  return ok ? 0 : 1;
}

int ReadRecordSets(const InputReaderState& state, float wavelength) {
  ScatteringFactors& f = g_scattering_factors;
  RecordLine data;
  int n = 0;
  while (FindInputRecord("ANOM", data)) {
    // A run never reaches this refusal: RefuseInputBeyondCapacities refuses more ANOM records
    // than sets right after the load. A caller of ReadScatteringSets without it (the reader's own
    // tests) still does; it keeps the sets within their arrays.
    if (n == kMaxScatteringSets) {
      WriteConsoleLine(" Too many scattering sets (at most 100 ANOM records)");
      return 1;
    }
    ++n;
    const auto k = static_cast<std::size_t>(n);
    if (!ReadRecordValues(data, "A4,6X,2F9.0", {&g_engine_labels.scattering_set_name[k], &f.f_prime[k],
                                                 &f.f_double_prime[k]})) {
      return 1;
    }
    const FoundRecord anom = LastInputRecord();
    ScatteringValues values{};
    if (GetScatteringFactors(wavelength, g_engine_labels.scattering_set_name[k].View(), values) != 0) {
      for (int j = 1; j <= 9; ++j) f.form_factor[k][static_cast<std::size_t>(j)] = values[static_cast<std::size_t>(j)];
      if (f.f_prime[k] == 0.0f) {
        f.f_prime[k] = values[10];
        f.f_double_prime[k] = values[11];
      }
    } else if (!IsNeutronJob()) {
      if (ReadCoefficientRecord("AXTB", k, 1, 4, anom) != 0) return 1;
      if (ReadCoefficientRecord("BXTB", k, 2, 4, anom) != 0) return 1;
      if (ReadCoefficientRecord("CXTB", k, 9, 1, anom) != 0) return 1;
    }
  }
  if (n == 0) {
    WriteConsoleLine(" No scattering sets given");
    WriteStopRecordLine(state.job_record,
                        "the number of atom types " +
                            TypedRecordValue(state.job_record.line.View(), 5, g_pattern_setup.scattering_set_count,
                                             true) +
                            " (field 6) asks for one ANOM record per atom type, and the project holds none; give the "
                            "ANOM records, or 0 in field 6 for the elements of the built-in table");
    return 1;
  }
  if (n < g_pattern_setup.scattering_set_count) WriteConsoleLine(" ** Warning: Too few scattering sets **");
  g_pattern_setup.scattering_set_count = n;
  if (IsNeutronJob()) {
    for (int i = 1; i <= n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      for (int j = 1; j <= 9; ++j) f.form_factor[k][static_cast<std::size_t>(j)] = 0.0f;
      f.f_double_prime[k] = 0.0f;
    }
  }
  return 0;
}

}  // namespace

int ReadScatteringSets(InputReaderState& state) {
  const float wavelength = IsNeutronJob() ? -0.1f : g_engine_controls.wavelength[1];
  if (g_pattern_setup.scattering_set_count < 1) {
    FillBuiltInSets(wavelength);
  } else if (ReadRecordSets(state, wavelength) != 0) {
    return 1;
  }
  state.set_atom_count.fill(0);
  return 0;
}

}  // namespace torval

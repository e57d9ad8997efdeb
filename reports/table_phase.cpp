// The parameters of one phase on a result-table page: heading, Bragg R value, space group,
// cell and volume, scale, absorption and density, profile parameters, Voigt size and
// preferred orientation; and the per-phase values the atom tables and closing sections use.
#include <cmath>
#include <string>

#include "console/console.h"
#include "records/cell_records.h"
#include "records/geometry.h"
#include "records/record_table.h"
#include "reports/result_table.h"

namespace torval {

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

// Prints the cell and leaves the metric, reciprocal cell, volume and cell_known in `phase`, where
// the atom tables and the weight and volume terms pick them up.
void WriteCell(TablePage& page, TablePhaseValues& phase, const RecordLine& cell_data) {
  std::array<float, 6> cell{};
  ReadCellRecord(cell_data.View(), cell);
  float sd[6];
  FindTableValues("SDCE", sd, 6);
  PutTableLine(page, "' Unit cell     : ',3(F10.6,'(',F7.6,')'),' A'", {cell[0], sd[0], cell[1], sd[1], cell[2], sd[2]});
  PutTableLine(page, "16X,3(F10.5,'(',F7.5,')'),' deg.'", {cell[3], sd[3], cell[4], sd[4], cell[5], sd[5]});

  const float ca = std::cos(cell[3] / kDegreesPerRadian);
  const float cb = std::cos(cell[4] / kDegreesPerRadian);
  const float cg = std::cos(cell[5] / kDegreesPerRadian);
  // Metric tensor: element jk is the product of edges j and k and the cosine of the angle between
  // them. It is filled symmetrically because ApplyEquivalentB sums over all nine elements. A cubic
  // cell of edge 4 gives 16 on the diagonal and about 0 elsewhere.
  auto& g = phase.metric;
  g[0][0] = cell[0] * cell[0];
  g[1][1] = cell[1] * cell[1];
  g[2][2] = cell[2] * cell[2];
  g[0][1] = g[1][0] = cell[0] * cell[1] * cg;
  g[0][2] = g[2][0] = cell[0] * cell[2] * cb;
  g[1][2] = g[2][1] = cell[1] * cell[2] * ca;
  int status = 0;
  const float inverse_volume = ComputeReciprocalCell(cell, phase.reciprocal, &status);
  // A cell without volume (zero edges, impossible angles) has no metric to work with.
  phase.cell_known = status == 0 && inverse_volume > 0.0f;
  const float volume = phase.cell_known ? 1.0f / inverse_volume : 0.0f;
  // The relative e.s.d.s of the edges are added; those of the angles take no part. Three edges of
  // 10 with e.s.d. 0.001 give 0.0003, so a volume of 1000 gets 0.3. A zero edge is passed over to
  // avoid dividing by it.
  float relative = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (cell[static_cast<std::size_t>(i)] != 0.0f) relative += sd[i] / cell[static_cast<std::size_t>(i)];
  }
  const float volume_esd = volume * relative;
  PutTableLine(page, "'    Volume     : ',14X,F12.3,'(',F7.3,') A**3',/", {volume, volume_esd});
  phase.volume = volume;
}

// The count goes into the layout as its repeat factor, but the argument lists exist for three and
// for two pairs alone, so `count` must be 3 or 2.
void WriteEsdPairs(TablePage& page, std::string_view label, const float* values, const float* esds, int count) {
  const std::string layout = "'" + std::string(label) + "'," + std::to_string(count) + "(F8.5,'(',F6.5,')')";
  if (count == 3) {
    PutTableLine(page, layout, {values[0], esds[0], values[1], esds[1], values[2], esds[2]});
  } else {
    PutTableLine(page, layout, {values[0], esds[0], values[1], esds[1]});
  }
}

}  // namespace

// Must run for phase p before WriteTableAtoms, which takes the atom count, metric and reciprocal
// cell from here, and for all phases before WriteTableClosing. The values are reset first so that
// nothing of an earlier page remains.
void WriteTablePhase(TablePage& page, int p) {
  TablePhaseValues& phase = page.phases[static_cast<std::size_t>(p)];
  phase = TablePhaseValues{};

  float phna[10];
  if (FindTableValues("PHNA", phna, 10)) {
    const int n = RoundTableInt(phna[0]);
    phase.atom_count = n < 0 ? 0 : n;
  } else {
    WriteConsoleLine("PHNA record missing");
    phase.atom_count = kTableDefaultPhaseAtoms;
  }
  // The ten PHNA values are the atom count followed by three directions of three numbers. The
  // pointers look into phna, which must therefore outlive them.
  float* const orientation1 = phna + 1;
  float* anisotropy = phna + 4;
  float* const orientation2 = phna + 7;
  // A size direction of 0 0 0 counts as not given, and the first preferred-orientation direction
  // takes its place.
  if (anisotropy[0] == 0.0f && anisotropy[1] == 0.0f && anisotropy[2] == 0.0f) anisotropy = orientation1;

  RecordLine data;
  TitleText title;
  if (FindRecord("PHTI", data) != 0) {
    title.AssignCut(data.View());
  } else {
    title.Assign("Unknown phase name");
  }
  PutTableLine(page, "/,/,' Phase no. ',I2,5X,A60", {p, title});

  float bragg_r = 0.0f;
  int reflections = 0;
  // Phase 1 uses the RVAL values already held by the page; later phases read a record of their
  // own. Both have the R value at index 6 and the number of reflections at index 2.
  if (p == 1) {
    bragg_r = page.rval[6];
    reflections = RoundTableInt(page.rval[2]);
  } else {
    float rval[9];
    FindTableValues("RVAL", rval, 9);
    bragg_r = rval[6];
    reflections = RoundTableInt(rval[2]);
  }
  if (bragg_r > 0.0f) {
    PutTableLine(page, "/,' RB = ',F5.2,3X,I5,' Bragg reflections.',/", {bragg_r, reflections});
  }

  if (FindRecord("SPGR", data) != 0) {
    PutTableLine(page, "' Space group   :    ',A20,/", {data.View().substr(0, 20)});
  } else {
    WriteConsoleLine("SPGR record missing");
  }

  if (FindRecord("CELL", data) != 0) {
    WriteCell(page, phase, data);
  } else {
    WriteConsoleLine("CELL record missing");
  }

  float scal[2];
  // Zero beforehand because SDSC is read only after a SCAL record, while the variances below use
  // sdsc[0] in either case.
  float sdsc[2] = {0.0f, 0.0f};
  const bool has_scale = FindTableValues("SCAL", scal, 2);
  if (has_scale) {
    FindTableValues("SDSC", sdsc, 2);
    PutTableLine(page, "' Scale factor                : ',F11.8,'(',F9.8,')'", {scal[0], sdsc[0]});
    PutTableLine(page, "' Overall temp. fact. coeff.  : ',F7.4,'(',F6.4,') A**2'", {scal[1], sdsc[1]});
  }

  float phmw[4];
  if (FindTableValues("PHMW", phmw, 4)) {
    const float mass = phmw[1];
    const float volume = phase.volume;
    const float scale = scal[0];
    const float scale_esd = sdsc[0];
    phase.has_phmw = true;
    phase.absorption = phmw[2];
    // Mass units per cubic angstrom divided by 0.6023 give g/cm**3: a mass of 240 in a volume of
    // 160 shows 2.490. Without a volume the density is 0.
    const float density = volume > 0.0f ? mass / volume / 0.6023f : 0.0f;
    // Weight goes with mass * scale * volume and volume with scale * volume squared;
    // WriteQuantitativeAnalysis divides both by their sums. The variances take in the e.s.d. of
    // the scale alone: mass 100, scale 0.01(0.0001) and volume 200 give a term of 200 and a
    // variance of 4.
    phase.weight_term = mass * scale * volume;
    const float w = mass * volume * scale_esd;
    phase.weight_variance = w * w;
    phase.volume_term = scale * volume * volume;
    const float q = scale_esd * volume * volume;
    phase.volume_variance = q * q;
    PutTableLine(page, "' Absorption coefficient      : ',F12.3,'  /cm'", {phase.absorption});
    PutTableLine(page, "' Density                     : ',F12.3,'  g/cm**3'", {density});
  }

  float hwth[6], sdhw[6], stsz[2], sdtz[2], pksh[6], sdpk[6], asym[3], sdas[3];
  FindTableValues("HWTH", hwth, 6);
  FindTableValues("SDHW", sdhw, 6);
  FindTableValues("STSZ", stsz, 2);
  FindTableValues("SDTZ", sdtz, 2);
  FindTableValues("PKSH", pksh, 6);
  FindTableValues("SDPK", sdpk, 6);
  // Without the record, the two orientation parameters become 1, which suppresses their lines at
  // the end, and the asymmetry becomes 0.
  if (!FindTableValues("ASYM", asym, 3)) {
    asym[0] = 1.0f;
    asym[1] = 0.0f;
    asym[2] = 1.0f;
  }
  FindTableValues("SDAS", sdas, 3);
  // Looked for once per page, at the first phase written; the other phases show the same values.
  if (!page.axid_read) {
    FindTableValues("AXID", page.axid.data(), 4);
    page.axid_read = true;
  }

  const int profile = page.profile_code;
  // Profile 6 has separate left and right parameters, written by its own block below.
  if (profile != 6) {
    WriteEsdPairs(page, " Halfwidth parameters        : ", hwth, sdhw, 3);
    if (stsz[0] != 0.0f || stsz[1] != 0.0f || sdtz[0] != 0.0f || sdtz[1] != 0.0f) {
      WriteEsdPairs(page, " Strain and size parameters  : ", stsz, sdtz, 2);
    }
    if (profile == 7) {
      // AXID holds both values first and then both e.s.d.s, so they are split into the two arrays
      // that WriteEsdPairs expects.
      const float values[2] = {page.axid[0], page.axid[1]};
      const float esds[2] = {page.axid[2], page.axid[3]};
      WriteEsdPairs(page, " Axial divergence parameters : ", values, esds, 2);
    } else {
      PutTableLine(page, "' Asymmetry parameter         : ',F8.5,'(',F6.5,')'", {asym[1], sdas[1]});
    }
    WriteEsdPairs(page, " Lorentzian parameters       : ", pksh, sdpk, 3);
  }
  if (profile == 3 || profile == 5) {
    const float y1 = pksh[0];
    const float y2 = pksh[1];
    const float lambda = page.wavelength;
    if (y1 != 0.0f) {
      // The factor turns Y1 from degrees to radians. A wavelength of 1.5406 with Y1 = 0.1 gives a
      // size of 883 A, and an e.s.d. of 0.005 in Y1 gives 44 A.
      const float d1 = lambda * kDegreesPerRadian / y1;
      const float sd1 = d1 * sdpk[0] / y1;
      PutTableLine(page, "' Voigt particle size         : ',F8.0,'(',F5.0,') A'", {d1, sd1});
    }
    // Y1 + Y2 = 0 leaves the second size without a value: no line.
    if (y2 != 0.0f && y1 + y2 != 0.0f) {
      const float d2 = lambda * kDegreesPerRadian / (y1 + y2);
      // The errors of Y1 and Y2 add in quadrature, since their sum is the divisor.
      const float sd2 = d2 * std::sqrt(sdpk[0] * sdpk[0] + sdpk[1] * sdpk[1]) / (y1 + y2);
      PutTableLine(page, "'                  by         : ',F8.0,'(',F5.0,') A'", {d2, sd2});
    }
    PutTableLine(page, "'        in direction         : ',3F6.3", {anisotropy[0], anisotropy[1], anisotropy[2]});
  }
  if (profile == 6) {
    WriteEsdPairs(page, " Halfwidth parameters (left) : ", hwth, sdhw, 3);
    WriteEsdPairs(page, " Halfwidth parameters (right): ", hwth + 3, sdhw + 3, 3);
    WriteEsdPairs(page, " Lorentzian parametrs (left) : ", pksh, sdpk, 3);
    WriteEsdPairs(page, " Lorentzian parametrs (right): ", pksh + 3, sdpk + 3, 3);
  }
  const float* const directions[2] = {orientation1, orientation2};
  for (int k = 0; k < 2; ++k) {
    const int i = 2 * k;  // ASYM 1 and ASYM 3
    // A parameter of exactly 1 means no preferred orientation, so neither it nor its direction is
    // written. ASYM 2, the asymmetry, is skipped by the step of two.
    if (asym[i] == 1.0f) continue;
    PutTableLine(page, "' Pref. orientation parameter : ',F8.5,'(',F6.5,')'", {asym[i], sdas[i]});
    const float* d = directions[k];
    PutTableLine(page, "'                   direction : ',3F6.3", {d[0], d[1], d[2]});
  }
}

}  // namespace torval

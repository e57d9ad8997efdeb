#include "engine/lsq/restraints.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "records/field_ranges.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "records/record_values.h"

namespace torval {
namespace {

constexpr int kIdentityCode = 555001;  // operator 1, no cell translation
constexpr int kAtomCodeFactor = 1000000;
constexpr float kDegreesPerRadian = 57.29583f;
constexpr float kTetrahedralRatio = 1.632993f;  // ligand–ligand over centre–ligand distance
constexpr float kOctahedralRatio = 1.414214f;   // cis ligands over centre–ligand distance
constexpr float kSingleBondD2 = 0.1f;           // a D2 at most this makes a single bond

struct PositionPair {
  int first;
  int second;
};
// Centre–ligand rows first (D1, W1), then the ligand–ligand rows (D2, W2).
constexpr std::array<PositionPair, 10> kTetrahedronRows = {
    {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}}};
constexpr int kTetrahedronBonds = 4;
// Ligands 1 and 2, 3 and 4, 5 and 6 stand opposite each other: only cis pairs are held.
constexpr std::array<PositionPair, 18> kOctahedronRows = {
    {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 4}, {3, 5},
     {3, 6}, {3, 7}, {4, 6}, {4, 7}, {5, 6}, {5, 7}}};
constexpr int kOctahedronBonds = 6;

struct DecodedCode {
  int atom;
  int operator_number;
  int translation;  // three digits, each the translation + 5
};

DecodedCode DecodeAtomCode(int code) {
  if (code < 1000) return {code, 1, 555};
  return {code / kAtomCodeFactor, code % 1000, (code % kAtomCodeFactor) / 1000};
}

// Atoms of all phases of the run (the offsets are cumulative; phases beyond the run hold 0).
int RunAtomCount() {
  int n = 0;
  for (int p = 1; p <= kMaxPhases; ++p) n = std::max(n, g_engine_restraints.atom_offset[p]);
  return std::min(n, kMaxAtoms);
}

// The first phase whose atoms reach `atom`; 0 when none does.
int PhaseOfAtom(int atom) {
  for (int p = 1; p <= kMaxPhases; ++p) {
    if (atom <= g_engine_restraints.atom_offset[p]) return p;
  }
  return 0;
}

// Positions 1 … n that group g's shape uses: 2 single bond, 5 tetrahedron, 7 octahedron.
int PositionsUsed(int g) {
  const EngineRestraints& r = g_engine_restraints;
  if (r.group_atoms[g][7] > 0) return 7;
  if (r.group_targets.D2[g] <= kSingleBondD2) return 2;
  return 5;
}

int RowsOfShape(int positions) {
  if (positions == 7) return static_cast<int>(kOctahedronRows.size());
  if (positions == 5) return static_cast<int>(kTetrahedronRows.size());
  return 1;
}

enum class GroupDefect { kNone, kNoAtom, kNoOperator };

// Whether every position that group g's shape uses names an atom of the run and an operator
// of the centre's phase; `position` gets the first one that does not.
GroupDefect CheckGroup(int g, int& position) {
  const int atoms = RunAtomCount();
  int phase = 0;
  for (int k = 1; k <= PositionsUsed(g); ++k) {
    position = k;
    const DecodedCode c = DecodeAtomCode(g_engine_restraints.group_atoms[g][k]);
    if (c.atom < 1 || c.atom > atoms) return GroupDefect::kNoAtom;
    if (k == 1) phase = PhaseOfAtom(c.atom);
    const int operators = phase >= 1 ? std::min(g_phase_operators.operator_count[phase], kMaxOperators) : 0;
    if (c.operator_number < 1 || c.operator_number > operators) return GroupDefect::kNoOperator;
  }
  return GroupDefect::kNone;
}

// " Error reading: " and the data, then the record's line and the field that does not read by
// `layout` into `targets` (`"nan" is not a number`).
void WriteReadError(const RecordLine& data, const FoundRecord& found, const Layout& layout,
                    std::initializer_list<FieldTarget> targets) {
  WriteConsoleLine(FormatFields(Layout("(A,A)"), {"Error reading: ", data}));
  std::string taken = found.Text();
  const std::string why =
      ReadFieldsFailure(data.View(), layout, std::span<const FieldTarget>(targets.begin(), targets.size()));
  if (!taken.empty() && !why.empty()) taken += ": " + ShownLineText(why);
  if (!taken.empty()) WriteConsoleLine(" " + taken);
}

// Whether the record `found`, whose data `data` were read by `layout` into `count` values, gave
// the numbers typed; else the console lines of a read error that say why (NumbersNotAsTyped:
// `"x" (column 45) is not a number, so the values are read in their fixed columns, …`).
bool ReadAsTyped(const RecordLine& data, const FoundRecord& found, const Layout& layout, std::size_t count) {
  const std::string why = NumbersNotAsTyped(found.line.View(), data.View(), layout, count);
  if (why.empty()) return true;
  WriteConsoleLine(FormatFields(Layout("(A,A)"), {"Error reading: ", data}));
  WriteConsoleLine(" " + found.Text() + ": " + ShownLineText(why));
  return false;
}

// Whether the reals `values` (fields 1, 2, … of the record `found`) lie in their ranges
// (records/field_ranges.h); false after the console lines " Value out of range: -1.0" and
// ` line 29, CRES: "CRES      Si        -1.0      1.6": the restraint weight -1.0 (field 1) is
// outside its range, 0 or more`.
// A field without a row is noted (NoteFieldReadWithoutRange).
bool InFieldRanges(const FoundRecord& found, std::initializer_list<float> values) {
  const std::array<char, 4> key = UpperKeywordOf(found.line.View());
  const std::string_view keyword(key.data(), key.size());
  int field = 0;
  for (const float value : values) {
    const FieldRange* range = FindFieldRange(keyword, ++field);
    if (range == nullptr) NoteFieldReadWithoutRange(keyword, field);
    if (range == nullptr || range->Holds(value)) continue;
    WriteValueOutOfRange(found, *range, field, value, false);
    return false;
  }
  return true;
}

void WriteRestraintListing(int groups) {
  const EngineRestraints& r = g_engine_restraints;
  WriteListingLine(FormatFields(Layout("(/' RESTRAINTS INPUT:'/)"), {}));
  const Layout layout("(' D1 =',F6.3,' A,  W1 =',F10.1,' D2 =',F6.3,' A,  W2 =',F10.1/7I10)");
  for (int g = 1; g <= groups; ++g) {
    const auto& a = r.group_atoms[g];
    WriteListingLine(FormatFieldsWhole(layout, {r.group_targets.D1[g], r.group_targets.W1[g], r.group_targets.D2[g],
                                           r.group_targets.W2[g], a[1], a[2], a[3], a[4], a[5], a[6], a[7]}));
  }
}

// Refuses groups that the expansion could not use and input beyond the pair table; walks the
// groups as ExpandRestraintPairs does.
bool RestraintsFitExpansion() {
  const EngineRestraints& r = g_engine_restraints;
  int rows = 0;
  for (int g = 1; g <= kMaxRestraintGroups && r.group_targets.D1[g] > 0.0f; ++g) {
    int position = 0;
    const GroupDefect defect = CheckGroup(g, position);
    if (defect != GroupDefect::kNone) {
      const char* what = defect == GroupDefect::kNoAtom ? " names no atom" : " names no operator of its phase";
      WriteConsoleLine(FormatFields(Layout("(' Restraint',I4,', position',I2,': code',I10,A)"),
                                    {g, position, r.group_atoms[g][position], what}));
      return false;
    }
    rows += RowsOfShape(PositionsUsed(g));
    if (rows > kMaxRestraintPairs) {
      WriteConsoleLine(FormatFields(Layout("(' Too many restraint pairs: more than',I4,' at restraint',I4)"),
                                    {kMaxRestraintPairs, g}));
      return false;
    }
  }
  return true;
}

}  // namespace

void ReadRestraints(int phase_count, int ls_param_count, int& status) {
  EngineRestraints& r = g_engine_restraints;
  status = 0;
  r.restraint_count = 0;

  RecordLine data;
  FoundRecord found;
  if (FindRecord("WRES", data, found) == 0) return;
  float overall_weight = 0.0f;
  if (!ReadFields(data.View(), Layout("(F10.0)"), {&overall_weight})) {
    WriteReadError(data, found, Layout("(F10.0)"), {&overall_weight});
    status = 1;
    return;
  }
  if (!ReadAsTyped(data, found, Layout("(F10.0)"), 1) || !InFieldRanges(found, {overall_weight})) {
    status = 1;
    return;
  }
  if (!(overall_weight > 0.0f)) return;

  r.ls_param_limit = ls_param_count;

  // The metric of the cell as read: the distances do not follow the refined cell.
  const int phases = std::clamp(phase_count, 0, kMaxPhases);
  int atoms = 0;
  for (int p = 1; p <= phases; ++p) {
    const auto& cell = g_phase_cells.cell_as_read[p];
    auto& g = r.phase_metric[p];
    g[4] = cell[1] * cell[2] * std::cos(cell[6] / kDegreesPerRadian);
    g[5] = cell[1] * cell[3] * std::cos(cell[5] / kDegreesPerRadian);
    g[6] = cell[2] * cell[3] * std::cos(cell[4] / kDegreesPerRadian);
    g[1] = cell[1] * cell[1];
    g[2] = cell[2] * cell[2];
    g[3] = cell[3] * cell[3];
    atoms += g_pattern_setup.atoms_in_phase[p];
    r.atom_offset[p] = atoms;
  }
  atoms = std::clamp(atoms, 0, kMaxAtoms);

  const Layout centre_layout("(A4,6X,F10.0,F10.0)");
  const Layout ligand_layout("(6(A4,I6,1X))");
  int n = 0;
  while (FindRecord("CRES", data, found) != 0) {
    if (n == kMaxRestraintGroups) {
      WriteConsoleLine(FormatFields(Layout("(' Too many restraints: more than',I4,' CRES records')"),
                                    {kMaxRestraintGroups}));
      status = 1;
      return;
    }
    ++n;
    auto& codes = r.group_atoms[n];
    std::array<LabelText, 7 + 1> labels{};
    float weight = 0.0f;
    float d1 = 0.0f;
    if (!ReadFields(data.View(), centre_layout, {&labels[1], &weight, &d1})) {
      WriteReadError(data, found, centre_layout, {&labels[1], &weight, &d1});
      status = 1;
      return;
    }
    if (!ReadAsTyped(data, found, centre_layout, 3) || !InFieldRanges(found, {weight, d1})) {
      status = 1;
      return;
    }
    r.group_targets.W1[n] = weight * overall_weight;
    r.group_targets.D1[n] = d1;
    codes[1] = kIdentityCode;

    if (FindRecord("LRES", data, found) == 0) {
      WriteConsoleLine(FormatFields(Layout("(' LRES record missing for CRES record',I4)"), {n}));
      const std::string note = UnreadRecordNote("LRES");
      if (!note.empty()) WriteConsoleLine(" " + note);
      status = 1;
      return;
    }
    if (!ReadFields(data.View(), ligand_layout,
                    {&labels[2], &codes[2], &labels[3], &codes[3], &labels[4], &codes[4], &labels[5], &codes[5],
                     &labels[6], &codes[6], &labels[7], &codes[7]})) {
      WriteReadError(data, found, ligand_layout,
                     {&labels[2], &codes[2], &labels[3], &codes[3], &labels[4], &codes[4], &labels[5], &codes[5],
                      &labels[6], &codes[6], &labels[7], &codes[7]});
      status = 1;
      return;
    }
    if (!InFieldRanges(found, {static_cast<float>(codes[2]), static_cast<float>(codes[3]), static_cast<float>(codes[4]),
                               static_cast<float>(codes[5]), static_cast<float>(codes[6]),
                               static_cast<float>(codes[7])})) {
      status = 1;
      return;
    }

    // Labels name the first atom of the run that carries them exactly; a blank label empties
    // its position and leaves the later positions as read.
    for (int k = 1; k <= 7; ++k) {
      if (labels[k].IsBlank()) {
        codes[k] = 0;
        break;
      }
      for (int atom = 1; atom <= atoms; ++atom) {
        if (g_engine_labels.atom_label[atom] == labels[k]) {
          if (codes[k] == 0) codes[k] = kIdentityCode;
          codes[k] += atom * kAtomCodeFactor;
          break;
        }
      }
    }

    int highest = 1;
    for (int k = 7; k >= 2; --k) {
      if (codes[k] > 0) {
        highest = k;
        break;
      }
    }
    if (highest == 5) {
      r.group_targets.D2[n] = kTetrahedralRatio * r.group_targets.D1[n];
      r.group_targets.W2[n] = 0.5f * r.group_targets.W1[n];
    } else if (highest >= 6) {
      r.group_targets.D2[n] = kOctahedralRatio * r.group_targets.D1[n];
      r.group_targets.W2[n] = 0.5f * r.group_targets.W1[n];
    }
  }
  r.restraint_count = n;

  WriteRestraintListing(n);

  if (!RestraintsFitExpansion()) {
    r.restraint_count = 0;
    status = 1;
  }
}

void StoreRestraintPair(int row, int first, int second, RestraintPairTable& table,
                        const RestraintPositionReals& x, const RestraintPositionReals& y,
                        const RestraintPositionReals& z, const RestraintPositionNumbers& operator_,
                        const RestraintPositionNumbers& atom, float distance, float weight) {
  auto& t = table[row];
  t[1] = static_cast<float>(atom[first]);
  t[2] = x[first];
  t[3] = y[first];
  t[4] = z[first];
  t[5] = static_cast<float>(operator_[first]);
  t[6] = static_cast<float>(atom[second]);
  t[7] = x[second];
  t[8] = y[second];
  t[9] = z[second];
  t[10] = static_cast<float>(operator_[second]);
  t[11] = distance;
  t[12] = weight;
}

void ExpandRestraintPairs() {
  EngineRestraints& r = g_engine_restraints;
  if (r.restraint_count <= 0) return;
  r.restraint_count = 0;

  RestraintPositionReals x{};
  RestraintPositionReals y{};
  RestraintPositionReals z{};
  RestraintPositionNumbers operator_{};
  RestraintPositionNumbers atom{};

  for (int g = 1; g <= kMaxRestraintGroups && r.group_targets.D1[g] > 0.0f; ++g) {
    // ReadRestraints refuses such input; a group that still cannot be expanded is left out,
    // and the table is never filled beyond its last row.
    int position = 0;
    if (CheckGroup(g, position) != GroupDefect::kNone) continue;
    const int used = PositionsUsed(g);
    if (r.restraint_count + RowsOfShape(used) > kMaxRestraintPairs) break;

    int phase = 1;
    for (int k = 1; k <= used; ++k) {
      const DecodedCode c = DecodeAtomCode(r.group_atoms[g][k]);
      if (k == 1) phase = PhaseOfAtom(c.atom);
      atom[k] = c.atom;
      operator_[k] = c.operator_number;
      const auto& o = g_phase_operators.operator_[phase][c.operator_number];
      const auto& v = g_refinable_parameters.atom_value[c.atom];
      const float vx = v[kAtomX], vy = v[kAtomY], vz = v[kAtomZ];
      x[k] = static_cast<float>(c.translation / 100 - 5) + o[1] * vx + o[2] * vy + o[3] * vz + o[4];
      y[k] = static_cast<float>((c.translation % 100) / 10 - 5) + o[5] * vx + o[6] * vy + o[7] * vz + o[8];
      z[k] = static_cast<float>(c.translation % 10 - 5) + o[9] * vx + o[10] * vy + o[11] * vz + o[12];
    }

    const RestraintTargets& t = r.group_targets;
    auto store = [&](const PositionPair& p, float distance, float weight) {
      ++r.restraint_count;
      StoreRestraintPair(r.restraint_count, p.first, p.second, r.pair, x, y, z, operator_, atom, distance, weight);
    };
    if (used == 2) {
      store({1, 2}, t.D1[g], t.W1[g]);
    } else if (used == 5) {
      for (int i = 0; i < static_cast<int>(kTetrahedronRows.size()); ++i) {
        const bool bond = i < kTetrahedronBonds;
        store(kTetrahedronRows[i], bond ? t.D1[g] : t.D2[g], bond ? t.W1[g] : t.W2[g]);
      }
    } else {
      for (int i = 0; i < static_cast<int>(kOctahedronRows.size()); ++i) {
        const bool bond = i < kOctahedronBonds;
        store(kOctahedronRows[i], bond ? t.D1[g] : t.D2[g], bond ? t.W1[g] : t.W2[g]);
      }
    }
  }
}

void ComputeRestraintDistance(int row, std::array<float, 6 + 1>& derivatives, float& distance) {
  const EngineRestraints& r = g_engine_restraints;
  derivatives.fill(0.0f);
  distance = 0.0f;
  if (row < 1 || row > kMaxRestraintPairs) return;
  const auto& t = r.pair[row];

  int phase = PhaseOfAtom(static_cast<int>(std::lround(t[1])));
  if (phase == 0) phase = 1;
  const auto& m = r.phase_metric[phase];
  const float g11 = m[1], g22 = m[2], g33 = m[3], g12 = m[4], g13 = m[5], g23 = m[6];

  const float dx = t[2] - t[7];
  const float dy = t[3] - t[8];
  const float dz = t[4] - t[9];
  const float d2 = g11 * (dx * dx) + g22 * (dy * dy) + g33 * (dz * dz) + 2.0f * g12 * dx * dy +
                   2.0f * g13 * dx * dz + 2.0f * g23 * dy * dz;
  // Coinciding positions have no direction: the row gives d = 0 and no derivative.
  if (!(d2 > 0.0f) || !std::isfinite(d2)) return;
  const float d = std::sqrt(d2);
  distance = d;

  const float u1 = g11 * dx + g12 * dy + g13 * dz;
  const float u2 = g12 * dx + g22 * dy + g23 * dz;
  const float u3 = g13 * dx + g23 * dy + g33 * dz;

  const long o1 = std::lround(t[5]);
  const long o2 = std::lround(t[10]);
  if (o1 < 1 || o1 > kMaxOperators || o2 < 1 || o2 > kMaxOperators) return;
  const auto& R = g_phase_operators.operator_[phase][static_cast<std::size_t>(o1)];
  const auto& S = g_phase_operators.operator_[phase][static_cast<std::size_t>(o2)];
  // Row i of an operator holds Ri1 Ri2 Ri3 ti at 4(i−1)+1 … 4i.
  for (int k = 1; k <= 3; ++k) {
    derivatives[k] = (u1 * R[k] + u2 * R[4 + k] + u3 * R[8 + k]) / d;
    derivatives[3 + k] = -(u1 * S[k] + u2 * S[4 + k] + u3 * S[8 + k]) / d;
  }
}

void AddRestraintsToNormalEquations() {
  const EngineRestraints& r = g_engine_restraints;
  if (r.restraint_count <= 0) return;
  FitStatistics& fs = g_fit_statistics;
  NormalEquations& ne = g_normal_equations;
  fs.restr_sum_abs = 0.0f;
  fs.restr_sum_w2 = 0.0f;
  fs.restr_sum_target = 0.0f;
  fs.restr_sum_w_target2 = 0.0f;
  const int limit = std::min(r.ls_param_limit, kMaxLsParameters);
  const int rows = std::min(r.restraint_count, kMaxRestraintPairs);

  for (int row = 1; row <= rows; ++row) {
    std::array<float, 6 + 1> derivative{};
    float d = 0.0f;
    ComputeRestraintDistance(row, derivative, d);
    const float target = r.pair[row][11];
    const float w = r.pair[row][12];
    const float delta = target - d;
    fs.restr_sum_target += target;
    fs.restr_sum_abs += std::fabs(delta);
    fs.restr_sum_w_target2 += w * target * target;
    fs.restr_sum_w2 += delta * w * delta;

    std::array<int, 6 + 1> index{};
    const std::array<long, 2> atoms = {std::lround(r.pair[row][1]), std::lround(r.pair[row][6])};
    for (int a = 0; a < 2; ++a) {
      if (atoms[a] < 1 || atoms[a] > kMaxAtoms) continue;
      const auto atom = static_cast<std::size_t>(atoms[a]);
      for (int c = 1; c <= 3; ++c) {
        const int k = 3 * a + c;
        const int slot = kAtomX - 1 + c;
        const int i = g_refinable_parameters.atom_param[atom][slot];
        index[k] = i >= 1 && i <= limit ? i : 0;
        derivative[k] *= g_refinable_parameters.atom_coef[atom][slot];
      }
    }

    for (int k = 1; k <= 6; ++k) {
      if (index[k] <= 0 || derivative[k] == 0.0f) continue;
      ne.rhs[index[k]] += delta * w * derivative[k];
      for (int l = 1; l <= 6; ++l) {
        if (index[l] <= 0 || derivative[l] == 0.0f) continue;
        ne.A(index[k], index[l]) += derivative[k] * w * derivative[l];
      }
    }
  }
}

}  // namespace torval

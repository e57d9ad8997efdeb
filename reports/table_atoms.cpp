// The atom tables of one phase on a result-table page: coordinates, occupancy and B with
// their e.s.d.s as scaled integers, equivalent B of anisotropic atoms, and the table of betas
// or U values. An e.s.d. that is not zero never shows as 0: its value gets the decimals
// that its first significant digit needs.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/record_table.h"
#include "reports/result_table.h"

namespace torval {

namespace {

// 2 pi^2 as a 4-byte real.
constexpr float kTwoPiSquared = 19.739208f;
constexpr float kPowersOfTen[] = {1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f, 1000000.0f};

struct TableAtom {
  LabelText label;
  float xyz[3] = {0.0f, 0.0f, 0.0f};
  float occupancy = 0.0f;
  float b = 0.0f;
  float esd[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // x, y, z, occupancy, B
  float beta[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // 11 22 33 12 13 23
  float beta_esd[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// Reads `count` reals after the ten label columns of a labelled record's data; all 0 (and a
// console line) when they do not read.
void ReadLabelledValues(std::string_view keyword, const RecordLine& data, std::string_view layout, float* values,
                        int count) {
  std::fill(values, values + 6, 0.0f);
  std::vector<FieldTarget> targets;
  for (int i = 0; i < count; ++i) targets.emplace_back(values + i);
  if (!ReadFields(data.View(), Layout(layout), std::span<const FieldTarget>(targets))) {
    std::fill(values, values + count, 0.0f);
    WriteConsoleLine(" *** error reading " + std::string(keyword) + " record: " + std::string(data.Trimmed()));
  }
}

// The next labelled record of `keyword` read as six (or one) values; false when none is left.
bool FindLabelledValues(std::string_view keyword, std::string_view layout, float (&values)[6], int count) {
  RecordLine data;
  if (FindRecord(keyword, data) == 0) return false;
  ReadLabelledValues(keyword, data, layout, values, count);
  return true;
}

bool ReadAtom(TableAtom& atom) {
  RecordLine data;
  if (FindRecord("XYZ ", data) == 0) return false;
  int type = 0;
  int site = 0;
  if (!ReadFields(data.View(), Layout("A4,6X,I3,5F9.0,I3"),
                  {&atom.label, &type, &atom.xyz[0], &atom.xyz[1], &atom.xyz[2], &atom.occupancy, &atom.b, &site})) {
    WriteConsoleLine(" *** error reading XYZ  record: " + std::string(data.Trimmed()));
    atom.xyz[0] = atom.xyz[1] = atom.xyz[2] = atom.occupancy = atom.b = 0.0f;
  }
  float values[6];
  if (FindLabelledValues("BISO", "10X,F10.0", values, 1)) atom.b = values[0];
  if (FindLabelledValues("BETA", "10X,6F9.0", values, 6)) std::copy(values, values + 6, atom.beta);
  return true;
}

void ReadAtomEsds(TableAtom& atom) {
  float values[6];
  if (FindLabelledValues("SDXY", "10X,6F9.0", values, 6)) std::copy(values, values + 5, atom.esd);
  if (FindLabelledValues("SDBI", "10X,F10.0", values, 1)) atom.esd[4] = values[0];
  if (FindLabelledValues("SDBE", "10X,6F9.0", values, 6)) std::copy(values, values + 6, atom.beta_esd);
}

// Symmetric 3x3 matrix of six values held as 11 22 33 12 13 23.
float Element(const float* v, int j, int k) {
  static constexpr int kIndex[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  return v[kIndex[j][k]];
}

void ApplyEquivalentB(TableAtom& atom, const TablePhaseValues& phase) {
  if (!phase.cell_known || atom.beta[0] == 0.0f || atom.beta[1] == 0.0f) return;
  float sum = 0.0f;
  float sum_esd = 0.0f;
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) {
      const float g = phase.metric[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
      sum += Element(atom.beta, j, k) * g;
      const float s = Element(atom.beta_esd, j, k) * g;
      sum_esd += s * s;
    }
  }
  atom.b = atom.b + sum * 4.0f / 3.0f;
  const float beq_esd = std::sqrt(sum_esd) * 4.0f / 3.0f;
  atom.esd[4] = std::sqrt(atom.esd[4] * atom.esd[4] + beq_esd * beq_esd);
}

int Scaled(float value, int digits) { return RoundTableInt(value * kPowersOfTen[digits]); }

// How one column of the atom tables shows a value and its e.s.d.: the value times
// 10^scale in `width` columns with `decimals` decimals (an integer field for none), the
// e.s.d. in units of the value's last decimal in `esd_width` columns.
struct EsdColumn {
  int width = 0;
  int decimals = 0;
  int scale = 0;
  int esd_width = 0;
};

// Extra decimals beyond the column's own are given to a value whose non-zero e.s.d. would
// show as 0, at most this many.
constexpr int kMaxExtraDecimals = 8;

// The e.s.d. in units of the `digits`-th decimal, rounded.
int EsdUnits(float esd, int digits) {
  if (digits < static_cast<int>(std::size(kPowersOfTen))) return Scaled(esd, digits);
  return RoundTableInt(static_cast<float>(static_cast<double>(esd) * std::pow(10.0, digits)));
}

// "value(esd)" of a column. A non-zero e.s.d. that rounds to 0 at the column's decimals gets
// as many more decimals as its first significant digit needs, and so does the value; a
// value that then no longer fits its width takes the columns it needs.
std::string ValueAndEsd(float value, float esd, const EsdColumn& column) {
  int decimals = column.decimals;
  if (esd != 0.0f && std::isfinite(esd)) {
    for (int extra = 1; extra <= kMaxExtraDecimals && EsdUnits(esd, column.scale + decimals) == 0; ++extra) {
      decimals = column.decimals + extra;
    }
  }
  const int esd_units = EsdUnits(esd, column.scale + decimals);
  std::string text;
  if (decimals == 0) {
    text = FormatFields(Layout("I" + std::to_string(column.width)), {Scaled(value, column.scale)});
  } else {
    const float shown = column.scale == 0 ? value : value * kPowersOfTen[column.scale];
    for (int width = column.width; width <= 24; ++width) {
      text = FormatFields(Layout("F" + std::to_string(width) + "." + std::to_string(decimals)), {shown});
      if (text.find('*') == std::string::npos && (width == column.width || text.front() == ' ')) break;
    }
  }
  return text + "(" + FormatFields(Layout("I" + std::to_string(column.esd_width)), {esd_units}) + ")";
}

void WriteAtomTable(TablePage& page, const std::vector<TableAtom>& atoms) {
  const int dx = page.coord_digits;
  const int db = page.sof_digits;
  PutTableLine(page, "/,/,' *10**',I1,'      x/a',12X,'y/b',12X,'z/c',11X,'SOF',9X,'B(A**2)',/", {dx});
  const EsdColumn coordinate{9, 0, dx, 4};
  const EsdColumn occupancy = db == 1 ? EsdColumn{8, 3, 0, 3} : EsdColumn{8, 4, 0, 4};
  const EsdColumn b_column = db == 1 ? EsdColumn{6, 1, 0, 1} : EsdColumn{6, 2, 0, 2};
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const TableAtom& a = atoms[i];
    const int number = page.atom_offset + static_cast<int>(i) + 1;
    const bool marked = number >= 1 && number <= kTableMarkedAtoms && page.marks[static_cast<std::size_t>(number)];
    std::string line = FormatFields(Layout("1X,A4,1X,A1"), {a.label, marked ? "*" : " "});
    for (int c = 0; c < 3; ++c) line += ValueAndEsd(a.xyz[c], a.esd[c], coordinate);
    line += ValueAndEsd(a.occupancy, a.esd[3], occupancy);
    line += ValueAndEsd(a.b, a.esd[4], b_column);
    page.text += line;
    page.text += '\n';
  }
}

void WriteAnisotropicTable(TablePage& page, const TablePhaseValues& phase, const std::vector<TableAtom>& atoms) {
  const bool any = std::any_of(atoms.begin(), atoms.end(), [](const TableAtom& a) {
    return std::any_of(a.beta, a.beta + 6, [](float b) { return std::fabs(b) > 0.00001f; });
  });
  if (!any) return;
  const bool u_values = page.aniso_kind == 2;
  std::string expression = u_values ? "exp(-2pi**2(...+U(ij)H(i)H(j)A*(i)A*(j)+...))" : "exp(...-B(ij)H(i)H(j)-...)";
  expression.resize(50, ' ');
  PutTableLine(page, "/,/,' Temperature factor expression : ',A", {expression});
  const char* letter = u_values ? "U" : "b";
  PutTableLine(page, "/,/,' *10**',I1,4X,A1,'11',9X,A1,'22',9X,A1,'33',9X,A1,'12',9X,A1,'13',9X,A1,'23',/",
               {page.aniso_digits, letter, letter, letter, letter, letter, letter});
  const int da = page.aniso_digits;
  const auto& r = phase.reciprocal;
  const float denominators[6] = {kTwoPiSquared * r[0] * r[0], kTwoPiSquared * r[1] * r[1], kTwoPiSquared * r[2] * r[2],
                                 kTwoPiSquared * r[0] * r[1], kTwoPiSquared * r[0] * r[2], kTwoPiSquared * r[1] * r[2]};
  const bool convert = u_values && phase.cell_known;
  for (const TableAtom& a : atoms) {
    if (a.beta[1] == 0.0f && a.beta[2] == 0.0f) continue;
    std::string line = FormatFields(Layout("1X,A4,2X"), {a.label});
    for (int i = 0; i < 6; ++i) {
      float value = a.beta[i];
      float esd = a.beta_esd[i];
      if (convert && denominators[i] != 0.0f) {
        value = value / denominators[i];
        esd = esd / denominators[i];
      }
      line += ValueAndEsd(value, esd, EsdColumn{6, 0, da, 4});
    }
    page.text += line;
    page.text += '\n';
  }
}

}  // namespace

void WriteTableAtoms(TablePage& page, int p) {
  const TablePhaseValues& phase = page.phases[static_cast<std::size_t>(p)];
  int n = phase.atom_count;
  if (n > kMaxAtoms) {
    WriteConsoleLine(" Only the first 500 atoms of phase " + std::to_string(p) + " are listed");
    n = kMaxAtoms;
  }
  std::vector<TableAtom> atoms;
  atoms.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    TableAtom atom;
    if (!ReadAtom(atom)) break;
    atoms.push_back(atom);
  }
  TableAtom spare;
  for (int i = 1; i <= n; ++i) {
    const bool read = i <= static_cast<int>(atoms.size());
    TableAtom& atom = read ? atoms[static_cast<std::size_t>(i - 1)] : spare;
    ReadAtomEsds(atom);
    if (read) ApplyEquivalentB(atom, phase);
  }
  WriteAtomTable(page, atoms);
  WriteAnisotropicTable(page, phase, atoms);
  page.atom_offset += static_cast<int>(atoms.size());
}

}  // namespace torval

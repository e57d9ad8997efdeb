/*
 * Fills the symmetry operators and distance limits of the current phase from the cell in
 * g_geometry_cell. ReadGeometrySymmetry classifies the cell first, because the lattice path needs
 * the crystal system to choose the centring of lattice code 3. It then sets the limits and takes
 * the SPGR record or, without one, the LATT record with its SYMM records. Both paths store the
 * operator count, rotations and translations in g_geometry_operators only once the count is
 * accepted, and report a refusal through status. The listing lines are written along the way, so a
 * refused phase can leave part of its block behind.
 */
#include "distances/geometry_symmetry.h"

#include <cmath>
#include <string>
#include <string_view>

#include "console/console.h"
#include "records/fixed_layout.h"
#include "records/record_table.h"
#include "spacegroup/library_state.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symmetry_records.h"

namespace torval {
namespace {

// Indexed directly by the crystal-system code 1..7; entry 0 only fills the place no code uses.
constexpr std::string_view kSystemNames[] = {"",          "Triclinic",    "Monoclinic", "Orthorhombic",
                                             "Hexagonal", "Rhombohedral", "Tetragonal", "Cubic"};
// Same indexing as kSystemNames, but code 5 reads trigonal here, because the axes are named
// separately on the same line.
constexpr std::string_view kSystemWords[] = {"",          "triclinic", "monoclinic", "orthorhombic",
                                             "hexagonal", "trigonal",  "tetragonal", "cubic"};

// In float the two constants add up to exactly 1, so a translation of 2/3 shifted by 1/3 reduces
// to 0 and not to a value just below 1.
constexpr float kThird = 0.33333331f;
constexpr float kTwoThirds = 0.66666669f;

struct CentringVector {
  std::array<float, 3> t;
  std::string_view text;  // three texts of 4 characters
};
// The order matters: GetCentringTranslations takes runs of neighbouring entries by a 1-based
// start, the three face vectors from 1, the body vector at 4 and the two vectors for hexagonal
// axes from 5.
constexpr CentringVector kCentringVectors[] = {
    {{0.0f, 0.5f, 0.5f}, " 0, 1/2,1/2 "},   {{0.5f, 0.0f, 0.5f}, "1/2, 0, 1/2 "},
    {{0.5f, 0.5f, 0.0f}, "1/2,1/2, 0  "},   {{0.5f, 0.5f, 0.5f}, "1/2,1/2,1/2 "},
    {{kThird, kTwoThirds, kTwoThirds}, "1/3,2/3,2/3 "}, {{kTwoThirds, kThird, kThird}, "2/3,1/3,1/3 "},
};

// A name or word left-justified in a field of `width` characters.
std::string LeftJustified(std::string_view text, std::size_t width) {
  // Longer text is cut as well as shorter text padded, so the columns that follow in a line stay
  // in place.
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// fmod keeps the sign of its argument, hence the added cell for negative results: 1.25 gives 0.25,
// and -0.25 gives 0.75.
float ReduceIntoCell(float t) {
  float r = std::fmod(t, 1.0f);
  if (r < 0.0f) r += 1.0f;
  return r;
}

// Zero means "not given" for dmax and amax, and the defaults are written back into the control
// block. dmax must be settled first, since amax falls back on it: with both at 0, both become 3.0.
// The cell and its reciprocal lengths must already be filled.
void SetSearchLimits() {
  KaldenControl& k = g_kalden_control;
  const GeometryCell& g = g_geometry_cell;
  if (k.dmax == 0.0f) k.dmax = 3.0f;
  if (k.amax == 0.0f) k.amax = k.dmax;
  const float d = k.dmax;
  for (int i = 0; i < 3; ++i) k.axis_bound[i + 1] = d * g.cell[i] * g.reciprocal_length[i];
  k.dmax_squared = d * d;
  k.dmin_squared = k.dmin * k.dmin;
}

// Takes the operators from the space-group library. The symbol is listed before it is normalised,
// so the listing shows it as the record gives it.
void SpaceGroupPath(GeometryForm form, const RecordLine& data, int& status) {
  SymbolText symbol;
  symbol.AssignCut(data.View().substr(0, kSymbolWidth));
  if (form == GeometryForm::kListing) {
    static const Layout kS1("('   Space group symbol: ',A20)");
    WriteGeometryLine("");
    WriteGeometryLine(FormatFields(kS1, {symbol}));
    WriteGeometryLine("");
  }
  NormalizeSpaceGroupSymbol(symbol);
  int count = 0;
  static OperatorTable operators;
  BuildSpaceGroupOperators(symbol, count, operators);
  // This test comes before anything is stored, so a rejected symbol leaves the operators of the
  // previous phase in place.
  if (count < 1 || count > kMaxOperators) {
    status = 1;
    return;
  }
  if (form == GeometryForm::kListing) {
    static OperatorTexts texts;
    SymbolText copy = symbol;
    FormatSymmetryOperators(copy, texts);
    static const Layout kS3("(2X,I3,2X,A)");
    WriteGeometryLine("   The symmetry operations are:");
    WriteGeometryLine("");
    for (int op = 1; op <= count; ++op) {
      WriteGeometryLine(FormatFields(kS3, {op, "'" + texts[op].Str() + "'"}));
    }
  }
  GeometryOperators& o = g_geometry_operators;
  o.operator_count = count;
  for (int op = 1; op <= count; ++op) {
    for (int j = 1; j <= 3; ++j) {
      // The library's row is flat with 1-based places, four to each coordinate: three rotation
      // terms, then the translation. For j = 2 the rotation is at 5..7 and the translation at 8.
      for (int i = 1; i <= 3; ++i) o.rotation[op][j][i] = operators[op][(j - 1) * 4 + i];
      o.translation[op][j] = operators[op][(j - 1) * 4 + 4];
    }
  }
}

// Builds the operators from the SYMM records, then adds the inverted ones if the lattice is
// centric, then one shifted block for each centring vector. This order fixes the operator numbers.
void LatticePath(GeometryForm form, const RecordLine& data, int& status) {
  GeometryOperators& o = g_geometry_operators;
  const bool listing = form == GeometryForm::kListing;
  const std::string_view lattice_text = data.View().substr(0, 70);
  if (listing) {
    static const Layout kL1("('   Lattice record =   ',A70)");
    WriteGeometryLine(FormatFields(kL1, {lattice_text}));
    WriteGeometryLine("");
  }
  int word = 0;
  int lattice = 0;
  ParseLatticeRecord(lattice_text, word, lattice);
  // The parsed word is 1 for a non-centrosymmetric lattice, so centric is 0 there and nonzero
  // where inversion has to be added.
  const int centric = word - 1;
  int centring_count = 0;
  std::array<std::array<float, 4>, 4> centring{};
  GetCentringTranslations(form, o.crystal_system, lattice, centring, centring_count);
  if (listing) {
    WriteGeometryLine(centric == 0 ? "   Non-centrosymmetric" : "   Centrosymmetric");
    WriteGeometryLine("");
  }

  // The operators are built in a table of their own and copied when they fit, so that a
  // refused phase leaves the table of the previous phase untouched.
  static std::array<std::array<std::array<float, 4>, 4>, kMaxOperators + 1> rotation;
  static std::array<std::array<float, 4>, kMaxOperators + 1> translation;
  static const Layout kL5("(10X,A70)");
  RecordLine symm;
  FoundRecord record;
  int n = 0;
  bool found = FindRecord("SYMM", symm, record) == 1;
  while (found) {
    ++n;
    const std::string_view text = symm.View().substr(0, 70);
    if (listing) WriteGeometryLine(FormatFields(kL5, {text}));
    SymmetryRowValues numerator{}, denominator{}, xc{}, yc{}, zc{};
    // An operator with a piece that does not read or a number that is not finite is named there
    // and refuses the phase: its structure without it, or with what reads of it, is another.
    if (ParseSymmetryOperator(text, numerator, denominator, xc, yc, zc) != 0) {
      WriteConsoleLine(" " + record.Text() + ": not a symmetry operator");
      status = 1;
      return;
    }
    for (int j = 1; j <= 3; ++j) {
      rotation[n][j][1] = xc[j - 1];
      rotation[n][j][2] = yc[j - 1];
      rotation[n][j][3] = zc[j - 1];
      const float den = denominator[j - 1];
      // A denominator of 0 means the numerator is the whole translation, which also avoids a
      // division by zero; 1 over 4 gives 0.25.
      translation[n][j] = den == 0.0f ? numerator[j - 1] : numerator[j - 1] / den;
    }
    found = FindRecord("SYMM", symm, record) == 1;
    // The table has kMaxOperators + 1 rows with row 0 unused, so reading stops here before n could
    // pass its end.
    if (n == kMaxOperators) break;
  }
  const int inverted = centric != 0 ? 2 * n : n;
  // Each centring vector repeats the whole inverted set: 4 records with a centre and 3 vectors
  // give inverted = 8 and total = 32.
  const int total = (centring_count + 1) * inverted;
  // The total is checked before the expansion below writes anything, because those loops rely on
  // every target row existing.
  if (total > kMaxOperators) {
    static const Layout kTooMany("(' Too many symmetry operations:',I6,' (at most',I4,')')");
    WriteConsoleLine(FormatFields(kTooMany, {total, kMaxOperators}));
    status = 1;
    return;
  }
  if (centric != 0) {
    for (int k = 1; k <= n; ++k) {
      for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 3; ++i) rotation[n + k][j][i] = -rotation[k][j][i];
        translation[n + k][j] = translation[k][j];
      }
    }
  }
  for (int c = 1; c <= centring_count; ++c) {
    for (int k = 1; k <= inverted; ++k) {
      // Block 0 is the set itself and block c holds its copies shifted by vector c. With inverted
      // = 8, operator 3 has its first centred copy at 11.
      const int target = c * inverted + k;
      rotation[target] = rotation[k];
      // Only the centred copies are brought into the cell: 0.5 + 0.5 becomes 0, while translations
      // in block 0 stay as they were read.
      for (int j = 1; j <= 3; ++j) translation[target][j] = ReduceIntoCell(translation[k][j] + centring[c][j]);
    }
  }
  o.lattice_code = lattice;
  o.centric = centric;
  o.centring_count = centring_count;
  o.centring = centring;
  o.operator_count = total;
  for (int k = 1; k <= total; ++k) {
    o.rotation[k] = rotation[k];
    o.translation[k] = translation[k];
  }
  if (listing) {
    static const Layout kL6("(I6,' Symmetry records read')");
    static const Layout kL7("(I6,' Symmetry operations generated')");
    WriteGeometryLine("");
    WriteGeometryLine(FormatFields(kL6, {n}));
    WriteGeometryLine("");
    WriteGeometryLine(FormatFields(kL7, {total}));
    WriteGeometryLine("");
  }
}

}  // namespace

int ClassifyGeometryCell(const std::array<float, 6>& cell) {
  const float a = cell[0], b = cell[1], c = cell[2], alpha = cell[3], beta = cell[4], gamma = cell[5];
  int system = 0;
  if (a == b) {
    system = kTetragonal;
    if (gamma == 120.0f) system = kHexagonal;
    if (c == b) {
      system = kRhombohedral;
      if (alpha == 90.0f) system = kCubic;
    }
  } else {
    system = kTriclinic;
    if (alpha == 90.0f) system = kMonoclinic;
    if (alpha == 90.0f && beta == 90.0f && gamma == 90.0f) system = kOrthorhombic;
  }
  return system;
}

// Rows 1..count of centring are written and the others left as they are, so callers must go by
// count.
void GetCentringTranslations(GeometryForm form, int crystal_system, int lattice_code,
                             std::array<std::array<float, 4>, 4>& centring, int& count) {
  count = 0;
  const bool listing = form == GeometryForm::kListing;
  // A code outside 1..7 is treated as triclinic, which also keeps the index into kSystemWords in
  // range.
  const int system = (crystal_system >= 1 && crystal_system <= 7) ? crystal_system : kTriclinic;
  if (listing) {
    std::string_view word = kSystemWords[system];
    if (system == kHexagonal && lattice_code == 3) word = "trigonal";
    std::string_view axes = "            ";
    if (system == kHexagonal) axes = "   hexagonal";
    if (system == kRhombohedral) axes = "rhombohedral";
    const std::string_view suffix = (system == kHexagonal || system == kRhombohedral) ? "axes" : "    ";
    static const Layout kL2("(3X,'Crystal system =',1X,A12,4X,A12,A4)");
    WriteGeometryLine(FormatFields(kL2, {LeftJustified(word, 12), axes, suffix}));
  }
  int first = 0;  // first vector of the table, 1-based; 0 for none
  switch (lattice_code) {
    case 2: count = 1, first = 4; break;
    case 3:
      // Code 3 adds vectors only on hexagonal axes; on rhombohedral axes the cell is already
      // primitive and count stays 0.
      if (system == kHexagonal) count = 2, first = 5;
      break;
    case 4: count = 3, first = 1; break;
    case 5: count = 1, first = 1; break;
    case 6: count = 1, first = 2; break;
    case 7: count = 1, first = 3; break;
    default: break;
  }
  for (int c = 1; c <= count; ++c) {
    // Both first and c start at 1 while the table starts at 0, hence the -2: code 2 has first = 4,
    // so c = 1 reads index 3, the body centre.
    for (int j = 1; j <= 3; ++j) centring[c][j] = kCentringVectors[first + c - 2].t[j - 1];
  }
  if (!listing) return;
  std::string line = "   Unitcell =  ";
  if (count > 0) {
    // A count above 0 occurs only for codes 2..7, so the index stays inside the letters.
    line += "PIRFABC"[lattice_code - 1];
    line += "-centered   ";
    for (int c = 1; c <= count; ++c) {
      line += "     ";
      line += kCentringVectors[first + c - 2].text;
    }
  } else if (lattice_code == 3) {
    line += "Rhombohedral";
  } else {
    line += "Primitive";
  }
  WriteGeometryLine(line);
}

void ReadGeometrySymmetry(GeometryForm form, int& status) {
  status = 0;
  GeometryOperators& o = g_geometry_operators;
  // This must come before LatticePath, which passes crystal_system on to GetCentringTranslations.
  o.crystal_system = ClassifyGeometryCell(g_geometry_cell.cell);
  SetSearchLimits();
  if (form == GeometryForm::kListing) {
    static const Layout kA3("(3X,A15)");
    WriteGeometryLine("");
    WriteGeometryLine("   Symmetry information");
    WriteGeometryLine("   ====================");
    WriteGeometryLine("");
    WriteGeometryLine(FormatFields(kA3, {LeftJustified(kSystemNames[o.crystal_system], 15)}));
    WriteGeometryLine("");
  }
  RecordLine data;
  if (FindRecord("SPGR", data) == 1) {
    // SPGR takes precedence: LATT is looked for only when no SPGR record is found.
    SpaceGroupPath(form, data, status);
  } else if (FindRecord("LATT", data) == 1) {
    LatticePath(form, data, status);
  } else {
    WriteConsoleLine("LATT or SPGR missing");
    status = 1;
  }
}

}  // namespace torval

/*
 * Turns a space-group symbol into symmetry operators and their x,y,z texts, and names a crystal
 * system from cell constants. The symbol is upper-cased and parsed, its generators are expanded
 * into g_library_operators, and the result is copied to the caller's table. Parsing must come
 * before expansion, which works from the shared library state, so two builds must not overlap.
 */
#include "spacegroup/spacegroup_library.h"

#include <cmath>
#include <numeric>
#include <string>

#include "console/console.h"
#include "records/fixed_layout.h"
#include "records/text_utils.h"
#include "spacegroup/operator_generation.h"
#include "spacegroup/symbol_interpreter.h"

namespace torval {
namespace {

// Writes the reason of a refusal, with the symbol, on the console.
class ConsoleSymbolReporter final : public SymbolReporter {
 public:
  explicit ConsoleSymbolReporter(const SymbolText& symbol) : symbol_(symbol) {}
  void Refused(std::string_view reason) override {
    WriteConsoleLine(FormatFreeList({reason, ": ", symbol_.Trimmed()}));
  }

 private:
  // Held by reference, so the symbol must outlive the reporter and is printed as it stands at the
  // refusal.
  const SymbolText& symbol_;
};

}  // namespace

void BuildSpaceGroupOperators(SymbolText& symbol, int& count, OperatorTable& operators) {
  count = 0;
  for (int i = 0; i < kSymbolWidth; ++i) UpperCaseChar(symbol[i]);
  int status = 0;
  ConsoleSymbolReporter reporter(symbol);
  ParseSpaceGroupSymbol(symbol, status, &reporter);
  if (status != 0) {
    static const Layout kErrorLine("(A,I5)");
    WriteConsoleLine(FormatFields(kErrorLine, {" Spacegroup error = ", status}));
    // Other non-zero statuses are reported, but the build goes on to the expansion.
    if (status == kSymbolBadCharacter || status == kSymbolRejected) return;
  }
  status = 0;
  ExpandGeneratorsToOperators(status);
  // After a failure the library lists still hold an earlier result, so nothing is copied and count
  // stays 0.
  if (status != kGenerationOk) {
    WriteConsoleLine(FormatFreeList({" SPGP-ERR = ", status}));
    WriteConsoleLine(FormatFreeList({" SPACEGROUP PROBLEMS"}));
    return;
  }
  count = g_library_operators.operator_count;
  for (int n = 1; n <= count; ++n) operators[static_cast<std::size_t>(n)] = g_library_operators.operators[static_cast<std::size_t>(n)];
}

// Writes a sign and then a listed fraction, so -0.3333 gives "-1/3". With no match only the sign
// is written and the other characters keep what they held; OperatorToText therefore passes a new
// field and takes a lone sign as the cue for TwelfthsText.
void FormatSymmetryFraction(float t, FractionField& field) {
  if (std::fabs(t) <= 0.01f) {
    field.Assign("");
    return;
  }
  field[0] = t < -0.01f ? '-' : '+';
  struct Fraction {
    float value;
    const char* text;
  };
  static constexpr Fraction kFractions[] = {{0.16667f, "1/6"}, {0.25f, "1/4"}, {0.33333f, "1/3"}, {0.5f, "1/2"},
                                            {0.66667f, "2/3"}, {0.75f, "3/4"}, {0.83333f, "5/6"}};
  const float magnitude = std::fabs(t);
  for (const Fraction& f : kFractions) {
    if (std::fabs(f.value - magnitude) < 0.01f) {
      for (int k = 0; k < 3; ++k) field[k + 1] = f.text[k];
      return;
    }
  }
}

namespace {

// A translation that matches none of the listed fractions, as its reduced fraction of twelfths.
std::string TwelfthsText(float t) {
  // 0.41667 gives n = 5 and g = 1, hence "5/12"; a translation of 1 gives n = g = 12, hence "1".
  const long n = std::lround(std::fabs(static_cast<double>(t)) * 12.0);
  if (n == 0) return "";
  const long g = std::gcd(n, 12L);
  if (12 / g == 1) return std::to_string(n / g);
  return std::to_string(n / g) + "/" + std::to_string(12 / g);
}

}  // namespace

std::string OperatorToText(const std::array<float, kOperatorNumbers + 1>& op) {
  std::string text;
  for (int row = 0; row < 3; ++row) {
    std::string terms;
    for (int k = 0; k < 3; ++k) {
      const float c = op[static_cast<std::size_t>(4 * row + k + 1)];
      // Just the sign of a coefficient is written, not its size: a row -1, 1, 0, 0.5 becomes
      // "-x+y+1/2".
      if (c == 0.0f) continue;
      terms += c < 0.0f ? '-' : '+';
      terms += static_cast<char>('x' + k);
    }
    if (!terms.empty() && terms[0] == '+') terms.erase(0, 1);
    text += terms;
    const float t = op[static_cast<std::size_t>(4 * row + 4)];
    if (t != 0.0f) {
      FractionField field;
      FormatSymmetryFraction(t, field);
      std::string piece(field.Trimmed());
      if (piece.size() == 1) piece += TwelfthsText(t);
      text += piece;
    }
    if (row < 2) text += ',';
  }
  return text;
}

int FormatSymmetryOperators(SymbolText& symbol, OperatorTexts& texts) {
  NormalizeSpaceGroupSymbol(symbol);
  // One table serves every call, so calls must not run at the same time.
  static OperatorTable operators;
  int count = 0;
  BuildSpaceGroupOperators(symbol, count, operators);
  if (count < 1) {
    // The whole list is filled with the identity, so the returned 0 is what tells a failure from a
    // real result.
    for (int n = 1; n <= kMaxOperators; ++n) texts[static_cast<std::size_t>(n)].Assign("x,y,z");
    return 0;
  }
  for (int n = 1; n <= count; ++n) {
    texts[static_cast<std::size_t>(n)].AssignCut(OperatorToText(operators[static_cast<std::size_t>(n)]));
  }
  return count;
}

void GetCrystalSystemFromCell(const std::array<float, 6>& cell, CrystalSystemWord& word) {
  const float a = cell[0], b = cell[1], c = cell[2];
  const float alpha = cell[3], beta = cell[4], gamma = cell[5];
  const char* name = "Triclinic";
  // Lengths and angles are compared exactly: a = 5.001 and b = 5 with three right angles gives
  // Orthorhombic. Later tests override earlier ones, so c equal to b replaces Hexagonal even when
  // gamma is 120.
  if (a == b) {
    name = "Tetragonal";
    if (gamma == 120.0f) name = "Hexagonal";
    if (c == b) {
      name = "Rhombohedral";
      if (alpha == 90.0f) name = "Cubic";
    }
  } else if (alpha == 90.0f && beta == 90.0f && gamma == 90.0f) {
    name = "Orthorhombic";
  } else if ((alpha == 90.0f && beta == 90.0f) || (alpha == 90.0f && gamma == 90.0f) || (beta == 90.0f && gamma == 90.0f)) {
    name = "Monoclinic";
  }
  word.Assign(name);
}

}  // namespace torval

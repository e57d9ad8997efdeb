/*
 * Expands a Hall space-group symbol into the texts of its symmetry operators. The symbol is split
 * into an optional bracketed change of basis, a lattice letter with an optional minus sign, and
 * one to four matrix symbols, which become a list of generators. Products of these are collected
 * in a set until it is closed, then carried to the new basis and written as text. The arithmetic
 * is in integers, with translations in 24ths reduced to one cell, so equal operators compare
 * equal. Whatever does not read ends the work with a reason.
 */
#include "spacegroup/hall_symbol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "records/text_utils.h"
#include "spacegroup/library_state.h"
#include "spacegroup/spacegroup_library.h"
#include "spacegroup/symmetry_records.h"

namespace torval {

namespace {

// Translations in 24ths of a cell edge, 0 to 23.
constexpr int kDenominator = 24;

using Rotation = std::array<int, 9>;

// Rotation by rows and translation in 24ths. The defaulted comparison serves the std::set of the
// group and recognises duplicates only because translations are kept wrapped to 0 to 23.
struct SeitzOperator {
  Rotation r{};
  std::array<int, 3> t{};
  auto operator<=>(const SeitzOperator&) const = default;
};

constexpr Rotation kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The remainder of a negative number is negative in C++, hence the second step: -6 becomes 18, and
// 30 becomes 6.
int Wrap(int t) { return ((t % kDenominator) + kDenominator) % kDenominator; }

// The product applies b first and then a: the rotation is Ra * Rb and the translation ta + Ra *
// tb, wrapped into the cell. The order matters, as rotations do not commute in general.
SeitzOperator Multiply(const SeitzOperator& a, const SeitzOperator& b) {
  SeitzOperator c;
  for (std::size_t i = 0; i < 3; ++i) {
    int t = a.t[i];
    for (std::size_t j = 0; j < 3; ++j) {
      int sum = 0;
      for (std::size_t k = 0; k < 3; ++k) sum += a.r[3 * i + k] * b.r[3 * k + j];
      c.r[3 * i + j] = sum;
      t += a.r[3 * i + j] * b.t[j];
    }
    c.t[i] = Wrap(t);
  }
  return c;
}

// The rotation of order n about z (n = 1, 2, 3, 4, 6).
Rotation RotationAboutZ(int n) {
  // Orders 3 and 6 are written for hexagonal axes, which keeps the elements integers: order 3
  // takes x,y,z to -y,x-y,z. Order 1 falls to the default.
  switch (n) {
    case 2: return {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    case 3: return {0, -1, 0, 1, -1, 0, 0, 0, 1};
    case 4: return {0, -1, 0, 1, 0, 0, 0, 0, 1};
    case 6: return {1, -1, 0, 1, 0, 0, 0, 0, 1};
    default: return kIdentity;
  }
}

// The rotation about z carried to the axis x (shift 2) or y (shift 1) by a cyclic change of
// the axes.
Rotation Permuted(const Rotation& z, std::size_t shift) {
  Rotation r{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Rows and columns move together, so the z row and column land on the wanted axis. Shift 2
    // turns the fourfold -y,x,z into x,-z,y, the fourfold about x.
    for (std::size_t j = 0; j < 3; ++j) r[3 * i + j] = z[3 * ((i + shift) % 3) + (j + shift) % 3];
  }
  return r;
}

// The twofold rotations about the face diagonals ' and " relative to the axis before them.
Rotation DiagonalTwofold(char axis, char previous) {
  // The axis before decides the plane of the diagonal. After z, which is the default case, ' gives
  // -y,-x,-z and " gives y,x,-z.
  const bool prime = axis == '\'';
  switch (previous) {
    case 'x':
      return prime ? Rotation{-1, 0, 0, 0, 0, -1, 0, -1, 0} : Rotation{-1, 0, 0, 0, 0, 1, 0, 1, 0};
    case 'y':
      return prime ? Rotation{0, 0, -1, 0, -1, 0, -1, 0, 0} : Rotation{0, 0, 1, 0, -1, 0, 1, 0, 0};
    default:
      return prime ? Rotation{0, -1, 0, -1, 0, 0, 0, 0, -1} : Rotation{0, 1, 0, 1, 0, 0, 0, 0, -1};
  }
}

// The centring translations of a lattice letter (in 24ths), the origin first; empty for a
// letter that names no lattice.
std::vector<std::array<int, 3>> Centring(char lattice) {
  // Halves are 12, thirds 8 and 16: the R setting adds 2/3,1/3,1/3 and 1/3,2/3,2/3. The caller
  // refuses the symbol on an empty list.
  switch (lattice) {
    case 'P': return {{0, 0, 0}};
    case 'A': return {{0, 0, 0}, {0, 12, 12}};
    case 'B': return {{0, 0, 0}, {12, 0, 12}};
    case 'C': return {{0, 0, 0}, {12, 12, 0}};
    case 'I': return {{0, 0, 0}, {12, 12, 12}};
    case 'R': return {{0, 0, 0}, {16, 8, 8}, {8, 16, 16}};
    case 'S': return {{0, 0, 0}, {8, 8, 16}, {16, 16, 8}};
    case 'T': return {{0, 0, 0}, {8, 16, 8}, {16, 8, 16}};
    case 'F': return {{0, 0, 0}, {0, 12, 12}, {12, 0, 12}, {12, 12, 0}};
    default: return {};
  }
}

// One matrix symbol, its position in the symbol (0 to 3) and the order and axis of the one
// before it. False with `reason` when it does not read.
bool ReadMatrixSymbol(std::string_view word, std::size_t position, int& previous_order, char& previous_axis,
                      SeitzOperator& op, std::string& reason) {
  std::size_t i = 0;
  // The word must not be empty; BlankSeparatedWords supplies it.
  const bool improper = word[0] == '-';
  if (improper) ++i;
  const auto refuse = [&](std::string_view why) {
    reason = std::string(why) + " in matrix symbol '" + std::string(word) + "'";
    return false;
  };
  if (i >= word.size() || std::string_view("12346").find(word[i]) == std::string_view::npos) {
    return refuse("no rotation order 1, 2, 3, 4 or 6");
  }
  const int order = word[i] - '0';
  ++i;
  char axis = ' ';
  int screw = 0;
  std::array<int, 3> t{};
  for (; i < word.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    if (std::string_view("xyz'\"*").find(c) != std::string_view::npos) {
      if (axis != ' ') return refuse("two axes");
      axis = c;
    } else if (c >= '1' && c <= '5') {
      // A digit after the order is a screw part, allowed once and below the order: 31 and 65 pass,
      // 22 is refused. This also keeps order 1 free of a screw part.
      if (screw != 0 || c - '0' >= order) return refuse("a screw part that does not fit the order");
      screw = c - '0';
    } else {
      // The letters run parallel to kShifts: a, b, c are half an edge, n half of all three, u, v,
      // w a quarter and d a quarter of all three. Several letters add up, so uv gives 6,6,0.
      static constexpr std::string_view kLetters = "abcnuvwd";
      static constexpr std::array<std::array<int, 3>, 8> kShifts{{
          {12, 0, 0}, {0, 12, 0}, {0, 0, 12}, {12, 12, 12}, {6, 0, 0}, {0, 6, 0}, {0, 0, 6}, {6, 6, 6}}};
      const std::size_t k = kLetters.find(c);
      if (k == std::string_view::npos) return refuse(std::string("the character '") + word[i] + "'");
      for (std::size_t j = 0; j < 3; ++j) t[j] += kShifts[k][j];
    }
  }
  // An axis left out follows from the position and the order before. In "P 4 2 3" the 4 is about
  // z, the 2 about x and the 3 about the body diagonal; in "P 6 2" the 2 is about the diagonal '.
  // Order 1 needs no axis, and other cases must name theirs.
  if (axis == ' ') {
    if (position == 0) {
      axis = 'z';
    } else if (position == 1 && order == 2 && (previous_order == 2 || previous_order == 4)) {
      axis = 'x';
    } else if (position == 1 && order == 2 && (previous_order == 3 || previous_order == 6)) {
      axis = '\'';
    } else if (position == 2 && order == 3) {
      axis = '*';
    } else if (order != 1) {
      return refuse("no axis");
    }
  }
  Rotation r = kIdentity;
  switch (axis) {
    case 'x': r = Permuted(RotationAboutZ(order), 2); break;
    case 'y': r = Permuted(RotationAboutZ(order), 1); break;
    case 'z': r = RotationAboutZ(order); break;
    case '*':
      if (order != 3) return refuse("an axis * of an order other than 3");
      // The threefold about the body diagonal takes x,y,z to z,x,y.
      r = {0, 0, 1, 1, 0, 0, 0, 1, 0};
      break;
    case '\'':
    case '"':
      if (order != 2) return refuse("a diagonal axis of an order other than 2");
      r = DiagonalTwofold(axis, previous_axis);
      break;
    default: break;
  }
  if (screw != 0) {
    const std::size_t along = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : 3;
    if (along == 3) return refuse("a screw part about a diagonal axis");
    // The screw part is screw/order of the edge along the axis: 31 gives 8, 41 gives 6 and 65
    // gives 20. The division is exact because 24 is a multiple of every order accepted here.
    t[along] += screw * kDenominator / order;
  }
  if (improper) {
    // The inversion changes the sign of the rotation alone; the translation stays as written.
    for (int& v : r) v = -v;
  }
  op.r = r;
  for (std::size_t j = 0; j < 3; ++j) op.t[j] = Wrap(t[j]);
  previous_order = order;
  // Diagonal axes do not replace the remembered axis, so a later ' or " still refers to the last
  // of x, y or z.
  if (axis == 'x' || axis == 'y' || axis == 'z') previous_axis = axis;
  return true;
}

// The change of basis of the text between the brackets: three numbers in twelfths, or an
// operator x,y,z whose rotation has determinant ±1. False when it does not read.
bool ReadChangeOfBasis(std::string_view text, SeitzOperator& v) {
  v = SeitzOperator{kIdentity, {0, 0, 0}};
  // A letter x, y or z marks the operator form; without one the text must be three whole numbers,
  // which set only the translation and leave the identity rotation.
  if (text.find_first_of("xyzXYZ") == std::string_view::npos) {
    const std::vector<std::string> words = BlankSeparatedWords(text);
    if (words.size() != 3) return false;
    for (std::size_t j = 0; j < 3; ++j) {
      int n = 0;
      const char* first = words[j].data();
      const char* last = first + words[j].size();
      // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over.
      if (*first == '+') ++first;
      const auto [end, error] = std::from_chars(first, last, n);
      if (error != std::errc() || end != last || n < -100 || n > 100) return false;
      // Twelfths to 24ths: 1 becomes 2, and -1 becomes 22 after wrapping.
      v.t[j] = Wrap(2 * n);
    }
    return true;
  }
  // A piece that does not read makes it another change of basis: refused, as it stands.
  SymmetryRowValues num, den, xc, yc, zc;
  std::string problem;
  if (ParseSymmetryOperator(text, num, den, xc, yc, zc, &problem) != 0) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    v.r[3 * i] = static_cast<int>(std::lround(xc[i]));
    v.r[3 * i + 1] = static_cast<int>(std::lround(yc[i]));
    v.r[3 * i + 2] = static_cast<int>(std::lround(zc[i]));
    // The fraction is rounded to the nearest 24th: 1/4 gives 6 and 1/8 gives 3. A zero denominator
    // stands for no translation.
    v.t[i] = den[i] != 0.0f ? Wrap(static_cast<int>(std::lround(kDenominator * num[i] / den[i]))) : 0;
  }
  const Rotation& m = v.r;
  const int det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                  m[2] * (m[3] * m[7] - m[4] * m[6]);
  // A determinant of 1 or -1 is what lets Inverse stay in whole numbers.
  return det == 1 || det == -1;
}

// The inverse of an operator whose rotation has determinant ±1.
SeitzOperator Inverse(const SeitzOperator& v) {
  const Rotation& m = v.r;
  const int det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                  m[2] * (m[3] * m[7] - m[4] * m[6]);
  SeitzOperator inv;
  // Adjugate divided by the determinant; for 1 and -1, multiplying by it is the same as dividing.
  inv.r = {(m[4] * m[8] - m[5] * m[7]) * det, (m[2] * m[7] - m[1] * m[8]) * det, (m[1] * m[5] - m[2] * m[4]) * det,
           (m[5] * m[6] - m[3] * m[8]) * det, (m[0] * m[8] - m[2] * m[6]) * det, (m[2] * m[3] - m[0] * m[5]) * det,
           (m[3] * m[7] - m[4] * m[6]) * det, (m[1] * m[6] - m[0] * m[7]) * det, (m[0] * m[4] - m[1] * m[3]) * det};
  for (std::size_t i = 0; i < 3; ++i) {
    int t = 0;
    // The inverse translation is minus the inverse rotation applied to the translation, so that
    // both multiply to the identity.
    for (std::size_t j = 0; j < 3; ++j) t -= inv.r[3 * i + j] * v.t[j];
    inv.t[i] = Wrap(t);
  }
  return inv;
}

}  // namespace

// On success `texts` holds the whole group, centring copies included. On failure it is empty and
// `reason` quotes the symbol.
bool HallSymbolOperators(std::string_view symbol, std::vector<std::string>& texts, std::string& reason) {
  texts.clear();
  reason.clear();
  const auto refuse = [&](std::string why) {
    reason = "Hall symbol '" + std::string(symbol) + "' not read: " + why;
    return false;
  };
  std::string_view main = symbol;
  SeitzOperator basis{kIdentity, {0, 0, 0}};
  bool basis_given = false;
  const std::size_t open = symbol.find('(');
  if (open != std::string_view::npos) {
    const std::size_t close = symbol.find(')', open);
    if (close == std::string_view::npos || symbol.find_first_not_of(" \t", close + 1) != std::string_view::npos) {
      return refuse("the change of basis is not closed by ')' at the end");
    }
    if (!ReadChangeOfBasis(symbol.substr(open + 1, close - open - 1), basis)) {
      return refuse("the change of basis does not read");
    }
    basis_given = true;
    main = symbol.substr(0, open);
  }
  const std::vector<std::string> words = BlankSeparatedWords(main);
  if (words.empty()) return refuse("it is blank");
  std::string lattice = words[0];
  const bool centric = lattice[0] == '-';
  // After the minus sign exactly one letter must remain, so a lone "-" is refused as well.
  if (centric) lattice.erase(0, 1);
  if (lattice.size() != 1) return refuse("no lattice letter");
  const std::vector<std::array<int, 3>> centring =
      Centring(static_cast<char>(std::toupper(static_cast<unsigned char>(lattice[0]))));
  if (centring.empty()) return refuse("no lattice letter");
  if (words.size() < 2 || words.size() > 5) return refuse("one to four matrix symbols are needed");

  std::vector<SeitzOperator> generators;
  for (const auto& c : centring) generators.push_back({kIdentity, c});
  if (centric) generators.push_back({{-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}});
  // These two carry the order and axis from one matrix symbol to the next, so the words must be
  // read from left to right.
  int previous_order = 0;
  char previous_axis = 'z';
  for (std::size_t w = 1; w < words.size(); ++w) {
    SeitzOperator op;
    std::string why;
    if (!ReadMatrixSymbol(words[w], w - 1, previous_order, previous_axis, op, why)) return refuse(why);
    generators.push_back(op);
  }

  // The group: products of the generators until nothing new comes.
  std::set<SeitzOperator> group{{kIdentity, {0, 0, 0}}};
  std::vector<SeitzOperator> work(group.begin(), group.end());
  // `work` grows inside the loop, so it is walked by index: push_back could invalidate iterators.
  // Each operator found is multiplied once by all generators, and the loop ends when no product is
  // new. The limit counts centring copies too, and also stops generators that would never close.
  for (std::size_t i = 0; i < work.size(); ++i) {
    for (const SeitzOperator& g : generators) {
      const SeitzOperator product = Multiply(g, work[i]);
      if (group.insert(product).second) {
        if (static_cast<int>(group.size()) > kMaxOperators) {
          return refuse("it generates more than " + std::to_string(kMaxOperators) + " operators");
        }
        work.push_back(product);
      }
    }
  }
  const SeitzOperator inverse = Inverse(basis);
  for (SeitzOperator op : group) {
    // Conjugation by the basis, V * op * V^-1. For a shift of 1/12 along z, the inversion at the
    // origin gets a translation of 4/24, that is -z+1/6.
    if (basis_given) op = Multiply(Multiply(basis, op), inverse);
    // The row counts from 1: element 0 stays unused, and each group of four holds three rotation
    // numbers and the translation as a fraction of the edge. The texts come in the sorted order of
    // the set, so the identity need not be first.
    std::array<float, kOperatorNumbers + 1> row{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) row[4 * i + j + 1] = static_cast<float>(op.r[3 * i + j]);
      row[4 * i + 4] = static_cast<float>(op.t[i]) / static_cast<float>(kDenominator);
    }
    texts.push_back(OperatorToText(row));
  }
  return true;
}

}  // namespace torval

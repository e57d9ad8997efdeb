// The 230 space-group types in their standard settings, as an independent reference wrote them
// (tests/data/spacegroup/reference_230.txt, from tools/make_spacegroup_reference.py).
#pragma once

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torval::test {

using OperatorKey = std::array<int, 12>;  // rotation row by row, then translations in twelfths

struct ReferenceType {
  int number = 0;
  int order = 0;
  int laue = 0;
  int unique_axis = 0;
  int laue_class = 0;
  int centro = 0;
  std::string symbol;
  std::vector<OperatorKey> operators;
};

inline std::vector<ReferenceType> LoadSpaceGroupReference() {
  std::vector<ReferenceType> types;
  std::ifstream in(DataPath("spacegroup/reference_230.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "TYPE") {
      ReferenceType t;
      fields >> t.number >> t.order >> t.laue >> t.unique_axis >> t.laue_class >> t.centro;
      std::getline(fields, t.symbol);
      t.symbol.erase(0, t.symbol.find_first_not_of(' '));
      types.push_back(t);
    } else if (tag == "OP" && !types.empty()) {
      OperatorKey k{};
      for (int& v : k) fields >> v;
      types.back().operators.push_back(k);
    }
  }
  return types;
}

// One of the 530 Hall settings (tests/data/spacegroup/settings_530.txt, written by
// tools/make_spacegroup_settings.py): the symbols that must give it, the symbols that must be
// refused, and its operators modulo lattice translations, sorted.
struct ReferenceSetting {
  int hall = 0;
  int number = 0;
  std::string choice;
  int order = 0;
  int laue = 0;
  int unique_axis = 0;
  int centro = 0;
  std::vector<std::string> symbols;
  std::vector<std::string> refused;         // e glides
  std::vector<std::string> origin1_symbols;  // origin choice 1: the text names choice 2
  std::vector<OperatorKey> operators;
};

inline std::vector<ReferenceSetting> LoadSpaceGroupSettings() {
  std::vector<ReferenceSetting> settings;
  std::ifstream in(DataPath("spacegroup/settings_530.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "SETTING") {
      ReferenceSetting s;
      fields >> s.hall >> s.number >> s.choice >> s.order >> s.laue >> s.unique_axis >> s.centro;
      settings.push_back(s);
      continue;
    }
    if (settings.empty()) continue;
    ReferenceSetting& s = settings.back();
    if (tag == "OP") {
      OperatorKey k{};
      for (int& v : k) fields >> v;
      s.operators.push_back(k);
      continue;
    }
    std::string text;
    std::getline(fields, text);
    text.erase(0, text.find_first_not_of(' '));
    if (tag == "SYMBOL") s.symbols.push_back(text);
    if (tag == "REFUSED") s.refused.push_back(text);
    if (tag == "ORIGIN1") s.origin1_symbols.push_back(text);
  }
  return settings;
}

// The key of an operator given as 12 numbers R11 R12 R13 t1 R21 ... t3 (indexed from 1).
template <typename Row>
OperatorKey OperatorKeyOf(const Row& op) {
  OperatorKey k{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      k[static_cast<std::size_t>(3 * row + col)] = static_cast<int>(std::lround(op[static_cast<std::size_t>(4 * row + col + 1)]));
    }
    const long t = std::lround(op[static_cast<std::size_t>(4 * row + 4)] * 12.0f);
    k[static_cast<std::size_t>(9 + row)] = static_cast<int>(((t % 12) + 12) % 12);
  }
  return k;
}

}  // namespace torval::test

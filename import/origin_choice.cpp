#include "import/origin_choice.h"

#include <string_view>

#include "records/text_utils.h"

namespace torval {

namespace {

struct OriginEntry {
  std::string_view symbol;  // compacted: upper case, no blanks, no minus of a -3 axis
  float x, y, z;
};

// Each shift takes coordinates of origin choice 1 to origin choice 2. The entries of Fddd,
// I41/a, I41/amd, I41/acd, Fd-3, Fd-3m and Fd-3c take the sign that maps the operators of
// origin choice 1 onto those of origin choice 2; the opposite sign describes a different
// structure (in spinel it moves the oxygen from x = 0.26 to x = 0.51).
constexpr OriginEntry kOriginTable[kOriginChoiceGroups] = {
    {"PNNN", -0.25f, -0.25f, -0.25f},   {"PBAN", -0.25f, -0.25f, 0.0f},   {"PMMN", -0.25f, -0.25f, 0.0f},
    {"CCCA", 0.0f, -0.25f, -0.25f},     {"FDDD", -0.125f, -0.125f, -0.125f}, {"P4/N", 0.25f, -0.25f, 0.0f},
    {"P42/N", 0.25f, 0.25f, 0.25f},     {"I41/A", 0.0f, -0.25f, -0.125f}, {"P4/NBM", 0.25f, 0.25f, 0.0f},
    {"P4/NNC", 0.25f, 0.25f, 0.25f},    {"P4/NMM", 0.25f, -0.25f, 0.0f},  {"P4/NCC", 0.25f, -0.25f, 0.0f},
    {"P42/NBC", 0.25f, -0.25f, 0.25f},  {"P42/NNM", 0.25f, -0.25f, 0.25f}, {"P42/NMC", 0.25f, -0.25f, 0.25f},
    {"P42/NCM", 0.25f, -0.25f, 0.25f},  {"I41/AMD", 0.0f, 0.25f, -0.125f}, {"I41/ACD", 0.0f, 0.25f, -0.125f},
    {"PN3", 0.25f, 0.25f, 0.25f},       {"FD3", -0.125f, -0.125f, -0.125f}, {"PN3N", 0.25f, 0.25f, 0.25f},
    {"PN3M", 0.25f, 0.25f, 0.25f},      {"FD3M", -0.125f, -0.125f, -0.125f}, {"FD3C", -0.375f, -0.375f, -0.375f},
};

}  // namespace

int FindOriginChoiceGroup(const SymbolText& symbol) {
  SymbolText text = symbol;
  for (int i = 0; i < SymbolText::kWidth; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  RemoveBlanks(text.Span());
  const std::string_view axis = text.View().substr(1, 3);
  if (axis == "M-3" || axis == "N-3" || axis == "D-3" || axis == "A-3") {
    for (int i = 2; i + 1 < SymbolText::kWidth; ++i) text[i] = text[i + 1];
    text[SymbolText::kWidth - 1] = ' ';
  }
  for (int entry = 1; entry <= kOriginChoiceGroups; ++entry) {
    SymbolText compact;
    compact.Assign(kOriginTable[entry - 1].symbol);
    if (compact == text) return entry;
  }
  return 0;
}

void GetOriginShift(int entry, float& x, float& y, float& z) {
  if (entry < 1 || entry > kOriginChoiceGroups) {
    x = y = z = 0.0f;
    return;
  }
  const OriginEntry& e = kOriginTable[entry - 1];
  x = e.x;
  y = e.y;
  z = e.z;
}

}  // namespace torval

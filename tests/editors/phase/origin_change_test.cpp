/*
 * Checks the origin-shift feature from table lookup to atom coordinates. A space-group symbol is
 * turned into a table entry, the entry into a shift, and the shift goes through the dialog's text
 * fields into the global state, from which it is added to the atoms of the current phase. The
 * shift, the dialog result and the atom list are globals, so each test starts from a reset.
 */
#include "editors/phase/origin_change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "project/project.h"

namespace torval {
namespace {

// Gives the 1-based table entry of a symbol, or 0 when the table has none.
int Entry(const char* symbol) {
  SymbolText s;
  s.Assign(symbol);
  return FindOriginChoiceGroup(s);
}

class OriginChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProjectState();
    ResetOriginShift();
  }
};

// Every entry's shift takes gemmi's operators of origin choice 1 onto those of origin choice 2.
TEST_F(OriginChangeTest, ShiftsMapOriginChoiceOneOntoTwoInGemmi) {
  std::ifstream in(test::DataPath("editors/phase/origin_shift_reference.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  int entry = 0;
  while (std::getline(in, line)) {
    if (line.rfind("ORIGIN ", 0) != 0) continue;
    ++entry;
    // Skips the 7 characters of "ORIGIN "; number, symbol, count n and then n triples follow.
    std::istringstream f(line.substr(7));
    int number = 0, n = 0;
    std::string symbol;
    f >> number >> symbol >> n;
    // Symbols are stored with underscores because >> stops at a space: P_4/n becomes P 4/n.
    std::replace(symbol.begin(), symbol.end(), '_', ' ');
    SCOPED_TRACE(symbol);
    // Reference lines must stand in table order, since the running count is the expected entry.
    EXPECT_EQ(Entry(symbol.c_str()), entry);
    float x = 9, y = 9, z = 9;
    GetOriginShift(entry, x, y, z);
    bool found = false;
    for (int k = 0; k < n; ++k) {
      float sx = 0, sy = 0, sz = 0;
      f >> sx >> sy >> sz;
      // One exact match among the n listed shifts is enough.
      if (x == sx && y == sy && z == sz) found = true;
    }
    EXPECT_TRUE(found) << x << " " << y << " " << z;
  }
  EXPECT_EQ(entry, kOriginChoiceGroups);
}

TEST_F(OriginChangeTest, SymbolForms) {
  // Case, spacing and a missing minus sign do not matter, but a full symbol such as P 4/n 2/b 2/m
  // is not found.
  const std::vector<std::pair<const char*, int>> cases = {
      {"F d -3 m", 23}, {"Fd-3m", 23},  {"fd3m", 23},         {"F D 3 M", 23},          {"P 4/n", 6},
      {"P 42/n", 7},    {"I 41/a", 8},  {"P 4/n b m", 9},     {"P n -3", 19},           {"p n n n", 1},
      {"I a -3 d", 0},  {"P m -3 m", 0}, {"P 4/n 2/b 2/m", 0}, {"P 1", 0},               {"", 0},
  };
  for (const auto& [symbol, entry] : cases) EXPECT_EQ(Entry(symbol), entry) << symbol;
  // Starting from 1, outputs left unwritten would sum to 3, not 0.
  float x = 1, y = 1, z = 1;
  GetOriginShift(0, x, y, z);
  EXPECT_EQ(x + y + z, 0.0f);
  GetOriginShift(25, x, y, z);
  EXPECT_EQ(x + y + z, 0.0f);
}

TEST_F(OriginChangeTest, DialogFieldsShowAndReadTheShift) {
  GetOriginShift(1, g_origin_shift.origin_shift[1], g_origin_shift.origin_shift[2], g_origin_shift.origin_shift[3]);
  auto fields = OriginShiftFieldTexts();
  EXPECT_EQ(fields[1], "-0.25");
  g_origin_shift.origin_shift[2] = 0.125f;
  g_origin_shift.origin_shift[3] = 0.0f;
  fields = OriginShiftFieldTexts();
  EXPECT_EQ(fields[2], "0.125");
  EXPECT_EQ(fields[3], "0");

  // A field that does not read is named and nothing is taken; an empty one reads 0.
  g_editor_requests.dialog_result = kDialogCancel;
  // Slot 0 is unused, so "abc" is y; the valid x before it must not be stored either.
  EXPECT_EQ(AcceptOriginShiftFields({"", "0.5", "abc", "-0.125"}), "The value of \"y\" does not read as a number.");
  EXPECT_EQ(g_editor_requests.dialog_result, kDialogCancel);
  EXPECT_EQ(g_origin_shift.origin_shift[2], 0.125f);
  EXPECT_EQ(AcceptOriginShiftFields({"", "0.5", "", "-0.125"}), "");
  EXPECT_EQ(g_editor_requests.dialog_result, kDialogOk);
  EXPECT_EQ(g_origin_shift.origin_shift[1], 0.5f);
  EXPECT_EQ(g_origin_shift.origin_shift[2], 0.0f);
  EXPECT_EQ(g_origin_shift.origin_shift[3], -0.125f);
  CancelOriginShiftDialog();
  EXPECT_EQ(g_editor_requests.dialog_result, kDialogCancel);
}

TEST_F(OriginChangeTest, ShiftAddsToTheCurrentPhaseOnly) {
  // Atoms lie phase after phase in one list: atom 1 is phase 1's, atoms 2 and 3 are phase 2's.
  g_phase_table.atom_count[1] = 1;
  g_phase_table.atom_count[2] = 2;
  for (int j = 1; j <= 3; ++j) {
    g_atom_list.params[static_cast<std::size_t>(j)] = {0, 0.1f, 0.2f, 0.9f, 1.0f, 0.5f};
    g_atom_list.site[static_cast<std::size_t>(j)] = {0, 4, 1, 0, 0};
  }
  g_editor_requests.current_phase = 2;
  GetOriginShift(1, g_origin_shift.origin_shift[1], g_origin_shift.origin_shift[2], g_origin_shift.origin_shift[3]);

  g_editor_requests.dialog_result = kDialogCancel;
  ApplyConfirmedOriginShift();
  EXPECT_EQ(g_atom_list.params[2][1], 0.1f);

  g_editor_requests.dialog_result = kDialogOk;
  ApplyConfirmedOriginShift();
  // 0.1 - 0.25; coordinates may leave the range 0 to 1.
  EXPECT_FLOAT_EQ(g_atom_list.params[2][1], -0.15f);  // not brought back to 0.85
  EXPECT_FLOAT_EQ(g_atom_list.params[3][3], 0.65f);
  EXPECT_EQ(g_atom_list.params[1][1], 0.1f);
  EXPECT_EQ(g_atom_list.params[2][4], 1.0f);
  EXPECT_EQ(g_atom_list.site[2][1], 4);
  // Applying clears neither the shift nor the OK, so a second call adds again: 0.2 - 0.25 - 0.25 =
  // -0.3.
  ApplyConfirmedOriginShift();
  EXPECT_FLOAT_EQ(g_atom_list.params[3][2], -0.3f);  // two clicks: -1/2 in all
}

}  // namespace
}  // namespace torval

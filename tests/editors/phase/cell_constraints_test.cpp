#include "editors/phase/cell_constraints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/phase/dialog_fields.h"
#include "editors/phase/phase_dialog_ids.h"
#include "spacegroup/laue_class.h"
#include "project/project.h"

namespace torval {
namespace {

CellDialogFields Fields(const std::vector<std::string>& texts) {
  CellDialogFields f;
  for (int k = 1; k <= kCellFieldCount; ++k) {
    f.text[static_cast<std::size_t>(k)] = texts[static_cast<std::size_t>(k - 1)];
    f.enabled[static_cast<std::size_t>(k)] = true;
  }
  return f;
}

// Enabled states of the twelve fields as a string of 1 and 0, in id order.
std::string EnabledPattern(CellDialogFields& f) {
  std::string s;
  for (int id = kCellFieldFirstId; id < kCellFieldFirstId + kCellFieldCount; ++id) s += f.Enabled(id) ? '1' : '0';
  return s;
}

struct Case {
  const char* symbol;
  const char* enabled;  // a, cw, b, cw, c, cw, alpha, cw, beta, cw, gamma, cw
  const char* b;
  const char* c;
  const char* alpha;
  const char* beta;
  const char* gamma;
};

TEST(CellConstraintsTest, FieldsFollowTheLaueClass) {
  const std::vector<Case> cases = {
      {"P 1", "111111111111", "6.2", "7.3", "81", "95.5", "104"},
      {"P -1", "111111111111", "6.2", "7.3", "81", "95.5", "104"},
      {"XYZ", "111111111111", "6.2", "7.3", "81", "95.5", "104"},
      {"P 21/c", "111111001100", "6.2", "7.3", "90", "95.5", "90"},
      {"P 1 1 21/m", "111111000011", "6.2", "7.3", "90", "90", "104"},
      {"P m m m", "111111000000", "6.2", "7.3", "90", "90", "90"},
      {"I 41/a m d", "110011000000", "5.1234567", "7.3", "90", "90", "90"},
      {"P 63/m m c", "110011000000", "5.1234567", "7.3", "90", "90", "120"},
      {"R -3 m", "110011000000", "5.1234567", "7.3", "90", "90", "120"},
      {"F m -3 m", "110000000000", "5.1234567", "5.1234567", "90", "90", "90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    ResetPhaseTable();
    g_phase_table.cell[2] = {0, 5.1234567f, 6.2f, 7.3f, 81.0f, 95.5f, 104.0f};
    g_phase_table.cell_cw[2] = {0, 11, 21, 31, 41, 51, 61};
    CellDialogFields f = Fields({"5.1234567", "11.33", "6.2", "21", "7.3", "31", "81", "41", "95.5", "51", "104", "61"});
    SymbolText symbol;
    symbol.Assign(c.symbol);
    ApplyCellSymmetryConstraints(f, 2, GetLaueClassFromSymbol(symbol));
    EXPECT_EQ(EnabledPattern(f), c.enabled);
    EXPECT_EQ(f.Text(kCellBId), c.b);
    EXPECT_EQ(f.Text(kCellCId), c.c);
    EXPECT_EQ(f.Text(kCellAlphaId), c.alpha);
    EXPECT_EQ(f.Text(kCellBetaId), c.beta);
    EXPECT_EQ(f.Text(kCellGammaId), c.gamma);
    // A length tied to a shows a's text as it stands. A fixed angle goes into the table with
    // codeword 0; a free one is left as it was.
    for (int col = 4; col <= 6; ++col) {
      const std::string shown = f.Text(kCellAlphaId + 2 * (col - 4));
      if (f.Enabled(kCellAlphaId + 2 * (col - 4))) {
        EXPECT_EQ(g_phase_table.cell_cw[2][static_cast<std::size_t>(col)], static_cast<float>(11 + 10 * (col - 1)));
      } else {
        EXPECT_EQ(g_phase_table.cell[2][static_cast<std::size_t>(col)], std::stof(shown));
        EXPECT_EQ(g_phase_table.cell_cw[2][static_cast<std::size_t>(col)], 0.0f);
        EXPECT_EQ(f.Text(kCellAlphaId + 1 + 2 * (col - 4)), "0");
      }
    }
    // a's codeword is never rounded by a rewrite; b's is 0 where b follows a.
    EXPECT_EQ(f.Text(kCellAId + 1), "11.33");
    if (std::string(c.enabled).substr(2, 2) == "00") {
      EXPECT_EQ(f.Text(kCellBId + 1), "0");
    }
  }
}

// On rhombohedral axes a = b = c and alpha = beta = gamma: a and alpha keep their codewords,
// the others follow them with codeword 0. On hexagonal axes the same symbols are trigonal.
TEST(CellConstraintsTest, RhombohedralAxesTieLengthsAndAngles) {
  struct Sym {
    const char* symbol;
    int code;
  };
  for (const Sym& s : {Sym{"R -3 C R", kRhombohedralAxesCode}, Sym{"r 3 r", kRhombohedralAxesCode},
                       Sym{"R 3 2 R", kRhombohedralAxesCode}, Sym{"R -3 C", 12}, Sym{"r -3", 9}}) {
    SymbolText symbol;
    symbol.Assign(s.symbol);
    EXPECT_EQ(CellConstraintCode(symbol), s.code) << s.symbol;
  }
  ResetPhaseTable();
  g_phase_table.cell_cw[1] = {0, 11, 21, 31, 41, 51, 61};
  CellDialogFields f = Fields({"5.128", "11", "5.2", "21", "5.3", "31", "55.28", "41", "56", "51", "57", "61"});
  ApplyCellSymmetryConstraints(f, 1, kRhombohedralAxesCode);
  EXPECT_EQ(EnabledPattern(f), "110000110000");
  EXPECT_EQ(f.Text(kCellBId), "5.128");
  EXPECT_EQ(f.Text(kCellCId), "5.128");
  EXPECT_EQ(f.Text(kCellBId + 1), "0");
  EXPECT_EQ(f.Text(kCellCId + 1), "0");
  EXPECT_EQ(f.Text(kCellAlphaId), "55.28");
  EXPECT_EQ(f.Text(kCellAlphaId + 1), "41");
  EXPECT_EQ(f.Text(kCellBetaId), "55.28");
  EXPECT_EQ(f.Text(kCellGammaId), "55.28");
  EXPECT_EQ(f.Text(kCellBetaId + 1), "0");
  EXPECT_EQ(f.Text(kCellGammaId + 1), "0");
  EXPECT_EQ(g_phase_table.cell[1][5], 55.28f);
  EXPECT_EQ(g_phase_table.cell[1][6], 55.28f);
  EXPECT_EQ(g_phase_table.cell_cw[1][4], 41.0f);
  EXPECT_EQ(g_phase_table.cell_cw[1][6], 0.0f);
  // An alpha that does not read, or an empty one, leaves the table's angles as they are.
  for (const char* alpha : {"", "abc"}) {
    g_phase_table.cell[1] = {0, 5.43f, 5.43f, 5.43f, 55.2f, 55.2f, 55.2f};
    CellDialogFields blank = Fields({"5.43", "0", "5.43", "0", "5.43", "0", alpha, "0", "", "0", "", "0"});
    ApplyCellSymmetryConstraints(blank, 1, kRhombohedralAxesCode);
    EXPECT_EQ(g_phase_table.cell[1], (std::array<float, 7>{0, 5.43f, 5.43f, 5.43f, 55.2f, 55.2f, 55.2f})) << alpha;
  }
}

// A length that does not read stays as typed, and the lengths tied to it show it too: OK names
// the field instead of taking a value the user did not type.
TEST(CellConstraintsTest, UnreadableLengthStaysAsTyped) {
  ResetPhaseTable();
  CellDialogFields f = Fields({"abc", "x", "6", "0", "7", "0", "90", "0", "90", "0", "90", "0"});
  ApplyCellSymmetryConstraints(f, 1, 16);
  EXPECT_EQ(f.Text(kCellAId), "abc");
  EXPECT_EQ(f.Text(kCellBId), "abc");
  EXPECT_EQ(f.Text(kCellCId), "abc");
  EXPECT_EQ(f.Text(kCellAId + 1), "x");
}

TEST(CellConstraintsTest, HexagonalToTriclinicLeavesGammaAt120) {
  ResetPhaseTable();
  CellDialogFields f = Fields({"3", "0", "3", "0", "5", "0", "90", "0", "90", "0", "90", "0"});
  ApplyCellSymmetryConstraints(f, 1, 14);
  ApplyCellSymmetryConstraints(f, 1, 1);
  EXPECT_EQ(f.Text(kCellGammaId), "120");
  EXPECT_TRUE(f.Enabled(kCellGammaId));
  EXPECT_EQ(g_phase_table.cell[1][6], 120.0f);
}

// The cell as an untouched dialog's OK takes it: lengths tied to a take a's value (every digit)
// with codeword 0, fixed angles their value with codeword 0, free values stay as they were.
TEST(CellConstraintsTest, UneditedCellTakesWhatOkReads) {
  struct Row {
    const char* symbol;
    Reals1<6> cell;
    Reals1<6> cw;
  };
  const Row rows[] = {
      {"P 1", {0, 5.1234567f, 6.2f, 7.3f, 81, 95.5f, 104}, {0, 11, 21, 31, 41, 51, 61}},
      {"P 21/c", {0, 5.1234567f, 6.2f, 7.3f, 90, 95.5f, 90}, {0, 11, 21, 31, 0, 51, 0}},
      {"I 41/a m d", {0, 5.1234567f, 5.1234567f, 7.3f, 90, 90, 90}, {0, 11, 0, 31, 0, 0, 0}},
      {"P 63/m m c", {0, 5.1234567f, 5.1234567f, 7.3f, 90, 90, 120}, {0, 11, 0, 31, 0, 0, 0}},
      {"F m -3 m", {0, 5.1234567f, 5.1234567f, 5.1234567f, 90, 90, 90}, {0, 11, 0, 0, 0, 0, 0}},
      {"R -3 m R", {0, 5.1234567f, 5.1234567f, 5.1234567f, 81, 81, 81}, {0, 11, 0, 0, 41, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.symbol);
    ResetPhaseTable();
    g_phase_table.space_group[3].Assign(r.symbol);
    g_phase_table.cell[3] = {0, 5.1234567f, 6.2f, 7.3f, 81.0f, 95.5f, 104.0f};
    g_phase_table.cell_cw[3] = {0, 11, 21, 31, 41, 51, 61};
    ApplyCellSymmetryConstraintsUnedited(3);
    EXPECT_EQ(g_phase_table.cell[3], r.cell);
    EXPECT_EQ(g_phase_table.cell_cw[3], r.cw);
  }
}

TEST(DialogFieldsTest, NumbersShownAndRead) {
  EXPECT_EQ(DialogRealText(90.0f, 0), "90");
  EXPECT_EQ(DialogRealText(90.0f, 1), "90");
  EXPECT_EQ(DialogRealText(0.5f, 4), "0.5");
  EXPECT_EQ(DialogRealText(-0.25f, 6), "-0.25");
  EXPECT_EQ(DialogRealText(0.0f, 1), "0");
  EXPECT_EQ(DialogRealText(11.33f, 1), "11.3");
  EXPECT_EQ(ReadDialogReal("4.5", 10.0f), 4.5f);
  EXPECT_EQ(ReadDialogReal("4.5x", 10.0f), 10.0f);
  EXPECT_EQ(ReadDialogReal("", 10.0f), 0.0f);
}

}  // namespace
}  // namespace torval

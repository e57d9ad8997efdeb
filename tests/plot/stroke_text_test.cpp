#include "plot/stroke_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/plotter.h"
#include "plot/recording_device.h"
#include "plot_fixture.h"

namespace torval::test {
namespace {

class StrokeTextTest : public PlotTest {
 protected:
  // The moves and draws of a text, recorded on their own.
  std::vector<RecordedOp> Ops(float x, float y, std::string_view text, float height, float angle, int anchor) {
    device.Clear();
    PlotStrokeText(x, y, text, height, angle, anchor);
    return device.ops;
  }
  // The ops of glyphs drawn one by one at given origins.
  std::vector<RecordedOp> LatinOps(std::vector<std::pair<float, float>> origins, std::string_view codes, float size,
                                   float angle = 0.0f) {
    device.Clear();
    for (std::size_t i = 0; i < codes.size(); ++i) {
      float x = origins[i].first, y = origins[i].second;
      DrawLatinGlyph(x, y, size, angle, static_cast<unsigned char>(codes[i]));
    }
    return device.ops;
  }
  // The start point: the second move of a text, after the move to the anchor point.
  static std::pair<int, int> StartPoint(const std::vector<RecordedOp>& ops) {
    return ops.size() > 1 ? std::pair<int, int>{ops[1].x, ops[1].y} : std::pair<int, int>{0, 0};
  }
};

TEST_F(StrokeTextTest, WrittenGlyphsAreDrawnAsWritten) {
  // "L" of height 1 cm at (1, 1): m 0,1; d 0,0; d 0.5,0.
  const auto ops = Ops(1.0f, 1.0f, "L", 1.0f, 0.0f, 1);
  ASSERT_EQ(ops.size(), 5u);  // anchor move, start move, then the glyph
  EXPECT_FALSE(ops[2].draw);
  EXPECT_EQ(ops[2].x, 2000);
  EXPECT_EQ(ops[2].y, 1000);
  EXPECT_TRUE(ops[3].draw);
  EXPECT_EQ(ops[3].x, 2000);
  EXPECT_EQ(ops[3].y, 0);
  EXPECT_EQ(ops[4].x, 2500);
  EXPECT_EQ(ops[4].y, 0);
  // The pen ends at the end of the last stroke.
  EXPECT_EQ(g_plotter_state.pen_x, 2500);

  // "A" and Greek "|A" draw the same strokes; "|D" closes the Delta.
  EXPECT_EQ(Ops(1, 1, "A", 1, 0, 1).size(), Ops(1, 1, "|A", 1, 0, 1).size());
  const auto delta = Ops(0.0f, 0.0f, "|D", 1.0f, 0.0f, 1);
  ASSERT_EQ(delta.size(), 6u);
  const int corners[4][2] = {{1000, -1000}, {1250, 0}, {1500, -1000}, {1000, -1000}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(delta[static_cast<std::size_t>(i + 2)].x, corners[i][0]);
    EXPECT_EQ(delta[static_cast<std::size_t>(i + 2)].y, corners[i][1]);
  }
}

TEST_F(StrokeTextTest, GlyphStrokeTurnsThePointAndDrawsUpToPenCodeTwo) {
  // (0.5, 0.25) turned by 90 degrees about (2, 1) lies at (1.75, 1.5).
  struct Case {
    int pen_code;
    bool draw;
  };
  for (const Case& c : {Case{2, true}, Case{1, true}, Case{0, true}, Case{3, false}, Case{7, false}}) {
    device.Clear();
    DrawGlyphStroke(2.0f, 1.0f, 0.5f, 0.25f, 1.0f, 0.0f, c.pen_code);
    ASSERT_EQ(device.ops.size(), 1u);
    EXPECT_EQ(device.ops[0].draw, c.draw) << c.pen_code;
    EXPECT_EQ(device.ops[0].x, DevX(1.75));
    EXPECT_EQ(device.ops[0].y, DevY(1.5));
  }
}

TEST_F(StrokeTextTest, TwoThetaIsCentredOnItsLength) {
  // "2|q" with anchor 2 and height 0.4: L = 0.5 cm, so the "2" starts 0.25 cm left of P and
  // the theta's cell 0.3 cm after it.
  const auto text = Ops(3.0f, 1.0f, "2|q", 0.4f, 0.0f, 2);
  const auto glyphs = [&] {
    device.Clear();
    MovePenTo(2.75f, 1.0f);
    float x = 2.75f, y = 1.0f;
    DrawLatinGlyph(x, y, 0.4f, 0.0f, '2');
    DrawGreekGlyph(x, y, 0.4f, 0.0f, 'q');
    EXPECT_FLOAT_EQ(x, 3.35f);
    return device.ops;
  }();
  ASSERT_EQ(text.size(), glyphs.size() + 1);
  EXPECT_TRUE(ContainsOps(text, glyphs));
  // Every stroke lies within the two cells, 0 to 1 high.
  for (const RecordedOp& op : text) {
    EXPECT_GE(op.x, DevX(2.75) - 1);
    EXPECT_LE(op.x, DevX(3.05 + 0.18) + 1);
  }
}

TEST_F(StrokeTextTest, AnchorsPlaceTheStartInTheTextsTurnedFrame) {
  // "LL": L = (0.75·2 − 0.25)·h = 1.25 h. h = 1 cm, P = (5, 5).
  struct Case {
    int anchor;
    double along, across;
  };
  const Case cases[] = {{1, 0, 0},       {2, -0.625, 0},  {3, -1.25, 0},   {4, -1.25, -0.5}, {5, -1.25, -1},
                        {6, -0.625, -1}, {7, 0, -1},      {8, 0, -0.5},    {9, -0.625, -0.5}, {0, 0, 0},
                        {10, 0, 0}};
  for (const Case& c : cases) {
    for (float angle : {0.0f, 90.0f}) {
      const auto ops = Ops(5.0f, 5.0f, "LL", 1.0f, angle, c.anchor);
      const double u = c.along, v = c.across;
      const double x = angle == 0.0f ? 5 + u : 5 - v;
      const double y = angle == 0.0f ? 5 + v : 5 + u;
      const auto [mx, my] = StartPoint(ops);
      EXPECT_NEAR(mx, DevX(x), 1) << c.anchor << " at " << angle;
      EXPECT_NEAR(my, DevY(y), 1) << c.anchor << " at " << angle;
    }
  }
}

TEST_F(StrokeTextTest, TurnedTextStacksUpward) {
  // At 90 degrees the second character stands 0.75 h above the first.
  const auto text = Ops(1.0f, 1.0f, "LL", 1.0f, 90.0f, 1);
  const auto glyphs = LatinOps({{1.0f, 1.0f}, {1.0f, 1.75f}}, "LL", 1.0f, 90.0f);
  EXPECT_TRUE(ContainsOps(text, glyphs));
  // The L's foot runs along +y.
  EXPECT_EQ(glyphs[2].x, DevX(1));
  EXPECT_NEAR(glyphs[2].y, DevY(1.5), 1);
}

TEST_F(StrokeTextTest, BlanksAndTrailingBlanks) {
  // 10 characters and 70 blanks: laid out as 10 characters; anchor 3 starts 7.25 h left.
  std::string text = "L  L     L";
  text.append(70, ' ');
  const auto ops = Ops(10.0f, 1.0f, text, 0.5f, 0.0f, 3);
  const auto glyphs = LatinOps({{6.375f, 1.0f}, {7.5f, 1.0f}, {9.75f, 1.0f}}, "LLL", 0.5f);
  EXPECT_TRUE(ContainsOps(ops, glyphs));
  // A blank text moves to P and draws nothing.
  const auto blank = Ops(2.0f, 2.0f, "     ", 0.5f, 0.0f, 5);
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0].x, 3000);
  EXPECT_EQ(g_plotter_state.pen_x, 3000);
  // "|g" alone is one character wide: anchor 3 starts 0.5 h left of P.
  const auto gamma = Ops(2.0f, 2.0f, "|g", 1.0f, 0.0f, 3);
  EXPECT_EQ(gamma[1].x, DevX(1.5));
}

TEST_F(StrokeTextTest, LoweredRunIsSmallerLowerAndShifted) {
  // "L$L$L" with anchor 1, h = 1: the whole text is raised by 0.4 h; the second L is 0.8 h
  // at 0.8 cm along and 0.4 h lower; the third is back on the baseline at 1.5 cm.
  const auto ops = Ops(1.0f, 1.0f, "L$L$L", 1.0f, 0.0f, 1);
  device.Clear();
  float x = 1.0f, y = 1.4f;
  DrawLatinGlyph(x, y, 1.0f, 0.0f, 'L');
  x = 1.8f, y = 1.0f;
  DrawLatinGlyph(x, y, 0.8f, 0.0f, 'L');
  const auto first_two = device.ops;
  device.Clear();
  x = 2.5f, y = 1.4f;
  DrawLatinGlyph(x, y, 1.0f, 0.0f, 'L');
  EXPECT_TRUE(ContainsOps(ops, first_two));
  EXPECT_TRUE(ContainsOps(ops, device.ops));
}

TEST_F(StrokeTextTest, RaisedRunIsHigherAndTopAnchorsLowerTheText) {
  const std::string text = std::string("L") + static_cast<char>(kRaisedRunByte) + "L" +
                           static_cast<char>(kRaisedRunByte) + "L";
  // Anchor 7 at (1, 3), h = 1: the text top at 3 − 0.4, so the baseline at 1.6.
  const auto ops = Ops(1.0f, 3.0f, text, 1.0f, 0.0f, 7);
  device.Clear();
  float x = 1.0f, y = 1.6f;
  DrawLatinGlyph(x, y, 1.0f, 0.0f, 'L');
  x = 1.8f, y = 2.2f;
  DrawLatinGlyph(x, y, 0.8f, 0.0f, 'L');
  x = 2.5f, y = 1.6f;
  DrawLatinGlyph(x, y, 1.0f, 0.0f, 'L');
  EXPECT_TRUE(ContainsOps(ops, device.ops));
}

TEST_F(StrokeTextTest, DegreeSignIsASmallCircle) {
  // "@" and byte 248: a 12-chord circle of radius 0.125 h about (0.25 h, 0.875 h).
  const std::string degree(1, static_cast<char>(kDegreeByte));
  for (std::string_view text : {std::string_view("@"), std::string_view(degree)}) {
    const auto ops = Ops(0.0f, 0.0f, text, 1.0f, 0.0f, 1);
    int draws = 0;
    for (const RecordedOp& op : ops) {
      if (!op.draw) continue;
      ++draws;
      const double dx = op.x - 1250.0, dy = op.y - (-125.0);
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 125.0, 1.5);
    }
    EXPECT_EQ(draws, 13);
  }
}

TEST_F(StrokeTextTest, CharactersWithoutAGlyphDrawTheLowLine) {
  // Latin: "!", "?", "&", "~" and bytes above 127 other than 156 and 248; Greek: j, v, J, V,
  // digits, a second "|".
  const std::vector<std::string> texts = {"!", "?", "&", "~", std::string(1, static_cast<char>(200)),
                                          std::string(1, static_cast<char>(255)), "|j", "|v", "|J", "|V", "|7",
                                          "||", std::string("|") + static_cast<char>(233)};
  for (const std::string& t : texts) {
    const auto ops = Ops(0.0f, 0.0f, t, 1.0f, 0.0f, 1);
    ASSERT_EQ(ops.size(), 4u) << t;
    EXPECT_FALSE(ops[2].draw);
    EXPECT_EQ(ops[2].x, 1000) << t;
    EXPECT_EQ(ops[2].y, -1125) << t;
    EXPECT_EQ(ops[3].x, 1500) << t;
    EXPECT_EQ(ops[3].y, -1125) << t;
  }
  // A "|" at the end draws nothing.
  EXPECT_EQ(Ops(0.0f, 0.0f, "|", 1.0f, 0.0f, 1).size(), 2u);
}

TEST_F(StrokeTextTest, DefaultHeightAndCompositions) {
  // Height −1 takes the plot's 0.3 cm.
  EXPECT_EQ(Ops(1, 1, "L", -1.0f, 0, 1)[4].x, DevX(1.15));
  // "|Q" is a bar from 0.075 to 0.425 at half height, then the Latin O.
  const auto theta = Ops(0.0f, 0.0f, "|Q", 1.0f, 0.0f, 1);
  EXPECT_EQ(theta[2].x, 1075);
  EXPECT_EQ(theta[2].y, -500);
  EXPECT_EQ(theta[3].x, 1425);
  const auto o = Ops(0.0f, 0.0f, "O", 1.0f, 0.0f, 1);
  EXPECT_EQ(theta.size(), o.size() + 2);
  // "8" is its three left strokes followed by the "3".
  const auto eight = Ops(0.0f, 0.0f, "8", 1.0f, 0.0f, 1);
  const auto three = Ops(0.0f, 0.0f, "3", 1.0f, 0.0f, 1);
  EXPECT_EQ(eight.size(), three.size() + 3);
}

TEST_F(StrokeTextTest, TextPenIsSolidInTheTextColourAndThePenComesBack) {
  // A red dashed pen and black text: the text is drawn solid black at the pen's width.
  int style = kPenDash, colour = 0x0000ff;
  float width = 0.05f;
  SetPlotPen(style, width, colour);
  const std::size_t pens_before = device.pens.size();
  PlotStrokeText(1.0f, 1.0f, "L", 1.0f, 0.0f, 1);
  ASSERT_EQ(device.pens.size(), pens_before + 2);
  EXPECT_EQ(device.pens[pens_before].style, 1);
  EXPECT_EQ(device.pens[pens_before].colour, 0);
  EXPECT_EQ(device.pens[pens_before].width, 50);
  EXPECT_EQ(device.pens.back().style, kPenDash);
  EXPECT_EQ(device.pens.back().colour, 0x0000ff);
  EXPECT_EQ(g_plotter_state.pen_style, kPenDash);
  // The text strokes carry the text pen.
  EXPECT_EQ(device.ops[device.ops.size() - 1].pen, static_cast<int>(pens_before));
  // A dashed pen already in the text colour draws the text dashed, without a new pen.
  float h = -1.0f, tick = 0.0f;
  int text_colour = 0x0000ff, reserved = -1;
  SetPlotTextDefaults(h, text_colour, tick, reserved);
  const std::size_t pens_now = device.pens.size();
  PlotStrokeText(1.0f, 1.0f, "L", 1.0f, 0.0f, 1);
  EXPECT_EQ(device.pens.size(), pens_now);
  // A blank text with a pen of another colour gives the pen back too.
  int black = 0;
  SetPlotTextDefaults(h, black, tick, reserved);
  PlotStrokeText(1.0f, 1.0f, "   ", 1.0f, 0.0f, 1);
  EXPECT_EQ(g_plotter_state.pen_colour, 0x0000ff);
}

TEST_F(StrokeTextTest, EveryGlyphStaysInsideItsMetrics) {
  // Latin: capitals, digits and lower case within −0.25 … 1 high (brackets −0.125 … 1.125)
  // and the cell 0 … 0.5 wide; Greek within −0.125 … 1.
  const auto check = [&](bool greek, unsigned char code, double lo, double hi) {
    device.Clear();
    MovePenTo(0.0f, 0.0f);
    float x = 0.0f, y = 0.0f;
    if (greek) DrawGreekGlyph(x, y, 10.0f, 0.0f, code); else DrawLatinGlyph(x, y, 10.0f, 0.0f, code);
    for (const RecordedOp& op : device.ops) {
      EXPECT_GE(op.x, DevX(-0.0001)) << code;
      EXPECT_LE(op.x, DevX(5.01)) << code;
      EXPECT_GE(op.y, DevY(10 * lo) - 2) << code;
      EXPECT_LE(op.y, DevY(10 * hi) + 2) << code;
    }
    EXPECT_GT(device.DrawCount(), 0) << code;
  };
  for (int c = 'a'; c <= 'z'; ++c) check(false, static_cast<unsigned char>(c), -0.25, 1.0);
  for (int c = 'A'; c <= 'Z'; ++c) check(false, static_cast<unsigned char>(c), 0.0, 1.0);
  for (int c = '0'; c <= '9'; ++c) check(false, static_cast<unsigned char>(c), 0.0, 1.0);
  for (char c : std::string("()[]/\\")) check(false, static_cast<unsigned char>(c), -0.125, 1.125);
  for (char c : std::string("+-*\"#%'_,.:;=")) check(false, static_cast<unsigned char>(c), -0.125, 1.0);
  for (char c : std::string("abcdefghiklmnopqrstuwxyzDFGILPQSUWXY")) check(true, static_cast<unsigned char>(c), -0.125, 1.0);
}

}  // namespace
}  // namespace torval::test

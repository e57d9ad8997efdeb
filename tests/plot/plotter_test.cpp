/*
 * Drives the plotter against a recording device and compares the moves, draws, pens and texts it
 * captures with positions worked out by hand. The drawing calls share one global, g_plotter_state,
 * so a test that opens its own plot resets it first, while PlotTest resets it, opens a printer
 * plot and ends it around the test body. On that page y grows upward from the origin at (1000,
 * -1000). Several calls take arguments by reference: a value that cannot be set asks for the one
 * in force, which is written back. Number formatting and autoscaling are checked without a device.
 */
#include "plot/plotter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "plot/recording_device.h"
#include "plot_fixture.h"

namespace torval::test {
namespace {

// At 50 pixels per cm, 2000 pixels make 400 logical millimetres, and the factor is the physical
// width over that: 320 mm gives 0.8, hence 800 device units per cm. For 211 mm the ratio 0.5275 is
// expected to be divided by a further 0.9968504.
TEST(BeginPlotTest, ScreenMappingFollowsTheLogicalCentimetre) {
  struct Case {
    int horz_size_mm;
    float factor;
  };
  // 127 dpi: 50 pixels per cm; 2000 pixels across.
  for (const Case& c : {Case{320, 0.8f}, Case{400, 1.0f}, Case{211, static_cast<float>(0.5275 / 0.9968504)}}) {
    ResetPlotterState();
    RecordingPenDevice device(PenDeviceInfo{127.0, 2000, c.horz_size_mm, 640, 480});
    BeginPlot(device, 0);
    const PlotterState& s = g_plotter_state;
    SCOPED_TRACE(c.horz_size_mm);
    EXPECT_EQ(s.active, 1);
    EXPECT_FLOAT_EQ(s.pixels_per_cm, 50.0f);
    EXPECT_FLOAT_EQ(s.device_factor, c.factor);
    EXPECT_FLOAT_EQ(s.units_per_cm, 1000.0f * c.factor);
    EXPECT_EQ(s.origin_x, 0.0f);
    EXPECT_EQ(s.origin_y, 0.0f);
    // A black solid pen of 0.02 cm is selected.
    ASSERT_EQ(device.pens.size(), 1u);
    EXPECT_EQ(device.pens[0].style, 1);
    // The expectation repeats the truncation to whole device units: 800 * 0.02 gives 16, and the
    // third case, about 529.2 * 0.02 = 10.58, gives 10.
    EXPECT_EQ(device.pens[0].width, static_cast<int>(s.units_per_cm * 0.02f));
    EXPECT_EQ(device.pens[0].colour, 0);
    int w = 0, h = 0;
    float wcm = 0, hcm = 0;
    // On the screen the second pair is in logical centimetres, 640 / 50 = 12.8 and 480 / 50 = 9.6,
    // whatever the device factor.
    GetPlotAreaSize(w, h, wcm, hcm);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_FLOAT_EQ(wcm, 12.8f);
    EXPECT_FLOAT_EQ(hcm, 9.6f);
    EndPlot();
    EXPECT_EQ(s.active, 0);
  }
}

TEST_F(PlotTest, PrinterPageHasTrueCentimetresAndTheOriginOneCentimetreIn) {
  const PlotterState& s = g_plotter_state;
  EXPECT_FLOAT_EQ(s.units_per_cm, 1000.0f);
  // The printer's factor does not enter units_per_cm, which stays at 1000, but it does scale the
  // text sizes that PlotTextWidth and PlotTextHeight return.
  EXPECT_FLOAT_EQ(s.device_factor, 1.045f);
  EXPECT_FLOAT_EQ(s.scale, 1.0f);
  EXPECT_FLOAT_EQ(s.text_height, 0.3f);
  EXPECT_FLOAT_EQ(s.tick_length, 0.1f);
  EXPECT_EQ(device.pens[0].width, 20);
  MovePenTo(0.0f, 0.0f);
  // x becomes (2.5 + 1) * 1000 = 3500 and y becomes (-3 - 1) * 1000 = -4000.
  DrawPenTo(2.5f, -3.0f);
  const auto seg = device.Segments();
  ASSERT_EQ(seg.size(), 1u);
  EXPECT_EQ(seg[0].x0, 1000);
  EXPECT_EQ(seg[0].y0, -1000);
  EXPECT_EQ(seg[0].x1, 3500);
  EXPECT_EQ(seg[0].y1, -4000);
  // On the printer both pairs of GetPlotAreaSize are the client size in pixels.
  int w = 0, h = 0;
  float wcm = 0, hcm = 0;
  GetPlotAreaSize(w, h, wcm, hcm);
  EXPECT_EQ(wcm, static_cast<float>(w));
  EXPECT_EQ(hcm, static_cast<float>(h));
}

// A coordinate of 999 means "leave this one as it is", independently for x and y and for moves as
// well as draws, so 999 cannot be used as a real position.
TEST_F(PlotTest, KeepValueKeepsThePenCoordinate) {
  MovePenTo(2.0f, 3.0f);
  MovePenTo(999.0f, 2.5f);
  EXPECT_EQ(device.ops.back().x, 3000);
  EXPECT_EQ(device.ops.back().y, 1500);
  // (999, 999) does not move the pen but still issues the move.
  const std::size_t before = device.ops.size();
  MovePenTo(999.0f, 999.0f);
  ASSERT_EQ(device.ops.size(), before + 1);
  EXPECT_FALSE(device.ops.back().draw);
  EXPECT_EQ(device.ops.back().x, 3000);
  EXPECT_EQ(device.ops.back().y, 1500);
  DrawPenTo(4.0f, 999.0f);
  EXPECT_EQ(device.ops.back().x, 5000);
  EXPECT_EQ(device.ops.back().y, 1500);
}

// Scaling works about the plot origin: at factor 2 the point (1, 1) lies 2000 units from (1000,
// -1000), at (3000, 1000), while the pen position is still reported in plot units as (1, 1).
TEST_F(PlotTest, ScaleKeepsTheOriginOnTheDeviceAndDoublesLengths) {
  float factor = 2.0f;
  ScalePlot(factor);
  MovePenTo(0.0f, 0.0f);
  EXPECT_EQ(device.ops.back().x, 1000);
  EXPECT_EQ(device.ops.back().y, -1000);
  MovePenTo(1.0f, 1.0f);
  EXPECT_EQ(device.ops.back().x, 3000);
  EXPECT_EQ(device.ops.back().y, 1000);
  float x = 0, y = 0;
  GetPenPosition(x, y);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 1.0f);
  // Zero and negative factors only ask for the scale; the variable receives 2 and the plot is
  // unchanged.
  for (float ask : {0.0f, -3.0f}) {
    float f = ask;
    ScalePlot(f);
    EXPECT_FLOAT_EQ(f, 2.0f);
  }
  EXPECT_FLOAT_EQ(g_plotter_state.scale, 2.0f);
  // The shift is measured in scaled centimetres, so one unit moves the origin by 2000 device
  // units, from 1000 to 3000.
  ShiftPlotOrigin(1.0f, 0.0f);
  MovePenTo(0.0f, 0.0f);
  EXPECT_EQ(device.ops.back().x, 3000);
}

TEST_F(PlotTest, PenQueriesMakeNoPenAndChangesMakeOne) {
  // Negative values are queries, answered through the same variables.
  int style = -1, colour = -1;
  float width = -1.0f;
  SetPlotPen(style, width, colour);
  EXPECT_EQ(style, 1);
  EXPECT_FLOAT_EQ(width, 0.02f);
  EXPECT_EQ(colour, 0);
  // Setting exactly the values already in force must not create another pen, so the count stays at
  // one.
  style = 1, width = 0.02f, colour = 0;
  SetPlotPen(style, width, colour);
  EXPECT_EQ(device.pens.size(), 1u);

  // A query may be mixed with changes: the width of -1 keeps 0.02 cm, which comes back in the
  // variable, while style and colour are replaced.
  style = 2, width = -1.0f, colour = 0x0000ff;
  SetPlotPen(style, width, colour);
  ASSERT_EQ(device.pens.size(), 2u);
  EXPECT_EQ(device.pens[1].style, 2);
  EXPECT_EQ(device.pens[1].width, 20);
  EXPECT_EQ(device.pens[1].colour, 0x0000ff);
  EXPECT_FLOAT_EQ(width, 0.02f);
  // Colour 0 is black, a real colour; the width ignores the plot scale.
  float factor = 3.0f;
  ScalePlot(factor);
  style = -1, width = 0.05f, colour = 0;
  SetPlotPen(style, width, colour);
  ASSERT_EQ(device.pens.size(), 3u);
  EXPECT_EQ(device.pens[2].colour, 0);
  EXPECT_EQ(device.pens[2].width, 50);
  EXPECT_EQ(style, 2);
}

// Zero, not a negative number, is the query for the tick length, because a negative length is a
// valid setting. Height and colour are queried with -1 here.
TEST_F(PlotTest, PolarLineTakesTheDefaultTickLengthAndReturnsIt) {
  float tick = 0.25f;
  float height = -1.0f, reserved_tick = 0.0f;
  int colour = -1, reserved = -1;
  SetPlotTextDefaults(height, colour, tick, reserved);
  EXPECT_FLOAT_EQ(height, 0.3f);
  EXPECT_EQ(colour, 0);
  EXPECT_EQ(reserved, 0);
  SetPlotTextDefaults(height, colour, reserved_tick, reserved);
  EXPECT_FLOAT_EQ(reserved_tick, 0.25f);

  // A length of zero is replaced by the default tick of 0.25 cm, so the line runs 250 units from x
  // = 2000, and the caller's variable receives the length used.
  float length = 0.0f;
  PlotPolarLine(1.0f, 1.0f, length, 0.0f);
  EXPECT_FLOAT_EQ(length, 0.25f);
  auto seg = device.Segments();
  ASSERT_EQ(seg.size(), 1u);
  EXPECT_EQ(seg[0].x0, 2000);
  EXPECT_EQ(seg[0].x1, 2250);
  EXPECT_EQ(seg[0].y1, 0);

  // A negative default draws ticks the other way.
  float negative = -0.1f;
  SetPlotTextDefaults(height, colour, negative, reserved);
  length = 0.0f;
  // At 90 degrees a positive length would go up; -0.1 cm goes down, from y = 0 to -100.
  PlotPolarLine(1.0f, 1.0f, length, 90.0f);
  seg = device.Segments();
  EXPECT_EQ(seg.back().x1, 2000);
  EXPECT_EQ(seg.back().y1, -100);
}

// The anchor names the point of the text box that lies on the given position: 1 is the bottom
// left, the numbers run counterclockwise round the box to 8 at the middle left, and 9 is the
// centre. The device receives the top-left corner, so anchor 1 adds the full height of 400 and
// anchor 5 subtracts the full width of 600.
TEST_F(PlotTest, DeviceTextIsPlacedByItsAnchor) {
  // The recording device's font: 200 units per character, 400 high; "ABC" is 600 × 400.
  struct Case {
    int anchor, tx, ty;
  };
  const int px = 3000, py = 1000;  // the point (2, 2)
  for (const Case& c : {Case{1, px, py + 400}, Case{2, px - 300, py + 400}, Case{3, px - 600, py + 400},
                        Case{4, px - 600, py + 200}, Case{5, px - 600, py}, Case{6, px - 300, py},
                        Case{7, px, py}, Case{8, px, py + 200}, Case{9, px - 300, py + 200}}) {
    int anchor = c.anchor;
    // Trailing blanks are dropped before measuring; otherwise the right and centred anchors would
    // be displaced.
    PlotText(2.0f, 2.0f, "ABC   ", anchor);
    ASSERT_FALSE(device.texts.empty());
    EXPECT_EQ(device.texts.back().text, "ABC");
    EXPECT_EQ(device.texts.back().x, c.tx) << c.anchor;
    EXPECT_EQ(device.texts.back().y, c.ty) << c.anchor;
    EXPECT_EQ(anchor, c.anchor);
    // The pen is left at the anchor position, not at the corner handed to the device.
    EXPECT_EQ(g_plotter_state.pen_x, px);
  }
  // An anchor outside 1 to 9 falls back to 1, and the caller's variable is corrected too.
  for (int bad : {0, 10, -4}) {
    int anchor = bad;
    PlotText(2.0f, 2.0f, "ABC", anchor);
    EXPECT_EQ(anchor, 1);
    EXPECT_EQ(device.texts.back().y, py + 400);
  }
  // 600 units are 0.6 cm, times the printer's factor of 1.045 gives 0.627.
  EXPECT_NEAR(PlotTextWidth("ABC"), 0.6 * 1.045, 1e-6);
  EXPECT_NEAR(PlotTextHeight("ABC"), 0.4 * 1.045, 1e-6);
}

TEST(FormatPlotNumberTest, LabelTexts) {
  struct Case {
    float value;
    int decimals;
    int size;
    const char* text;
    int used;
  };
  // The zero before the point is dropped, and halves round away from zero when there are no
  // decimals. Decimals are capped at 10. Both 123.46 in a buffer of 6 and 7.0000000000 in one of
  // 12 come out as asterisks, although their lengths equal the buffer sizes.
  const Case cases[] = {
      {0.5f, 1, 12, ".5", 1},          {-0.5f, 1, 12, "-.5", 1},        {12.5f, 1, 12, "12.5", 1},
      {0.05f, 3, 12, ".050", 3},       {0.0f, 2, 12, ".00", 2},         {0.0f, 0, 12, "0", 0},
      {2.5f, 0, 12, "3", 0},           {-2.5f, 0, 12, "-3", 0},         {123.456f, 2, 6, "*.**", 2},
      {7.0f, 15, 12, "**********", 10}, {123.4567f, 3, 40, "123.457", 3}, {1234.0f, -2, 12, "0", -2},
      {-4.0f, 0, 10, "-4", 0},
  };
  for (const Case& c : cases) {
    // The '#' filler shows that the unused tail is overwritten with blanks, since the expected
    // text is padded to the full buffer.
    std::string text(static_cast<std::size_t>(c.size), '#');
    int decimals = c.decimals;
    FormatPlotNumber(c.value, decimals, std::span<char>(text.data(), text.size()));
    std::string expected = c.text;
    expected.resize(static_cast<std::size_t>(c.size), ' ');
    EXPECT_EQ(text, expected) << c.value << " " << c.decimals;
    EXPECT_EQ(decimals, c.used) << c.value;
  }
}

TEST(AutoscaleDataTest, EndsRoundedOutwardToTheDecade) {
  struct Case {
    std::vector<float> values;
    float start, per_unit, end;
  };
  // The third number is 10 cm over the rounded span: 12 to 1234 widens in steps of 100 to 0 to
  // 1300, and 10 / 1300 = 0.0076923. Equal values are widened by one step on both sides, so 5
  // becomes 4.9 to 5.1 and 10 / 0.2 = 50. All zeros leave a scale of zero.
  const Case cases[] = {
      {{0.0f, 400.0f, 1234.0f}, 0.0f, 0.0076923f, 1300.0f},
      {{13.2f, 50.0f, 87.5f}, 13.0f, 0.133333f, 88.0f},
      {{-830.0f, 20.0f}, -830.0f, 0.0117647f, 20.0f},
      {{12.0f, 1234.0f}, 0.0f, 0.0076923f, 1300.0f},
      {{0.0012f, 0.0347f}, 0.001f, 294.1177f, 0.035f},
      {{5.0f, 5.0f, 5.0f}, 4.9f, 50.0f, 5.1f},
      {{0.5f}, 0.49f, 500.0f, 0.51f},
      {{2.0f}, 1.9f, 50.0f, 2.1f},
      {{0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    std::vector<float> v = c.values;
    const int n = static_cast<int>(v.size());
    // The results go into the three elements behind the n data values, so the array must have n +
    // 3 elements; -7 marks them as not yet written.
    v.resize(v.size() + 3, -7.0f);
    AutoscaleData(v, n, 10.0f);
    EXPECT_NEAR(v[n], c.start, 1e-5 * (1 + std::fabs(c.start))) << c.values.back();
    EXPECT_NEAR(v[n + 1], c.per_unit, 1e-5 * c.per_unit) << c.values.back();
    EXPECT_NEAR(v[n + 2], c.end, 1e-5 * (1 + std::fabs(c.end))) << c.values.back();
  }
  // An array without room for the three elements is left alone.
  std::vector<float> short_array = {1.0f, 2.0f, 3.0f};
  AutoscaleData(short_array, 2, 10.0f);
  EXPECT_EQ(short_array, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// The arrays carry start, scale and end behind their three points, in the layout AutoscaleData
// writes. For the middle point, x is (11 - 10) * 2 = 2 cm and y is 5 * 0.5 = 2.5 cm, which gives
// device (3000, 1500).
TEST_F(PlotTest, PlotLineDrawsThePointsFromAZeroLengthFirstDraw) {
  std::vector<float> x = {10.0f, 11.0f, 12.0f, 10.0f, 2.0f, 12.0f};
  std::vector<float> y = {0.0f, 5.0f, 10.0f, 0.0f, 0.5f, 10.0f};
  PlotLine(x, y, 3);
  ASSERT_EQ(device.ops.size(), 4u);
  EXPECT_FALSE(device.ops[0].draw);
  const int expected[4][2] = {{1000, -1000}, {1000, -1000}, {3000, 1500}, {5000, 4000}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(device.ops[static_cast<std::size_t>(i)].x, expected[i][0]);
    EXPECT_EQ(device.ops[static_cast<std::size_t>(i)].y, expected[i][1]);
  }
  // All zeros: a zero scale puts every point at the start.
  std::vector<float> zeros(6, 0.0f);
  AutoscaleData(zeros, 3, 10.0f);
  device.Clear();
  PlotLine(zeros, zeros, 3);
  for (const RecordedOp& op : device.ops) {
    EXPECT_EQ(op.x, 1000);
    EXPECT_EQ(op.y, -1000);
  }
}

// From 0 to 90 degrees in steps of 30 there are four points; the first draw has zero length
// because the pen has already moved there.
TEST_F(PlotTest, ArcsAreChordsWithTheLastPointOnTheEndAngle) {
  PlotArc(1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 90.0f, 0.0f, 30.0f);
  // The move to the centre, the move to the first point, then four draws.
  ASSERT_EQ(device.ops.size(), 6u);
  const double expected[4][2] = {{2, 1}, {1.866, 1.5}, {1.5, 1.866}, {1, 2}};
  for (int k = 0; k < 4; ++k) {
    const RecordedOp& op = device.ops[static_cast<std::size_t>(k + 2)];
    EXPECT_TRUE(op.draw);
    EXPECT_NEAR(op.x, DevX(expected[k][0]), 1.5);
    EXPECT_NEAR(op.y, DevY(expected[k][1]), 1.5);
  }
  const auto quarter = device.ops;
  device.Clear();
  // Swapped angles give the same sequence of x positions, so the arc is not traced backwards.
  PlotArc(1.0f, 1.0f, 1.0f, 1.0f, 90.0f, 0.0f, 0.0f, 30.0f);
  ASSERT_EQ(device.ops.size(), quarter.size());
  for (std::size_t i = 0; i < quarter.size(); ++i) EXPECT_EQ(device.ops[i].x, quarter[i].x);

  struct Case {
    float start, end, step;
    int draws, moves;
  };
  // Equal angles: a full ellipse at the default 5 degrees (73 points); a step larger than the
  // span: one chord; a negative step: every other chord.
  for (const Case& c : {Case{45, 45, 0, 73, 2}, Case{0, 10, 100, 2, 2}, Case{0, 90, -30, 2, 3}}) {
    // The full ellipse has 360 / 5 = 72 chords plus the zero-length first draw, hence 73.
    device.Clear();
    PlotArc(1.0f, 1.0f, 2.0f, 1.0f, c.start, c.end, 0.0f, c.step);
    EXPECT_EQ(device.DrawCount(), c.draws) << c.start << " " << c.step;
    EXPECT_EQ(device.MoveCount(), c.moves) << c.start << " " << c.step;
  }
  // A vanishing step is bounded.
  device.Clear();
  // Taken literally, this step would need about 3.6e32 chords.
  PlotArc(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 360.0f, 0.0f, 1e-30f);
  EXPECT_LE(device.DrawCount(), 36002);
}

TEST_F(PlotTest, RotatedArcTurnsAboutItsCentre) {
  // With a step of 90 degrees only the two end points are drawn. The second, at angle 90 on the
  // short radius of 1, turns to 180 degrees and lands at (-1, 0).
  PlotArc(0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 90.0f, 90.0f, 90.0f);
  ASSERT_EQ(device.ops.size(), 4u);
  // Angle 0 of an ellipse turned by 90 degrees lies on the y axis at radius a.
  EXPECT_NEAR(device.ops[2].x, DevX(0), 1);
  EXPECT_NEAR(device.ops[2].y, DevY(2), 1);
  EXPECT_NEAR(device.ops[3].x, DevX(-1), 1);
  EXPECT_NEAR(device.ops[3].y, DevY(0), 1);
}

TEST_F(PlotTest, MarkersStartAtTheCentreAndReturnToIt) {
  struct Case {
    int type, draws;
  };
  // Square 6 draws; triangle 5; circle: 1 + 37 points; hexagon: 1 + 7; diamond 5; crosses 2;
  // bars 1; type 0 draws nothing.
  for (const Case& c : {Case{1, 6}, Case{2, 5}, Case{3, 38}, Case{4, 8}, Case{5, 5}, Case{6, 2}, Case{7, 2},
                        Case{8, 1}, Case{9, 1}, Case{0, 0}, Case{10, 0}}) {
    device.Clear();
    PlotMarker(c.type, 2.0f, 3.0f, 0.5f);
    EXPECT_EQ(device.DrawCount(), c.draws) << c.type;
    // Types 0 and 10 draw nothing but still issue a move to the centre, so there is a last
    // operation to inspect.
    EXPECT_EQ(device.ops.back().x, 3000) << c.type;
    EXPECT_EQ(device.ops.back().y, 2000) << c.type;
  }
  device.Clear();
  PlotMarker(1, 2.0f, 3.0f, 0.5f);
  // The side of 0.5 cm puts the edges 250 units from the centre (3000, 2000); the outline starts
  // and closes at the middle of the bottom edge.
  const int square[6][2] = {{3000, 1750}, {2750, 1750}, {2750, 2250}, {3250, 2250}, {3250, 1750}, {3000, 1750}};
  const auto seg = device.Segments();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seg[static_cast<std::size_t>(i)].x1, square[i][0]);
    EXPECT_EQ(seg[static_cast<std::size_t>(i)].y1, square[i][1]);
  }
  // The hexagon's corners lie on the circle of radius s/√π at 0, 60, … 300 degrees.
  device.Clear();
  PlotMarker(4, 0.0f, 0.0f, 1.0f);
  // This radius gives the circle the same area as a square of side s.
  const double r = 1.0 / std::sqrt(3.14159265358979);
  const auto hex = device.Segments();
  ASSERT_EQ(hex.size(), 8u);
  for (int k = 0; k < 6; ++k) {
    const double t = k * 60.0 / 57.29578;
    // The first two segments, from the centre to the corner at angle 0 and the zero-length draw
    // there, are skipped, so index k + 2 ends at (k + 1) * 60 degrees and the last one closes the
    // hexagon.
    EXPECT_NEAR(hex[static_cast<std::size_t>(k + 2)].x1, DevX(r * std::cos(t + 60 / 57.29578)), 1.5);
    EXPECT_NEAR(hex[static_cast<std::size_t>(k + 2)].y1, DevY(r * std::sin(t + 60 / 57.29578)), 1.5);
  }
}

TEST_F(PlotTest, RectangleTurnsAboutItsCorner) {
  PlotRect(1.0f, 1.0f, 2.0f, 1.0f, 90.0f);
  const auto seg = device.Segments();
  ASSERT_EQ(seg.size(), 4u);
  // Turned by 90 degrees about (1, 1), the width of 2 points up and the height of 1 points left,
  // so the path visits (1, 3), (0, 3) and (0, 1) before it closes.
  const int corners[4][2] = {{2000, 2000}, {1000, 2000}, {1000, 0}, {2000, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(seg[static_cast<std::size_t>(i)].x1, corners[i][0], 1);
    EXPECT_NEAR(seg[static_cast<std::size_t>(i)].y1, corners[i][1], 1);
  }
}

TEST(PlotActiveTest, QueryAndEndOutsideAPlot) {
  ResetPlotterState();
  int flag = 0;
  QueryPlotActive(flag);
  EXPECT_EQ(flag, 0);
  EndPlot();  // no device, no pen: nothing to do
  RecordingPenDevice device;
  BeginPlot(device, 0);
  QueryPlotActive(flag);
  EXPECT_EQ(flag, 1);
  // A flag of -1 clears the active state without releasing the pen; EndPlot must still do that
  // afterwards, even though the plot no longer counts as active.
  flag = -1;
  QueryPlotActive(flag);
  EXPECT_EQ(g_plotter_state.active, 0);
  EXPECT_EQ(g_plotter_state.pen_handle, 1);
  EndPlot();
  EXPECT_EQ(g_plotter_state.pen_handle, 0);
  // Fields keep their values after the plot.
  EXPECT_FLOAT_EQ(g_plotter_state.text_height, 0.3f);
}

}  // namespace
}  // namespace torval::test

/*
 * Turns a text into pen moves, draws and arcs on the plot. PlotStrokeText sets the pen, measures
 * the text to place its anchor, then walks the bytes: control bytes change size and position, the
 * others go to the Latin or Greek glyph function. Those look the glyph up in the font table, draw
 * it and advance the shared origin, so the bytes must be handled in order.
 */
#include "plot/stroke_text.h"

#include <cmath>

#include "plot/plotter.h"
#include "plot/stroke_font.h"

namespace torval {
namespace {

constexpr int kPenDraw = 2;
constexpr int kPenMove = 3;
// Glyphs built from other glyphs nest at most this deep; the table nests two levels.
constexpr int kMaxGlyphNesting = 8;

enum class Font { kLatin, kGreek };

void DrawLowLine(float x0, float y0, float size, float sin_a, float cos_a) {
  DrawGlyphStroke(x0, y0, 0.0f, -0.125f * size, sin_a, cos_a, kPenMove);
  DrawGlyphStroke(x0, y0, 0.5f * size, -0.125f * size, sin_a, cos_a, kPenDraw);
}

// Draws the primitives of glyph `code` of the font; false when the font has no such glyph.
bool DrawGlyph(Font font, int code, float x0, float y0, float size, float angle, float sin_a, float cos_a,
               int depth) {
  // The depth limit ends a chain of glyphs that refer to each other. The nested call's result is
  // ignored, so a missing part draws nothing and the outer glyph still counts as drawn.
  if (depth > kMaxGlyphNesting || code < 0) return false;
  const GlyphRange* table = font == Font::kLatin ? kLatinGlyphs : kGreekGlyphs;
  const int table_size = font == Font::kLatin ? 256 : 128;
  if (code >= table_size || table[code].count == 0) return false;
  const GlyphRange range = table[code];
  for (int i = range.first; i < range.first + range.count; ++i) {
    const GlyphOp& op = kGlyphOps[i];
    switch (op.kind) {
      case GlyphOpKind::kMove:
      case GlyphOpKind::kDraw:
        DrawGlyphStroke(x0, y0, size * op.v[0], size * op.v[1], sin_a, cos_a,
                        op.kind == GlyphOpKind::kMove ? kPenMove : kPenDraw);
        break;
      case GlyphOpKind::kArc: {
        const float dx = size * op.v[0], dy = size * op.v[1];
        // The centre is turned about the origin like a stroke's point; the radii are only scaled,
        // and PlotArc gets the text angle separately.
        PlotArc(x0 + dx * cos_a - dy * sin_a, y0 + dx * sin_a + dy * cos_a, size * op.v[2], size * op.v[3],
                op.v[4], op.v[5], angle, op.v[6]);
        break;
      }
      case GlyphOpKind::kContinue:
        DrawGlyph(font, static_cast<int>(op.v[0]), x0, y0, size, angle, sin_a, cos_a, depth + 1);
        break;
      case GlyphOpKind::kLatin: {
        // Copies, because DrawLatinGlyph advances its origin and the Greek caller makes its own
        // advance.
        float x = x0, y = y0;
        DrawLatinGlyph(x, y, size, angle, static_cast<unsigned char>(op.v[0]));
        break;
      }
    }
  }
  return true;
}

}  // namespace

void DrawGlyphStroke(float x0, float y0, float dx, float dy, float sin_a, float cos_a, int pen_code) {
  // At 90 degrees, (dx, dy) = (2, 1) from origin (0, 0) lands on (-1, 2).
  const float x = x0 + dx * cos_a - dy * sin_a;
  const float y = y0 + dx * sin_a + dy * cos_a;
  if (pen_code <= kPenDraw) DrawPenTo(x, y); else MovePenTo(x, y);
}

void DrawLatinGlyph(float& x, float& y, float size, float angle, unsigned char code) {
  const double a = angle / kDegreesPerRadian;
  const float sin_a = static_cast<float>(std::sin(a)), cos_a = static_cast<float>(std::cos(a));
  int c = code == '@' ? kDegreeByte : code;
  // A space draws nothing, not even the low line, but still advances the origin.
  if (c != ' ' && !DrawGlyph(Font::kLatin, c, x, y, size, angle, sin_a, cos_a, 0)) {
    DrawGlyph(Font::kLatin, '_', x, y, size, angle, sin_a, cos_a, 0);
  }
  x += 0.75f * size * cos_a;
  y += 0.75f * size * sin_a;
}

void DrawGreekGlyph(float& x, float& y, float size, float angle, unsigned char code) {
  const double a = angle / kDegreesPerRadian;
  const float sin_a = static_cast<float>(std::sin(a)), cos_a = static_cast<float>(std::cos(a));
  if (!DrawGlyph(Font::kGreek, code, x, y, size, angle, sin_a, cos_a, 0)) DrawLowLine(x, y, size, sin_a, cos_a);
  x += 0.75f * size * cos_a;
  y += 0.75f * size * sin_a;
}

void PlotStrokeText(float x, float y, std::string_view text, float height, float angle, int anchor) {
  PlotterState& state = g_plotter_state;
  const float h = height > 0.0f ? height : state.text_height;

  // The text pen: solid in the text colour, unless the pen already has that colour.
  bool pen_saved = false;
  int saved_style = -1, saved_colour = -1;
  float saved_width = -1.0f;
  if (state.pen_colour != state.text_colour) {
    SetPlotPen(saved_style, saved_width, saved_colour);
    int style = kPenSolid, colour = state.text_colour;
    // The width is carried over from the saved pen, so only style and colour are set anew.
    float width = saved_width;
    SetPlotPen(style, width, colour);
    pen_saved = true;
  }
  const auto restore_pen = [&] {
    if (pen_saved) SetPlotPen(saved_style, saved_width, saved_colour);
  };

  const double a = angle / kDegreesPerRadian;
  const float cos_a = static_cast<float>(std::cos(a)), sin_a = static_cast<float>(std::sin(a));
  if (anchor < 1 || anchor > 9) anchor = 1;

  MovePenTo(x, y);
  float px = 0.0f, py = 0.0f;
  // The anchor point is read back from the pen because a coordinate of 999 keeps the old one and
  // is no position itself.
  GetPenPosition(px, py);

  // Trailing blanks would shift centred and right-hand anchors. A blank text still leaves the pen
  // moved to (x, y).
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  if (n == 0) {
    restore_pen();
    return;
  }
  int m = 0;
  bool lowered = false, raised = false;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '$') lowered = true;
    else if (c == kRaisedRunByte) raised = true;
    else if (c != '|') ++m;
  }
  // Characters are 0.75 h apart and the gap after the last is left out: 4 characters at h = 4 give
  // 11.
  const float length = (0.75f * m - 0.25f) * h;

  // Offsets from P along the baseline (u) and across it (v) for the anchor.
  float along = 0.0f, across = 0.0f;
  // Anchors run counter-clockwise from the bottom left (1) through bottom right (3), top right (5)
  // and top left (7) to the middle left (8); 9 is the centre.
  switch (anchor) {
    case 1: break;
    case 2: along = -length / 2; break;
    case 3: along = -length; break;
    case 4: along = -length; across = -0.5f * h; break;
    case 5: along = -length; across = -h; break;
    case 6: along = -length / 2; across = -h; break;
    case 7: across = -h; break;
    case 8: across = -0.5f * h; break;
    default: along = -length / 2; across = -0.5f * h; break;
  }
  // A lowered run reaches 0.4 h below the baseline, and a raised one 0.6 h + 0.8 h = 1.4 h above
  // it. Bottom and top anchors make room for that overhang.
  if (lowered && anchor <= 3) across += 0.4f * h;
  if (raised && anchor >= 5 && anchor <= 7) across -= 0.4f * h;
  float pos_x = px + along * cos_a - across * sin_a;
  float pos_y = py + along * sin_a + across * cos_a;
  MovePenTo(pos_x, pos_y);

  const auto shift = [&](float du, float dv) {
    pos_x += du * cos_a - dv * sin_a;
    pos_y += du * sin_a + dv * cos_a;
  };
  float s = h;
  int lowered_count = 0, raised_count = 0, greek_pending = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '$') {
      // An even count opens a run and an odd one closes it by undoing the shift. With h = 10 a
      // lowered run has size 8 and sits 4 lower.
      if (lowered_count % 2 == 0) {
        s = 0.8f * h;
        shift(0.05f * h, -0.4f * h);
      } else {
        s = h;
        shift(-0.05f * h, 0.4f * h);
      }
      ++lowered_count;
      continue;
    }
    if (c == kRaisedRunByte) {
      if (raised_count % 2 == 0) {
        s = 0.8f * h;
        shift(0.05f * h, 0.6f * h);
      } else {
        s = h;
        shift(-0.05f * h, -0.6f * h);
      }
      ++raised_count;
      continue;
    }
    if (c == '|' || greek_pending == 1) {
      // The bar raises the count to 1 and draws nothing; the next character makes it 2 and is
      // drawn as Greek. Run marks are handled earlier, so one in between leaves the selection
      // waiting.
      if (++greek_pending < 2) continue;
      greek_pending = 0;
      DrawGreekGlyph(pos_x, pos_y, s, angle, c);
    } else {
      DrawLatinGlyph(pos_x, pos_y, s, angle, c);
    }
    // At 0.8 h a glyph advances 0.6 h; the added 0.15 h keeps the 0.75 h spacing that the length
    // was computed with.
    if (s != h) shift(0.75f * (h - s), 0.0f);
  }
  restore_pen();
}

}  // namespace torval

// Text in the stroke font: every character is a few pen moves, draws and arcs in units of the
// character height, drawn through the plot's own pen, so text scales and turns with the plot.
// Texts are Latin-1 bytes. In a text, "|" selects a Greek letter by the next character,
// "$" opens and closes a lowered run, byte 156 a raised run, "@" and byte 248 draw the degree
// sign; a byte without a glyph draws the low line.
#pragma once

#include <string_view>

namespace torval {

inline constexpr unsigned char kRaisedRunByte = 156;
inline constexpr unsigned char kDegreeByte = 248;

// Draws the text anchored at (x, y) (anchors as PlotText; 999 keeps a pen coordinate),
// height <= 0 takes the plot's default text height, angle in degrees. Drawn with the text
// colour; the caller's pen is back afterwards.
void PlotStrokeText(float x, float y, std::string_view text, float height, float angle, int anchor);
// One Latin or Greek glyph at the character origin (x, y); the origin moves on by 0.75 × size
// along the angle.
void DrawLatinGlyph(float& x, float& y, float size, float angle, unsigned char code);
void DrawGreekGlyph(float& x, float& y, float size, float angle, unsigned char code);
// Moves (pen code above 2) or draws (pen code up to 2) to the glyph point (dx, dy), already
// multiplied by the size, turned by the angle about the origin (x0, y0).
void DrawGlyphStroke(float x0, float y0, float dx, float dy, float sin_a, float cos_a, int pen_code);

}  // namespace torval

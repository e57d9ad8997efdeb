// The stroke font's glyph table: each glyph an ordered list of pen moves, pen draws and
// elliptic arcs in units of the character size, the origin at the left end of the baseline.
#pragma once

#include <cstdint>

namespace torval {

enum class GlyphOpKind : std::uint8_t {
  kMove,      // v[0], v[1]: lift the pen and go to the point
  kDraw,      // v[0], v[1]: draw to the point
  kArc,       // v[0..6]: centre x, y; radius along and across the baseline; start, end, step (degrees)
  kContinue,  // v[0]: the code of another glyph of the same font, drawn at the same origin
  kLatin,     // v[0]: the code of a Latin glyph drawn at the same origin (Greek font only)
};

struct GlyphOp {
  GlyphOpKind kind;
  float v[7];
};

// A glyph's primitives in kGlyphOps; count 0 for a code without a glyph.
struct GlyphRange {
  std::uint16_t first;
  std::uint16_t count;
};

inline constexpr int kGlyphOpCount = 1069;
extern const GlyphOp kGlyphOps[kGlyphOpCount];
extern const GlyphRange kLatinGlyphs[256];  // by byte value
extern const GlyphRange kGreekGlyphs[128];  // by the selecting Latin letter

}  // namespace torval

#!/usr/bin/python3
"""Writes plot/stroke_font_table.cpp, the glyph table of the plot library's stroke font.

Glyph shapes come from two sources:
  * glyphs drawn by hand below (the narrow metric glyphs, the ellipse glyphs and the glyphs that
    are built from other glyphs), used exactly as written;
  * every other glyph from the Hershey simplex Roman and Greek fonts (Debian package
    hershey-fonts-data: rowmans.jhf and greeks.jhf), fitted into the font's metrics:
    capitals and digits 0..1 high and 0.5 wide, Latin lower case with the x-height at 0.75,
    ascenders at 1 and descenders at -0.25 (j at -0.2), Greek lower case with the x-height at
    0.65 and descenders at -0.125, brackets and slashes from -0.125 to 1.125.

Run:  /usr/bin/python3 tools/make_stroke_font.py [hershey directory]
The program reads no font file; the generated table is committed.
"""
import os
import sys

ACK = ("The Hershey Fonts were originally created by Dr. A. V. Hershey while working at the "
       "U. S. National Bureau of Standards. The format of the Font data in this distribution was "
       "originally created by James Hurt, Cognition, Inc.")

HERSHEY_DIR = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/hershey-fonts"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plot", "stroke_font_table.cpp")


def read_jhf(path):
    """Glyphs in file order: a list of strokes (lists of (x, y), y downward, baseline 9)."""
    glyphs = []
    with open(path, "rb") as f:
        data = f.read().decode("latin-1").splitlines()
    for line in data:
        if not line.strip():
            continue
        count = int(line[5:8])
        body = line[8:8 + 2 * count]
        pairs = [body[i:i + 2] for i in range(0, len(body), 2)][1:]  # first pair: side bearings
        strokes, cur = [], []
        for p in pairs:
            if p == " R":
                if cur:
                    strokes.append(cur)
                cur = []
                continue
            cur.append((ord(p[0]) - ord("R"), ord(p[1]) - ord("R")))
        if cur:
            strokes.append(cur)
        glyphs.append(strokes)
    return glyphs


roman = read_jhf(os.path.join(HERSHEY_DIR, "rowmans.jhf"))
greek = read_jhf(os.path.join(HERSHEY_DIR, "greeks.jhf"))


def roman_glyph(ch):
    return roman[ord(ch) - 32]


GREEK_ORDER = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa",
               "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigma", "tau", "upsilon", "phi",
               "chi", "psi", "omega"]


def greek_glyph(name, capital):
    base = ord("A") if capital else ord("a")
    return greek[base - 32 + GREEK_ORDER.index(name)]


# Vertical maps from Hershey units (y downward, baseline 9) to glyph units (y upward).
def y_capital(y):
    return (9 - y) / 21.0


def y_lower(x_height, descender):
    def f(y):
        if y >= 9:  # below the baseline
            return -(y - 9) / 7.0 * descender
        if y >= -5:  # baseline to x-height
            return (9 - y) / 14.0 * x_height
        return x_height + (-5 - y) / 7.0 * (1.0 - x_height)
    return f


def y_bracket(y):
    return 1.125 - (y + 16) / 32.0 * 1.25


def fit(strokes, ymap, width, nominal):
    """Maps the strokes: y by ymap, x scaled by `nominal` glyph units per Hershey unit, or less
    when the glyph would be wider than `width`, and centred in the cell 0..width."""
    xs = [p[0] for s in strokes for p in s]
    lo, hi = min(xs), max(xs)
    k = nominal if (hi - lo) * nominal <= width else width / (hi - lo)
    mid = (lo + hi) / 2.0
    return [[((x - mid) * k + width / 2.0, ymap(y)) for (x, y) in s] for s in strokes]


def ops_from_strokes(strokes):
    ops = []
    for s in strokes:
        ops.append(("m", s[0][0], s[0][1]))
        if len(s) == 1:
            ops.append(("d", s[0][0], s[0][1]))
        for p in s[1:]:
            ops.append(("d", p[0], p[1]))
    return ops


CAP = dict(ymap=y_capital, width=0.5, nominal=0.5 / 15.0)
LOWER = dict(ymap=y_lower(0.75, 0.25), width=0.45, nominal=0.45 / 12.0)
GREEK_LOWER = dict(ymap=y_lower(0.65, 0.125), width=0.45, nominal=0.45 / 12.0)


def from_hershey(strokes, **kw):
    return ops_from_strokes(fit(strokes, **kw))


def parse_ops(text):
    """Hand-drawn glyphs: 'm x,y' moves, 'd x,y' draws, 'a cx,cy,rx,ry,start,end,step' arcs,
    'c N' continues with glyph code N of the same font, 'l N' draws Latin glyph code N."""
    ops = []
    for item in text.split(";"):
        item = item.strip()
        if not item:
            continue
        kind, args = item.split(None, 1)
        if kind in ("c", "l"):
            ops.append((kind, int(args)))
        else:
            ops.append((kind,) + tuple(float(v) for v in args.split(",")))
    return ops


LATIN_HAND = {
    "L": "m 0,1; d 0,0; d 0.5,0",
    "A": "m 0,0; d 0.25,1; d 0.5,0; m 0.0625,0.25; d 0.4375,0.25",
    "1": "m 0.1,0; d 0.4,0; m 0.25,0; d 0.25,1; d 0.1,0.65",
    "4": "m 0.45,0; d 0.45,1; d 0,0.25; d 0.5,0.25",
    "7": "m 0.1,0; d 0.5,1; d 0,1",
    "c": "m 0.44,0.625; d 0.375,0.73; d 0.3,0.75; d 0.15,0.75; d 0.075,0.73; d 0.01,0.625; d 0,0.5; "
         "d 0,0.25; d 0.01,0.125; d 0.075,0.02; d 0.15,0; d 0.3,0; d 0.375,0.02; d 0.44,0.125",
    "o": "m 0.44,0.125; d 0.45,0.25; d 0.45,0.5; d 0.44,0.625; c 99",
    ".": "m 0.225,0; d 0.275,0; d 0.275,0.05; d 0.225,0.05; d 0.225,0",
    "-": "m 0,0.5; d 0.5,0.5",
    "=": "m 0,0.325; d 0.5,0.325; m 0,0.625; d 0.5,0.625",
    "*": "m 0,0.5; d 0.5,0.5; m 0.125,0.7165; d 0.375,0.2836; m 0.375,0.7165; d 0.125,0.2836",
    "/": "m 0,-0.125; d 0.5,1.125",
    "\\": "m 0,1.125; d 0.5,-0.125",  # the mirror image of "/"
    "_": "m 0,-0.125; d 0.5,-0.125",
    "0": "a 0.25,0.5,0.25,0.5,0,360,10",
    "\xf8": "a 0.25,0.875,0.125,0.125,0,360,30",
    "%": "m 0,0; d 0.5,1; a 0.125,0.875,0.125,0.125,0,360,30; a 0.375,0.125,0.125,0.125,0,360,30",
    "b": "m 0,0; d 0,1; c 111",
    "d": "m 0.45,0; d 0.45,1; c 111",
    "p": "m 0,-0.25; d 0,0.75; c 111",
    "q": "m 0.45,-0.25; d 0.45,0.75; c 111",
    "e": "m 0,0.4; d 0.45,0.4; d 0.44,0.625; c 99",
    "G": "m 0.49,0.25; d 0.5,0.4; d 0.25,0.4; c 67",
    "O": "m 0.49,0.25; d 0.49,0.75; c 67",
    "Q": "m 0.5,0; d 0.3,0.4; c 79",
    "R": "m 0.5,0; d 0.325,0.475; c 80",
    "8": "m 0,0.175; d 0.1875,0.525; d 0.0125,0.825; c 51",
    ",": "m 0.225,-0.05; d 0.275,0; c 46",
    ":": "m 0.225,0.65; d 0.275,0.65; d 0.275,0.7; d 0.225,0.7; d 0.225,0.65; c 46",
    ";": "m 0.225,0.65; d 0.275,0.65; d 0.275,0.7; d 0.225,0.7; d 0.225,0.65; c 44",
    # The 3 is round-topped so that the 8 can be built on it: its upper bowl starts where the
    # 8's left strokes end and its lower bowl ends where they begin.
    "3": "m 0.0125,0.825; d 0.05,0.91; d 0.125,0.97; d 0.25,1; d 0.375,0.97; d 0.45,0.91; "
         "d 0.4875,0.825; d 0.475,0.72; d 0.42,0.62; d 0.33,0.55; d 0.1875,0.525; d 0.35,0.5; "
         "d 0.45,0.43; d 0.5,0.33; d 0.5,0.175; d 0.46,0.08; d 0.38,0.02; d 0.25,0; d 0.12,0.02; "
         "d 0.04,0.08; d 0,0.175",
}

GREEK_HAND = {
    "o": "a 0.225,0.325,0.225,0.325,0,360,10",
    "q": "m 0,0.5; d 0.45,0.5; a 0.225,0.5,0.225,0.5,0,360,10",
    "g": "m 0.225,-0.125; d 0.225,0.1; a 0.45,0.1,0.225,0.55,90,180,10; a 0,0.1,0.225,0.55,0,90,10",
    "r": "m 0,-0.125; d 0,0.325; c 111",
    "s": "m 0.225,0.65; d 0.5,0.65; c 111",
    "D": "m 0,0; d 0.25,1; d 0.5,0; d 0,0",
    "Q": "m 0.075,0.5; d 0.425,0.5; l 79",
    "I": "m 0.25,0; d 0.25,1; m 0.15,0; d 0.35,0; m 0.15,1; d 0.35,1",
    "X": "m 0,1; d 0.5,1; m 0.1,0.5; d 0.4,0.5; m 0,0; d 0.5,0",
    "A": "l 65", "B": "l 66", "C": "l 88", "E": "l 69", "H": "l 72", "K": "l 75", "M": "l 77",
    "N": "l 78", "O": "l 79", "R": "l 80", "T": "l 84", "Z": "l 90",
}

GREEK_HERSHEY_LOWER = {"a": "alpha", "b": "beta", "c": "chi", "d": "delta", "e": "epsilon",
                       "f": "phi", "h": "eta", "i": "iota", "k": "kappa", "l": "lambda", "m": "mu",
                       "n": "nu", "p": "pi", "t": "tau", "u": "psi", "w": "omega", "x": "xi",
                       "y": "upsilon", "z": "zeta"}
GREEK_HERSHEY_CAPITAL = {"F": "phi", "G": "gamma", "L": "lambda", "P": "pi", "S": "sigma",
                         "U": "psi", "W": "omega", "Y": "upsilon"}


def latin_from_hershey(ch):
    g = roman_glyph(ch)
    if ch in "([])\\":
        return from_hershey(g, ymap=y_bracket, width=0.5, nominal=0.5 / 15.0)
    if ch.isupper() or ch.isdigit() or ch in "+#\"'":
        if ch == "+":
            # centred on the height of "-" and "*"
            return from_hershey(g, ymap=lambda y: 0.5 - y / 36.0, width=0.5, nominal=0.5 / 18.0)
        if ch == "#":
            return from_hershey(g, ymap=lambda y: 0.5 - y / 32.0, width=0.5, nominal=0.5 / 15.0)
        return from_hershey(g, **CAP)
    if ch.islower():
        descender = 0.2 if ch == "j" else 0.25
        width = 0.5 if ch in "mw" else 0.45
        kw = dict(ymap=y_lower(0.75, descender), width=width, nominal=LOWER["nominal"])
        if ch in "ij":
            # the dot becomes a short stroke from 1 to 0.925 above the stem
            body = [s for s in g if min(p[1] for p in s) > -9]
            ops = from_hershey(body, **kw)
            x = [o for o in ops if o[0] == "m"][0][1]
            return [("m", x, 1.0), ("d", x, 0.925)] + ops
        return from_hershey(g, **kw)
    raise ValueError(ch)


LATIN_SET = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
             "+-*/\\\"#%'_(),.:;=[]\xf8")


def build():
    latin, greek_table = {}, {}
    for ch in LATIN_SET:
        latin[ord(ch)] = parse_ops(LATIN_HAND[ch]) if ch in LATIN_HAND else latin_from_hershey(ch)
    for ch, src in GREEK_HAND.items():
        greek_table[ord(ch)] = parse_ops(src)
    for ch, name in GREEK_HERSHEY_LOWER.items():
        kw = dict(GREEK_LOWER)
        if ch in "pt":
            # the top bars of pi and tau rise a little above the x-height
            kw["ymap"] = y_lower(0.68, 0.125)
        greek_table[ord(ch)] = from_hershey(greek_glyph(name, False), **kw)
    for ch, name in GREEK_HERSHEY_CAPITAL.items():
        greek_table[ord(ch)] = from_hershey(greek_glyph(name, True), **CAP)
    return latin, greek_table


def num(v):
    s = "%.4f" % v
    s = s.rstrip("0").rstrip(".") if "." in s else s
    if s in ("-0", ""):
        s = "0"
    if "." not in s:
        s += ".0"
    return s + "f"


def write(latin, greek_table):
    ops, latin_index, greek_index = [], {}, {}

    def add(table, index):
        for code in sorted(table):
            first = len(ops)
            for o in table[code]:
                ops.append(o)
            index[code] = (first, len(ops) - first)

    add(latin, latin_index)
    add(greek_table, greek_index)

    def op_line(o):
        k = o[0]
        if k == "m":
            return "    {GlyphOpKind::kMove, {%s, %s, 0, 0, 0, 0, 0}}," % (num(o[1]), num(o[2]))
        if k == "d":
            return "    {GlyphOpKind::kDraw, {%s, %s, 0, 0, 0, 0, 0}}," % (num(o[1]), num(o[2]))
        if k == "a":
            return "    {GlyphOpKind::kArc, {%s}}," % ", ".join(num(v) for v in o[1:])
        if k == "c":
            return "    {GlyphOpKind::kContinue, {%d, 0, 0, 0, 0, 0, 0}}," % o[1]
        return "    {GlyphOpKind::kLatin, {%d, 0, 0, 0, 0, 0, 0}}," % o[1]

    lines = []
    lines.append("// Generated by tools/make_stroke_font.py; do not edit.")
    lines.append("//")
    words, cur = ACK.split(), "//"
    for w in words:
        if len(cur) + 1 + len(w) > 99:
            lines.append(cur)
            cur = "//"
        cur += " " + w
    lines.append(cur)
    lines.append("//")
    lines.append("// Glyphs not drawn by hand are taken from the Hershey simplex Roman and Greek fonts and")
    lines.append("// fitted into the stroke font's metrics.")
    lines.append('#include "plot/stroke_font.h"')
    lines.append("")
    lines.append("namespace torval {")
    lines.append("")
    lines.append("const GlyphOp kGlyphOps[kGlyphOpCount] = {")
    for code in sorted(latin_index):
        first, _ = latin_index[code]
        lines.append("    // Latin %d" % code)
        for o in latin[code]:
            lines.append(op_line(o))
    for code in sorted(greek_index):
        lines.append("    // Greek %d" % code)
        for o in greek_table[code]:
            lines.append(op_line(o))
    lines.append("};")
    lines.append("")

    def index_table(name, size, index):
        lines.append("const GlyphRange %s[%d] = {" % (name, size))
        for code in range(size):
            first, count = index.get(code, (0, 0))
            lines.append("    {%d, %d}," % (first, count))
        lines.append("};")
        lines.append("")

    index_table("kLatinGlyphs", 256, latin_index)
    index_table("kGreekGlyphs", 128, greek_index)
    lines.append("}  // namespace torval")
    with open(OUT, "w", encoding="latin-1", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: %d primitives, %d Latin and %d Greek glyphs" % (OUT, len(ops), len(latin_index), len(greek_index)))
    return len(ops)


if __name__ == "__main__":
    l, g = build()
    count = write(l, g)
    header = os.path.join(os.path.dirname(OUT), "stroke_font.h")
    text = open(header, encoding="latin-1").read()
    import re
    new = re.sub(r"kGlyphOpCount = \d+;", "kGlyphOpCount = %d;" % count, text)
    if new != text:
        open(header, "w", encoding="latin-1", newline="\n").write(new)

#!/usr/bin/python3
"""Writes tests/data/spacegroup/settings_530.txt: every one of the 530 Hall settings of the
International Tables (spglib's numbering), with the symbols that name it in this system's form
and its operators modulo lattice translations (gemmi).

This system's form of a symbol: upper case, one blank between the lattice letter and each axis
field, 21 for 2_1. Symbols written per setting:
  - the short symbol (gemmi's table; for monoclinic settings the three-field form such as
    P 1 1 21/B), and for monoclinic settings with unique axis b also the one-field form (P 21/C);
  - the short symbol as spglib writes it, where it differs (the glide letter e);
  - the full symbol (spglib), for example P 21/B 21/C 2/M, F 41/D -3 2/M, P -3 1 2/C;
  - rhombohedral settings on rhombohedral axes with R appended (R -3 C R); on hexagonal axes
    both without and with H appended.
A symbol holding the glide letter e is listed as REFUSED: the interpreter knows no e glide.
A symbol names the setting of origin choice 2 where a group has two origins; the settings of
origin choice 1 carry their symbols on ORIGIN1 lines (the text with an origin choice appended
must be refused).

Line layout:
  SETTING <hall> <number> <choice or -> <order> <laue> <unique axis> <centro>
  SYMBOL <text>      a symbol that must give exactly these operators
  REFUSED <text>     a symbol that must be refused (e glide)
  ORIGIN1 <text>     the symbol of an origin-choice-1 setting
  OP r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3    (translations in twelfths, 0..11)

<laue> is the interpreter's Laue code (1-14; 6 and 7 on rhombohedral axes), <unique axis> 1-3
for a monoclinic setting with unique axis a, b, c, else 0; <centro> 1 when the group holds
-x,-y,-z with no translation.

It also writes spacegroup/setting_corrections.cpp: the generator codes of the short symbols
listed in CORRECTED, orthorhombic settings whose origin the interpreter's rules place a quarter
cell away from the Tables' (the settings test shows which). Their full symbols are read as these
short symbols, so they need no entry of their own.

Run with /usr/bin/python3 from the repository root.
"""
import os
import re
import sys

import gemmi
import spglib

ROOT = os.path.join(os.path.dirname(__file__), "..")
OUT = os.path.join(ROOT, "tests", "data", "spacegroup", "settings_530.txt")
TABLE = os.path.join(ROOT, "spacegroup", "setting_corrections.cpp")

CORRECTED = [
    "P 21 2 2", "P 2 21 2", "P 21 2 21", "A 21 2 2", "B 2 21 2",
    "A M M A", "A M A M", "B B M M", "B M M B", "C C M B", "A B M A", "A C A M", "B B C M",
    "A C M M", "B M C M", "I M C B", "I C M M", "I M C M",
]

# Centring translations (twelfths) and the codes that make them.
CENTRING_CODES = [((6, 6, 0), 0x44), ((0, 6, 6), 0x240), ((6, 0, 6), 0x204), ((6, 6, 6), 0x244)]
# Quarter fields of a generator code: 0, 1/2, 1/4, 3/4.
QUARTER_CODE = {0: 0, 6: 1, 3: 2, 9: 3}


def orthorhombic_generators(ops):
    """Generator codes of an orthorhombic group given as operators modulo lattice translations:
    the centring codes, then one sign-change operation per doubling, mirrors first."""
    identity = (1, 0, 0, 0, 1, 0, 0, 0, 1)
    centring = {o[9:] for o in ops if o[:9] == identity} - {(0, 0, 0)}
    codes = [c for t, c in CENTRING_CODES if t in centring]
    if codes == [0x44, 0x240, 0x204] or len(centring) == 3:
        codes = [0x240, 0x204]
    if codes == [0x244] and len(centring) != 1:
        raise ValueError("unexpected centring")
    by_rotation = {}
    for o in sorted(ops):
        by_rotation.setdefault(o[:9], o)
    rotations = {identity}
    order = [(-1, 1, 1), (1, -1, 1), (1, 1, -1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1), (-1, -1, -1)]
    for signs in order:
        rot = (signs[0], 0, 0, 0, signs[1], 0, 0, 0, signs[2])
        if rot in rotations or rot not in by_rotation:
            continue
        t = by_rotation[rot][9:]
        code = (0 if signs[0] > 0 else 2) + 16 * (0 if signs[1] > 0 else 2) + 256 * (0 if signs[2] > 0 else 1)
        code += 4 * QUARTER_CODE[t[0]] + 64 * QUARTER_CODE[t[1]] + 512 * QUARTER_CODE[t[2]]
        codes.append(code)
        rotations |= {tuple(a * b for a, b in zip(r, rot)) for r in rotations}
    assert len(rotations) * (len(centring) + 1) == len(ops), "generators do not give the group"
    return codes


def write_table(corrections):
    with open(TABLE, "w") as f:
        f.write("// Written by tools/make_spacegroup_settings.py from spglib's and gemmi's tables; do not edit.\n")
        f.write('#include "spacegroup/setting_corrections.h"\n\n#include <array>\n\nnamespace torval {\nnamespace {\n\n')
        f.write("struct SettingGenerators {\n  std::string_view symbol;\n  std::array<int, 6> codes;  // ended by 0\n};\n\n")
        f.write("constexpr SettingGenerators kSettings[] = {\n")
        for symbol, codes in corrections:
            f.write('    {"%s", {%s}},\n' % (symbol, ", ".join("0x%X" % c for c in codes + [0])))
        f.write("};\n\n}  // namespace\n\n")
        f.write("const int* FindSettingGenerators(std::string_view symbol) {\n")
        f.write("  for (const SettingGenerators& s : kSettings) {\n")
        f.write("    if (s.symbol == symbol) return s.codes.data();\n  }\n  return nullptr;\n}\n\n")
        f.write("}  // namespace torval\n")


def twelfths(value):
    v = value * 12
    assert v % gemmi.Op.DEN == 0, "translation not in twelfths"
    return (v // gemmi.Op.DEN) % 12


def operators_of(sg):
    ops = set()
    for op in sg.operations():
        rot = tuple(v // gemmi.Op.DEN for row in op.rot for v in row)
        ops.add(rot + tuple(twelfths(v) for v in op.tran))
    return frozenset(ops)


def spglib_operators(hall):
    sym = spglib.get_symmetry_from_database(hall)
    ops = set()
    for rot, tran in zip(sym["rotations"], sym["translations"]):
        t = tuple(int(round(x * 12)) % 12 for x in tran)
        ops.add(tuple(int(v) for v in rot.flatten()) + t)
    return frozenset(ops)


def system_form(text):
    return " ".join(text.replace("_", "").split()).upper()


def split_short(compact):
    """Splits a compact symbol such as P4_2/mnm or Pm-3m into its fields."""
    fields = [compact[0]]
    rest = compact[1:]
    pattern = re.compile(r"-?\d(_\d)?(/[a-z])?|[a-z]")
    pos = 0
    while pos < len(rest):
        m = pattern.match(rest, pos)
        assert m, compact
        fields.append(m.group(0))
        pos = m.end()
    return " ".join(fields)


def laue_code(number, ops, choice):
    if number <= 2:
        return 1
    if number <= 15:
        return 2
    if number <= 74:
        return 3
    if number <= 88:
        return 4
    if number <= 142:
        return 5
    if number <= 148:
        return 6 if choice == "R" else 8
    if number <= 167:
        if choice == "R":
            return 7
        if choice == "H":
            return 9
        rotations = {o[:9] for o in ops}
        # -3m1 holds the twofold (y, x, -z) or the mirror (-y, -x, z); -31m their opposites.
        if (0, 1, 0, 1, 0, 0, 0, 0, -1) in rotations or (0, -1, 0, -1, 0, 0, 0, 0, 1) in rotations:
            return 9
        return 10
    if number <= 176:
        return 11
    if number <= 194:
        return 12
    if number <= 206:
        return 13
    return 14


def main():
    table = list(gemmi.spacegroup_table())
    lines = []
    corrections = {}
    for hall in range(1, 531):
        t = spglib.get_spacegroup_type(hall)
        number = t["number"]
        choice = t["choice"]
        ops = spglib_operators(hall)
        matches = [s for s in table if s.number == number and operators_of(s) == ops]
        assert matches, (hall, number)
        sg = matches[0]
        assert operators_of(sg) == ops
        short = system_form(sg.hm)
        symbols = [short]
        axis = choice.lstrip("-")[:1]  # monoclinic: "b1", "-b1", "c2", ...
        if 3 <= number <= 15 and axis == "b":
            fields = short.split()
            symbols.append(" ".join([fields[0]] + [f for f in fields[1:] if f != "1"]))
        if number > 15:
            symbols.append(system_form(split_short(t["international_short"])))
        symbols.append(system_form(t["international_full"]))
        if choice == "R":
            symbols = [s + " R" for s in symbols]
        elif choice == "H":
            symbols += [s + " H" for s in symbols]
        unique = {"a": 1, "b": 2, "c": 3}.get(axis, 0) if 3 <= number <= 15 else 0
        centro = 1 if (-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0) in ops else 0
        laue = laue_code(number, ops, choice)
        lines.append("SETTING %d %d %s %d %d %d %d" % (hall, number, choice or "-", len(ops), laue, unique, centro))
        seen = set()
        for s in symbols:
            if s in seen:
                continue
            seen.add(s)
            if "E" in s.split()[1:] or any("E" in f for f in s.split()[1:]):
                kind = "REFUSED"
            elif choice.startswith("1"):
                kind = "ORIGIN1"
            else:
                kind = "SYMBOL"
            lines.append("%s %s" % (kind, s))
        for o in sorted(ops):
            lines.append("OP " + " ".join(str(v) for v in o))
        if short in CORRECTED and not choice.startswith("1"):
            corrections[short] = orthorhombic_generators(ops)
    assert sorted(corrections) == sorted(CORRECTED)
    write_table([(s, corrections[s]) for s in CORRECTED])
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("# 530 Hall settings: spglib %s, gemmi %s (tools/make_spacegroup_settings.py)\n"
                % (spglib.__version__, gemmi.__version__))
        f.write("\n".join(lines) + "\n")
    print("wrote", os.path.normpath(OUT), file=sys.stderr)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes tests/data/spacegroup/reference_230.txt from gemmi's space-group tables.

For each of the 230 space-group types, in its standard setting (origin at a centre of
symmetry where there is a choice, hexagonal axes for R), the file holds the symbol in the
system's form (upper case, blanks between the lattice letter and each axis field, the short
monoclinic symbol), the group order, the expected Laue codes and centrosymmetry, and every
operator modulo lattice translations.

Line layout:
  TYPE <number> <order> <laue> <unique axis> <laue class> <centro> <symbol>
  OP r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3     (translations in twelfths, 0..11)

<laue> is the interpreter's Laue code (1-14), <laue class> the code of the text classifier
(1-16), <centro> 1 when the group holds -x,-y,-z with no translation, else 0.

Run with /usr/bin/python3 from the repository root.
"""
import os
import sys

import gemmi
import spglib

OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "spacegroup", "reference_230.txt")


def standard_setting(number):
    entries = [s for s in gemmi.spacegroup_table() if s.number == number]
    for ext in ("2", "H"):
        for s in entries:
            if s.ext == ext:
                return s
    return entries[0]


def system_symbol(sg):
    fields = sg.hm.split()
    if 3 <= sg.number <= 15:
        axis = [f for f in fields[1:] if f != "1"]
        fields = [fields[0]] + axis
    return " ".join(fields).upper()


# Laue classes: (interpreter's code, text classifier's code) by gemmi's Laue symbol and
# point group; the trigonal ones depend on the point group and the lattice letter.
def laue_codes(sg, ops):
    laue = sg.laue_str()
    lattice = sg.hm[0]
    simple = {"-1": (1, 1), "2/m": (2, 3), "mmm": (3, 5), "4/m": (4, 6), "4/mmm": (5, 7),
              "6/m": (11, 13), "6/mmm": (12, 14), "m-3": (13, 15), "m-3m": (14, 16)}
    if laue in simple:
        return simple[laue]
    if laue == "-3":
        return (8, 8 if lattice == "P" else 9)
    assert laue in ("-3m", "-3m1", "-31m"), laue
    if lattice == "R":
        return (9, 12)
    # -3m1 holds the twofold (y, x, -z) or the mirror (-y, -x, z); -31m their opposites.
    rotations = {o[:9] for o in ops}
    if (0, 1, 0, 1, 0, 0, 0, 0, -1) in rotations or (0, -1, 0, -1, 0, 0, 0, 0, 1) in rotations:
        return (9, 10)
    return (10, 11)


def twelfths(den_value):
    v = den_value * 12
    assert v % gemmi.Op.DEN == 0, "translation not in twelfths"
    return (v // gemmi.Op.DEN) % 12


def main():
    lines = []
    for number in range(1, 231):
        sg = standard_setting(number)
        ops = set()
        for op in sg.operations():
            rot = tuple(v // gemmi.Op.DEN for row in op.rot for v in row)
            tran = tuple(twelfths(v) for v in op.tran)
            ops.add(rot + tran)
        order = len(ops)
        # independent count from spglib's database
        hall = next(h for h in range(1, 531) if spglib.get_spacegroup_type(h)["number"] == number)
        sym = spglib.get_symmetry_from_database(hall)
        assert order == len(sym["rotations"]), (number, order, len(sym["rotations"]))
        laue, laue_class = laue_codes(sg, ops)
        unique = 2 if laue == 2 else 0
        centro = 1 if (-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0) in ops else 0
        assert centro == (1 if sg.is_centrosymmetric() else 0), number
        lines.append("TYPE %d %d %d %d %d %d %s" % (number, order, laue, unique, laue_class, centro, system_symbol(sg)))
        for o in sorted(ops):
            lines.append("OP " + " ".join(str(v) for v in o))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", os.path.normpath(OUT), file=sys.stderr)


if __name__ == "__main__":
    main()

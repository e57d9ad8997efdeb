#!/usr/bin/python3
"""Writes tests/data/editors/phase/site_symmetry_reference.txt and origin_shift_reference.txt.

Site symmetry: for a table of space groups (the library's standard settings: origin at a centre
of symmetry where there is a choice, hexagonal axes for R) and positions on them (general, on
axes, on planes, on centres), gemmi's operators give
  - the site-symmetry order: the number of operators, centring translations included, that map
    the exact site onto itself modulo lattice translations; checked against gemmi's own count
    of coinciding images (UnitCell.is_special_position) in the given cell;
  - the multiplicity in the conventional cell (operator count / order);
  - the special-position flags of x, y and z (0 free, 1 fixed, 2..5 tied with the factors
    +1, +2, -1, -2): from the null space of (R - I) over the site's stabiliser, the tied
    coordinates written as the direction of the detection's trial table that the null space
    spans ("-" when the ties are none of those directions).

Line layout (site_symmetry_reference.txt):
  SITE <symbol with '_' for blanks> a b c alpha beta gamma x y z order multiplicity fx fy fz

Origin shifts: for each of the 24 groups with two origin choices, every shift s on the grid of
eighths in [-1/2, 1/2) that takes gemmi's operators of origin choice 1 into gemmi's operators of
origin choice 2 (new coordinates x + s, so operator (R, t) becomes (R, t + s - R s); sets compared
modulo lattice translations). A structure given for origin choice 1 is described in origin
choice 2, the library's setting, by adding any one of them.

Line layout (origin_shift_reference.txt):
  ORIGIN <number> <symbol with '_'> <count of shifts> then count triples sx sy sz

Run with /usr/bin/python3 from the repository root.
"""
import os
from fractions import Fraction
from itertools import product

import gemmi
import numpy as np

HERE = os.path.dirname(__file__)
OUT_DIR = os.path.join(HERE, "..", "tests", "data", "editors", "phase")

CUBIC = (5.0, 5.0, 5.0, 90.0, 90.0, 90.0)
TETRAGONAL = (5.0, 5.0, 7.0, 90.0, 90.0, 90.0)
HEXAGONAL = (5.0, 5.0, 7.0, 90.0, 90.0, 120.0)
RHOMBOHEDRAL = (5.0, 5.0, 13.0, 90.0, 90.0, 120.0)
ORTHORHOMBIC = (5.0, 6.0, 7.0, 90.0, 90.0, 90.0)
MONO_B = (5.0, 6.0, 7.0, 90.0, 100.0, 90.0)
MONO_C = (5.0, 6.0, 7.0, 90.0, 90.0, 105.0)
MONO_A = (5.0, 6.0, 7.0, 95.0, 90.0, 90.0)
TRICLINIC = (5.0, 6.0, 7.0, 80.0, 95.0, 105.0)

X, Y, Z = 0.13, 0.29, 0.41

# (system symbol, gemmi symbol, cell, positions)
GROUPS = [
    ("P 1", "P 1", TRICLINIC, [(X, Y, Z)]),
    ("P -1", "P -1", TRICLINIC, [(X, Y, Z), (0, 0, 0), (0.5, 0.5, 0), (0.5, 0.5, 0.5)]),
    ("P 2/m 1 1", "P 2/m 1 1", MONO_A, [(0.5, Y, Z), (X, 0, 0), (0, 0.5, 0.5), (X, Y, Z)]),
    ("P 1 21/m 1", "P 1 21/m 1", MONO_B, [(X, 0.25, Z), (0, 0, 0), (0.5, 0, 0.5), (X, Y, Z)]),
    ("P 1 1 2/m", "P 1 1 2/m", MONO_C, [(X, Y, 0.5), (0, 0.5, Z), (0.5, 0.5, 0.5)]),
    ("C 1 2/c 1", "C 1 2/c 1", MONO_B, [(0, Y, 0.25), (0.25, 0.25, 0), (0, 0, 0), (X, Y, Z)]),
    ("P m m m", "P m m m", ORTHORHOMBIC, [(0, 0, 0), (X, 0, 0), (X, Y, 0), (0.5, Y, 0.5), (X, Y, Z)]),
    ("C m c m", "C m c m", ORTHORHOMBIC, [(0, Y, 0.25), (0, 0, 0), (X, Y, 0.25), (0, Y, Z)]),
    ("F m m m", "F m m m", ORTHORHOMBIC, [(0, 0, 0), (0.25, 0.25, 0.25), (X, 0, 0)]),
    ("P 4/m", "P 4/m", TETRAGONAL, [(0, 0, Z), (X, Y, 0), (0, 0.5, Z), (0, 0, 0.5)]),
    ("I 4/m", "I 4/m", TETRAGONAL, [(0, 0, Z), (X, Y, 0), (0, 0.5, 0.25)]),
    ("P 4/m m m", "P 4/m m m", TETRAGONAL,
     [(X, X, 0), (X, X, Z), (X, 0, Z), (0, 0, Z), (X, 0.5, 0), (0.5, 0.5, Z), (X, X, 0.5), (X, Y, 0)]),
    ("P 42/m n m", "P 42/m n m", TETRAGONAL, [(X, X, 0), (X, 1 - X, 0), (X, X, Z), (0, 0.5, Z)]),
    ("I 4/m m m", "I 4/m m m", TETRAGONAL, [(X, X, 0), (0, Y, Z), (X, X, Z), (0, 0.5, 0.25)]),
    ("P -3", "P -3", HEXAGONAL, [(0, 0, Z), (1 / 3, 2 / 3, Z), (0, 0, 0), (0.5, 0, 0.5)]),
    ("R -3", "R -3:H", RHOMBOHEDRAL, [(0, 0, Z), (0.5, 0, 0), (0, 0, 0.5)]),
    ("P -3 m 1", "P -3 m 1", HEXAGONAL, [(X, -X, Z), (X, 0, 0), (X, 0, 0.5), (1 / 3, 2 / 3, Z), (X, 2 * X, Z)]),
    ("P -3 1 m", "P -3 1 m", HEXAGONAL, [(X, 0, Z), (X, 0, 0), (1 / 3, 2 / 3, Z), (X, -X, 0.5), (X, X, Z)]),
    ("R -3 m", "R -3 m:H", RHOMBOHEDRAL, [(X, -X, Z), (X, 0, 0), (0, 0, Z), (0.5, 0, 0.5), (X, 0, 0.5)]),
    ("P 6/m", "P 6/m", HEXAGONAL, [(1 / 3, 2 / 3, 0.25), (X, Y, 0.25), (0, 0, Z), (0.5, 0, 0)]),
    ("P 63/m m c", "P 63/m m c", HEXAGONAL,
     [(X, 2 * X, 0.25), (X, 2 * X, Z), (1 / 3, 2 / 3, 0.25), (X, 0, 0), (1 / 3, 2 / 3, Z), (0, 0, Z)]),
    ("P 6/m m m", "P 6/m m m", HEXAGONAL,
     [(X, 0, 0), (X, 2 * X, 0), (X, 2 * X, Z), (X, 0, Z), (0, 0, Z), (X, Y, 0.5), (0.5, 0, Z)]),
    ("P m -3", "P m -3", CUBIC, [(X, X, X), (X, 0, 0), (0, Y, Z), (X, 0.5, 0), (0.5, 0.5, 0)]),
    ("P m -3 m", "P m -3 m", CUBIC,
     [(X, X, X), (X, 0, 0), (0, Y, Y), (X, 0.5, 0.5), (X, X, 0), (X, X, Z), (0, Y, Z), (0.5, Y, Y), (0.5, 0, 0)]),
    ("F m -3 m", "F m -3 m", CUBIC, [(X, X, X), (X, 0, 0), (0, 0, 0), (0.25, 0.25, 0.25), (0, Y, Y), (X, X, Z)]),
    ("I m -3 m", "I m -3 m", CUBIC, [(X, X, X), (X, 0, 0), (0, Y, Y), (0.25, 0, 0.5), (0, Y, Z)]),
]

# Trial directions of the special-position detection, in table order.
DIRECTIONS = [(1, 1, 1), (-1, 1, 1), (1, -1, 1), (1, 1, -1), (0, 1, 1), (1, 0, 1), (1, 1, 0), (0, 1, -1),
              (1, 0, -1), (1, -1, 0), (1, 2, 0), (2, 1, 0), (1, 1, 0), (1, -1, 0), (1, 2, 0), (2, 1, 0),
              (1, 0, 1), (1, 0, -1), (0, 1, 1), (0, 1, -1)]
TIE_FLAG = {1: 2, 2: 3, -1: 4, -2: 5}


def all_ops(sg):
    """Every operator as (3x3 int rotation, translation as Fractions), centring included."""
    out = []
    for op in sg.operations():
        rot = np.array(op.rot, dtype=float) / gemmi.Op.DEN
        tran = [Fraction(t, gemmi.Op.DEN) % 1 for t in op.tran]
        out.append((rot, tran))
    return out


def stabiliser(ops, site):
    rots = []
    for rot, tran in ops:
        image = rot @ np.array(site) + np.array([float(t) for t in tran])
        d = image - np.array(site)
        if np.all(np.abs(d - np.round(d)) < 1e-6):
            rots.append(rot)
    return rots


def expected_flags(rots):
    m = np.vstack([r - np.eye(3) for r in rots])
    _, s, vt = np.linalg.svd(m)
    rank = int(np.sum(s > 1e-8))
    null = vt[rank:].T  # 3 x d
    if null.shape[1] == 0:
        return (1, 1, 1)
    proj = null @ null.T
    fixed = [bool(np.all(np.abs(null[i]) < 1e-8)) for i in range(3)]
    free = [(not fixed[i]) and abs(proj[i, i] - 1) < 1e-8 for i in range(3)]
    tied = [not fixed[i] and not free[i] for i in range(3)]
    if not any(tied):
        return tuple(1 if fixed[i] else 0 for i in range(3))
    reduced = null.copy()
    for i in range(3):
        if free[i]:
            reduced[i] = 0
    u, s2, _ = np.linalg.svd(reduced)
    if np.sum(s2 > 1e-8) != 1:
        return None
    v = u[:, 0]
    smallest = min(abs(c) for c in v if abs(c) > 1e-8)
    v = np.round(v / smallest).astype(int)
    for d in DIRECTIONS:
        for sign in (1, -1):
            if tuple(sign * c for c in v) == d:
                return tuple(TIE_FLAG[d[i]] if tied[i] else (1 if fixed[i] else 0) for i in range(3))
    return None


def gemmi_order(gemmi_symbol, cell, site):
    st = gemmi.Structure()
    st.cell = gemmi.UnitCell(*cell)
    st.spacegroup_hm = gemmi_symbol
    st.setup_cell_images()
    pos = st.cell.orthogonalize(gemmi.Fractional(*site))
    return 1 + st.cell.is_special_position(pos, 0.05)


def site_lines():
    lines = []
    for symbol, gsym, cell, sites in GROUPS:
        sg = gemmi.SpaceGroup(gsym)
        ops = all_ops(sg)
        for site in sites:
            site = tuple(v % 1.0 for v in site)
            rots = stabiliser(ops, site)
            order = len(rots)
            assert order == gemmi_order(gsym, cell, site), (symbol, site)
            assert len(ops) % order == 0
            flags = expected_flags(rots)
            flag_text = " ".join(str(f) for f in flags) if flags else "- - -"
            lines.append("SITE %s %s %s %d %d %s" % (
                symbol.replace(" ", "_"), " ".join("%.4f" % c for c in cell),
                " ".join("%.8f" % v for v in site), order, len(ops) // order, flag_text))
    return lines


ORIGIN_GROUPS = [
    (48, "P n n n"), (50, "P b a n"), (59, "P m m n"), (68, "C c c a"), (70, "F d d d"), (85, "P 4/n"),
    (86, "P 42/n"), (88, "I 41/a"), (125, "P 4/n b m"), (126, "P 4/n n c"), (129, "P 4/n m m"),
    (130, "P 4/n c c"), (133, "P 42/n b c"), (134, "P 42/n n m"), (137, "P 42/n m c"), (138, "P 42/n c m"),
    (141, "I 41/a m d"), (142, "I 41/a c d"), (201, "P n -3"), (203, "F d -3"), (222, "P n -3 n"),
    (224, "P n -3 m"), (227, "F d -3 m"), (228, "F d -3 c"),
]


def op_set(ops, shift):
    out = set()
    s = [Fraction(v).limit_denominator(8) for v in shift]
    for rot, tran in ops:
        r = np.round(rot).astype(int)
        rs = [sum(int(r[i, j]) * s[j] for j in range(3)) for i in range(3)]
        t = tuple((tran[i] + s[i] - rs[i]) % 1 for i in range(3))
        out.add((tuple(r.flatten()), t))
    return out


def setting(number, choice):
    for e in gemmi.spacegroup_table():
        if e.number == number and e.ext == choice:
            return gemmi.SpaceGroup(e.xhm())
    raise KeyError((number, choice))


def origin_lines():
    grid = [Fraction(i, 8) for i in range(-4, 4)]
    lines = []
    for number, symbol in ORIGIN_GROUPS:
        one = all_ops(setting(number, "1"))
        two = op_set(all_ops(setting(number, "2")), (0, 0, 0))
        shifts = [s for s in product(grid, repeat=3) if op_set(one, s) == two]
        assert shifts, symbol
        lines.append("ORIGIN %d %s %d %s" % (number, symbol.replace(" ", "_"), len(shifts),
                                             " ".join("%.3f" % float(v) for s in shifts for v in s)))
    return lines


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    with open(os.path.join(OUT_DIR, "site_symmetry_reference.txt"), "w") as f:
        f.write("# Written by tools/make_site_symmetry_reference.py from gemmi %s\n" % gemmi.__version__)
        f.write("\n".join(site_lines()) + "\n")
    with open(os.path.join(OUT_DIR, "origin_shift_reference.txt"), "w") as f:
        f.write("# Written by tools/make_site_symmetry_reference.py from gemmi %s\n" % gemmi.__version__)
        f.write("\n".join(origin_lines()) + "\n")


if __name__ == "__main__":
    main()

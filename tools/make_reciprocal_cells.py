#!/usr/bin/python3
"""Writes reference reciprocal cells for the cell-geometry tests.

For each direct cell of the table below (triclinic, monoclinic with each unique axis,
hexagonal, rhombohedral, orthorhombic, cubic), gemmi gives the volume and the reciprocal
cell a*, b*, c* (1/A) and alpha*, beta*, gamma* (degrees).

Output (run from anywhere with /usr/bin/python3):
  tests/data/records/reciprocal_cells.txt
    one cell a line: a b c alpha beta gamma  a* b* c* alpha* beta* gamma*  V
"""
import os

import gemmi

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "records", "reciprocal_cells.txt")

CELLS = [
    # triclinic
    (3.0, 4.0, 5.0, 80.0, 95.0, 110.0),
    (5.1, 6.3, 7.7, 101.2, 98.7, 87.4),
    (10.2, 12.5, 8.9, 72.5, 105.3, 115.8),
    (4.9134, 5.4052, 7.2341, 93.12, 99.41, 102.77),
    (7.25, 7.31, 7.18, 61.5, 63.2, 59.8),
    # monoclinic, unique axis b, c and a
    (8.56, 12.96, 7.21, 90.0, 116.1, 90.0),
    (5.2, 9.0, 20.1, 90.0, 95.3, 90.0),
    (7.0, 5.0, 10.0, 90.0, 90.0, 104.5),
    (6.0, 7.0, 8.0, 112.3, 90.0, 90.0),
    # hexagonal and rhombohedral
    (4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0),
    (3.2, 3.2, 5.2, 90.0, 90.0, 120.0),
    (9.4, 9.4, 6.9, 90.0, 90.0, 120.0),
    (5.43, 5.43, 5.43, 55.3, 55.3, 55.3),
    # orthorhombic and cubic
    (4.75, 10.19, 5.98, 90.0, 90.0, 90.0),
    (2.0, 2.0, 2.0, 90.0, 90.0, 90.0),
    (5.4309, 5.4309, 5.4309, 90.0, 90.0, 90.0),
]


def main():
    lines = [
        "# Reciprocal cells from gemmi " + gemmi.__version__ + " (tools/make_reciprocal_cells.py).",
        "# a b c alpha beta gamma  a* b* c* alpha* beta* gamma*  V",
    ]
    for cell in CELLS:
        uc = gemmi.UnitCell(*cell)
        r = uc.reciprocal()
        values = list(cell) + [r.a, r.b, r.c, r.alpha, r.beta, r.gamma, uc.volume]
        lines.append(" ".join("%.10g" % v for v in values))
    with open(OUT, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

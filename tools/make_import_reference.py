#!/usr/bin/python3
"""Expected values of the structure-import fixtures, read by gemmi from the same CIF files.

Writes tests/data/import/cif_reference.txt: per file the cell, the number of symmetry
operators of its space group (centring included) and, per atom, label, element number, x, y,
z, occupancy, B = 8 pi^2 U and beta_ij = 2 pi^2 a*_i a*_j U_ij (11 22 33 12 13 23). An atom
with an anisotropic beta above 1e-6 in magnitude carries B = 0, as the importer stores it.
Element numbers: gemmi's atomic number ("D" as 100, as the program's element list has it).

Run from the repository root: /usr/bin/python3 tools/make_import_reference.py
"""
import math
import os

import gemmi

FILES = ["quartz.cif", "corundum.cif", "nacl.cif"]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "import")


def main():
    out = ["# Written by tools/make_import_reference.py from gemmi " + gemmi.__version__ + "; do not edit."]
    for name in FILES:
        st = gemmi.read_small_structure(os.path.join(DATA, name))
        c = st.cell
        rc = c.reciprocal()
        ops = gemmi.find_spacegroup_by_name(st.spacegroup_hm).operations()
        count = sum(1 for _ in ops)
        out.append("FILE %s" % name)
        out.append("CELL %.6f %.6f %.6f %.6f %.6f %.6f" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
        out.append("OPERATORS %d" % count)
        star = (rc.a, rc.b, rc.c)
        pairs = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
        for s in st.sites:
            a = s.aniso
            u = [a.u11, a.u22, a.u33, a.u12, a.u13, a.u23]
            beta = [2.0 * math.pi ** 2 * star[i] * star[j] * u[k] for k, (i, j) in enumerate(pairs)]
            b = 8.0 * math.pi ** 2 * s.u_iso
            if any(abs(x) > 1e-6 for x in beta):
                b = 0.0
            z = s.element.atomic_number
            out.append("ATOM %s %d %.6f %.6f %.6f %.6f %.6f %s" % (
                s.label, z, s.fract.x, s.fract.y, s.fract.z, s.occ, b, " ".join("%.8f" % x for x in beta)))
        out.append("END")
    with open(os.path.join(DATA, "cif_reference.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

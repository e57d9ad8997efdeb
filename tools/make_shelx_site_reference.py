#!/usr/bin/python3
"""Expected site occupancies of the SHELX instruction fixtures, from gemmi's operators.

A SHELX site occupation factor (SOF, with 10 added when fixed) is the atom's share of the general
position: for a full special position it is the site's multiplicity over the general one. The
importer stores the fraction of the site instead, SOF times the site-symmetry order, so every
atom of these fixtures comes out at 1.0.

For each fixture the space group (named per file below, as the TITL line gives it), the cell and
the atom lines are read; gemmi's operators (centring included) give the order of each site's
stabiliser (operators that map the site onto itself modulo lattice translations) and the
multiplicity in the conventional cell (operator count / order).

Writes tests/data/import/shelx_site_reference.txt, one line per atom:
  SITE <file> <label as in the file> <SOF less 10> <order> <multiplicity> <occupancy>

Run from the repository root: /usr/bin/python3 tools/make_shelx_site_reference.py
"""
import os

import gemmi

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "import")
# The fixture and the gemmi name of the group its TITL line names.
FILES = [("quartz.ins", "P 32 2 1"), ("rutile.ins", "P 42/m n m"), ("pbso4.ins", "P n m a")]
INSTRUCTIONS = {"TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "UNIT", "L.S.", "FMAP", "FVAR", "HKLF", "REM", "END"}


def atoms_of(path):
    """(label, x, y, z, sof) of each atom line; continuation lines (after '=') skipped."""
    out = []
    continued = False
    with open(path) as f:
        for line in f:
            words = line.split()
            was_continued = continued
            continued = line.rstrip().endswith("=")
            if was_continued or not words or words[0].upper() in INSTRUCTIONS:
                continue
            x, y, z, sof = (float(w) for w in words[2:6])
            out.append((words[0], x, y, z, sof - 10.0 if sof > 8.0 else sof))
    return out


def cell_of(path, symbol):
    """The CELL line's cell, with the images of the group for is_special_position."""
    with open(path) as f:
        for line in f:
            if line.upper().startswith("CELL"):
                st = gemmi.Structure()
                st.cell = gemmi.UnitCell(*(float(w) for w in line.split()[2:8]))
                st.spacegroup_hm = symbol
                st.setup_cell_images()
                return st.cell
    raise RuntimeError("no CELL in " + path)


def order(ops, site):
    n = 0
    for op in ops:
        image = op.apply_to_xyz(site)
        if all(abs(d - round(d)) < 1e-4 for d in (image[i] - site[i] for i in range(3))):
            n += 1
    return n


def main():
    out = ["# Written by tools/make_shelx_site_reference.py from gemmi " + gemmi.__version__ + "; do not edit."]
    for name, symbol in FILES:
        path = os.path.join(DATA, name)
        cell = cell_of(path, symbol)
        ops = list(gemmi.find_spacegroup_by_name(symbol).operations())
        for label, x, y, z, sof in atoms_of(path):
            k = order(ops, [x, y, z])
            # gemmi's own count of the images that coincide with the site in this cell.
            position = cell.orthogonalize(gemmi.Fractional(x, y, z))
            assert cell.is_special_position(position, 0.05) == k - 1, (name, label)
            out.append("SITE %s %s %.6f %d %d %.6f" % (name, label, sof, k, len(ops) // k, sof * k))
    with open(os.path.join(DATA, "shelx_site_reference.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

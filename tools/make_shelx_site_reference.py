#!/usr/bin/python3
"""Expected site occupancies of the SHELX instruction fixtures, from gemmi's operators.

A SHELX site occupation factor (SOF) is the atom's share of the general position: for a full
special position it is the site's multiplicity over the general one. The importer stores the
fraction of the site instead, SOF times the site-symmetry order, so every atom of quartz.ins,
rutile.ins and pbso4.ins comes out at 1.0; quartz_f.ins and rutile_fv.ins share sites by a free
variable. A SOF that is a fixed 1 (11, also when the SOF is left out) is the whole site wherever
the atom stands, as SHELXL sets a full atom on a special position to its share itself:
special_sof.ins holds such atoms on the inversion centres of P 1 21/c 1 beside others.

The SOF is written as SHELX codes it: 10 m + p (|p| <= 5) fixes p for m = 1 and is p fv(m) for
m >= 2, -(10 m + p) is p (1 - fv(m)); fv(m) is the m-th number of the FVAR line, the first being
the overall scale.

For each fixture the space group (named per file below, as the TITL line gives it), the cell and
the atom lines are read; gemmi's operators (centring included) give the order of each site's
stabiliser (operators that map the site within 0.1 A of itself modulo lattice translations, the
tolerance of the program's count) and the multiplicity in the conventional cell (operator count /
order).

Writes tests/data/import/shelx_site_reference.txt, one line per atom:
  SITE <file> <label as in the file> <SOF decoded> <order> <multiplicity> <occupancy>
with <occupancy> 1 for a fixed 1, else the SOF times the order.

Run from the repository root: /usr/bin/python3 tools/make_shelx_site_reference.py
"""
import math
import os

import gemmi

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "import")
# The fixture and the gemmi name of the group its TITL line names.
FILES = [("quartz.ins", "P 32 2 1"), ("rutile.ins", "P 42/m n m"), ("pbso4.ins", "P n m a"),
         ("quartz_f.ins", "P 32 2 1"), ("rutile_fv.ins", "P 42/m n m"), ("special_sof.ins", "P 1 21/c 1")]
FIXED_ONE = 11.0  # the SOF SHELX takes when it is left out
TOLERANCE = 0.1  # A
INSTRUCTIONS = {"TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "UNIT", "L.S.", "FMAP", "FVAR", "HKLF", "REM", "END"}


def decoded(value, fv):
    """A SHELX-coded value: plain below 5 in size, else 10 m + p or -(10 m + p)."""
    if abs(value) < 5.0:
        return value
    m = int(math.floor(abs(value) / 10.0 + 0.5))
    p = abs(value) - 10.0 * m
    if m == 1:
        return p if value > 0 else -p
    return p * fv[m - 1] if value > 0 else p * (1.0 - fv[m - 1])


def atoms_of(path):
    """(label, x, y, z, sof as written) of each atom line; continuation lines (after '=') skipped."""
    out = []
    fv = []
    continued = False
    with open(path) as f:
        for line in f:
            words = line.split()
            was_continued = continued
            continued = line.rstrip().endswith("=")
            if words and words[0].upper() == "FVAR":
                fv += [float(w) for w in words[1:]]
            if was_continued or not words or words[0].upper() in INSTRUCTIONS:
                continue
            x, y, z = (decoded(float(w), fv) for w in words[2:5])
            sof = float(words[5]) if len(words) > 5 else FIXED_ONE
            out.append((words[0], x, y, z, sof))
    return out


def fvar_of(path):
    """The numbers of the FVAR lines."""
    fv = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if words and words[0].upper() == "FVAR":
                fv += [float(w) for w in words[1:]]
    return fv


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


def order(cell, ops, site):
    """Operators whose image lies within TOLERANCE of the site, a whole number of cells apart."""
    n = 0
    for op in ops:
        image = op.apply_to_xyz(site)
        d = [image[i] - site[i] for i in range(3)]
        d = gemmi.Fractional(*(v - round(v) for v in d))
        if cell.orthogonalize(d).length() < TOLERANCE:
            n += 1
    return n


def main():
    out = ["# Written by tools/make_shelx_site_reference.py from gemmi " + gemmi.__version__ + "; do not edit."]
    for name, symbol in FILES:
        path = os.path.join(DATA, name)
        cell = cell_of(path, symbol)
        ops = list(gemmi.find_spacegroup_by_name(symbol).operations())
        fv = fvar_of(path)
        for label, x, y, z, written in atoms_of(path):
            sof = decoded(written, fv)
            k = order(cell, ops, [x, y, z])
            # gemmi's own count of the images that coincide with the site in this cell.
            position = cell.orthogonalize(gemmi.Fractional(x, y, z))
            assert cell.is_special_position(position, TOLERANCE) == k - 1, (name, label)
            occupancy = 1.0 if written == FIXED_ONE else sof * k
            out.append("SITE %s %s %.6f %d %d %.6f" % (name, label, sof, k, len(ops) // k, occupancy))
    with open(os.path.join(DATA, "shelx_site_reference.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Expected notes of atoms near an image of themselves, from gemmi's operators.

An atom that a space-group operator puts less than 0.5 A from itself, but not on itself (an
atom just off a mirror or an axis), gives the cell as many atoms as the multiplicity of its
site times its occupancy; the import names it with the distance to its nearest such image and
that number. Brucite's H (P -3 m 1, on the mirror x,-x,z, 0.22 A from two images under the
threefold axis: 6 H per cell where the formula gives 2) and atoms just across the mirror of
P 1 21/m 1 are such atoms; an atom less than 0.01 A off the mirror lies on it (its image within
the 0.02 A tolerance of the site counts) and is not named.

For each atom the operators are applied to the position as the fixture writes it (five
decimals); an image counts as the site itself when it lies within TOLERANCE of the position
or of a copy of it a whole number of cells away, which gives the order of the site's symmetry
(checked against gemmi's is_special_position) and the multiplicity (operators / order). The
nearest image at TOLERANCE or more and below CONTACT gives the distance, written in two
significant digits, or in as many more as show it below CONTACT (0.499, not 0.5).

Writes tests/data/import/self_image_reference.txt, one line per atom of each case:
  ATOM <case> <label> <element> <x> <y> <z> <occupancy> <share> <distance> <in cell>
with <share> the occupancy over the order (SHELXL's SOF, an EXPO listing's occupancy), and
<distance> and <in cell> "-" for an atom near no image of itself; each case is introduced by
  CASE <case> <gemmi symbol> <compact symbol> <library symbol> <a> <b> <c> <alpha> <beta> <gamma>

Run from the repository root: /usr/bin/python3 tools/make_self_image_reference.py
"""
import math
import os

import gemmi

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "import")
TOLERANCE = 0.02  # A: an image nearer than this lies on the site
CONTACT = 0.5  # A

MONOCLINIC = (5.0, 6.0, 7.0, 90.0, 100.0, 90.0)


def across_mirror(distance):
    """y of an atom whose mirror image (x, 1/2 - y, z) lies `distance` A away in MONOCLINIC."""
    return 0.25 + distance / (2.0 * MONOCLINIC[1])


# name, gemmi symbol, compact symbol (SHELX, EXPO), the library's symbol, cell, atoms
# (label, element, x, y, z, occupancy).
CASES = [
    ("brucite", "P -3 m 1", "P-3m1", "P -3 M 1", (3.142, 3.142, 4.766, 90.0, 90.0, 120.0),
     [("Mg1", "Mg", 0.0, 0.0, 0.0, 1.0), ("O1", "O", 1.0 / 3.0, 2.0 / 3.0, 0.2203, 1.0),
      ("H1", "H", 0.3569, 0.6431, -0.4195, 1.0)]),
    ("mirror-0.05", "P 1 21/m 1", "P21/m", "P 21/M", MONOCLINIC,
     [("C1", "C", 0.1, across_mirror(0.05), 0.3, 1.0)]),
    ("mirror-0.45-half", "P 1 21/m 1", "P21/m", "P 21/M", MONOCLINIC,
     [("C1", "C", 0.1, across_mirror(0.45), 0.3, 0.5)]),
    ("mirror-0.499", "P 1 21/m 1", "P21/m", "P 21/M", MONOCLINIC,
     [("C1", "C", 0.1, across_mirror(0.499), 0.3, 1.0)]),
    ("mirror-0.01", "P 1 21/m 1", "P21/m", "P 21/M", MONOCLINIC,
     [("C1", "C", 0.1, across_mirror(0.01), 0.3, 1.0)]),
]


def written(v):
    """A coordinate as the fixtures write it."""
    return float("%.5f" % v)


def distance_text(d):
    """Two significant digits, or as many more as show the distance below CONTACT."""
    for digits in range(2, 10):
        text = "%.*g" % (digits, d)
        if float(text) < CONTACT:
            return text
    return text


def main():
    out = ["# Written by tools/make_self_image_reference.py from gemmi " + gemmi.__version__ + "; do not edit."]
    for name, symbol, compact, library, cell_values, atoms in CASES:
        structure = gemmi.Structure()
        structure.cell = gemmi.UnitCell(*cell_values)
        structure.spacegroup_hm = symbol
        structure.setup_cell_images()
        cell = structure.cell
        ops = list(gemmi.find_spacegroup_by_name(symbol).operations())
        out.append("CASE %s %s %s %s %s" % (name, symbol.replace(" ", "_"), compact, library.replace(" ", "_"),
                                            " ".join("%g" % v for v in cell_values)))
        for label, element, x, y, z, occupancy in atoms:
            site = [written(x), written(y), written(z)]
            order = 0
            near = None
            for op in ops:
                image = op.apply_to_xyz(site)
                d = gemmi.Fractional(*(image[i] - site[i] - round(image[i] - site[i]) for i in range(3)))
                length = cell.orthogonalize(d).length()
                if length < TOLERANCE:
                    order += 1
                elif length < CONTACT and (near is None or length < near):
                    near = length
            # gemmi's own count of the images that coincide with the site.
            position = cell.orthogonalize(gemmi.Fractional(*site))
            assert cell.is_special_position(position, TOLERANCE) == order - 1, (name, label)
            multiplicity = len(ops) // order
            fields = ["-", "-"] if near is None else [distance_text(near), "%.4g" % (multiplicity * occupancy)]
            out.append("ATOM %s %s %s %.5f %.5f %.5f %.4f %.7f %s %s" % (
                name, label, element, site[0], site[1], site[2], occupancy, occupancy / order, fields[0], fields[1]))
    with open(os.path.join(DATA, "self_image_reference.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

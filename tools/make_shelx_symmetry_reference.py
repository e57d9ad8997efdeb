#!/usr/bin/python3
"""Expected structures of the SHELX fixtures whose LATT and SYMM name a setting other than the
library's, from gemmi's operators.

For each fixture the LATT and SYMM lines are read into gemmi operators (the identity and each
SYMM, the inversion for a positive LATT, the centring vectors of |LATT|: 1 P, 2 I, 3 R, 4 F,
5 A, 6 B, 7 C), and gemmi names the setting they form (find_spacegroup_by_ops). The library
builds origin choice 2 of a group with two origins and reads rhombohedral axes as such, so the
atoms are moved by gemmi's change of basis from an origin-choice-1 setting to the reference
setting (checked: it turns the file's operators into those of ":2"). Per atom the occupancy is
the decoded SOF times the order of the site's symmetry (operators that map the site within
0.1 A of itself modulo lattice translations), B = 8 pi^2 U.

Writes tests/data/import/shelx_symmetry_reference.txt:
  FILE <fixture>
  SETTING <gemmi's name of the file's own setting>
  OPERATORS <operator count of the library's setting>
  ATOM <label as in the file> <x> <y> <z> <occupancy> <B>   (in the library's setting)
  END

Run from the repository root: /usr/bin/python3 tools/make_shelx_symmetry_reference.py
"""
import math
import os

import gemmi

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "import")
FILES = ["spinel_origin1.ins", "spinel_origin2.ins", "ilmenite_rhombohedral.ins"]
INSTRUCTIONS = {"TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "UNIT", "L.S.", "FMAP", "PLAN", "WGHT", "FVAR",
                "HKLF", "REM", "END"}
CENTRING = {1: [], 2: ["1/2,1/2,1/2"], 3: ["2/3,1/3,1/3", "1/3,2/3,2/3"],
            4: ["0,1/2,1/2", "1/2,0,1/2", "1/2,1/2,0"], 5: ["0,1/2,1/2"], 6: ["1/2,0,1/2"], 7: ["1/2,1/2,0"]}
TOLERANCE = 0.1  # A


def decoded(value):
    """A SOF of the fixtures: a fixed value 10 + p."""
    return value - 10.0 if value > 5.0 else value


def read_fixture(path):
    latt, symm, cell, atoms = 1, [], None, []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            key = words[0].upper()
            if key == "END":
                break
            if key == "LATT":
                latt = int(words[1])
            elif key == "SYMM":
                symm.append(line.split(None, 1)[1].strip().replace(" ", "").lower())
            elif key == "CELL":
                cell = gemmi.UnitCell(*(float(w) for w in words[2:8]))
            elif key not in INSTRUCTIONS:
                x, y, z, sof, u = (float(w) for w in words[2:7])
                atoms.append((words[0], [x, y, z], decoded(sof), u))
    return latt, symm, cell, atoms


def file_operations(latt, symm):
    ops = [gemmi.Op("x,y,z")] + [gemmi.Op(t) for t in symm]
    if latt > 0:
        ops += [gemmi.Op("-x,-y,-z") * op for op in ops]
    return [gemmi.Op("x+%s,y+%s,z+%s" % tuple(shift.split(","))) * op
            for shift in ["0,0,0"] + CENTRING[abs(latt)] for op in ops]


def order(cell, ops, site):
    n = 0
    for op in ops:
        image = op.apply_to_xyz(site)
        d = gemmi.Fractional(*(image[i] - site[i] - round(image[i] - site[i]) for i in range(3)))
        if cell.orthogonalize(d).length() < TOLERANCE:
            n += 1
    return n


def triplets(ops):
    return {op.wrap().triplet() for op in ops}


def main():
    out = ["# Written by tools/make_shelx_symmetry_reference.py from gemmi " + gemmi.__version__ + "; do not edit."]
    for name in FILES:
        latt, symm, cell, atoms = read_fixture(os.path.join(DATA, name))
        ops = file_operations(latt, symm)
        sg = gemmi.find_spacegroup_by_ops(gemmi.GroupOps(ops))
        assert sg is not None, name
        target = sg
        change = gemmi.Op("x,y,z")
        if sg.ext == "1":
            target = gemmi.find_spacegroup_by_name(sg.hm + ":2")
            # x_reference = Q(x_file) with Q one way or the other of gemmi's basis operator.
            for q in (sg.basisop, sg.basisop.inverse()):
                if triplets(q * op * q.inverse() for op in ops) == triplets(target.operations()):
                    change = q
                    break
            else:
                raise RuntimeError("no change of basis for " + name)
        count = sum(1 for _ in target.operations())
        assert count == len(triplets(ops)), (name, count, len(triplets(ops)))
        out.append("FILE %s" % name)
        out.append("SETTING %s" % sg.xhm())
        out.append("OPERATORS %d" % count)
        for label, xyz, sof, u in atoms:
            k = order(cell, ops, xyz)
            moved = change.apply_to_xyz(xyz)
            out.append("ATOM %s %.6f %.6f %.6f %.6f %.6f" % (label, moved[0], moved[1], moved[2], sof * k,
                                                              8.0 * math.pi ** 2 * u))
        out.append("END")
    with open(os.path.join(DATA, "shelx_symmetry_reference.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

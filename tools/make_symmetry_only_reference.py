#!/usr/bin/python3
"""Expected groups of CIFs that name their space group only by a Hall symbol, or only by their
symmetry operators, from gemmi.

Per case: the Hall symbol, gemmi's extended Hermann-Mauguin symbol of the setting it names
(the plain twin's symbol), the number of operators (centring included), a cell that fits the
crystal system, and gemmi's operators as x,y,z texts (the operators-only twin's loop). Cases
marked REFUSED name a setting that is none of the 530 of the International Tables (gemmi
finds no Hermann-Mauguin symbol for it); the import must refuse them.

Writes tests/data/import/symmetry_only_reference.txt:
  CASE <hall symbol>
  HM <gemmi's symbol> | REFUSED
  ORDER <operators>
  CELL <a b c alpha beta gamma>
  OP <x,y,z text>
  END

Run from the repository root: /usr/bin/python3 tools/make_symmetry_only_reference.py
"""
import os

import gemmi

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "import",
                   "symmetry_only_reference.txt")
HALLS = [
    "-P 2ybc",          # P 21/c
    "-P 2yn",           # P 21/n
    "-P 2ac 2n",        # Pnma
    "P 2c -2ac",        # Pca21
    "-P 6c 2c",         # P63/mmc
    "P 31 2c (0 0 1)",  # P3112, a change of basis
    "-R 3 2\"c",        # R-3c on hexagonal axes
    "P 3* -2n",         # R3c on rhombohedral axes
    "F 4d 2 3 -1d",     # Fd-3m, origin choice 1
    "I 4bw 2bw -1bw",   # I41/amd, origin choice 1
    "P 3 (y,z,x)",      # a threefold axis along a: no setting of the Tables
]
CELLS = {
    "triclinic": "7.1 8.2 9.3 80 85 95", "monoclinic": "5.1 6.2 7.3 90 105.5 90",
    "orthorhombic": "5.1 6.2 7.3 90 90 90", "tetragonal": "5.1 5.1 7.3 90 90 90",
    "trigonal": "5.1 5.1 7.3 90 90 120", "hexagonal": "5.1 5.1 7.3 90 90 120", "cubic": "8.08 8.08 8.08 90 90 90",
}


def main():
    lines = []
    for hall in HALLS:
        ops = gemmi.symops_from_hall(hall)
        sg = gemmi.find_spacegroup_by_ops(ops)
        lines.append("CASE " + hall)
        if sg is None:
            lines.append("HM REFUSED")
            cell = CELLS["orthorhombic"]
        else:
            lines.append("HM " + sg.xhm())
            cell = CELLS[sg.crystal_system_str()]
            if sg.ext == "R":
                cell = "5.4 5.4 5.4 55.3 55.3 55.3"
        lines.append("ORDER %d" % len(list(ops)))
        lines.append("CELL " + cell)
        lines += ["OP " + op.triplet() for op in sorted(ops, key=lambda o: o.triplet())]
        lines.append("END")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes tests/data/import/compact_symbols.txt: for each of the 230 space-group types the
compact Hermann-Mauguin symbol of its standard setting (as CIF and SHELX files write it;
rhombohedral groups on hexagonal axes, with the lattice letter R) and the number of symmetry
operators of the group, centring included, both from gemmi. Columns: number, compact symbol,
operator count."""
import os

import gemmi

OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "import", "compact_symbols.txt")

with open(OUT, "w") as f:
    f.write("# number compact-symbol operator-count (gemmi " + gemmi.__version__ + ")\n")
    for number in range(1, 231):
        sg = gemmi.find_spacegroup_by_number(number)
        compact = sg.short_name()
        if compact.startswith("H"):
            compact = "R" + compact[1:]
        f.write(f"{number} {compact} {len(sg.operations())}\n")

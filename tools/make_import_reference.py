#!/usr/bin/python3
"""Expected values of the structure-import fixtures, read by gemmi from the same CIF files.

Writes tests/data/import/cif_reference.txt: per file the cell, the number of symmetry
operators of its space group (centring included) and, per atom, label, element number, x, y,
z, occupancy, B = 8 pi^2 U and beta_ij = 2 pi^2 a*_i a*_j U_ij (11 22 33 12 13 23). An atom
with an anisotropic beta above 1e-6 in magnitude carries B = 0, as the importer stores it.
Element numbers: gemmi's atomic number ("D" as 100, as the program's element list has it).

Each file is read as CIF reads it: the first data block with atom sites, and in a block
without _atom_site_type_symbol the element a label begins with (two letters when they are an
element in gemmi's table up to Cf, the last of the program's element list, in any case, else
the first letter: "OH" is O, "NH1" is N), which this script
works out from the label with gemmi's element table. The files mineral_entry.cif (a mineral-
database entry without type symbols), journal_tabs.cif (a journal supplement with tabs and
rows wrapped over lines) and two_blocks.cif (a publication block, then two structures) are
written in the layouts of such files; their symmetry operators are checked against gemmi's.
computed_long_numbers.cif is a computed structure as a structure database exports it: every
number with all the digits the computation left, some in exponent form (3.70074341542e-17).

Run from the repository root: /usr/bin/python3 tools/make_import_reference.py
"""
import math
import os

import gemmi

FILES = ["quartz.cif", "corundum.cif", "nacl.cif", "zno.cif", "spinel_origin1.cif", "mineral_entry.cif",
         "journal_tabs.cif", "two_blocks.cif", "computed_long_numbers.cif"]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "import")


def first_block_with_sites(path):
    """The data block the structure is read from: the first with atom sites."""
    for block in gemmi.cif.read(path):
        if block.find_values("_atom_site_fract_x") or block.find_values("_atom_site_label"):
            return block
    raise RuntimeError("no atom sites in " + path)


def label_element(label):
    """Atomic number of the element a label begins with, by CIF's rule for labels without a
    type symbol; 0 when it begins with none."""
    if len(label) > 1 and label[:2].isalpha() and 0 < gemmi.Element(label[:2]).atomic_number <= 98:
        return gemmi.Element(label[:2]).atomic_number
    if label[:1].isalpha():
        return gemmi.Element(label[:1]).atomic_number
    return 0


def check_operators(block, st):
    """A file's own operator loop holds the operators of its symbol, as gemmi builds them."""
    ops = block.find_values("_space_group_symop_operation_xyz") or block.find_values("_symmetry_equiv_pos_as_xyz")
    if not ops:
        return
    given = {gemmi.Op(gemmi.cif.as_string(o)).wrap().triplet() for o in ops}
    expected = {op.triplet() for op in gemmi.find_spacegroup_by_name(st.spacegroup_hm).operations()}
    assert given == expected, (st.name, sorted(given ^ expected))


def b_values(block):
    """B per label from the file's own columns: B where the B column holds a number, else
    8 pi^2 U where the U column does (gemmi reads only U when both columns exist)."""
    table = block.find("_atom_site_", ["label", "?U_iso_or_equiv", "?B_iso_or_equiv"])
    out = {}
    for row in table:
        for col, factor in ((2, 1.0), (1, 8.0 * math.pi ** 2)):
            if row.has(col) and row[col] not in "?.":
                out[row[0]] = factor * gemmi.cif.as_number(row[col])
                break
    return out


def library_origin_shift(st):
    """For a setting with origin choice 1: the shift (multiples of 1/8 and 1/12 in 24ths, the
    shorter first and +k before -k, x outermost) that takes its operators to those of origin
    choice 2, the setting the space-group library builds. (0, 0, 0) for any other setting."""
    sg = gemmi.find_spacegroup_by_name(st.spacegroup_hm)
    if sg.ext != "1":
        return (0.0, 0.0, 0.0)
    target = {op.triplet() for op in gemmi.find_spacegroup_by_name(sg.hm + ":2").operations()}
    steps = [0]
    for k in range(1, 13):
        if k % 3 == 0 or k % 2 == 0:
            steps += [k] if k == 12 else [k, -k]
    for sx in steps:
        for sy in steps:
            for sz in steps:
                s = [sx, sy, sz]  # in 24ths
                moved = set()
                for op in sg.operations():
                    # translations in 24ths, as gemmi keeps them: t + (I - R) s
                    tran = [(op.tran[i] + s[i] - sum(op.rot[i][j] // 24 * s[j] for j in range(3))) % 24
                            for i in range(3)]
                    moved.add(gemmi.Op(seitz_triplet(op.rot, tran)).triplet())
                if moved == target:
                    return (sx / 24.0, sy / 24.0, sz / 24.0)
    raise RuntimeError("no origin shift for " + sg.xhm())


def seitz_triplet(rot, tran):
    parts = []
    for i in range(3):
        text = ""
        for j, axis in enumerate("xyz"):
            c = rot[i][j] // 24
            if c:
                text += ("+" if c > 0 and text else "") + ("-" if c < 0 else "") + axis
        if tran[i]:
            text += "+%d/24" % tran[i]
        parts.append(text)
    return ",".join(parts)


def check_quartz(st):
    """quartz.cif in gemmi's P 32 2 1: three Si on 3a, each with four O at 1.61 A."""
    sites = st.get_all_unit_cell_sites()
    si = [a for a in sites if a.label == "Si1"]
    o = [a for a in sites if a.label == "O1"]
    assert (len(si), len(o)) == (3, 6), (len(si), len(o))
    c = st.cell
    for a in si:
        d = sorted(c.find_nearest_pbc_image(c.orthogonalize(a.fract), c.orthogonalize(b.fract), 0).dist() for b in o)
        assert all(abs(x - 1.61) < 0.01 for x in d[:4]) and d[4] > 3.0, d


def main():
    out = ["# Written by tools/make_import_reference.py from gemmi " + gemmi.__version__ + "; do not edit."]
    for name in FILES:
        block = first_block_with_sites(os.path.join(DATA, name))
        st = gemmi.make_small_structure_from_block(block)
        typed = bool(block.find_values("_atom_site_type_symbol"))
        check_operators(block, st)
        if name == "quartz.cif":
            check_quartz(st)
        c = st.cell
        rc = c.reciprocal()
        ops = gemmi.find_spacegroup_by_name(st.spacegroup_hm).operations()
        count = sum(1 for _ in ops)
        out.append("FILE %s" % name)
        out.append("CELL %.6f %.6f %.6f %.6f %.6f %.6f" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
        out.append("OPERATORS %d" % count)
        star = (rc.a, rc.b, rc.c)
        pairs = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
        b_of = b_values(block)
        shift = library_origin_shift(st)
        for s in st.sites:
            a = s.aniso
            u = [a.u11, a.u22, a.u33, a.u12, a.u13, a.u23]
            beta = [2.0 * math.pi ** 2 * star[i] * star[j] * u[k] for k, (i, j) in enumerate(pairs)]
            b = b_of.get(s.label, 3.0)
            if any(abs(x) > 1e-6 for x in beta):
                b = 0.0
            z = s.element.atomic_number if typed else label_element(s.label)
            assert len(s.label) <= 4 and z > 0, s.label
            out.append("ATOM %s %d %.6f %.6f %.6f %.6f %.6f %s" % (
                s.label, z, s.fract.x + shift[0], s.fract.y + shift[1], s.fract.z + shift[2], s.occ, b, " ".join("%.8f" % x for x in beta)))
        out.append("END")
    with open(os.path.join(DATA, "cif_reference.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

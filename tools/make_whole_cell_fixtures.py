#!/usr/bin/python3
"""Writes the whole-cell fixtures of the import tests (tests/import/*_import_test.cpp,
WholeCell… rows) and checks, with gemmi and spglib, what the rows expect of them:

- olivine_cell.cif, olivine_cell.ins and olivine_cell.out hold the 28 atoms of the cell of
  forsterite, Mg2SiO4 in P n m a (a = 10.1902, b = 5.9783, c = 4.7534), as gemmi expands its six
  atoms Mg1 (4a), Mg2, Si1, O1, O2 (4c) and O3 (8d), orbit by orbit, the atom itself first, under
  the symbol alone (CIF; SHELX without LATT and SYMM; EXPO); spglib finds space group 62 in them;
  the first atom of each orbit is the atom of the asymmetric unit, so that keeping each place
  once leaves those six atoms, with the coordinates the file gives them;
- nacl_cell.cif holds the 8 atoms of the cell of rock salt (a = 5.6402) under 'F m -3 m' with
  the 192 operators of that group listed: spglib finds space group 225, and the first atom of
  each orbit is Na1 at 0 0 0 and Cl1 at 1/2 1/2 1/2;
- spinel_cell_origin1.cif holds the 56 atoms of the cell of spinel, MgAl2O4 (a = 8.0832), in
  origin choice 1 of F d -3 m (Mg 8a at 0 0 0, Al 16d at 5/8 5/8 5/8, O 32e at x x x, x = 0.3874),
  under 'F d -3 m', the Hall symbol 'F 4d 2 3 -1d' and the identity alone: spglib finds space
  group 227; the Hall symbol gives the operators of origin choice 1, '-F 4vw 2vw 3' those of
  origin choice 2; the operators of origin choice 1 map the atoms onto the atoms, those of
  origin choice 2 (applied to the coordinates as the file gives them) do not; spinel_cell_origin1.ins
  (TITL in Fd-3m, no LATT or SYMM) and spinel_cell_origin1.out (SPACE GROUP Fd-3m) hold the same
  atoms; moved by -1/8 -1/8 -1/8 to origin choice 2, Mg1, Al1 and O1 lie at -1/8 -1/8 -1/8 (a site
  8a of origin choice 2), 1/2 1/2 1/2 and 0.2624 0.2624 0.2624;
- O3b at 0.1628 0.4669 0.2777, which the rows add to the asymmetric unit, is the image of O3 by
  the mirror of P n m a (x, -y+1/2, z): one stray image, no whole cell.

Run from the repository root: /usr/bin/python3 tools/make_whole_cell_fixtures.py
"""
import gemmi
import spglib

OUT = "tests/data/import/"
OLIVINE_CELL = (10.1902, 5.9783, 4.7534, 90.0, 90.0, 90.0)
OLIVINE = [("Mg1", "Mg", (0.0, 0.0, 0.0)), ("Mg2", "Mg", (0.2774, 0.25, 0.9915)),
           ("Si1", "Si", (0.0940, 0.25, 0.4262)), ("O1", "O", (0.0913, 0.25, 0.7657)),
           ("O2", "O", (0.4474, 0.25, 0.2215)), ("O3", "O", (0.1628, 0.0331, 0.2777))]
NACL_CELL = (5.6402, 5.6402, 5.6402, 90.0, 90.0, 90.0)
SPINEL_CELL = (8.0832, 8.0832, 8.0832, 90.0, 90.0, 90.0)
SPINEL = [("Mg1", "Mg", (0.0, 0.0, 0.0)), ("Al1", "Al", (0.625, 0.625, 0.625)), ("O1", "O", (0.3874, 0.3874, 0.3874))]
NACL = [("Na1", "Na", (0.0, 0.0, 0.0)), ("Cl1", "Cl", (0.5, 0.5, 0.5))]
LETTERS = "abcdefghijklmnopqrstuvwxyz"


def wrap(v):
    v = round(v, 6) % 1.0
    return 0.0 if abs(v - 1.0) < 1e-9 else v


def expand(hm, atoms, numbered=False):
    """The atoms of the cell, orbit by orbit, each orbit's first the atom itself: labelled by the
    atom's label and a letter, or, `numbered`, by the element and the image's number."""
    group = gemmi.SpaceGroup(hm)
    cell = []
    for label, element, xyz in atoms:
        images = []
        for op in group.operations():
            p = tuple(wrap(v) for v in op.apply_to_xyz(list(xyz)))
            if all(max(min(abs(a - b), 1 - abs(a - b)) for a, b in zip(p, q)) > 1e-6 for q in images):
                images.append(p)
        assert images[0] == tuple(wrap(v) for v in xyz)
        for k, p in enumerate(images):
            cell.append((element + str(k + 1) if numbered else label + LETTERS[k], element, p))
    return cell


def maps_onto_itself(hm, cell):
    """Every image of every atom under the group's operators is an atom of the list of its element."""
    for _, element, p in cell:
        for op in gemmi.SpaceGroup(hm).operations():
            image = [wrap(v) for v in op.apply_to_xyz(list(p))]
            if not any(e == element and all(min(abs(a - b), 1 - abs(a - b)) < 1e-4 for a, b in zip(image, q))
                       for _, e, q in cell):
                return False
    return True


def space_group_number(cell_values, cell):
    numbers = {"Mg": 12, "Si": 14, "O": 8, "Na": 11, "Cl": 17, "Al": 13}
    # spglib takes the lattice vectors as rows.
    m = gemmi.UnitCell(*cell_values).orth.mat.tolist()
    rows = [[m[r][c] for r in range(3)] for c in range(3)]
    data = (rows, [p for _, _, p in cell], [numbers[e] for _, e, _ in cell])
    return spglib.get_symmetry_dataset(data, symprec=1e-3)["number"]


def cif_rows(cell):
    return "".join(f"{label} {element} {p[0]:.4f} {p[1]:.4f} {p[2]:.4f} 0.0063\n" for label, element, p in cell)


def atom_loop():
    return ("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
            "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n")


def cell_items(values):
    names = ["length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"]
    return "".join(f"_cell_{n} {v:g}\n" for n, v in zip(names, values))


def write_shelx_and_expo(name, title, symbol, cell, atoms, types):
    """The atoms as a SHELX file (`title` on the TITL line, no LATT or SYMM, SOF 11) and as an
    EXPO listing (SPACE GROUP `symbol`, occupancy 1)."""
    sfac = sorted(types, key=types.get)
    with open(OUT + name + ".ins", "w") as f:
        f.write(f"TITL {title}\nCELL 1.54056 " + " ".join(f"{v:g}" for v in cell) + "\n"
                "SFAC " + " ".join(e.upper() for e in sfac) + "\nUNIT " +
                " ".join(str(sum(1 for _, e, _ in atoms if e == s)) for s in sfac) + "\nFVAR 1.00000\n")
        for label, element, p in atoms:
            f.write(f"{label:<4} {types[element]} {p[0]:.4f} {p[1]:.4f} {p[2]:.4f} 11.00000 0.0063\n")
        f.write("HKLF 4\nEND\n")
    with open(OUT + name + ".out", "w") as f:
        f.write(f" ****\n   {title}\nWAVE 1.54056\nSPACE GROUP {symbol}\n"
                "Refined cell        " + "".join(f"{v:8.4f}" for v in cell[:3]) +
                "".join(f"{v:8.3f}" for v in cell[3:]) + "\n"
                " Serial  Atom   x   y   z   B   occ\n ------\n")
        for k, (label, element, p) in enumerate(atoms, 1):
            f.write(f"{k:4d})  {label:<5}{p[0]:12.5f}{p[1]:12.5f}{p[2]:12.5f}{0.5:12.5f}{1.0:12.5f}\n")
        f.write("\n")


def main():
    olivine = expand("P n m a", OLIVINE)
    assert len(olivine) == 28
    assert space_group_number(OLIVINE_CELL, olivine) == 62
    mirror = gemmi.Op("x,-y+1/2,z").apply_to_xyz([0.1628, 0.0331, 0.2777])
    assert all(abs(a - b) < 1e-9 for a, b in zip(mirror, (0.1628, 0.4669, 0.2777)))
    print("olivine: 28 atoms of P n m a (spglib: 62); O3b is the mirror image of O3")
    with open(OUT + "olivine_cell.cif", "w") as f:
        f.write("data_forsterite_cell\n" + cell_items(OLIVINE_CELL) + "_symmetry_space_group_name_H-M 'P n m a'\n" +
                atom_loop() + cif_rows(olivine))
    write_shelx_and_expo("olivine_cell", "olivine in Pnma", "P n m a", OLIVINE_CELL, olivine, {"Mg": 1, "Si": 2, "O": 3})
    nacl = expand("F m -3 m", NACL)
    assert len(nacl) == 8 and space_group_number(NACL_CELL, nacl) == 225
    ops = [op.triplet() for op in gemmi.SpaceGroup("F m -3 m").operations()]
    assert len(ops) == 192
    with open(OUT + "nacl_cell.cif", "w") as f:
        f.write("data_rock_salt_cell\n" + cell_items(NACL_CELL) + "_symmetry_space_group_name_H-M 'F m -3 m'\n"
                "loop_\n_symmetry_equiv_pos_as_xyz\n" + "".join(f"'{t}'\n" for t in ops) + atom_loop() +
                cif_rows(nacl))
    spinel = expand("F d -3 m:1", SPINEL, numbered=True)
    assert len(spinel) == 56 and space_group_number(SPINEL_CELL, spinel) == 227
    for hall, hm in (("F 4d 2 3 -1d", "F d -3 m:1"), ("-F 4vw 2vw 3", "F d -3 m:2")):
        assert {op.wrap() for op in gemmi.symops_from_hall(hall)} == \
            {op.wrap() for op in gemmi.SpaceGroup(hm).operations()}, hall
    assert maps_onto_itself("F d -3 m:1", spinel) and not maps_onto_itself("F d -3 m:2", spinel)
    with open(OUT + "spinel_cell_origin1.cif", "w") as f:
        f.write("data_spinel_cell\n" + cell_items(SPINEL_CELL) + "_symmetry_space_group_name_H-M 'F d -3 m'\n"
                "_symmetry_space_group_name_Hall 'F 4d 2 3 -1d'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n" +
                atom_loop() + cif_rows(spinel))
    for label, _, p in spinel[:1] + spinel[8:9] + spinel[24:25]:
        moved = [v - 0.125 for v in p]
        assert label in ("Mg1", "Al1", "O1") and all(abs(a - b) < 1e-9 for a, b in zip(moved, {"Mg1": (-0.125,) * 3, "Al1": (0.5,) * 3, "O1": (0.2624,) * 3}[label]))
    write_shelx_and_expo("spinel_cell_origin1", "spinel in Fd-3m", "Fd-3m", SPINEL_CELL, spinel, {"Mg": 1, "Al": 2, "O": 3})
    print("spinel: 56 atoms of F d -3 m:1 (spglib: 227), whole orbits of origin choice 1, not of 2")
    print("rock salt: 8 atoms of F m -3 m (spglib: 225), listed with the group's 192 operators")
    print("wrote", ", ".join(OUT + n for n in ("olivine_cell.cif", "olivine_cell.ins", "olivine_cell.out",
                                                "nacl_cell.cif", "spinel_cell_origin1.cif", "spinel_cell_origin1.ins",
                                                "spinel_cell_origin1.out")))


if __name__ == "__main__":
    main()

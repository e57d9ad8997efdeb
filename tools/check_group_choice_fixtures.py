#!/usr/bin/python3
"""Checks, with gemmi, the premises of the CIF import's rows in which the listed symmetry
operators and the named symbol give different groups (tests/import/cif_import_test.cpp,
EachKindOfFileGivesThePhaseOfItsPlainTwin):

- the 16 operators of F d d 2 listed under 'Fddd' are operators of F d d d in origin choice 1
  without a shift, and not in origin choice 2;
- the four atoms of the rows' plain file (Fe1, O-H9, Ca, OW) lie on general positions of
  F d d 2 (16 each), F d d d (32 each), P 1 21/c 1 (4), P -1 (2), C c (4) and P c (2), so that
  _cell_formula_units_Z of 16 (F d d 2), 32 (F d d d), 4 (P 1 21/c 1) with the formula
  'Fe Ca O2' tells the groups apart;
- the Hall symbol '-P 3*' and the six operators the rows list are those of R -3 on
  rhombohedral axes and not on hexagonal ones.

Prints what it checks and stops at the first premise that fails. Run from the repository
root: /usr/bin/python3 tools/check_group_choice_fixtures.py
"""
import gemmi

ATOMS = {"Fe1": (0.1, 0.2, 0.3), "O-H9": (0.4, 0.5, 0.6), "Ca": (0.7, 0.8, 0.9), "OW": (0.15, 0.25, 0.35)}
FDD2 = ["x,y,z", "-x,-y,z", "x+1/4,-y+1/4,z+1/4", "-x+1/4,y+1/4,z+1/4"]
CENTRING = [(0, "1/2", "1/2"), ("1/2", 0, "1/2"), ("1/2", "1/2", 0)]
RHOMBOHEDRAL = ["x,y,z", "z,x,y", "y,z,x", "-x,-y,-z", "-z,-x,-y", "-y,-z,-x"]


def op_set(texts):
    return {gemmi.Op(t).wrap() for t in texts}


def listed_fdd2():
    texts = list(FDD2)
    for op in FDD2:
        for c in CENTRING:
            parts = op.split(",")
            texts.append(",".join(p + ("+" + str(v) if v else "") for p, v in zip(parts, c)))
    return texts


def multiplicity(hm, xyz, cell):
    """The number of distinct images of the site, 0.02 A apart or more."""
    uc = gemmi.UnitCell(*cell)
    images = []
    for op in gemmi.SpaceGroup(hm).operations():
        f = gemmi.Fractional(*op.apply_to_xyz(list(xyz))).wrap_to_unit()
        p = uc.orthogonalize(f)
        if all(uc.find_nearest_image(p, q, gemmi.Asu.Any).dist() >= 0.02 for q in images):
            images.append(p)
    return len(images)


def main():
    listed = op_set(listed_fdd2())
    assert len(listed) == 16
    assert listed == {op.wrap() for op in gemmi.SpaceGroup("F d d 2").operations()}
    one = {op.wrap() for op in gemmi.SpaceGroup("F d d d:1").operations()}
    two = {op.wrap() for op in gemmi.SpaceGroup("F d d d:2").operations()}
    assert listed <= one and not listed <= two
    print("F d d 2 listed: operators of F d d d:1 unshifted, not of F d d d:2")
    orthorhombic = (5.1, 6.2, 7.3, 90, 90, 90)
    monoclinic = (5.1, 6.2, 7.3, 90, 101.5, 90)
    for hm, cell, general in (("F d d 2", orthorhombic, 16), ("F d d d:1", orthorhombic, 32),
                              ("P 1 21/c 1", monoclinic, 4), ("P -1", monoclinic, 2), ("C 1 c 1", monoclinic, 4),
                              ("P 1 c 1", monoclinic, 2)):
        for label, xyz in ATOMS.items():
            assert multiplicity(hm, xyz, cell) == general, (hm, label)
        print(f"{hm}: each atom on a general position of multiplicity {general}")
    hall = {op.wrap() for op in gemmi.symops_from_hall("-P 3*")}
    r_axes = {op.wrap() for op in gemmi.SpaceGroup("R -3:R").operations()}
    h_axes = {op.wrap() for op in gemmi.SpaceGroup("R -3:H").operations()}
    assert hall == r_axes == op_set(RHOMBOHEDRAL) and hall != h_axes
    print("-P 3* and the six listed operators: R -3 on rhombohedral axes")


if __name__ == "__main__":
    main()

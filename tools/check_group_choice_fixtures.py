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

- the rows of a cell written out whole: the inversion images of the four atoms (P -1), and Fe1
  and Ca with their images by the operators of P 1 21/c 1;
- Fe1 at the origin lies on a site of multiplicity 2 in P 1 21/c 1 and 1 in P -1, so that
  _cell_formula_units_Z 2 of 'Fe Ca2 O4' (14 atoms) fits P 1 21/c 1 (2 + 4 + 8) and not P -1 (7);
- x,y,z and z,x,y are operators of P n -3 in both origin choices, whose origins lie 1/4 1/4 1/4
  apart; the eight operators listed under 'P n n n:2' are those of P n n n:1;
- the Hall symbols '-P 2ab 2bc 3', 'F 4d 2 3 -1d', '-P 4a 2a' and 'F 2 2 -1d' give origin
  choice 2 of P n -3, 1 of F d -3 m, 2 of P 4/n m m and 1 of F d d d;
- space groups 2 and 158 have one setting each (spglib's Hall numbers), 167 and 227 two;
- the cell 14.231(10), 14.227(9), 7.3, 90.07(9), 90.15(9), 120.04(3) under P 31: its lengths a
  and b, which the threefold axis ties, have the mean 14.229, the metric averaged over the
  group's rotations has the angles 90, 90 and 120, and each value lies within 3 e.s.d.s of them;
  with gamma's e.s.d. 0.01 it does not;
- Fe2 and Ca2 of the screw rows are the images of Fe1 and Ca by the screw axis of P 1 21/c 1
  (so that group puts them on one another), and neither is an image of the other in P -1;
- the origin and 1/2 1/2 1/2 are sites of multiplicity 1 in P 1, P -1 and P 1 2/m 1, so that
  _cell_formula_units_Z 1 of 'Fe Ca' fits every one of them;
- gamma 90.15(5) lies exactly 3 e.s.d.s from 90 in decimal arithmetic, 90.15(4) beyond;
- the six rows of the rutile cell written out under 'P 42/m n m' (RutileCellUnderItsOldSymbols)
  are the whole cell: spglib finds P 4_2/m n m (136) in them, and gemmi's images of Ti at the
  origin and O at 0.3048 0.3048 0 under P 42/m n m are those rows;
- P 63/m m c and P 31 are hexagonal and trigonal groups on hexagonal axes (gamma 120), R -3:R
  on rhombohedral axes (alpha = beta = gamma).

And of AnglesTheFileLeavesOut: the metrics that the rotations of each group keep (the metric
averaged over them, from every starting metric) fix, for the lengths and the angles given,
alpha, beta and gamma of R -3 m:H and P 4/m m m (90, 90, 120 and 90, 90, 90) and alpha and gamma
of P 1 21/c 1, and none of R -3 m:R, beta of P 1 21/c 1 or gamma of P -1; the two atoms of the
hexagonal close packing rows are one orbit of P 63/m m c, whose metric has gamma 120.

Prints what it checks and stops at the first premise that fails. Run from the repository
root: /usr/bin/python3 tools/check_group_choice_fixtures.py
"""
import math
from fractions import Fraction

import gemmi
import spglib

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
    check_written_out_cells()
    check_origins()
    check_constrained_cell()
    check_whole_cell_and_cell_rows()
    check_angles_left_out()


def same_site(a, b):
    return all(abs(((u - v) + 0.5) % 1.0 - 0.5) < 1e-6 for u, v in zip(a, b))


def check_written_out_cells():
    inverted = {"Fe2": (-0.1, -0.2, -0.3), "O2": (-0.4, -0.5, -0.6), "Ca2": (-0.7, -0.8, -0.9),
                "OW2": (-0.15, -0.25, -0.35)}
    for (label, xyz), image in zip(ATOMS.items(), inverted.values()):
        assert same_site(gemmi.Op("-x,-y,-z").apply_to_xyz(list(xyz)), image), label
    rows = {"Fe": [(0.1, 0.2, 0.3), (-0.1, 0.7, 0.2), (-0.1, -0.2, -0.3), (0.1, 0.3, 0.8)],
            "Ca": [(0.7, 0.8, 0.9), (-0.7, 1.3, -0.4), (-0.7, -0.8, -0.9), (0.7, -0.3, 1.4)]}
    ops = gemmi.SpaceGroup("P 1 21/c 1").operations()
    for element, sites in rows.items():
        images = [op.apply_to_xyz(list(sites[0])) for op in ops]
        assert len(images) == 4 and all(any(same_site(i, s) for s in sites) for i in images), element
    print("written-out cells: the inversion images, and the four images in P 1 21/c 1 of Fe1 and Ca")
    monoclinic = (5.1, 6.2, 7.3, 90, 101.5, 90)
    assert multiplicity("P 1 21/c 1", (0, 0, 0), monoclinic) == 2 and multiplicity("P -1", (0, 0, 0), monoclinic) == 1
    under_p21c = 2 + 4 * 1 + 4 * 2
    under_p_1 = 1 + 2 * 1 + 2 * 2
    assert under_p21c == 2 * (1 + 2 + 4) and under_p_1 != 2 * (1 + 2 + 4)
    print("Fe1 at the origin: multiplicity 2 in P 1 21/c 1, 1 in P -1; Z 2 of 'Fe Ca2 O4' fits P 1 21/c 1")


def check_origins():
    one = {op.wrap() for op in gemmi.SpaceGroup("P n -3:1").operations()}
    two = {op.wrap() for op in gemmi.SpaceGroup("P n -3:2").operations()}
    part = op_set(["x,y,z", "z,x,y"])
    assert part <= one and part <= two
    moved = set()
    for op in gemmi.SpaceGroup("P n -3:1").operations():
        # x2 = x1 + 1/4: the operator (R, t) becomes (R, t + (I - R) s).
        shifted = gemmi.Op("x+1/4,y+1/4,z+1/4") * op * gemmi.Op("x-1/4,y-1/4,z-1/4")
        moved.add(shifted.wrap())
    assert moved == two
    print("x,y,z and z,x,y: operators of P n -3:1 and :2, whose origins lie 1/4 1/4 1/4 apart")
    listed = op_set(["x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "-x+1/2,-y+1/2,-z+1/2", "x+1/2,y+1/2,-z+1/2",
                     "x+1/2,-y+1/2,z+1/2", "-x+1/2,y+1/2,z+1/2"])
    assert listed == {op.wrap() for op in gemmi.SpaceGroup("P n n n:1").operations()}
    print("the eight operators listed under 'P n n n:2': P n n n:1")
    for hall, hm in (("-P 2ab 2bc 3", "P n -3:2"), ("F 4d 2 3 -1d", "F d -3 m:1"), ("-P 4a 2a", "P 4/n m m:2"),
                     ("F 2 2 -1d", "F d d d:1")):
        assert {op.wrap() for op in gemmi.symops_from_hall(hall)} == \
            {op.wrap() for op in gemmi.SpaceGroup(hm).operations()}, hall
        print(f"{hall}: {hm}")
    settings = {}
    for hall_number in range(1, 531):
        number = spglib.get_spacegroup_type(hall_number)["number"]
        settings[number] = settings.get(number, 0) + 1
    assert settings[2] == 1 and settings[158] == 1 and settings[167] == 2 and settings[227] == 2
    print("space groups 2 and 158: one setting each; 167 and 227: two")


def check_constrained_cell():
    cell = [14.231, 14.227, 7.3, 90.07, 90.15, 120.04]
    esd = [0.010, 0.009, 0, 0.09, 0.09, 0.03]
    a, b, c = cell[:3]
    ca, cb, cg = (math.cos(math.radians(v)) for v in cell[3:])
    g = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]]
    rotations = [[[v // gemmi.Op.DEN for v in row] for row in op.rot] for op in gemmi.SpaceGroup("P 31").operations()]
    assert len(rotations) == 3
    mean = [[sum(sum(r[k][i] * g[k][l] * r[l][j] for k in range(3) for l in range(3)) for r in rotations) / 3
             for j in range(3)] for i in range(3)]
    length = [math.sqrt(mean[i][i]) for i in range(3)]
    angles = [math.degrees(math.acos(mean[1][2] / (length[1] * length[2]))),
              math.degrees(math.acos(mean[0][2] / (length[0] * length[2]))),
              math.degrees(math.acos(mean[0][1] / (length[0] * length[1])))]
    constrained = [(a + b) / 2, (a + b) / 2, c] + [round(v, 9) for v in angles]
    assert constrained[3:] == [90, 90, 120] and abs(constrained[0] - 14.229) < 1e-12
    assert all(abs(v - w) <= 3 * e + 1e-12 for v, w, e in zip(cell, constrained, esd))
    assert abs(cell[5] - 120) > 3 * 0.01
    print("P 31: the cell within 3 e.s.d.s of 14.229, 14.229, 7.3, 90, 90, 120; not with gamma's e.s.d. 0.01")


def check_whole_cell_and_cell_rows():
    screw = gemmi.Op("-x,y+1/2,-z+1/2")
    rows = {"Fe1": (0.1, 0.2, 0.3), "Fe2": (-0.1, 0.7, 0.2), "Ca": (0.7, 0.8, 0.9), "Ca2": (-0.7, 1.3, -0.4)}
    assert same_site(screw.apply_to_xyz(list(rows["Fe1"])), rows["Fe2"])
    assert same_site(screw.apply_to_xyz(list(rows["Ca"])), rows["Ca2"])
    for a in rows.values():
        for b in rows.values():
            assert not same_site(gemmi.Op("-x,-y,-z").apply_to_xyz(list(a)), b)
    print("screw rows: Fe2 and Ca2 the screw images of Fe1 and Ca, no row the inversion image of another")
    monoclinic = (5.1, 6.2, 7.3, 90, 101.5, 90)
    for hm in ("P 1", "P -1", "P 1 2/m 1"):
        for xyz in ((0, 0, 0), (0.5, 0.5, 0.5)):
            assert multiplicity(hm, xyz, monoclinic) == 1, (hm, xyz)
    print("centred rows: multiplicity 1 in P 1, P -1 and P 1 2/m 1")
    assert Fraction("90.15") - 90 == 3 * Fraction("0.05") and Fraction("90.15") - 90 > 3 * Fraction("0.04")
    print("gamma 90.15(5): exactly 3 e.s.d.s from 90; 90.15(4): beyond")
    assert gemmi.SpaceGroup("P 63/m m c").crystal_system_str() == "hexagonal"
    assert gemmi.SpaceGroup("P 31").crystal_system_str() == "trigonal"
    # The threefold axis: along c on hexagonal axes (-y,x-y,z), along a+b+c on rhombohedral ones (z,x,y).
    assert gemmi.Op("-y,x-y,z+1/3").wrap() in {op.wrap() for op in gemmi.SpaceGroup("P 31").operations()}
    assert gemmi.Op("z,x,y") in list(gemmi.SpaceGroup("R -3:R").operations())
    print("P 63/m m c hexagonal, P 31 trigonal on hexagonal axes, R -3:R on rhombohedral axes")
    a, c = 4.5937, 2.9587
    ti = [(0, 0, 0), (0.5, 0.5, 0.5)]
    o = [(0.3048, 0.3048, 0), (0.6952, 0.6952, 0), (0.8048, 0.1952, 0.5), (0.1952, 0.8048, 0.5)]
    lattice = [[a, 0, 0], [0, a, 0], [0, 0, c]]
    assert spglib.get_spacegroup((lattice, ti + o, [22, 22, 8, 8, 8, 8]), symprec=1e-3) == "P4_2/mnm (136)"
    ops = gemmi.SpaceGroup("P 42/m n m").operations()
    for first, sites in ((ti[0], ti), (o[0], o)):
        images = [op.apply_to_xyz(list(first)) for op in ops]
        assert all(any(same_site(i, s) for s in sites) for i in images)
        assert all(any(same_site(i, s) for i in images) for s in sites)
    print("rutile cell rows: P4_2/mnm (136) to spglib, the images of Ti1 and O1 under P 42/m n m")


def kept_metrics(hm):
    """A basis of the metrics (g11, g22, g33, g23, g13, g12) that the rotations of hm keep."""
    entries = [(0, 0), (1, 1), (2, 2), (1, 2), (0, 2), (0, 1)]
    rotations = [[[Fraction(v, gemmi.Op.DEN) for v in row] for row in op.rot]
                 for op in gemmi.SpaceGroup(hm).operations()]
    basis = []
    for i, j in entries:
        g = [[Fraction(0)] * 3 for _ in range(3)]
        g[i][j] = g[j][i] = Fraction(1)
        mean = [sum(sum(r[k][a] * g[k][l] * r[l][b] for k in range(3) for l in range(3)) for r in rotations)
                for a, b in entries]
        basis.append(mean)
    return basis


def rank(rows):
    rows = [list(r) for r in rows]
    done = 0
    for column in range(len(rows[0]) if rows else 0):
        pivot = next((i for i in range(done, len(rows)) if rows[i][column] != 0), None)
        if pivot is None:
            continue
        rows[done], rows[pivot] = rows[pivot], rows[done]
        for i in range(len(rows)):
            if i != done and rows[i][column] != 0:
                f = rows[i][column] / rows[done][column]
                rows[i] = [x - f * y for x, y in zip(rows[i], rows[done])]
        done += 1
    return done


def free_angles(hm, given):
    """The angles (alpha, beta, gamma) left out that the metrics hm keeps do not fix."""
    basis = kept_metrics(hm)
    entry = lambda e: [m[e] for m in basis]
    known = [entry(e) for e in range(3)] + [entry(3 + k) for k in range(3) if given[k]]
    free = []
    for k in range(3):
        if given[k]:
            continue
        if rank(known + [entry(3 + k)]) > rank(known):
            free.append("alpha beta gamma".split()[k])
    return free


def check_angles_left_out():
    none = (False, False, False)
    assert free_angles("R -3 m:R", none) == ["alpha", "beta", "gamma"]
    assert free_angles("R -3 m:R", (True, False, False)) == []
    assert free_angles("R -3 m:H", none) == [] and free_angles("P 4/m m m", none) == []
    assert free_angles("P 1 21/c 1", none) == ["beta"] and free_angles("P 1 21/c 1", (True, False, True)) == ["beta"]
    assert free_angles("P -1", (True, True, False)) == ["gamma"]
    assert free_angles("P 63/m m c", (True, True, False)) == []
    # The fixed angles: a metric kept with g11 = g22 has g12 = -g11/2 about a sixfold axis (gamma
    # 120), and g23 = g13 = 0 (90); P 4/m m m keeps g12 = 0 as well.
    for hm, gamma in (("P 63/m m c", -Fraction(1, 2)), ("R -3 m:H", -Fraction(1, 2)), ("P 4/m m m", 0)):
        for m in kept_metrics(hm):
            assert m[0] == m[1] and m[3] == 0 and m[4] == 0 and m[5] == gamma * m[0], hm
    print("angles left out: R -3 m:R none fixed, P 1 21/c 1 beta free, P -1 gamma free; R -3 m:H and "
          "P 63/m m c 90, 90, 120, P 4/m m m 90, 90, 90")
    ops = gemmi.SpaceGroup("P 63/m m c").operations()
    mg1, mg2 = (Fraction(1, 3), Fraction(2, 3), Fraction(1, 4)), (Fraction(2, 3), Fraction(1, 3), Fraction(3, 4))
    images = [op.apply_to_xyz([float(v) for v in mg1]) for op in ops]
    assert any(same_site(i, [float(v) for v in mg2]) for i in images)
    print("hexagonal close packing rows: Mg2 an image of Mg1 in P 63/m m c")


if __name__ == "__main__":
    main()


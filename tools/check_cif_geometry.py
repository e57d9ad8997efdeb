#!/usr/bin/python3
"""Checks the title and the bond and angle loops of structure CIFs against gemmi and numpy,
and writes the expected values that the C++ tests compare with.

Usage: check_cif_geometry.py FIXTURE.par WRITTEN.cif [FIXTURE.par WRITTEN.cif ...]
(test_reports writes the CIFs of tests/data/reports/rutile_refined.par and quartz_geometry.par
when TORVAL_CIF_GEOMETRY_DUMP names a directory: <fixture stem>.cif there.)

For each fixture:
- the title as gemmi reads it must be the TITL data without its trailing blanks;
- every bond and angle within the fixture's DIST limits is found here independently: the atoms
  expanded with gemmi's operators, neighbours by brute force over cell translations;
- every row of the CIF's _geom_bond and _geom_angle loops is rebuilt from the CIF's own sites,
  operators and site-symmetry codes (n_klm: operator n of the CIF's list, then the translation
  k-5, l-5, m-5) and must be one of those bonds or angles, each found once;
- the e.s.d.s are propagated here by numerical differentiation from the fixture's e.s.d.s:
  the cell parameters that the crystal system leaves free (a = b tied in tetragonal and
  hexagonal cells), and for each atom the coordinates that its site symmetry leaves free
  (coordinates tied by the site symmetry, as x = y, move together with the e.s.d. of the first
  of them); the coordinate errors of one atom are taken as isotropic in space, so that its
  fractional coordinates correlate with the cosines of the reciprocal cell angles;
- an angle whose derivatives with respect to all the free parameters vanish is fixed by
  symmetry and has no e.s.d.

Writes tests/data/reports/<fixture stem>_geometry.txt:
  T title
  B label1 label2 symmetry2 distance tolerance esd
  A label1 label2 label3 symmetry1 symmetry3 angle tolerance esd|fixed
"""
import itertools
import math
import os
import re
import sys

import gemmi
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "reports")


def read_records(path):
    recs = {}
    for line in open(path, encoding="latin-1"):
        line = line.rstrip("\r\n")
        if line.startswith("END"):
            break
        recs.setdefault(line[:4], []).append(line[10:])
    return recs


def numbers(text):
    return [float(v) for v in text.replace(",", " ").split()]


def cif_number(text):
    m = re.fullmatch(r"(-?\d*\.?\d*)(?:\((\d+)\))?", text)
    assert m, text
    value = float(m.group(1))
    decimals = len(m.group(1).split(".")[1]) if "." in m.group(1) else 0
    esd = int(m.group(2)) * 10.0 ** -decimals if m.group(2) else None
    return value, esd, decimals


def close_up(label):
    """The CIF's label of a four-character record label (inner blanks closed up)."""
    return label.replace(" ", "")


class Fixture:
    def __init__(self, path):
        recs = read_records(path)
        self.title = recs["TITL"][0][:60].rstrip(" ") if "TITL" in recs else "Untitled"
        self.sg = gemmi.SpaceGroup(recs["SPGR"][0].strip())
        self.ops = [(np.array(op.rot, float) / op.DEN, np.array(op.tran, float) / op.DEN)
                    for op in self.sg.operations()]
        self.cell = numbers(recs["CELL"][0])
        self.cell_esd = numbers(recs["SDCE"][0]) if "SDCE" in recs else [0.0] * 6
        self.labels, self.xyz, self.xyz_esd = [], [], []
        for i, r in enumerate(recs["XYZ "]):
            self.labels.append(close_up(r[:4]))
            v = numbers(r[4:])
            self.xyz.append(np.array(v[1:4]))
            e = numbers(recs["SDXY"][i][10:]) if i < len(recs.get("SDXY", [])) else [0.0] * 3
            self.xyz_esd.append(np.array(e[:3]))
        d = numbers(recs["DIST"][0]) + [0.0] * 4
        self.dmax, self.amax, self.dmin, self.amin = d[:4]
        self.system = self.sg.crystal_system_str()
        self.setup_parameters()

    def setup_parameters(self):
        """Free parameters: (kind, index, direction, esd) and the correlation matrix."""
        a, b, c, al, be, ga = self.cell
        sa, sb, sc = self.cell_esd[:3]
        if self.system in ("tetragonal", "hexagonal", "trigonal"):
            self.cell_params = [("ab", sa), ("c", sc)]
        elif self.system == "cubic":
            self.cell_params = [("abc", sa)]
        elif self.system == "orthorhombic":
            self.cell_params = [("a", sa), ("b", sb), ("c", sc)]
        else:
            raise SystemExit("fixture crystal system not handled: " + self.system)
        # Reciprocal-angle cosines for the correlation of one atom's coordinates.
        rc = gemmi.UnitCell(*self.cell).reciprocal()
        cos_star = [math.cos(math.radians(x)) for x in (rc.alpha, rc.beta, rc.gamma)]
        corr = np.array([[1.0, cos_star[2], cos_star[1]],
                         [cos_star[2], 1.0, cos_star[0]],
                         [cos_star[1], cos_star[0], 1.0]])
        self.coord_params = []  # (atom, direction vector, esd, pivot axis)
        for i, xyz in enumerate(self.xyz):
            for direction, pivot in self.free_directions(xyz):
                self.coord_params.append((i, direction, self.xyz_esd[i][pivot], pivot))
        n = len(self.cell_params) + len(self.coord_params)
        cov = np.zeros((n, n))
        for k, (_, s) in enumerate(self.cell_params):
            cov[k, k] = s * s
        off = len(self.cell_params)
        for p, (i, _, s, ax) in enumerate(self.coord_params):
            for q, (j, _, t, bx) in enumerate(self.coord_params):
                if i == j:
                    cov[off + p, off + q] = s * t * corr[ax, bx]
        self.cov = cov

    def free_directions(self, xyz):
        """Basis of the displacements the site symmetry allows, each with a 1 at its pivot
        coordinate (reduced row echelon form of the projector's columns)."""
        site = []
        for rot, tran in self.ops:
            d = rot @ xyz + tran - xyz
            if np.all(np.abs(d - np.round(d)) < 1e-4):
                site.append(rot)
        proj = sum(site) / len(site)
        m = proj.T.copy()  # rows span the allowed displacements
        rows, pivots = [], []
        for col in range(3):
            candidates = [r for r in m if abs(r[col]) > 1e-9 and all(abs(r[p]) < 1e-9 for p in pivots)]
            if not candidates:
                continue
            r = candidates[0] / candidates[0][col]
            m = np.array([row - row[col] * r for row in m])
            rows = [row - row[col] * r for row in rows]
            rows.append(r)
            pivots.append(col)
        return list(zip(rows, pivots))

    def state(self, p):
        """Cell and coordinates for parameter shifts p (zero: the fixture's values)."""
        a, b, c, al, be, ga = self.cell
        lengths = [a, b, c]
        for (kind, _), dp in zip(self.cell_params, p[: len(self.cell_params)]):
            for axis in {"a": [0], "b": [1], "c": [2], "ab": [0, 1], "abc": [0, 1, 2]}[kind]:
                lengths[axis] += dp
        xyz = [v.copy() for v in self.xyz]
        for (i, direction, _, _), dp in zip(self.coord_params, p[len(self.cell_params):]):
            xyz[i] = xyz[i] + dp * direction
        cell = gemmi.UnitCell(lengths[0], lengths[1], lengths[2], al, be, ga)
        orth = np.array(cell.orthogonalization_matrix.tolist())
        return orth, xyz

    def position(self, p, atom, op, shift):
        orth, xyz = self.state(p)
        rot, tran = self.ops[op]
        return orth @ (rot @ xyz[atom] + tran + shift)

    def nparams(self):
        return len(self.cell_params) + len(self.coord_params)


def derivatives(f, n, h=1e-6):
    """One-sided derivatives both ways; their larger magnitude tells a fixed value, their mean
    is the derivative."""
    base = f(np.zeros(n))
    mean, largest = np.zeros(n), 0.0
    for k in range(n):
        dp = np.zeros(n)
        dp[k] = h
        up, down = (f(dp) - base) / h, (base - f(-dp)) / h
        mean[k] = (up + down) / 2
        largest = max(largest, abs(up), abs(down))
    return base, mean, largest


def angle_of(pa, pc, pb):
    va, vb = pa - pc, pb - pc
    return math.degrees(math.atan2(np.linalg.norm(np.cross(va, vb)), va @ vb))


def find_bonds(fx):
    """(central, neighbour atom, op, shift, distance) of every neighbour within the limits."""
    zero = np.zeros(fx.nparams())
    bonds = {}
    for i in range(len(fx.labels)):
        centre = fx.position(zero, i, 0, np.zeros(3))
        found = []
        for j in range(len(fx.labels)):
            seen = []
            for op in range(len(fx.ops)):
                rot, tran = fx.ops[op]
                frac = rot @ fx.xyz[j] + tran
                if any(np.allclose((frac - s + 0.5) % 1.0 - 0.5, 0, atol=1e-5) for s in seen):
                    continue
                seen.append(frac)
                for t in itertools.product(range(-2, 3), repeat=3):
                    pos = fx.position(zero, j, op, np.array(t, float))
                    d = np.linalg.norm(pos - centre)
                    if 1e-3 < d <= fx.dmax and d >= fx.dmin:
                        found.append((j, op, np.array(t, float), d, pos))
        bonds[i] = found
    return bonds


def main(pairs):
    for par, cif in pairs:
        fx = Fixture(par)
        doc = gemmi.cif.read(cif)
        glob = doc["global"]
        title = gemmi.cif.as_string(glob.find_value("_publ_section_title"))
        assert title == fx.title, (title, fx.title)
        phase = doc[1]
        ops = [gemmi.Op(gemmi.cif.as_string(t)) for t in phase.find_loop("_symmetry_equiv_pos_as_xyz")]
        assert {op.triplet() for op in ops} == {op.triplet() for op in fx.sg.operations()}
        cif_ops = [(np.array(op.rot, float) / op.DEN, np.array(op.tran, float) / op.DEN) for op in ops]
        sites = {}
        for row in phase.find("_atom_site_", ["label", "fract_x", "fract_y", "fract_z"]):
            sites[row[0]] = np.array([cif_number(row[k])[0] for k in (1, 2, 3)])
        cell = gemmi.UnitCell(*fx.cell)
        orth = np.array(cell.orthogonalization_matrix.tolist())

        def site_position(label, code):
            if code == ".":
                return orth @ sites[label]
            n, klm = code.split("_")
            rot, tran = cif_ops[int(n) - 1]
            return orth @ (rot @ sites[label] + tran + np.array([int(ch) - 5 for ch in klm], float))

        bonds = find_bonds(fx)
        zero = np.zeros(fx.nparams())
        lines = ["# written by tools/check_cif_geometry.py from " + os.path.basename(par), "T " + fx.title]

        # Bonds: every CIF row is one of the bonds found here, each bond once.
        wanted = {(i, k) for i in bonds for k in range(len(bonds[i]))}
        rows = list(phase.find("_geom_bond_", ["atom_site_label_1", "atom_site_label_2", "distance",
                                              "site_symmetry_2"])) if phase.find_loop("_geom_bond_distance") else []
        for row in rows:
            l1, l2, text, code = row[0], row[1], row[2], row[3]
            i = fx.labels.index(l1)
            pos = site_position(l2, code)
            centre = site_position(l1, ".")
            match = [k for k, b in enumerate(bonds[i]) if np.linalg.norm(b[4] - pos) < 2e-3 and (i, k) in wanted]
            assert len(match) == 1, (l1, l2, code, match)
            j, op, shift, d, _ = bonds[i][match[0]]
            wanted.discard((i, match[0]))
            assert fx.labels[j] == l2
            assert abs(np.linalg.norm(pos - centre) - d) < 2e-3
            f = lambda p: np.linalg.norm(fx.position(p, j, op, shift) - fx.position(p, i, 0, np.zeros(3)))
            value, grad, _ = derivatives(f, fx.nparams())
            esd = math.sqrt(grad @ fx.cov @ grad)
            got, got_esd, decimals = cif_number(text)
            assert abs(got - value) <= 0.6 * 10 ** -decimals, (l1, l2, code, got, value)
            lines.append("B %s %s %s %.6f %.6f %.7f" % (l1, l2, code, value, 10 ** -decimals, esd))
        assert not wanted, ("bonds missing from the CIF", sorted(wanted))

        # Angles: every pair of bonds of a central atom within the angle limits, once.
        wanted = set()
        for i in bonds:
            inside = [k for k, b in enumerate(bonds[i]) if fx.amin <= b[3] <= fx.amax]
            for m, n in itertools.combinations(inside, 2):
                if np.linalg.norm(bonds[i][m][4] - bonds[i][n][4]) > 1e-3:
                    wanted.add((i, m, n))
        rows = list(phase.find("_geom_angle", ["_atom_site_label_1", "_atom_site_label_2", "_atom_site_label_3",
                                               "", "_site_symmetry_1", "_site_symmetry_3"])) \
            if phase.find_loop("_geom_angle") else []
        for row in rows:
            l1, l2, l3, text, c1, c3 = (row[k] for k in range(6))
            i = fx.labels.index(l2)
            pa, pb = site_position(l1, c1), site_position(l3, c3)
            ka = [k for k, b in enumerate(bonds[i]) if np.linalg.norm(b[4] - pa) < 2e-3]
            kb = [k for k, b in enumerate(bonds[i]) if np.linalg.norm(b[4] - pb) < 2e-3]
            assert len(ka) == 1 and len(kb) == 1, (l1, l2, l3, c1, c3)
            key = (i, min(ka[0], kb[0]), max(ka[0], kb[0]))
            assert key in wanted, ("angle twice or not within the limits", l1, l2, l3, c1, c3)
            wanted.discard(key)
            (ja, opa, sa, _, _), (jb, opb, sb, _, _) = bonds[i][ka[0]], bonds[i][kb[0]]
            f = lambda p: angle_of(fx.position(p, ja, opa, sa), fx.position(p, i, 0, np.zeros(3)),
                                   fx.position(p, jb, opb, sb))
            value, grad, largest = derivatives(f, fx.nparams())
            fixed = largest < 1e-4  # degrees per unit of the parameters
            esd = math.sqrt(grad @ fx.cov @ grad)
            got, got_esd, decimals = cif_number(text)
            assert abs(got - value) <= 0.6 * 10 ** -decimals, (l1, l2, l3, got, value)
            lines.append("A %s %s %s %s %s %.5f %.5f %s" % (l1, l2, l3, c1, c3, value, 10 ** -decimals,
                                                          "fixed" if fixed else "%.6f" % esd))
        assert not wanted, ("angles missing from the CIF", sorted(wanted))
        out = os.path.join(DATA, os.path.splitext(os.path.basename(par))[0] + "_geometry.txt")
        with open(out, "w") as f:
            f.write("\n".join(lines) + "\n")
        print(out, len(lines) - 2, "rows")


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) < 2 or len(args) % 2:
        raise SystemExit(__doc__)
    main(list(zip(args[0::2], args[1::2])))

#!/usr/bin/python3
"""Expected distances and angles, with e.s.d.s, of the distance test structures.

Reads a small record file of tests/data/distances (SPGR, CELL, SDCE, XYZ, SDXY, DIST),
expands the atoms with gemmi's space-group operators, finds every neighbour by brute force
over cell translations with numpy (every neighbour that gemmi's neighbour search reports must be among them), and
propagates the cell and coordinate e.s.d.s into each distance and angle by numerical
differentiation. Parameters tied by the crystal system (a = b = c in cubic cells) are
varied together. Writes <name>_reference.txt beside the record file:

  D central neighbour distance esd
  A outer1 central outer2 angle esd      (outer atoms in no particular order)
"""
import itertools
import math
import pathlib
import sys

import gemmi
import numpy as np


def read_records(path):
    recs = {}
    for line in open(path, encoding="latin-1"):
        key = line[:4].upper()
        if key.startswith("END"):
            break
        recs.setdefault(key, []).append(line[10:].rstrip("\n"))
    return recs


def numbers(text):
    return [float(t) for t in text.replace(",", " ").split()]


class Structure:
    def __init__(self, recs):
        self.sg = gemmi.SpaceGroup(recs["SPGR"][0].strip())
        cell = numbers(recs["CELL"][0])
        self.cell = cell
        self.cell_esd = numbers(recs["SDCE"][0]) if "SDCE" in recs else [0.0] * 6
        self.labels, self.xyz, self.xyz_esd = [], [], []
        for i, r in enumerate(recs["XYZ "]):
            self.labels.append(r[:4].strip())
            v = r[10:].split()
            self.xyz.append([float(v[0]), float(v[1]), float(v[2])])
            if "SDXY" in recs and i < len(recs["SDXY"]):
                self.xyz_esd.append(numbers(recs["SDXY"][i][10:]))
            else:
                self.xyz_esd.append([0.0, 0.0, 0.0])
        dist = numbers(recs["DIST"][0]) if "DIST" in recs else [3.0, 2.0, 0.0, 0.0]
        dist += [0.0] * (4 - len(dist))
        self.dmax, self.amax, self.dmin, self.amin = dist
        a, b, c = cell[:3]
        self.cubic = a == b == c and cell[3:] == [90.0, 90.0, 90.0]
        self.ops = [(np.array(op.rot, float) / op.DEN, np.array(op.tran, float) / op.DEN)
                    for op in self.sg.operations()]

    # Parameters: cell lengths (one in a cubic cell), then x, y, z of every atom.
    def params(self):
        lengths = [self.cell[0]] if self.cubic else list(self.cell[:3])
        p = lengths + [c for xyz in self.xyz for c in xyz]
        lengths_esd = [self.cell_esd[0]] if self.cubic else list(self.cell_esd[:3])
        e = lengths_esd + [c for xyz in self.xyz_esd for c in xyz]
        return np.array(p), np.array(e)

    def unpack(self, p):
        n = 1 if self.cubic else 3
        lengths = [p[0]] * 3 if self.cubic else list(p[:3])
        xyz = p[n:].reshape(-1, 3)
        return lengths, xyz

    def metric(self, lengths):
        a, b, c = lengths
        al, be, ga = (math.radians(x) for x in self.cell[3:])
        return np.array([[a * a, a * b * math.cos(ga), a * c * math.cos(be)],
                         [a * b * math.cos(ga), b * b, b * c * math.cos(al)],
                         [a * c * math.cos(be), b * c * math.cos(al), c * c]])

    def image(self, xyz, j, op, shift):
        rot, tran = self.ops[op]
        return rot @ xyz[j] + tran + shift

    def neighbours(self, i):
        """(j, op, shift) of every distinct neighbour position of atom i within the limits."""
        p, _ = self.params()
        lengths, xyz = self.unpack(p)
        g = self.metric(lengths)
        centre = xyz[i]
        found = []
        for j in range(len(self.labels)):
            seen = []
            for op in range(len(self.ops)):
                base = self.image(xyz, j, op, np.zeros(3))
                cellpos = base - np.floor(base)
                # The same site up to a whole cell (0.9999997 and 0.0000003 included).
                if any(np.allclose((cellpos - s + 0.5) % 1.0 - 0.5, 0.0, atol=1e-5) for s in seen):
                    continue
                seen.append(cellpos)
                for t in itertools.product(range(-3, 4), repeat=3):
                    shift = np.array(t, float) - np.floor(base)
                    dv = base + shift - centre
                    d = math.sqrt(dv @ g @ dv)
                    if 1e-3 < d <= self.dmax and d >= self.dmin:
                        found.append((j, op, shift, d))
        return found

    def distance(self, p, i, nb):
        lengths, xyz = self.unpack(p)
        j, op, shift = nb[:3]
        dv = self.image(xyz, j, op, shift) - xyz[i]
        return math.sqrt(dv @ self.metric(lengths) @ dv)

    def angle(self, p, i, na, nb):
        lengths, xyz = self.unpack(p)
        g = self.metric(lengths)
        va = self.image(xyz, na[0], na[1], na[2]) - xyz[i]
        vb = self.image(xyz, nb[0], nb[1], nb[2]) - xyz[i]
        cosv = (va @ g @ vb) / math.sqrt((va @ g @ va) * (vb @ g @ vb))
        return math.degrees(math.acos(max(-1.0, min(1.0, cosv))))


def coincide(st, p, na, nb):
    """Two neighbour positions closer than 0.001 Å form no angle."""
    lengths, xyz = st.unpack(p)
    dv = st.image(xyz, nb[0], nb[1], nb[2]) - st.image(xyz, na[0], na[1], na[2])
    return math.sqrt(dv @ st.metric(lengths) @ dv) <= 1e-3


def propagate(f, p, e, h=1e-6):
    s = 0.0
    for k in range(len(p)):
        if e[k] == 0.0:
            continue
        dp = np.zeros(len(p))
        dp[k] = h
        s += ((f(p + dp) - f(p - dp)) / (2 * h) * e[k]) ** 2
    return math.sqrt(s)


def gemmi_distances(st):
    """Distances that gemmi's neighbour search reports per atom (each mark once, at the image
    it finds), a subset of the full neighbour list."""
    small = gemmi.SmallStructure()
    small.cell = gemmi.UnitCell(*st.cell)
    small.spacegroup_hm = st.sg.hm
    for label, xyz in zip(st.labels, st.xyz):
        site = gemmi.SmallStructure.Site()
        site.label = label
        site.fract = gemmi.Fractional(*xyz)
        site.occ = 1.0
        small.add_site(site)
    small.setup_cell_images()
    ns = gemmi.NeighborSearch(small, max(st.dmax, 1.0) + 1.0).populate()
    result = []
    for site in small.sites:
        pos = small.cell.orthogonalize(site.fract)
        marks = ns.find_site_neighbors(site, min_dist=max(st.dmin, 1e-3), max_dist=st.dmax)
        result.append([d for d in (m.pos().dist(pos) for m in marks) if 1e-3 < d <= st.dmax])
    return result


def main(path):
    path = pathlib.Path(path)
    st = Structure(read_records(path))
    p, e = st.params()
    lines = []
    checks = gemmi_distances(st)
    for i, label in enumerate(st.labels):
        nbs = st.neighbours(i)
        for d in checks[i]:
            if not any(abs(d - nb[3]) < 1e-4 for nb in nbs):
                sys.exit(f"{path.name}: {label}: gemmi finds a neighbour at {d:.4f} that the search missed")
        for nb in sorted(nbs, key=lambda n: n[3]):
            esd = propagate(lambda q: st.distance(q, i, nb), p, e)
            lines.append(f"D {label} {st.labels[nb[0]]} {nb[3]:.6f} {esd:.7f}")
        bonded = [nb for nb in nbs if st.amin <= nb[3] <= st.amax]
        for na, nb in itertools.combinations(bonded, 2):
            if coincide(st, p, na, nb):
                continue
            theta = st.angle(p, i, na, nb)
            esd = propagate(lambda q: st.angle(q, i, na, nb), p, e)
            lines.append(f"A {st.labels[na[0]]} {label} {st.labels[nb[0]]} {theta:.5f} {esd:.5f}")
    out = path.with_name(path.stem + "_reference.txt")
    out.write_text("# written by tools/make_distance_reference.py from " + path.name + "\n" + "\n".join(lines) + "\n")
    print(out, len(lines))


if __name__ == "__main__":
    for name in sys.argv[1:]:
        main(name)

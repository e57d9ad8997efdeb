#!/usr/bin/python3
"""Writes reflection tables and expected map values for the Fourier synthesis tests.

Two structures, each with a simple form factor f(s) = Z * exp(-B s^2) (s = sin(theta)/lambda):
  nacl  - NaCl, a = 5.64 A, F m -3 m; Na (Z 11) at 0,0,0 and Cl (Z 17) at 1/2,1/2,1/2 with their
          F-centring mates. The reflection table holds one reflection per m-3m orbit
          (h >= k >= l >= 0), the observed intensity a perturbed |F|^2; synthesis type 4
          (observed amplitudes with calculated phases) on the single section z = 0.5.
  p21   - P 1 21 1, a = 6, b = 7, c = 8 A, beta = 100 deg; Fe-like (Z 26) at 0.20,0.30,0.40 and
          Cl-like (Z 17) at 0.62,0.15,0.80, each with its mate -x, y+1/2, -z. One reflection per
          2/m orbit; synthesis type 5 (calculated structure factors) on the default grid.
  p3221 - quartz in P 32 2 1 (operators from gemmi), a = 4.9134, c = 5.4052 A; Si (Z 14) and
          O (Z 8). The table lists, as the engine does, two rows for every -3m1 orbit that has
          two members apart from Friedel mates (1 0 0 and 0 1 0, each with its own phase);
          the map is the direct sum with every h of the sphere once. Type 5, default grid.

The structure factors of the table are direct sums over every atom of the cell
F(h) = sum f exp(2 pi i h.x). The expected map is the direct sum over the whole sphere of
reflections (every h, not only the unique ones; no use of symmetry)
rho(x) = (1/V) [F000 + sum_h F(h) exp(-2 pi i h.x)], with the amplitudes and phases as the table
holds them after rounding (F9.1 intensities, F9.5 cosines and sines), F(-h) = conj F(h).

A bound for the difference between this exact sum and the program's table-driven one is
written with it: the program takes every phase to a thousandth of a cycle in three look-ups
(at most 1.5 thousandths each) and sums in single precision, so
  tol = (1/V) * sum_h |F(h)| * 2 pi * 0.005 + 1e-5 * (1/V) * sum_h |F(h)|.

Output (run from anywhere with /usr/bin/python3): tests/data/fourier/
  <case>_reflections.txt  one line per reflection, in rising 2theta:
                          h k l phase iobs sigma stol icalc cos sin 2theta
  <case>_map.txt          "GRID x0 dx nx y0 dy ny z0 dz nz", "TOL t", "RMAX r", "RMIN r",
                          then the map values, x fastest, then y, then z
  p21_sites.txt           the four atom sites of the p21 cell
"""
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "fourier")
WAVELENGTH = 0.71073


def metric(a, b, c, al, be, ga):
    ca, cb, cg = (math.cos(math.radians(v)) for v in (al, be, ga))
    g = np.array([[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]])
    return g, math.sqrt(np.linalg.det(g))


def structure_factor(hkl, atoms, gstar):
    h = np.array(hkl, dtype=float)
    s = 0.5 * math.sqrt(h @ gstar @ h)
    f = 0j
    for z, b, pos in atoms:
        f += z * math.exp(-b * s * s) * np.exp(2j * math.pi * (h @ np.array(pos)))
    return f, s


def table(unique, atoms, gstar, observed):
    rows = []
    for hkl in unique:
        f, s = structure_factor(hkl, atoms, gstar)
        icalc = abs(f) ** 2
        if round(icalc, 1) == 0.0:
            continue
        phase = math.atan2(f.imag, f.real)
        iobs = observed(hkl, icalc)
        sigma = math.sqrt(iobs) + 1.0
        tt = 2.0 * math.degrees(math.asin(WAVELENGTH * s))
        rows.append((tt, hkl, iobs, sigma, s, icalc, math.cos(phase), math.sin(phase)))
    rows.sort(key=lambda r: (r[0], r[1]))
    return rows


def rounded(row):
    tt, hkl, iobs, sigma, s, icalc, c, sn = row
    return (tt, hkl, float("%.1f" % iobs), float("%.1f" % sigma), float("%.5f" % s), float("%.1f" % icalc),
            float("%.5f" % c), float("%.5f" % sn))


def write_table(name, rows):
    with open(os.path.join(OUT, name + "_reflections.txt"), "w") as out:
        for r in rows:
            tt, (h, k, l), iobs, sigma, s, icalc, c, sn = rounded(r)
            out.write("%d %d %d 1 %.1f %.1f %.5f %.1f %.5f %.5f %.4f\n" % (h, k, l, iobs, sigma, s, icalc, c, sn, tt))


def full_map(name, orbit_of, rows, use_observed, f000, volume, grid):
    (x0, dx, nx), (y0, dy, ny), (z0, dz, nz) = grid
    terms = []  # (h, F) over the whole sphere, every h once
    for r in rows:
        _, hkl, iobs, _, _, icalc, c, sn = rounded(r)
        amp = math.sqrt(abs(iobs) + 1e-15) if use_observed else math.sqrt(icalc + 1e-15)
        for h, factor in orbit_of(hkl):
            terms.append((h, amp * complex(c, sn) * factor))
    hs = np.array([t[0] for t in terms], dtype=float)
    fs = np.array([t[1] for t in terms])
    # Every h with its Friedel mate.
    assert len({tuple(h) for h in hs.astype(int)}) == len(hs)
    xs = x0 + dx * np.arange(nx)
    ys = y0 + dy * np.arange(ny)
    zs = z0 + dz * np.arange(nz)
    Z, Y, X = np.meshgrid(zs, ys, xs, indexing="ij")
    pts = np.stack([X.ravel(), Y.ravel(), Z.ravel()], axis=1)
    rho = np.full(len(pts), f000, dtype=float)
    for start in range(0, len(hs), 200):
        ph = pts @ hs[start:start + 200].T
        f = fs[start:start + 200]
        rho += (np.exp(-2j * math.pi * ph) @ f).real + (np.exp(2j * math.pi * ph) @ f.conj()).real
    rho /= volume
    total = (abs(f000) + 2.0 * np.abs(fs).sum()) / volume
    tol = total * 2.0 * math.pi * 0.005 + 1e-5 * total
    with open(os.path.join(OUT, name + "_map.txt"), "w") as out:
        out.write("GRID %.6f %.6f %d %.6f %.6f %d %.6f %.6f %d\n" % (x0, dx, nx, y0, dy, ny, z0, dz, nz))
        out.write("TOL %.6e\n" % tol)
        out.write("RMAX %.6e\nRMIN %.6e\n" % (max(rho.max(), 0.0), min(rho.min(), 0.0)))
        for v in rho:
            out.write("%.5e\n" % v)


def nacl():
    a = 5.64
    g, volume = metric(a, a, a, 90, 90, 90)
    gstar = np.linalg.inv(g)
    cent = [(0, 0, 0), (0, 0.5, 0.5), (0.5, 0, 0.5), (0.5, 0.5, 0)]
    atoms = [(11, 1.5, t) for t in cent] + [(17, 1.5, tuple((np.array(t) + 0.5) % 1.0)) for t in cent]
    unique = []
    n = 12
    for h in range(0, n + 1):
        for k in range(0, h + 1):
            for l in range(0, k + 1):
                if (h, k, l) == (0, 0, 0) or len({h % 2, k % 2, l % 2}) != 1:
                    continue
                if structure_factor((h, k, l), atoms, gstar)[1] <= 0.6:
                    unique.append((h, k, l))
    rows = table(unique, atoms, gstar, lambda hkl, i: i * (1.0 + 0.1 * math.sin(hkl[0] + 2 * hkl[1] + 3 * hkl[2])))
    write_table("nacl", rows)

    def orbit(hkl):
        out = set()
        for p in {(0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0)}:
            for sx in (1, -1):
                for sy in (1, -1):
                    for sz in (1, -1):
                        out.add((sx * hkl[p[0]], sy * hkl[p[1]], sz * hkl[p[2]]))
        half = [h for h in out if h > tuple(-v for v in h)]  # one of each Friedel pair
        return [(h, 1.0) for h in half]

    full_map("nacl", orbit, rows, True, 112.0, volume, ((0.0, 0.04, 26), (0.0, 0.04, 26), (0.5, 1.0, 1)))


def p21():
    g, volume = metric(6.0, 7.0, 8.0, 90, 100, 90)
    gstar = np.linalg.inv(g)
    sites = [(26, 4.0, (0.20, 0.30, 0.40)), (17, 4.0, (0.62, 0.15, 0.80))]
    atoms = []
    for z, b, (x, y, w) in sites:
        atoms.append((z, b, (x, y, w)))
        atoms.append((z, b, ((-x) % 1.0, (y + 0.5) % 1.0, (-w) % 1.0)))
    with open(os.path.join(OUT, "p21_sites.txt"), "w") as out:
        for _, _, p in atoms:
            out.write("%.6f %.6f %.6f\n" % p)
    # One reflection of each 2/m orbit {hkl, -h k -l, -h-k-l, h -k l}: k >= 0, and h > 0 or h = 0, l >= 0.
    unique = []
    n = 12
    for h in range(-n, n + 1):
        for k in range(0, n + 1):
            for l in range(-n, n + 1):
                if (h, k, l) == (0, 0, 0) or h < 0 or (h == 0 and l < 0):
                    continue
                if structure_factor((h, k, l), atoms, gstar)[1] <= 0.55:
                    unique.append((h, k, l))
    rows = table(unique, atoms, gstar, lambda hkl, i: i)
    write_table("p21", rows)

    def orbit(hkl):
        # Direct sums give the other members' phases from the structure itself: scale the
        # rounded F of the representative by F(member)/F(rep) (a unit complex number).
        f_rep, _ = structure_factor(hkl, atoms, gstar)
        members = {hkl, (hkl[0], -hkl[1], hkl[2]), (-hkl[0], hkl[1], -hkl[2]), (-hkl[0], -hkl[1], -hkl[2])}
        half = [h for h in members if h > tuple(-v for v in h)]
        return [(h, structure_factor(h, atoms, gstar)[0] / f_rep) for h in half]

    full_map("p21", orbit, rows, False, 86.0, volume, ((-0.04, 0.04, 28), (-0.04, 0.04, 28), (-0.04, 0.04, 28)))


def write_reflection_file(name, rows):
    """The Fourier reflection file of the rows, as WriteReflectionLine writes it."""
    def fmt(v, form):
        text = form % v
        return text.replace("-", " ") if float(text) == 0.0 and "-" in text else text
    with open(os.path.join(OUT, name + ".fou"), "w") as out:
        for r in rows + [None]:
            if r is None:
                h, k, l, ph, vals = 999, 0, 0, 0, (0.0,) * 7
            else:
                tt, (h, k, l), iobs, sigma, st, icalc, c, sn = rounded(r)
                ph, vals = 1, (iobs, sigma, st, icalc, c, sn, tt)
            out.write("%4d%4d%4d%4d" % (h, k, l, ph))
            for v, form in zip(vals, ("%9.1f", "%9.1f", "%9.5f", "%9.1f", "%9.5f", "%9.5f", "%9.4f")):
                out.write(fmt(v, form))
            out.write("\n")


def p3221():
    import gemmi
    a, c = 4.9134, 5.4052
    g, volume = metric(a, a, c, 90, 90, 120)
    gstar = np.linalg.inv(g)
    ops = gemmi.SpaceGroup("P 32 2 1").operations()
    atoms = []
    for z, b, site in [(14, 0.6, (0.4697, 0.0, 2.0 / 3.0)), (8, 1.0, (0.4135, 0.2669, 0.2142))]:
        images = []
        for op in ops:
            p = np.array(op.apply_to_xyz(list(site))) % 1.0
            if not any(np.allclose(p, q, atol=1e-6) for q in images):
                images.append(p)
        atoms += [(z, b, tuple(p)) for p in images]
    rots = [np.array(op.rot) // 24 for op in ops]

    def members(hkl):
        return {tuple(int(v) for v in np.array(hkl) @ r) for r in rots}

    # Every orbit once (Friedel mates included), and its members without the Friedel mates.
    n = 7
    seen = set()
    listed = []
    for h in range(-n, n + 1):
        for k in range(-n, n + 1):
            for l in range(-n, n + 1):
                if (h, k, l) == (0, 0, 0) or (h, k, l) in seen:
                    continue
                if structure_factor((h, k, l), atoms, gstar)[1] > 0.5:
                    continue
                orbit = members((h, k, l))
                friedel = {tuple(-v for v in m) for m in orbit}
                seen |= orbit | friedel
                rep = max(orbit | friedel)
                listed.append(rep)
                # A second row for a member that is not the representative's Friedel mate.
                others = sorted(m for m in (orbit | friedel) if m != rep and m != tuple(-v for v in rep))
                others = [m for m in others if m > tuple(-v for v in m)]
                if others:
                    listed.append(others[-1])
    rows = table(listed, atoms, gstar, lambda hkl, i: i)
    write_table("p3221", rows)
    write_reflection_file("p3221", rows)

    first_rows = {}
    for r in rows:
        key = frozenset(members(r[1]) | {tuple(-v for v in m) for m in members(r[1])})
        first_rows.setdefault(key, r)

    def orbit(hkl):
        f_rep, _ = structure_factor(hkl, atoms, gstar)
        full = members(hkl) | {tuple(-v for v in m) for m in members(hkl)}
        half = [h for h in full if h > tuple(-v for v in h)]
        return [(h, structure_factor(h, atoms, gstar)[0] / f_rep) for h in half]

    f000 = sum(z for z, _, _ in atoms)
    full_map("p3221", orbit, list(first_rows.values()), False, float(f000), volume,
             ((-0.04, 0.04, 28), (-0.04, 0.04, 28), (-0.04, 0.04, 28)))
    return len(rows), len(first_rows)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    nacl()
    p21()
    print("p3221: %d rows, %d orbits" % p3221())

#!/usr/bin/python3
"""Writes test structures with their expected F^2 (no dispersion) for the reflection-model tests.

For each structure of the table below gemmi gives the space group's full operator list (operator
1 the identity, centring and inversion included), the reciprocal metric of the cell, the IT92
form-factor coefficients of the elements, the Bragg angle and the structure factor of each
reflection (StructureFactorCalculatorX.calculate_sf_from_small_structure, which sums over every
operator, so each atom's occupancy here is its site occupancy divided by the site-symmetry
count, as the engine holds it). A direct sum in numpy checks gemmi's values before they are
written.

Output (run from anywhere with /usr/bin/python3):
  tests/data/model/structure_factors.txt
    STRUCTURE name
    CELL a b c alpha beta gamma
    METRIC g11 g22 g33 g23 g13 g12          (1/A^2; g23 = 2 b* c* cos alpha*, ...)
    WAVELENGTH lambda
    CENTRIC 1|2                              (2: centrosymmetric, origin on the centre)
    OPERATORS n, then n lines R11 R12 R13 t1 R21 R22 R23 t2 R31 R32 R33 t3
    SETS m, then m lines: symbol a1 b1 a2 b2 a3 b3 a4 b4 c
    ATOMS n, then n lines: set x y z B occupancy b11 b22 b33 b12 b13 b23
    REFLECTIONS n, then n lines: h k l 2theta(deg) F^2 phase(rad, -1 when |F| is negligible)
    END
  tests/data/model/bench_operators.txt (for bench/bench_reflection_model.cpp)
    GROUP symbol-without-blanks n centric(1|2), then n operator lines as above
"""
import math
import os

import gemmi
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "model", "structure_factors.txt")
BENCH_OUT = os.path.join(ROOT, "tests", "data", "model", "bench_operators.txt")
BENCH_GROUPS = ["P 1", "P -1", "P n m a", "I a -3 d", "P 1 21 1", "P 1 21/n 1"]
WAVELENGTH = 1.5406


def random_p1(count, seed):
    rng = np.random.default_rng(seed)
    elements = ["C", "N", "O", "Si", "Fe", "Ba"]
    atoms = []
    for i in range(count):
        el = elements[i % len(elements)]
        x, y, z = rng.random(3)
        atoms.append((el, (x, y, z), float(rng.uniform(0.3, 2.5)), float(rng.uniform(0.5, 1.0)), None))
    return atoms


def random_u(rng):
    # A positive-definite U (fractional-normalised convention of CIF), in A^2.
    m = rng.normal(0.0, 0.08, (3, 3))
    u = m @ m.T + np.eye(3) * 0.004
    return u


def aniso_atoms(elements, seed):
    rng = np.random.default_rng(seed)
    atoms = []
    for el in elements:
        x, y, z = rng.random(3)
        atoms.append((el, (x, y, z), 0.0, 1.0, random_u(rng)))
    return atoms


STRUCTURES = [
    # name, space group, cell, atoms (element, xyz, B, site occupancy, U or None), reflection count
    ("NaCl", "F m -3 m", (5.6402, 5.6402, 5.6402, 90, 90, 90),
     [("Na", (0, 0, 0), 1.2, 1.0, None), ("Cl", (0.5, 0.5, 0.5), 0.9, 1.0, None)], 16),
    ("silicon", "F d -3 m:2", (5.4309, 5.4309, 5.4309, 90, 90, 90),
     [("Si", (0.125, 0.125, 0.125), 0.46, 1.0, None)], 16),
    ("corundum", "R -3 c:H", (4.7589, 4.7589, 12.991, 90, 90, 120),
     [("Al", (0.0, 0.0, 0.35216), 0.3, 1.0, None), ("O", (0.30624, 0.0, 0.25), 0.35, 1.0, None)], 30),
    ("ZnO", "P 63 m c", (3.2498, 3.2498, 5.2066, 90, 90, 120),
     [("Zn", (1 / 3, 2 / 3, 0.0), 0.6, 1.0, None), ("O", (1 / 3, 2 / 3, 0.3819), 0.7, 1.0, None)], 20),
    ("P1_40", "P 1", (9.71, 10.43, 11.27, 84.3, 97.6, 103.9), random_p1(40, 13), 40),
    ("P212121_aniso", "P 21 21 21", (6.42, 8.17, 9.63, 90, 90, 90),
     aniso_atoms(["Fe", "O", "O", "N", "C"], 7), 40),
    ("P21c_aniso", "P 1 21/c 1", (7.31, 6.02, 10.88, 90, 104.7, 90),
     aniso_atoms(["Ba", "S", "O", "O"], 11), 40),
]


def orbit_size(ops, xyz):
    seen = []
    for op in ops:
        p = np.array(op.apply_to_xyz(list(xyz))) % 1.0
        p[np.isclose(p, 1.0, atol=1e-6)] = 0.0
        if not any(np.allclose(p, q, atol=1e-5) for q in seen):
            seen.append(p)
    return len(seen)


def reciprocal_metric(cell):
    rc = cell.reciprocal()
    ca, cb, cg = (math.cos(math.radians(t)) for t in (rc.alpha, rc.beta, rc.gamma))
    return (rc.a ** 2, rc.b ** 2, rc.c ** 2, 2 * rc.b * rc.c * ca, 2 * rc.a * rc.c * cb, 2 * rc.a * rc.b * cg)


def beta_from_u(cell, u):
    rc = cell.reciprocal()
    ast = np.array([rc.a, rc.b, rc.c])
    return 2 * math.pi ** 2 * u * np.outer(ast, ast)


def main():
    lines = ["# Test structures and their F^2 without dispersion; written by tools/make_structure_factors.py"]
    for name, hm, cell_par, atoms, count in STRUCTURES:
        cell = gemmi.UnitCell(*cell_par)
        sg = gemmi.SpaceGroup(hm)
        ops = list(sg.operations())
        assert ops[0].triplet() == "x,y,z"
        centric = sg.is_centrosymmetric()
        if centric:
            assert any(op.triplet() == "-x,-y,-z" for op in ops), name

        small = gemmi.SmallStructure()
        small.cell = cell
        small.spacegroup_hm = sg.xhm()
        small.setup_cell_images()
        engine_atoms = []
        elements = []
        for el, xyz, b_iso, site_occ, u in atoms:
            if el not in elements:
                elements.append(el)
            occ = site_occ * orbit_size(ops, xyz) / len(ops)
            site = gemmi.SmallStructure.Site()
            site.label = el
            site.type_symbol = el
            site.element = gemmi.Element(el)
            site.fract = gemmi.Fractional(*xyz)
            site.occ = occ
            site.u_iso = b_iso / (8 * math.pi ** 2)
            beta = np.zeros((3, 3))
            if u is not None:
                site.aniso = gemmi.SMat33d(u[0, 0], u[1, 1], u[2, 2], u[0, 1], u[0, 2], u[1, 2])
                beta = beta_from_u(cell, u)
            small.add_site(site)
            engine_atoms.append((elements.index(el) + 1, xyz, b_iso, occ, beta))

        # Reflections: not absent, 2theta up to 120 degrees; the four lowest, then spread evenly
        # over the rest.
        limit = int(2 * max(cell_par[:3]) / (WAVELENGTH / math.sin(math.radians(60.0)))) + 1
        candidates = []
        for h in range(-limit, limit + 1):
            for k in range(-limit, limit + 1):
                for l in range(-limit, limit + 1):
                    if (h, k, l) == (0, 0, 0) or sg.operations().is_systematically_absent([h, k, l]):
                        continue
                    d = cell.calculate_d([h, k, l])
                    if WAVELENGTH / (2 * d) < math.sin(math.radians(60.0)):
                        candidates.append((d, h, k, l))
        candidates.sort(key=lambda c: (-c[0], c[1], c[2], c[3]))
        step = max(1, (len(candidates) - 4) // (count - 4))
        chosen = candidates[:4] + candidates[4::step][: count - 4]

        calc = gemmi.StructureFactorCalculatorX(small.cell)  # the cell with its symmetry images
        lines.append(f"STRUCTURE {name}")
        lines.append("CELL " + " ".join(f"{v:.6f}" for v in cell_par))
        lines.append("METRIC " + " ".join(f"{v:.9e}" for v in reciprocal_metric(cell)))
        lines.append(f"WAVELENGTH {WAVELENGTH}")
        lines.append(f"CENTRIC {2 if centric else 1}")
        lines.append(f"OPERATORS {len(ops)}")
        lines += operator_lines(ops)
        lines.append(f"SETS {len(elements)}")
        for el in elements:
            c = gemmi.Element(el).it92
            coef = []
            for a, b in zip(c.a, c.b):
                coef += [a, b]
            coef.append(c.c)
            lines.append(el + " " + " ".join(f"{v:.6f}" for v in coef))
        lines.append(f"ATOMS {len(engine_atoms)}")
        for t, xyz, b_iso, occ, beta in engine_atoms:
            b6 = (beta[0, 0], beta[1, 1], beta[2, 2], beta[0, 1], beta[0, 2], beta[1, 2])
            lines.append(f"{t} " + " ".join(f"{v:.9f}" for v in xyz) + f" {b_iso:.6f} {occ:.9f} " +
                         " ".join(f"{v:.9e}" for v in b6))
        lines.append(f"REFLECTIONS {len(chosen)}")
        f_max = 0.0
        values = []
        for d, h, k, l in chosen:
            f = calc.calculate_sf_from_small_structure(small, [h, k, l])
            check = direct_sum(cell, ops, elements, engine_atoms, (h, k, l))
            assert abs(f - check) <= 1e-6 * max(1.0, abs(check)), (name, h, k, l, f, check)
            values.append((d, h, k, l, f))
            f_max = max(f_max, abs(f))
        for d, h, k, l, f in values:
            two_theta = 2 * math.degrees(math.asin(WAVELENGTH / (2 * d)))
            phase = math.atan2(f.imag, f.real) % (2 * math.pi) if abs(f) > 1e-3 * f_max else -1.0
            lines.append(f"{h} {k} {l} {two_theta:.6f} {abs(f) ** 2:.6f} {phase:.6f}")
        lines.append("END")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")

    lines = ["# Operator tables of the benchmark's space groups; written by tools/make_structure_factors.py"]
    for hm in BENCH_GROUPS:
        sg = gemmi.SpaceGroup(hm)
        ops = list(sg.operations())
        assert ops[0].triplet() == "x,y,z"
        centric = sg.is_centrosymmetric()
        if centric:
            assert any(op.triplet() == "-x,-y,-z" for op in ops), hm
        lines.append(f"GROUP {hm.replace(' ', '')} {len(ops)} {2 if centric else 1}")
        lines += operator_lines(ops)
    with open(BENCH_OUT, "w") as out:
        out.write("\n".join(lines) + "\n")


def operator_lines(ops):
    lines = []
    for op in ops:
        rot = np.array(op.rot) / op.DEN
        tran = np.array(op.tran) / op.DEN
        row = []
        for i in range(3):
            row += [f"{rot[i, 0]:.0f}", f"{rot[i, 1]:.0f}", f"{rot[i, 2]:.0f}", f"{tran[i]:.9f}"]
        lines.append(" ".join(row))
    return lines


def direct_sum(cell, ops, elements, atoms, hkl):
    s2 = cell.calculate_1_d2(list(hkl)) / 4
    h = np.array(hkl, dtype=float)
    total = 0j
    for t, xyz, b_iso, occ, beta in atoms:
        f = gemmi.Element(elements[t - 1]).it92.calculate_sf(s2)
        for op in ops:
            rot = np.array(op.rot) / op.DEN
            tran = np.array(op.tran) / op.DEN
            hp = h @ rot
            phi = 2 * math.pi * (h @ tran + hp @ np.array(xyz))
            tau = math.exp(-(hp @ beta @ hp))
            total += occ * f * math.exp(-b_iso * s2) * tau * complex(math.cos(phi), math.sin(phi))
    return total


if __name__ == "__main__":
    main()

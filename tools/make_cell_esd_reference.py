#!/usr/bin/python3
"""Writes reference cell constants and e.s.d.s derived from a reciprocal metric.

Each case is a reciprocal metric A = a*^2, B = b*^2, C = c*^2, D = 2b*c*cos(alpha*),
E = 2a*c*cos(beta*), F = 2a*b*cos(gamma*) with a covariance matrix of the six values. numpy
inverts the metric tensor in double precision for the direct cell, and the e.s.d.s are
sqrt(g^T V g) with the gradient g of each cell constant taken by central differences.
The conventions of the engine are applied on top: an angle whose own cross term has no
variance gets e.s.d. 0; when a and b agree within 0.00008 A, e.s.d.(a) := e.s.d.(b); for the
Laue classes 8-12 a = b = 2/sqrt(3)/sqrt(A), c = 1/sqrt(C), angles 90, 90, 120.

Output: tests/data/lsq/cell_esd_reference.txt, one case a line:
  laue  A B C D E F  V11 V12 ... V16 V22 ... V66 (upper triangle by rows)
  a b c alpha beta gamma  esd(a) ... esd(gamma)
"""
import os

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "lsq", "cell_esd_reference.txt")


def metric_from_cell(a, b, c, al, be, ga):
    r = np.radians([al, be, ga])
    g = np.array([[a * a, a * b * np.cos(r[2]), a * c * np.cos(r[1])],
                  [a * b * np.cos(r[2]), b * b, b * c * np.cos(r[0])],
                  [a * c * np.cos(r[1]), b * c * np.cos(r[0]), c * c]])
    gs = np.linalg.inv(g)
    return np.array([gs[0, 0], gs[1, 1], gs[2, 2], 2 * gs[1, 2], 2 * gs[0, 2], 2 * gs[0, 1]])


def cell_from_metric(m):
    A, B, C, D, E, F = m
    gs = np.array([[A, F / 2, E / 2], [F / 2, B, D / 2], [E / 2, D / 2, C]])
    g = np.linalg.inv(gs)
    a, b, c = np.sqrt(np.diag(g))
    al = np.degrees(np.arccos(g[1, 2] / (b * c)))
    be = np.degrees(np.arccos(g[0, 2] / (a * c)))
    ga = np.degrees(np.arccos(g[0, 1] / (a * b)))
    return np.array([a, b, c, al, be, ga])


def esds(m, v):
    grads = np.zeros((6, 6))
    for k in range(6):
        h = 1e-6 * max(abs(m[k]), 1e-3)
        up = m.copy()
        dn = m.copy()
        up[k] += h
        dn[k] -= h
        grads[:, k] = (cell_from_metric(up) - cell_from_metric(dn)) / (2 * h)
    return np.sqrt(np.maximum(np.einsum("ij,jk,ik->i", grads, v, grads), 0.0))


def covariance(scale, seed, fixed=()):
    rng = np.random.default_rng(seed)
    x = rng.normal(size=(6, 6))
    v = x @ x.T + 6 * np.eye(6)
    d = np.diag(scale)
    v = d @ v @ d
    for k in fixed:
        v[k, :] = 0.0
        v[:, k] = 0.0
    return v


CASES = [
    # laue, cell, relative e.s.d. scale of the metric values, fixed metric terms (0-based)
    (1, (5.1, 6.3, 7.7, 101.2, 98.7, 87.4), 1e-4, (), 1),
    (1, (10.2, 12.5, 8.9, 72.5, 105.3, 115.8), 3e-4, (), 2),
    (2, (8.56, 12.96, 7.21, 90.0, 116.1, 90.0), 2e-4, (3, 5), 3),
    (2, (5.2, 9.0, 20.1, 90.0, 84.7, 90.0), 1e-4, (3, 5), 4),
    (3, (4.75, 10.19, 5.98, 90.0, 90.0, 90.0), 1e-4, (3, 4, 5), 5),
    (12, (4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0), 1e-4, (3, 4), 6),
    (7, (5.43, 5.43, 5.43, 55.3, 55.3, 55.3), 1e-4, (), 7),
    (5, (4.0, 4.0, 9.0, 90.0, 90.0, 90.0), 1e-4, (3, 4, 5), 8),
]


def main():
    lines = []
    for laue, cell, rel, fixed, seed in CASES:
        m = metric_from_cell(*cell)
        # Values stored as 4-byte floats, as the engine holds them.
        m = m.astype(np.float32).astype(np.float64)
        scale = np.array([rel * max(abs(x), 1e-3) for x in m])
        v = covariance(scale, seed, fixed).astype(np.float32).astype(np.float64)
        out = cell_from_metric(m)
        s = esds(m, v)
        for k in range(3):
            if v[k + 3, k + 3] == 0.0:
                s[k + 3] = 0.0
        if abs(out[0] - out[1]) < 0.00008:
            s[0] = s[1]
        if 8 <= laue <= 12:
            out[0] = out[1] = 1.1547005 / np.sqrt(m[0])
            out[2] = 1.0 / np.sqrt(m[2])
            out[3:] = [90.0, 90.0, 120.0]
        upper = [v[i, j] for i in range(6) for j in range(i, 6)]
        fields = [str(laue)] + ["%.9e" % x for x in m] + ["%.9e" % x for x in upper]
        fields += ["%.9e" % x for x in out] + ["%.9e" % x for x in s]
        lines.append(" ".join(fields))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

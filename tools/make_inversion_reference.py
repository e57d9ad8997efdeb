#!/usr/bin/python3
"""Writes tests/data/lsq/inversion_reference.txt: normal matrices with right-hand sides and
relaxation factors, and their inverse and relaxed shifts computed by numpy in double precision
from the same single-precision inputs.

Format, per case:
  case <name> <n>
  matrix: n lines of n values (row i)
  rhs: one line of n values
  relaxation: one line of n values
  inverse: n lines of n values
  shifts: one line of n values (relaxation times the solution)
"""
import os
import numpy as np

OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "lsq", "inversion_reference.txt")


def spd(rng, n, scales):
    m = rng.standard_normal((n + 3, n))
    a = m.T @ m + 0.1 * np.eye(n)
    d = np.diag(scales)
    return d @ a @ d


def cases():
    rng = np.random.default_rng(20240611)
    out = []
    # A plain well-conditioned symmetric positive definite matrix.
    n = 5
    out.append(("plain5", spd(rng, n, np.ones(n)), rng.standard_normal(n), np.full(n, 1.0)))
    # Rows differing by many orders of magnitude: a scale factor beside coordinates and widths.
    n = 6
    scales = np.array([1e3, 1.0, 1e-2, 1e-2, 5e1, 1e-3])
    out.append(("wide_scales", spd(rng, n, scales), rng.standard_normal(n) * scales, np.array([1.0, 0.5, 0.8, 0.8, 1.0, 0.3])))
    # A row whose largest element lies off the diagonal: pivots leave the identity order.
    a = np.array([[1.0, 4.0, 0.5], [4.0, 2.0, 1.0], [0.5, 1.0, 3.0]])
    out.append(("off_diagonal_pivot", a, np.array([1.0, -2.0, 0.5]), np.array([1.0, 1.0, 1.0])))
    # A larger symmetric positive definite matrix with mixed relaxation.
    n = 40
    scales = 10.0 ** rng.uniform(-3, 3, n)
    out.append(("spd40", spd(rng, n, scales), rng.standard_normal(n) * scales, rng.uniform(0.3, 1.0, n)))
    return out


def main():
    lines = []
    for name, a, b, relax in cases():
        n = a.shape[0]
        a32 = a.astype(np.float32)
        a32 = (a32 + a32.T) / np.float32(2)  # exactly symmetric in single precision
        b32 = b.astype(np.float32)
        r32 = relax.astype(np.float32)
        a64 = a32.astype(np.float64)
        inv = np.linalg.inv(a64)
        x = np.linalg.solve(a64, b32.astype(np.float64))
        shifts = r32.astype(np.float64) * x
        lines.append(f"case {name} {n}")
        for row in a32:
            lines.append(" ".join(repr(float(v)) for v in row))
        lines.append(" ".join(repr(float(v)) for v in b32))
        lines.append(" ".join(repr(float(v)) for v in r32))
        for row in inv:
            lines.append(" ".join(repr(float(v)) for v in row))
        lines.append(" ".join(repr(float(v)) for v in shifts))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

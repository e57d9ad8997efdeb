#!/usr/bin/python3
"""Writes tests/data/wofz_reference.txt: w(z) = exp(-z^2) erfc(-iz) from scipy.special.wofz.

The points cover every region of the engine's complex error function: a grid over the plane
(negative x and y included, for the symmetry step), and pairs just inside and outside each
border of |z| and of Im z. Inputs are rounded to 32-bit floats first, since the engine takes
32-bit arguments. Each line: x y Re(w) Im(w). Run with /usr/bin/python3 from anywhere.
"""
import os

import numpy as np
from scipy.special import wofz

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

R_BORDERS = [0.9, 1.1, 3.9, 4.1, 5.8, 6.2]
B_BORDERS = [1.3, 1.5, 1.8, 2.0, 2.5, 2.7, 3.75, 3.85]


def points():
    pts = []
    ys = [0.0, 0.05, 0.2, 0.5, 0.8, 1.2, 1.4, 1.6, 1.9, 2.2, 2.6, 3.0, 3.3, 3.8, 4.5, 6.0, 7.5]
    for x in np.arange(-8.0, 8.0001, 0.25):
        for y in ys:
            pts.append((x, y))
    for x in np.arange(-3.0, 3.0001, 0.5):
        for y in (-0.2, -0.7, -1.5):
            pts.append((x, y))
    for r in R_BORDERS:
        for ang in np.radians([0.0, 20.0, 45.0, 70.0, 89.0]):
            for dr in (-1e-3, 1e-3):
                pts.append(((r + dr) * np.cos(ang), (r + dr) * np.sin(ang)))
    for b in B_BORDERS:
        for a in (0.0, 0.7, 1.6, 2.4, 3.0, 3.4):
            for db in (-1e-3, 1e-3):
                pts.append((a, b + db))
    return pts


def main():
    lines = ["# x y Re(w) Im(w)   w(x + iy) from scipy.special.wofz, x and y rounded to float32"]
    for x, y in points():
        xf, yf = np.float32(x), np.float32(y)
        w = wofz(complex(float(xf), float(yf)))
        lines.append("%.9g %.9g %.17g %.17g" % (xf, yf, w.real, w.imag))
    path = os.path.join(ROOT, "tests", "data", "wofz_reference.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", path, len(lines) - 1, "points")


if __name__ == "__main__":
    main()

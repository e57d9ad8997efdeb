#!/usr/bin/python3
"""Writes reference values of interpolating cubic splines for the spline tests.

One table of unevenly spaced knots; for natural ends, clamped ends and one end of each
kind, scipy's CubicSpline gives the second derivatives at the knots and the values at
ascending abscissae that run past both ends (extrapolated with the end intervals' cubics).

Output (run from anywhere with /usr/bin/python3):
  tests/data/records/spline_values.txt, lines of a keyword and numbers:
    x ...   knots              y ...   ordinates
    case S E   end slopes, 1e30 for a natural end
    y2 ...  second derivatives t ...   abscissae   s ...   spline values
"""
import os

import numpy as np
from scipy.interpolate import CubicSpline

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "records", "spline_values.txt")

NATURAL = 1.0e30
X = np.array([0.0, 0.7, 1.5, 2.1, 3.4, 4.0, 5.2, 6.0])
Y = np.sin(X) * np.exp(-X / 4.0) + 0.25 * X
T = np.arange(-0.5, 6.5001, 0.25)
CASES = [(NATURAL, NATURAL), (1.0, -0.3), (NATURAL, 0.5), (-2.0, NATURAL)]


def bc(slope):
    return (2, 0.0) if slope == NATURAL else (1, slope)


def numbers(values):
    return " ".join("%.9g" % v for v in values)


def main():
    # The values the test hands to the program are the ones written here.
    x = np.array([float("%.9g" % v) for v in X])
    y = np.array([float("%.9g" % v) for v in Y])
    t = np.array([float("%.9g" % v) for v in T])
    lines = ["# Cubic splines from scipy (tools/make_spline_values.py).", "x " + numbers(x), "y " + numbers(y)]
    for start, end in CASES:
        spline = CubicSpline(x, y, bc_type=(bc(start), bc(end)), extrapolate=True)
        lines.append("case %.9g %.9g" % (start, end))
        lines.append("y2 " + numbers(spline(x, 2)))
        lines.append("t " + numbers(t))
        lines.append("s " + numbers(spline(t)))
    with open(OUT, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Makes the measured pattern of the bundled example project examples/quartz.

The pattern is synthetic: the engine calculates the pattern of the true quartz model (a pattern
calculation job of the same project, with the true values below), then Poisson noise with a
fixed seed is added to the calculated counts, and the result is written as an xy file
(2-theta and counts, one point per line). The example project quartz.rec starts from perturbed
values of scale, cell, zero point, coordinates, width, peak shape and background; its
refinement converges back to these values.

Usage (from the repository root, after building torval-engine):
    /usr/bin/python3 tools/make_example_pattern.py [build/apps/torval-engine]
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

SEED = 20240521
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "examples", "quartz", "quartz.xy")

# The true model. Quartz, P 32 2 1, cell and coordinates after Levien, Prewitt and Weidner
# (Am. Mineral. 65, 920, 1980), the origin on the twofold axis at z = 1/6.
TRUE_RECORDS = [
    ("TITL", "Quartz, true model (pattern calculation)"),
    ("JOBT", "    2    1    1   -1    0    0    0    1"),
    ("UTPT", "   10   80"),
    ("ELAM", "1.5406    1.5444    0.5"),
    ("RLIM", "12.0 0.8 0 0 0 0 0 0"),
    ("RELX", "    1 0.05    1    1    1    1      15.0      0.02      90.0"),
    ("ZETT", "0.0  0.0"),
    ("BKGR", "150.0  -20.0  10.0  0.0  0.0"),
    ("PHTI", "Quartz"),
    ("PHNA", "    2"),
    ("SPGR", "P 32 2 1"),
    ("XYZ ", "Si    14  0.4697   0.0      0.166667 1.0  0.60   2  0  0  0"),
    ("XYZ ", "O      8  0.4135   0.2669   0.285767 1.0  1.00   1  0  0  0"),
    ("SCAL", "0.005"),
    ("HWTH", "0.03  -0.01  0.01"),
    ("CELL", "4.9134  4.9134  5.4052  90  90  120"),
    ("PKSH", "0.5  0.0"),
]


def record_file(records):
    lines = [(k.ljust(10) + d).ljust(80) for k, d in records] + ["END".ljust(80)]
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def main():
    engine = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "apps", "torval-engine")
    work = tempfile.mkdtemp(prefix="torval-example-")
    try:
        with open(os.path.join(work, "true.rec"), "wb") as f:
            f.write(record_file(TRUE_RECORDS))
        run = subprocess.run([os.path.abspath(engine), "true.rec"], cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("engine failed:\n" + run.stdout + run.stderr)
        two_theta, counts = [], []
        with open(os.path.join(work, "%true.sum"), encoding="latin-1") as f:
            for line in f:
                two_theta.append(float(line[0:7]))
                counts.append(float(line[15:23]))  # calculated counts with background
    finally:
        shutil.rmtree(work)
    rng = np.random.default_rng(SEED)
    noisy = rng.poisson(np.maximum(np.array(counts), 0.0))
    with open(OUT, "w", encoding="latin-1") as f:
        for t, y in zip(two_theta, noisy):
            f.write(f"{t:8.3f} {int(y):9d}\n")
    print(f"{len(noisy)} points written to {OUT}")


if __name__ == "__main__":
    main()

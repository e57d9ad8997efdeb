#!/usr/bin/python3
"""Writes tests/data/reports/quartz_engine_table.txt: the scale factor, its e.s.d. and the
overall B of tests/data/reports/quartz_engine.par, read here with Python's own number parser.
quartz_engine.par is the refined working copy that torval-engine writes for the bundled
example (make run: build/run-example/%quartz.par); pass a newer one as the argument to
replace the fixture first.

Usage: make_engine_table_reference.py [PARFILE]
"""
import os
import shutil
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "reports")
PAR = os.path.join(DATA, "quartz_engine.par")

if len(sys.argv) > 1:
    shutil.copyfile(sys.argv[1], PAR)

records = {}
for line in open(PAR, encoding="latin-1"):
    records.setdefault(line[:4], line[10:].split())
scale, overall_b = (float(v) for v in records["SCAL"][:2])
scale_esd, overall_b_esd = (float(v) for v in records["SDSC"][:2])
with open(os.path.join(DATA, "quartz_engine_table.txt"), "w") as out:
    out.write("# name value -- written by tools/make_engine_table_reference.py from quartz_engine.par\n")
    out.write("scale %.10g\nscale_esd %.10g\noverall_b %.10g\noverall_b_esd %.10g\n"
              % (scale, scale_esd, overall_b, overall_b_esd))

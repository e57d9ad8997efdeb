#!/usr/bin/python3
"""Reads the structure CIF and the powder-data CIF written for the refined quartz fixture
(tests/data/reports/quartz_refined.par, quartz.sum) with gemmi, checks that they parse and that
their values agree with values computed here independently from the fixture's records, and
writes tests/data/reports/quartz_cif_values.txt: one line per item, block, tag, expected value
and tolerance, which the C++ tests compare with the CIF they write.

Usage: check_report_cifs.py STRUCTURE.cif POWDER.rcf
(the test binary writes them when TORVAL_CIF_DUMP and TORVAL_RCF_DUMP name the files).
"""
import math
import os
import re
import sys

import gemmi
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data", "reports")


def records(path):
    out = {}
    for line in open(path, encoding="latin-1"):
        line = line.rstrip("\r\n")
        out.setdefault(line[:4], []).append(line[10:])
    return out


def numbers(text):
    return [float(v) for v in text.split()]


def number(cif_value):
    """A CIF number without its e.s.d.: (value, esd in the same units)."""
    m = re.fullmatch(r"(-?\d*\.?\d*)(?:\((\d+)\))?", cif_value)
    value = float(m.group(1))
    decimals = len(m.group(1).split(".")[1]) if "." in m.group(1) else 0
    esd = int(m.group(2)) * 10.0 ** -decimals if m.group(2) else 0.0
    return value, esd


def main():
    struct_path, powder_path = sys.argv[1], sys.argv[2]
    rec = records(os.path.join(DATA, "quartz_refined.par"))
    doc = gemmi.cif.read(struct_path)
    assert [b.name for b in doc] == ["global", "Quartzlow"], [b.name for b in doc]
    phase = doc["Quartzlow"]
    expected = []  # (block, tag, value, tolerance)

    a, b, c, al, be, ga = numbers(rec["CELL"][0])
    sa, sb, sc, sal, sbe, sga = numbers(rec["SDCE"][0])
    cell = gemmi.UnitCell(a, b, c, al, be, ga)
    volume = cell.volume
    volume_esd = volume * (sa / a + sb / b + sc / c)
    expected.append(("Quartzlow", "_cell_volume", volume, 0.0006))
    expected.append(("Quartzlow", "_cell_length_a", a, 1e-6))
    expected.append(("Quartzlow", "_cell_length_c", c, 1e-6))
    v, e = number(phase.find_value("_cell_volume"))
    assert abs(v - volume) < 0.0006 and abs(e - volume_esd) < 0.0006, (v, e, volume, volume_esd)

    nop, mass, mu, f000 = numbers(rec["PHMW"][0])
    density = mass / volume / 0.602214
    expected.append(("Quartzlow", "_exptl_crystal_density_diffrn", density, 0.0015))

    # Symmetry operators: the same set as gemmi's P 32 2 1.
    ops = {gemmi.Op(gemmi.cif.as_string(t)).triplet() for t in phase.find_loop("_symmetry_equiv_pos_as_xyz")}
    reference = {op.triplet() for op in gemmi.SpaceGroup("P 32 2 1").operations()}
    assert ops == reference, (ops, reference)

    # Displacements: U from beta through the reciprocal lengths; U_eq from B_eq.
    rc = cell.reciprocal()
    ast = np.array([rc.a, rc.b, rc.c])
    pairs = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
    g = np.array(cell.metric_tensor().as_mat33().tolist())
    labels = list(phase.find_loop("_atom_site_label"))
    u_iso = list(phase.find_loop("_atom_site_U_iso_or_equiv"))
    for i, line in enumerate(rec["BETA"]):
        label = line[:4].strip()
        beta = np.array(numbers(line[10:]))
        xyz = numbers(rec["XYZ "][i][10:])
        b_iso = xyz[4]  # x, y, z, occupancy, B after the type
        bmat = np.zeros((3, 3))
        for (j, k), v in zip(pairs, beta):
            bmat[j, k] = bmat[k, j] = v
        anisotropic = beta[0] != 0 and beta[1] != 0
        b_eq = b_iso + 4.0 / 3.0 * float(np.sum(bmat * g)) if anisotropic else b_iso
        u_eq = b_eq / (8 * math.pi ** 2)
        got, _ = number(u_iso[labels.index(label)])
        assert abs(got - u_eq) <= 0.0005, (label, got, u_eq)
        expected.append(("Quartzlow", "_atom_site_U_iso_or_equiv:" + label, u_eq, 0.0005))
        if beta[1] != 0 or beta[2] != 0:
            aniso_labels = list(phase.find_loop("_atom_site_aniso_label"))
            for (j, k), v in zip(pairs, beta):
                tag = "_atom_site_aniso_U_%d%d" % (j + 1, k + 1)
                u = v / (2 * math.pi ** 2 * ast[j] * ast[k])
                got, _ = number(list(phase.find_loop(tag))[aniso_labels.index(label)])
                assert abs(got - u) <= 0.00006, (label, tag, got, u)
                expected.append(("Quartzlow", tag + ":" + label, u, 0.00006))

    glob = doc["global"]
    rval = rec["RVAL"][0].split()
    rwp, chi2 = float(rval[4]), float(rval[5])
    for tag, value, tol in [
        ("_pd_proc_ls_prof_wR_factor", rwp / 100, 0.00005),
        ("_pd_proc_ls_prof_wR_expected", rwp / 100 / math.sqrt(chi2), 0.00005),
        ("_refine_ls_goodness_of_fit_all", math.sqrt(chi2), 0.005),
        ("_pd_meas_number_of_points", 85 / 0.02 + 1, 0.0),
    ]:
        got, _ = number(glob.find_value(tag))
        assert abs(got - value) <= tol + 1e-12, (tag, got, value)
        expected.append(("global", tag, value, tol))
    assert gemmi.cif.as_string(glob.find_value("_pd_proc_ls_profile_function")) == "split pseudo-Voigt"

    # Powder-data CIF: the rows of the summary file with weights 1/Yobs.
    pdoc = gemmi.cif.read(powder_path)
    block = pdoc.sole_block()
    assert block.name == "quartz"
    yobs = [int(v) for v in block.find_loop("_pd_proc_intensity_net")]
    weights = [float(v) for v in block.find_loop("_pd_proc_ls_weight")]
    summary = [l.split() for l in open(os.path.join(DATA, "quartz.sum"))]
    assert yobs == [int(s[1]) for s in summary]
    for k, (y, w) in enumerate(zip(yobs, weights), start=1):
        ref = 1.0 / y if y >= 1 else 0.0
        assert abs(w - ref) <= 1e-4 * max(ref, 1e-30) + 1e-12, (k, w, ref)
        expected.append(("quartz", "_pd_proc_ls_weight:%d" % k, ref, 5e-4 * ref))

    with open(os.path.join(DATA, "quartz_cif_values.txt"), "w") as out:
        out.write("# block tag[:row label] expected tolerance -- written by tools/check_report_cifs.py\n")
        for blk, tag, value, tol in expected:
            out.write("%s %s %.8g %.3g\n" % (blk, tag, value, tol))
    print("ok: %d values" % len(expected))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reads the structure CIF and the powder-data CIF written for the refined quartz fixture
(tests/data/reports/quartz_refined.par, quartz.sum) with gemmi, checks that they parse (in
gemmi and in cod-tools' cif_parse) and that their values agree with values computed here
independently from the fixture's records and from the CIF's own sites and operators, and
writes tests/data/reports/quartz_cif_values.txt: one line per item, block, tag, expected value
and tolerance, which the C++ tests compare with the CIF they write.

Usage: check_report_cifs.py STRUCTURE.cif POWDER.rcf BETAS.cif
(test_reports writes them when TORVAL_CIF_DUMP, TORVAL_RCF_DUMP and TORVAL_CIF_BETA_DUMP name
the files; BETAS.cif is the structure CIF of the fixture with TABL asking for betas).
"""
import math
import os
import re
import subprocess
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


def cif_parse_clean(path):
    """cod-tools' cif_parse reads the file without an error or a warning (its closing NOTE
    counts the errors)."""
    run = subprocess.run(["cif_parse", path], capture_output=True, text=True)
    messages = [l for l in run.stderr.splitlines() if "NOTE, 0 error(s)" not in l]
    assert run.returncode == 0 and not messages, (path, run.returncode, run.stderr)


def multiplicity(ops, xyz):
    images = []
    for op in ops:
        p = np.array(op.apply_to_xyz(xyz)) % 1.0
        if not any(np.all(np.minimum(abs(p - q), 1 - abs(p - q)) < 2e-3) for q in images):
            images.append(p)
    return len(images)


def check_contents(block, volume, expected):
    """Cell contents from the CIF's own sites: occupancy times the multiplicity under the
    CIF's operators. Z times the formula must give them, and the density follows."""
    ops = [gemmi.Op(gemmi.cif.as_string(t)) for t in block.find_loop("_symmetry_equiv_pos_as_xyz")]
    site = block.find("_atom_site_", ["fract_x", "fract_y", "fract_z", "occupancy", "type_symbol"])
    contents = {}
    for row in site:
        xyz = [number(row[i])[0] for i in range(3)]
        occ = number(row[3])[0]
        el = gemmi.cif.as_string(row[4]).strip()
        contents[el] = contents.get(el, 0.0) + occ * multiplicity(ops, xyz)
    z = int(block.find_value("_cell_formula_units_Z"))
    formula = gemmi.cif.as_string(block.find_value("_chemical_formula_sum"))
    per_unit = {}
    for part in formula.split():
        m = re.fullmatch(r"([A-Z][a-z]?)([0-9.]*)", part)
        per_unit[m.group(1)] = float(m.group(2)) if m.group(2) else 1.0
    assert set(per_unit) == set(contents), (per_unit, contents)
    for el, n in contents.items():
        assert abs(per_unit[el] * z - n) < 1e-3, (el, per_unit[el], z, n)
    weight = sum(n * gemmi.Element(el).weight for el, n in per_unit.items())
    got_weight = number(block.find_value("_chemical_formula_weight"))[0]
    assert abs(got_weight - weight) < 0.01, (got_weight, weight)
    density = z * weight / volume / 0.602214
    name = block.name
    expected.append((name, "_chemical_formula_weight", weight, 0.01))
    expected.append((name, "_cell_formula_units_Z", z, 0))
    expected.append((name, "_exptl_crystal_density_diffrn", density, 0.0015))
    got_density = number(block.find_value("_exptl_crystal_density_diffrn"))[0]
    assert abs(got_density - density) < 0.0015, (got_density, density)


def main():
    struct_path, powder_path, beta_path = sys.argv[1], sys.argv[2], sys.argv[3]
    for path in (struct_path, powder_path, beta_path):
        cif_parse_clean(path)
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

    check_contents(phase, volume, expected)
    assert gemmi.cif.as_string(phase.find_value("_symmetry_cell_setting")) == "trigonal"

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
            # With betas asked for (K = 1) the betas stand under the beta tags.
            beta_block = gemmi.cif.read(beta_path)["Quartzlow"]
            beta_labels = list(beta_block.find_loop("_atom_site_aniso_label"))
            assert not beta_block.find_loop("_atom_site_aniso_U_11"), "betas under U tags"
            for (j, k), v in zip(pairs, beta):
                tag = "_atom_site_aniso_beta_%d%d" % (j + 1, k + 1)
                got, _ = number(list(beta_block.find_loop(tag))[beta_labels.index(label)])
                assert abs(got - v) <= 0.00005, (label, tag, got, v)
                expected.append(("Quartzlow#betas", tag + ":" + label, v, 0.00005))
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
    # Observed and calculated totals (the summary's counts hold the background), in loops of
    # their own categories joined by the point number.
    assert not block.find_loop("_pd_proc_intensity_net") and not block.find_loop("_pd_calc_intensity_net")
    yobs = [int(v) for v in block.find_loop("_pd_proc_intensity_total")]
    ycalc = [int(v) for v in block.find_loop("_pd_calc_intensity_total")]
    weights = [float(v) for v in block.find_loop("_pd_proc_ls_weight")]
    summary = [l.split() for l in open(os.path.join(DATA, "quartz.sum"))]
    assert yobs == [int(s[1]) for s in summary]
    assert ycalc == [int(s[2]) for s in summary]
    assert list(block.find_loop("_pd_calc_point_id")) == list(block.find_loop("_pd_proc_point_id"))
    for item in block:
        if item.loop is not None:
            categories = {tag.split("_")[2] for tag in item.loop.tags}
            assert len(categories) == 1, item.loop.tags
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

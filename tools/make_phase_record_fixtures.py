#!/usr/bin/python3
"""Writes the phase-record fixtures of tests/import: a two-phase working copy (quartz and
corundum) whose phase and atom records stand in the column layouts and block order in which
the phase-record writer produces them, so that reading and writing it back must reproduce the
file byte for byte. The fixed-point and exponent fields are formatted here independently of the
program's own formatter."""
import math
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "import")


def I(v, w):
    return f"{v:{w}d}"


def F(v, w, d):
    s = f"{v:.{d}f}"
    if s.startswith("-0.") and float(s) == 0.0:
        s = s[1:]
    if len(s) > w and s.startswith("0."):
        s = s[1:]
    assert len(s) <= w, (v, w, d)
    return s.rjust(w)


def E(v, w, d):
    if v == 0.0:
        s = "0." + "0" * d + "E+00"
    else:
        e = math.floor(math.log10(abs(v))) + 1
        m = round(abs(v) / 10.0 ** e, d)
        if m >= 1.0:
            m /= 10.0
            e += 1
        s = ("-" if v < 0 else "") + f"{m:.{d}f}" + f"E{e:+03d}"
    return s.rjust(w)


def rec(text):
    assert len(text) <= 80, text
    return text.ljust(80)


def kw(k):
    return k.ljust(10)


phases = [
    dict(title="Quartz", count=2, v1=(0.0, 0.0, 1.0), an=(0.0, 0.0, 1.0), v2=(0.0, 1.0, 0.0),
         ops=6, mass=180.25, mu=97.5, f000=90.0, sg="P 32 2 1",
         cw_scale=(11.0, 0.0), cw_asym=(0.0, 41.0, 0.0), cw_cell=(21.0, 21.0, 31.0, 0.0, 0.0, 0.0),
         cw_hw=(0.0, 0.0, 51.0, 0.0, 0.0, 0.0), cw_sts=(0.0, 0.0), cw_shape=(61.0, 0.0, 0.0, 0.0, 0.0, 0.0),
         scale=0.0045, b=0.25, asym=(1.0, 0.125, 1.0), cell=(4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0),
         hw=(0.03, -0.01, 0.012, 0.0, 0.0, 0.0), sts=(0.0, 0.0), shape=(0.6, 0.01, 0.0, 0.0, 0.0, 0.0)),
    dict(title="Corundum", count=2, v1=(0.0, 0.0, 1.0), an=(0.0, 0.0, 1.0), v2=(0.0, 1.0, 0.0),
         ops=36, mass=611.76, mu=125.75, f000=300.0, sg="R -3 C",
         cw_scale=(71.0, 0.0), cw_asym=(0.0, 0.0, 0.0), cw_cell=(81.0, 81.0, 91.0, 0.0, 0.0, 0.0),
         cw_hw=(0.0, 0.0, 0.0, 0.0, 0.0, 0.0), cw_sts=(0.0, 0.0), cw_shape=(0.0, 0.0, 0.0, 0.0, 0.0, 0.0),
         scale=0.0125, b=0.0, asym=(1.0, 0.0, 1.0), cell=(4.7589, 4.7589, 12.991, 90.0, 90.0, 120.0),
         hw=(0.02, 0.0, 0.015, 0.0, 0.0, 0.0), sts=(0.0, 0.0), shape=(0.5, 0.0, 0.0, 0.0, 0.0, 0.0)),
]
atoms = [
    dict(label="Si", type=1, p=(0.4697, 0.0, 0.0, 0.5, 0.55), site=(3, 0, 1, 1),
         beta=(0.0, 0.0, 0.0, 0.0, 0.0, 0.0), cw=(101.0, 0.0, 0.0, 0.0, 111.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)),
    dict(label="O1", type=2, p=(0.4135, 0.2669, 0.1191, 1.0, 0.8), site=(6, 0, 0, 0),
         beta=(0.0125, 0.01, 0.0075, 0.005, -0.0025, 0.001), cw=(121.0, 131.0, 141.0, 0.0, 151.0) + (0.0,) * 6),
    dict(label="Al", type=3, p=(0.0, 0.0, 0.35216, 1.0, 0.3), site=(6, 1, 1, 0),
         beta=(0.0, 0.0, 0.0, 0.0, 0.0, 0.0), cw=(0.0, 0.0, 161.0, 0.0, 0.0) + (0.0,) * 6),
    dict(label="O2", type=2, p=(0.30624, 0.0, 0.25, 1.0, 0.35), site=(2, 0, 1, 1),
         beta=(0.0, 0.0, 0.0, 0.0, 0.0, 0.0), cw=(171.0, 0.0, 0.0, 0.0, 0.0) + (0.0,) * 6),
]


def first_block():
    out, a = [], 0
    for ph in phases:
        out.append(rec(kw("PHTI") + ph["title"]))
        out.append(rec(kw("PHNA") + I(ph["count"], 5) + "".join(F(x, 5, 1) for x in ph["v1"] + ph["an"] + ph["v2"])))
        out.append(rec(kw("PHMW") + I(ph["ops"], 5) + F(ph["mass"], 10, 2) + F(ph["mu"], 10, 2) + F(ph["f000"], 10, 2)))
        out.append(rec(kw("SPGR") + ph["sg"]))
        out.append(rec(kw("CSCA") + "".join(F(x, 10, 3) for x in ph["cw_scale"])))
        out.append(rec(kw("CCEL") + "".join(F(x, 10, 3) for x in ph["cw_cell"])))
        out.append(rec(kw("CASY") + "".join(F(x, 10, 3) for x in ph["cw_asym"])))
        out.append(rec(kw("CHWT") + "".join(F(x, 10, 3) for x in ph["cw_hw"])))
        out.append(rec(kw("CSTS") + "".join(F(x, 10, 3) for x in ph["cw_sts"])))
        out.append(rec(kw("CPKS") + "".join(F(x, 10, 3) for x in ph["cw_shape"])))
        for at in atoms[a:a + ph["count"]]:
            out.append(rec("CXYZ " + at["label"].ljust(4) + " " + "".join(F(x, 10, 3) for x in at["cw"][:5])))
            out.append(rec("CBET " + at["label"].ljust(4) + " " + "".join(F(x, 10, 3) for x in at["cw"][5:])))
        a += ph["count"]
    return out


def second_block():
    out, a = [], 0
    for ph in phases:
        out.append(rec(kw("SCAL") + E(ph["scale"], 12, 4) + F(ph["b"], 10, 3)))
        out.append(rec(kw("CELL") + "".join(F(x, 10, 5) for x in ph["cell"])))
        out.append(rec(kw("ASYM") + "".join(F(x, 10, 5) for x in ph["asym"])))
        out.append(rec(kw("HWTH") + "".join(F(x, 10, 5) for x in ph["hw"])))
        out.append(rec(kw("STSZ") + "".join(F(x, 10, 5) for x in ph["sts"])))
        out.append(rec(kw("PKSH") + "".join(F(x, 10, 5) for x in ph["shape"])))
        for at in atoms[a:a + ph["count"]]:
            out.append(rec(kw("XYZ") + at["label"].ljust(4) + "   " + I(at["type"], 3)
                           + "".join(F(x, 9, 5) for x in at["p"]) + "".join(I(s, 3) for s in at["site"])))
            out.append(rec(kw("BETA") + at["label"].ljust(4) + "      " + "".join(F(x, 9, 5) for x in at["beta"])))
        a += ph["count"]
    return out


def main():
    lines = [
        rec("TITL      Quartz and corundum, two phases"),
        rec("PWDT      two.xy"),
        rec("FRMT          5       1.0"),
        rec(kw("JOBT") + "".join(I(v, 5) for v in (0, 4, 2, -1, 0, 3, 0, 1))),
        rec("ELAM      1.54056   1.54439   0.5"),
        rec("ANOM      Si         0.2440    0.3300"),
        rec("ANOM      O          0.0490    0.0320"),
        rec("ANOM      Al         0.2040    0.2460"),
        rec("WRES          10.0"),
    ]
    lines += first_block()
    lines += [
        rec("RVAL      Rp = 8.12  Rwp = 10.44"),
        rec("SDCE         0.00021   0.00021   0.00034   0.00000   0.00000   0.00000"),
    ]
    lines += second_block()
    lines += [
        rec("SDXY      Si          0.00031   0.00000   0.00000"),
        rec("CRES      Si             1.0000    1.6100"),
        rec("LRES      O1  556001 O1  655001 O1  566001 O1  455001"),
        rec("CIF1      _pd_proc_ls_prof_R_factor   0.0812"),
    ]
    with open(os.path.join(OUT, "two_phase.par"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


if __name__ == "__main__":
    main()

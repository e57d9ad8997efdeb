#!/usr/bin/python3
"""Writes the engine's X-ray scattering tables and reference form factors for the tests.

Sources (Debian packages):
  - Form-factor coefficients: the International Tables' nine-coefficient fits for neutral
    atoms (Vol. C, Table 6.1.1.4), as python3-gemmi carries them (Element.it92); each entry's
    four (a, b) pairs are stored in order of decreasing b.
  - Dispersion corrections f', f'' at 0.215947, 0.55941, 0.70926, 1.54052 and 1.788965 A:
    two published tables are candidates, Sasaki (1989) as python3-cctbx carries it
    (cctbx.eltbx.sasaki) and the Kissel/Pratt anomalous scattering factors of python3-xraylib
    (Fi, Fii). For each wavelength and each of f', f'' the script takes the table that best
    reproduces (smallest RMS) the values of the International Tables, Vol. C, section 4.2.6,
    held for C, O, Fe, Cu, Mo, Ag, Pb and U below; an element that the chosen table lacks
    takes the other one.
  - The rows for H, D, O, Fe, Cu, Pb and Ow (coefficients) and C, O, Fe, Cu, Mo, Ag, Pb, U,
    Ow (dispersion) are taken exactly as held below; H, He and D have no dispersion.

Outputs:
  engine/model/element_data.cpp             the constant tables
  tests/data/form_factor_reference.txt      f0(s) of gemmi's own evaluation of the same fits
"""
import math
import os

import gemmi
import xraylib
from cctbx.eltbx import sasaki

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HC = 12.398419843320026  # keV * A
WAVELENGTHS = [0.215947, 0.55941, 0.70926, 1.54052, 1.788965]
SYMBOLS = [gemmi.Element(z).name for z in range(1, 99)] + ["Ow", "D"]

# Coefficient rows held exactly: a1 b1 a2 b2 a3 b3 a4 b4 c.
FIXED_COEFFICIENTS = {
    1: [0.04081, 57.7997, 0.322912, 26.1257, 0.493002, 10.5109, 0.140191, 3.14236, 0.003038],
    8: [0.867, 32.9089, 3.0485, 13.2771, 2.2868, 5.7011, 1.5463, 0.3239, 0.2508],
    26: [2.3045, 76.8805, 3.5222, 15.3535, 11.7695, 4.7611, 7.3573, 0.3072, 1.0369],
    29: [1.6735, 64.8126, 5.6158, 11.3966, 13.338, 3.5828, 7.1676, 0.247, 1.191],
    82: [5.9696, 47.2579, 18.442, 8.618, 13.0637, 2.3576, 31.0617, 0.6902, 13.4118],
    99: [3.7504, 16.5151, 2.84294, 6.59203, 1.54298, 0.319201, 1.62091, 43.3486, 0.24206],
}
FIXED_COEFFICIENTS[100] = FIXED_COEFFICIENTS[1]

# Dispersion rows held exactly: (f', f'') at the five wavelengths.
FIXED_DISPERSION = {
    6: [(-0.0012, 0.0001), (0, 0.001), (0.0033, 0.0016), (0.0181, 0.0091), (0.0237, 0.0125)],
    8: [(-0.0025, 0.0004), (0.003, 0.004), (0.0106, 0.006), (0.0492, 0.0322), (0.063, 0.044)],
    26: [(0.0438, 0.084), (0.244, 0.545), (0.3463, 0.8444), (-1.1336, 3.1974), (-3.3307, 0.4901)],
    29: [(0.0647, 0.1326), (0.265, 0.826), (0.3201, 1.2651), (-1.9646, 0.5888), (-1.2789, 0.77)],
    42: [(0.1487, 0.5862), (-1.416, 3.103), (-1.6832, 0.6857), (-0.0483, 2.7339), (0.0904, 3.5326)],
    47: [(0.1295, 0.9001), (-1.834, 0.717), (-0.8971, 1.1015), (0.1306, 4.282), (0.0634, 5.5027)],
    82: [(-1.3897, 1.3909), (-1.91, 6.93), (-3.3944, 10.1111), (-4.0753, 8.506), (-3.8236, 10.7292)],
    92: [(-1.3792, 2.2876), (-6.735, 10.637), (-9.6767, 9.6646), (-4.3638, 13.409), (-5.2392, 16.7952)],
    99: [(-0.0025, 0.0003), (0.003, 0.004), (0.0106, 0.006), (0.0492, 0.0322), (0.063, 0.044)],
}
ZERO_DISPERSION = {1, 2, 100}


def xraylib_pair(z, wavelength):
    energy = HC / wavelength
    return (xraylib.Fi(z, energy), -xraylib.Fii(z, energy))


def sasaki_pair(z, wavelength):
    try:
        v = sasaki.table(gemmi.Element(z).name).at_angstrom(wavelength)
        return (v.fp(), v.fdp())
    except Exception:  # element or wavelength not tabulated
        return None


def choose_sources():
    """For each wavelength and quantity, the table with the smaller RMS against the held rows."""
    choice = {}
    for k, w in enumerate(WAVELENGTHS):
        for q in (0, 1):
            err = {"xraylib": 0.0, "sasaki": 0.0}
            for z in (6, 8, 26, 29, 42, 47, 82, 92):
                want = FIXED_DISPERSION[z][k][q]
                err["xraylib"] += (xraylib_pair(z, w)[q] - want) ** 2
                err["sasaki"] += (sasaki_pair(z, w)[q] - want) ** 2
            choice[(k, q)] = min(err, key=err.get)
            print(f"{w:9.6f} {'fp ' if q == 0 else 'fdp'}: xraylib rms {math.sqrt(err['xraylib'] / 8):.4f}, "
                  f"sasaki rms {math.sqrt(err['sasaki'] / 8):.4f} -> {choice[(k, q)]}")
    return choice


def coefficients(entry):
    if entry in FIXED_COEFFICIENTS:
        return FIXED_COEFFICIENTS[entry]
    it = gemmi.Element(entry).it92
    pairs = sorted(zip(it.a, it.b), key=lambda p: -p[1])
    return [v for p in pairs for v in p] + [it.c]


def dispersion(entry, choice):
    if entry in ZERO_DISPERSION:
        return [(0.0, 0.0)] * 5
    if entry in FIXED_DISPERSION:
        return FIXED_DISPERSION[entry]
    row = []
    for k, w in enumerate(WAVELENGTHS):
        sources = {"xraylib": xraylib_pair(entry, w), "sasaki": sasaki_pair(entry, w)}
        pair = []
        for q in (0, 1):
            first = choice[(k, q)]
            other = "sasaki" if first == "xraylib" else "xraylib"
            value = sources[first] if sources[first] is not None else sources[other]
            pair.append(round(value[q], 4))
        row.append(tuple(pair))
    return row


def c_float(v):
    text = f"{v:.6g}"
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def main():
    choice = choose_sources()
    out = os.path.join(ROOT, "engine/model/element_data.cpp")
    with open(out, "w") as f:
        f.write("// Generated by tools/gen_element_data.py; do not edit.\n")
        f.write("// X-ray form-factor coefficients (a1 b1 a2 b2 a3 b3 a4 b4 c, pairs by decreasing b except\n")
        f.write("// Ow) and dispersion corrections (f', f'') at the five tabulated wavelengths, by entry.\n")
        f.write('#include "engine/model/scattering.h"\n\nnamespace torval {\n\n')
        f.write("const std::array<std::array<float, 9>, kElementCount + 1> kFormFactorCoefficients = {{\n")
        f.write("    {},\n")
        for entry in range(1, 101):
            vals = ", ".join(c_float(v) for v in coefficients(entry))
            f.write(f"    {{{{{vals}}}}},  // {entry} {SYMBOLS[entry - 1]}\n")
        f.write("}};\n\n")
        f.write("const std::array<std::array<std::array<float, 2>, kDispersionWavelengthCount>, kElementCount + 1>\n")
        f.write("    kDispersionCorrections = {{\n    {},\n")
        for entry in range(1, 101):
            vals = ", ".join(f"{{{{{c_float(p[0])}, {c_float(p[1])}}}}}" for p in dispersion(entry, choice))
            f.write(f"    {{{{{vals}}}}},  // {entry} {SYMBOLS[entry - 1]}\n")
        f.write("}};\n\n}  // namespace torval\n")

    # Form factors evaluated by gemmi itself from its copy of the same fits.
    ref = os.path.join(ROOT, "tests/data/form_factor_reference.txt")
    with open(ref, "w") as f:
        f.write("# symbol  s=sin(theta)/lambda (1/A)  f0 (electrons), gemmi Element.it92.calculate_sf\n")
        for sym in ["He", "Li", "C", "N", "Na", "Si", "Cl", "Ca", "Fe", "Cu", "Zr", "Ag", "Ba", "Gd",
                    "W", "Pb", "U", "Pu", "Cf"]:
            it = gemmi.Element(sym).it92
            for s in [0.0, 0.05, 0.1, 0.25, 0.4, 0.6, 1.0, 1.5, 2.0]:
                f.write(f"{sym:2s} {s:g} {it.calculate_sf(s * s):.7g}\n")


if __name__ == "__main__":
    main()

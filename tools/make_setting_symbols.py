#!/usr/bin/python3
"""Writes spacegroup/setting_symbols.cpp: one symbol per setting of the International Tables
that the space-group library builds, from tests/data/spacegroup/settings_530.txt (written from
spglib's and gemmi's tables by tools/make_spacegroup_settings.py).

Per setting the first SYMBOL line is taken (the short symbol; monoclinic settings in their
three-field form, rhombohedral settings on hexagonal axes without a suffix, on rhombohedral
axes with R appended). Settings of origin choice 1 carry no SYMBOL line and are left out: the
library builds origin choice 2, which an origin shift turns into origin choice 1. The symbols
stand in the order of the Hall numbers, so the standard setting of a group comes first.

Run with /usr/bin/python3 from the repository root.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def main():
    symbols = []
    taken = True
    with open(os.path.join(ROOT, "tests", "data", "spacegroup", "settings_530.txt")) as f:
        for line in f:
            if line.startswith("SETTING "):
                taken = False
            elif line.startswith("SYMBOL ") and not taken:
                symbols.append(line[len("SYMBOL "):].strip())
                taken = True
    assert len(symbols) == len(set(symbols)), "a symbol names two settings"
    out = ["// Written by tools/make_setting_symbols.py from tests/data/spacegroup/settings_530.txt; do not edit.",
           '#include "spacegroup/setting_symbols.h"',
           "",
           "#include <array>",
           "",
           "namespace torval {",
           "namespace {",
           "",
           "constexpr std::array<std::string_view, %d> kSettingSymbols{" % len(symbols)]
    line = "   "
    for s in symbols:
        word = ' "%s",' % s
        if len(line) + len(word) > 118:
            out.append(line)
            line = "   "
        line += word
    out.append(line)
    out += ["};",
            "",
            "}  // namespace",
            "",
            "std::span<const std::string_view> SettingSymbols() { return kSettingSymbols; }",
            "",
            "}  // namespace torval",
            ""]
    with open(os.path.join(ROOT, "spacegroup", "setting_symbols.cpp"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()

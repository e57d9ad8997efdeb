#!/usr/bin/python3
"""Writes spacegroup/setting_hall_symbols.cpp: the Hall symbol of each of the 530 settings of
the International Tables (spglib's numbering and Hall symbols), with the symbol of the setting
that the space-group library builds for it, from tests/data/spacegroup/settings_530.txt.

A setting with SYMBOL lines is named by its first one (as tools/make_setting_symbols.py takes
it). A setting of origin choice 1 has none: the library builds origin choice 2 of its group,
the setting of the same number whose choice begins with 2 instead of 1 (an origin shift away).
Each Hall symbol is checked against the operators of its setting in settings_530.txt through
gemmi (symops_from_hall), so that the table and the settings agree.

Run with /usr/bin/python3 from the repository root.
"""
import os

import gemmi
import spglib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def read_settings():
    settings = []
    with open(os.path.join(ROOT, "tests", "data", "spacegroup", "settings_530.txt")) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "SETTING":
                settings.append({"hall": int(words[1]), "number": int(words[2]), "choice": words[3],
                                 "symbols": [], "ops": set()})
            elif words[0] == "SYMBOL":
                settings[-1]["symbols"].append(line[len("SYMBOL "):].strip())
            elif words[0] == "OP":
                settings[-1]["ops"].add(tuple(int(w) for w in words[1:]))
    return settings


def reduced_ops(hall):
    """gemmi's operators of `hall`, centring included, as the OP lines write them."""
    group = gemmi.symops_from_hall(hall)
    out = set()
    for op in group:
        rot = [v // gemmi.Op.DEN for row in op.rot for v in row]
        tran = [(t * 12 // gemmi.Op.DEN) % 12 for t in op.tran]
        out.add(tuple(rot + tran))
    return out


def wrapped(words):
    """The words of a table's rows, as lines of at most 118 characters indented by three blanks."""
    lines = []
    line = "   "
    for word in words:
        if len(line) + len(word) > 118:
            lines.append(line)
            line = "   "
        line += word
    lines.append(line)
    return lines


def main():
    settings = read_settings()
    assert len(settings) == 530
    by_choice = {(s["number"], s["choice"]): s for s in settings}
    rows = []
    for s in settings:
        hall = spglib.get_spacegroup_type(s["hall"])["hall_symbol"]
        assert reduced_ops(hall) == s["ops"], hall
        if s["symbols"]:
            symbol = s["symbols"][0]
        else:
            assert s["choice"].startswith("1"), s
            symbol = by_choice[(s["number"], "2" + s["choice"][1:])]["symbols"][0]
        rows.append((hall, symbol))
    out = ["// Written by tools/make_hall_symbols.py from tests/data/spacegroup/settings_530.txt; do not edit.",
           '#include "spacegroup/hall_symbol.h"',
           "",
           "#include <array>",
           "",
           "namespace torval {",
           "namespace {",
           "",
           "constexpr std::array<HallSetting, %d> kSettingHallSymbols{{" % len(rows)]
    out += wrapped([' {"%s", "%s"},' % (hall.replace('"', '\\"'), symbol) for hall, symbol in rows])
    out.append("}};")
    # The index of the first setting of each space-group number, and the end after 230.
    first = [0] * 232
    for number in range(230, 0, -1):
        first[number] = min(i for i, s in enumerate(settings) if s["number"] == number)
    first[231] = len(settings)
    out += ["",
            "// The index in kSettingHallSymbols of the first setting of space group 1..230; the end at 231.",
            "constexpr std::array<int, 232> kFirstSettingOfNumber{{"]
    out += wrapped([" %d," % value for value in first])
    out += ["}};",
            "",
            "}  // namespace",
            "",
            "std::span<const HallSetting> SettingHallSymbols() { return kSettingHallSymbols; }",
            "",
            "std::span<const HallSetting> SettingsOfGroupNumber(int number) {",
            "  if (number < 1 || number > 230) return {};",
            "  const auto first = static_cast<std::size_t>(kFirstSettingOfNumber[static_cast<std::size_t>(number)]);",
            "  const auto end = static_cast<std::size_t>(kFirstSettingOfNumber[static_cast<std::size_t>(number) + 1]);",
            "  return std::span<const HallSetting>(kSettingHallSymbols).subspan(first, end - first);",
            "}",
            "",
            "}  // namespace torval",
            ""]
    with open(os.path.join(ROOT, "spacegroup", "setting_hall_symbols.cpp"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()

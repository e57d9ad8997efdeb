#!/usr/bin/python3
"""Writes tests/data/import/cif_symbols.txt: space-group symbols as CIF files write them, each
with the symmetry operators gemmi gives for it, as lines

    SETTING <tab> gemmi's name of a setting <tab> its operators, as a CIF operator loop
                                                    writes them, separated by ";"
    SYMBOL <tab> symbol text <tab> the setting gemmi reads it as

Symbols: every setting of gemmi's table in its CIF forms (_space_group_name_H-M_alt with
suffix, e.g. "P 1 21/c 1", "F d -3 m:1", "R -3 m:R"; and gemmi's compact short name, e.g.
"P21/c") -- all seven crystal systems -- plus full symbols and other writings that gemmi
cannot read itself, each resolved here through a hand-checked equivalent.

Run from the repository root: /usr/bin/python3 tools/make_cif_symbol_reference.py
"""
import os
import re

import gemmi

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "import", "cif_symbols.txt")

# Real CIF writings with the setting gemmi reads them as.
EXTRA = [
    ("P 21/b 21/c 21/a", "P b c a"), ("P 2/m 2/m 2/m", "P m m m"), ("I 2/m 2/m 2/m", "I m m m"),
    ("C 2/m 2/c 21/m", "C m c m"), ("P 21/n 21/m 21/a", "P n m a"), ("P 4/m 2/m 2/m", "P 4/m m m"),
    ("P 42/m 21/n 2/m", "P 42/m n m"), ("P 4/n 21/m 2/m:2", "P 4/n m m:2"), ("I 41/a 2/m 2/d:2", "I 41/a m d:2"),
    ("P -3 2/m 1", "P -3 m 1"), ("P -3 1 2/m", "P -3 1 m"), ("R -3 2/m:H", "R -3 m:H"), ("R -3 2/c:R", "R -3 c:R"),
    ("P 6/m 2/m 2/m", "P 6/m m m"), ("P 63/m 2/m 2/c", "P 63/m m c"), ("P 2/m -3", "P m -3"),
    ("F 2/d -3:2", "F d -3:2"), ("P 4/m -3 2/m", "P m -3 m"), ("F 4/m -3 2/m", "F m -3 m"),
    ("F 41/d -3 2/m:2", "F d -3 m:2"), ("I 41/a -3 2/d", "I a -3 d"), ("I 4/m -3 2/m", "I m -3 m"),
    ("P 2_1/c", "P 1 21/c 1"), ("P 2~1~/c", "P 1 21/c 1"), ("P 2(1)/c", "P 1 21/c 1"), ("P 21 21 21", "P 21 21 21"),
    ("P2(1)2(1)2(1)", "P 21 21 21"), ("Pnma", "P n m a"), ("P121/n1", "P 1 21/n 1"), ("P1121/b", "P 1 1 21/b"),
    ("P21/b11", "P 21/b 1 1"), ("C12/c1", "C 1 2/c 1"), ("Fd-3m:2", "F d -3 m:2"), ("F d -3 m Z", "F d -3 m:2"),
    ("F d -3 m S", "F d -3 m:1"), ("R -3 m H", "R -3 m:H"), ("R -3 m R", "R -3 m:R"),
    ("R-3m H", "R -3 m:H"), ("R-3c R", "R -3 c:R"), ("R3c", "R 3 c:H"),
    ("p 21/c", "P 1 21/c 1"), ("P 63 m c", "P 63 m c"), ("P 32 2 1", "P 32 2 1"), ("P4_2/mnm", "P 42/m n m"),
    ("I 41/a m d:1", "I 41/a m d:1"), ("P -1", "P -1"), ("P 1", "P 1"),
    # The double glide e, read by gemmi itself: the library reads the older letters.
    ("C m c e", "C m c e"), ("Cmce", "Cmce"), ("C 2/m 2/c 21/e", "C m c e"), ("Aem2", "Aem2"), ("A e a 2", "A e a 2"),
    ("Aea2", "Aea2"), ("Cmme", "Cmme"), ("C m m e", "C m m e"), ("C c c e:2", "C c c e:2"), ("Ccce:1", "Ccce:1"),
]

# Only symbols made of Hermann-Mauguin fields (gemmi's table also holds a few private writings).
FIELD = re.compile(r"^(-?[1-6]{1,2}(/[mabcnde])?|[mabcnde])$")


def real_symbol(hm):
    words = hm.split()
    return words[0] in "PABCFIR" and all(FIELD.match(w) for w in words[1:])


def write(out, text, sg, settings):
    if sg.xhm() not in settings:
        settings.add(sg.xhm())
        out.write("SETTING\t%s\t%s\n" % (sg.xhm(), ";".join(op.triplet() for op in sg.operations())))
    out.write("SYMBOL\t%s\t%s\n" % (text, sg.xhm()))


def main():
    seen = set()
    settings = set()
    with open(OUT, "w") as out:
        out.write("# Written by tools/make_cif_symbol_reference.py from gemmi %s; do not edit.\n" % gemmi.__version__)
        for sg in gemmi.spacegroup_table():
            if not real_symbol(sg.hm):
                continue
            forms = [sg.xhm()]
            if sg.ext in "12HR" and sg.ext != "\x00":
                forms.append(sg.short_name().replace("H", "R", 1) + ":" + sg.ext
                             if sg.short_name().startswith("H") else sg.short_name() + ":" + sg.ext)
            else:
                forms.append(sg.short_name())
            for text in forms:
                if text not in seen and gemmi.find_spacegroup_by_name(text) is not None \
                        and gemmi.find_spacegroup_by_name(text).xhm() == sg.xhm():
                    seen.add(text)
                    write(out, text, sg, settings)
        for text, name in EXTRA:
            write(out, text, gemmi.find_spacegroup_by_name(name), settings)


if __name__ == "__main__":
    main()

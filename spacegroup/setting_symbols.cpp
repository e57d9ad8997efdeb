// Written by tools/make_setting_symbols.py from tests/data/spacegroup/settings_530.txt; do not edit.
#include "spacegroup/setting_symbols.h"

#include <array>

namespace torval {
namespace {

constexpr std::array<std::string_view, 497> kSettingSymbols{
    "P 1", "P -1", "P 1 2 1", "P 1 1 2", "P 2 1 1", "P 1 21 1", "P 1 1 21", "P 21 1 1", "C 1 2 1", "A 1 2 1",
    "I 1 2 1", "A 1 1 2", "B 1 1 2", "I 1 1 2", "B 2 1 1", "C 2 1 1", "I 2 1 1", "P 1 M 1", "P 1 1 M", "P M 1 1",
    "P 1 C 1", "P 1 N 1", "P 1 A 1", "P 1 1 A", "P 1 1 N", "P 1 1 B", "P B 1 1", "P N 1 1", "P C 1 1", "C 1 M 1",
    "A 1 M 1", "I 1 M 1", "A 1 1 M", "B 1 1 M", "I 1 1 M", "B M 1 1", "C M 1 1", "I M 1 1", "C 1 C 1", "A 1 N 1",
    "I 1 A 1", "A 1 A 1", "C 1 N 1", "I 1 C 1", "A 1 1 A", "B 1 1 N", "I 1 1 B", "B 1 1 B", "A 1 1 N", "I 1 1 A",
    "B B 1 1", "C N 1 1", "I C 1 1", "C C 1 1", "B N 1 1", "I B 1 1", "P 1 2/M 1", "P 1 1 2/M", "P 2/M 1 1",
    "P 1 21/M 1", "P 1 1 21/M", "P 21/M 1 1", "C 1 2/M 1", "A 1 2/M 1", "I 1 2/M 1", "A 1 1 2/M", "B 1 1 2/M",
    "I 1 1 2/M", "B 2/M 1 1", "C 2/M 1 1", "I 2/M 1 1", "P 1 2/C 1", "P 1 2/N 1", "P 1 2/A 1", "P 1 1 2/A",
    "P 1 1 2/N", "P 1 1 2/B", "P 2/B 1 1", "P 2/N 1 1", "P 2/C 1 1", "P 1 21/C 1", "P 1 21/N 1", "P 1 21/A 1",
    "P 1 1 21/A", "P 1 1 21/N", "P 1 1 21/B", "P 21/B 1 1", "P 21/N 1 1", "P 21/C 1 1", "C 1 2/C 1", "A 1 2/N 1",
    "I 1 2/A 1", "A 1 2/A 1", "C 1 2/N 1", "I 1 2/C 1", "A 1 1 2/A", "B 1 1 2/N", "I 1 1 2/B", "B 1 1 2/B",
    "A 1 1 2/N", "I 1 1 2/A", "B 2/B 1 1", "C 2/N 1 1", "I 2/C 1 1", "C 2/C 1 1", "B 2/N 1 1", "I 2/B 1 1", "P 2 2 2",
    "P 2 2 21", "P 21 2 2", "P 2 21 2", "P 21 21 2", "P 2 21 21", "P 21 2 21", "P 21 21 21", "C 2 2 21", "A 21 2 2",
    "B 2 21 2", "C 2 2 2", "A 2 2 2", "B 2 2 2", "F 2 2 2", "I 2 2 2", "I 21 21 21", "P M M 2", "P 2 M M", "P M 2 M",
    "P M C 21", "P C M 21", "P 21 M A", "P 21 A M", "P B 21 M", "P M 21 B", "P C C 2", "P 2 A A", "P B 2 B",
    "P M A 2", "P B M 2", "P 2 M B", "P 2 C M", "P C 2 M", "P M 2 A", "P C A 21", "P B C 21", "P 21 A B", "P 21 C A",
    "P C 21 B", "P B 21 A", "P N C 2", "P C N 2", "P 2 N A", "P 2 A N", "P B 2 N", "P N 2 B", "P M N 21", "P N M 21",
    "P 21 M N", "P 21 N M", "P N 21 M", "P M 21 N", "P B A 2", "P 2 C B", "P C 2 A", "P N A 21", "P B N 21",
    "P 21 N B", "P 21 C N", "P C 21 N", "P N 21 A", "P N N 2", "P 2 N N", "P N 2 N", "C M M 2", "A 2 M M", "B M 2 M",
    "C M C 21", "C C M 21", "A 21 M A", "A 21 A M", "B B 21 M", "B M 21 B", "C C C 2", "A 2 A A", "B B 2 B",
    "A M M 2", "B M M 2", "B 2 M M", "C 2 M M", "C M 2 M", "A M 2 M", "A B M 2", "B M A 2", "B 2 C M", "C 2 M B",
    "C M 2 A", "A C 2 M", "A M A 2", "B B M 2", "B 2 M B", "C 2 C M", "C C 2 M", "A M 2 A", "A B A 2", "B B A 2",
    "B 2 C B", "C 2 C B", "C C 2 A", "A C 2 A", "F M M 2", "F 2 M M", "F M 2 M", "F D D 2", "F 2 D D", "F D 2 D",
    "I M M 2", "I 2 M M", "I M 2 M", "I B A 2", "I 2 C B", "I C 2 A", "I M A 2", "I B M 2", "I 2 M B", "I 2 C M",
    "I C 2 M", "I M 2 A", "P M M M", "P N N N", "P C C M", "P M A A", "P B M B", "P B A N", "P N C B", "P C N A",
    "P M M A", "P M M B", "P B M M", "P C M M", "P M C M", "P M A M", "P N N A", "P N N B", "P B N N", "P C N N",
    "P N C N", "P N A N", "P M N A", "P N M B", "P B M N", "P C N M", "P N C M", "P M A N", "P C C A", "P C C B",
    "P B A A", "P C A A", "P B C B", "P B A B", "P B A M", "P M C B", "P C M A", "P C C N", "P N A A", "P B N B",
    "P B C M", "P C A M", "P M C A", "P M A B", "P B M A", "P C M B", "P N N M", "P M N N", "P N M N", "P M M N",
    "P N M M", "P M N M", "P B C N", "P C A N", "P N C A", "P N A B", "P B N A", "P C N B", "P B C A", "P C A B",
    "P N M A", "P M N B", "P B N M", "P C M N", "P M C N", "P N A M", "C M C M", "C C M M", "A M M A", "A M A M",
    "B B M M", "B M M B", "C M C A", "C C M B", "A B M A", "A C A M", "B B C M", "B M A B", "C M M M", "A M M M",
    "B M M M", "C C C M", "A M A A", "B B M B", "C M M A", "C M M B", "A B M M", "A C M M", "B M C M", "B M A M",
    "C C C A", "C C C B", "A B A A", "A C A A", "B B C B", "B B A B", "F M M M", "F D D D", "I M M M", "I B A M",
    "I M C B", "I C M A", "I B C A", "I C A B", "I M M A", "I M M B", "I B M M", "I C M M", "I M C M", "I M A M",
    "P 4", "P 41", "P 42", "P 43", "I 4", "I 41", "P -4", "I -4", "P 4/M", "P 42/M", "P 4/N", "P 42/N", "I 4/M",
    "I 41/A", "P 4 2 2", "P 4 21 2", "P 41 2 2", "P 41 21 2", "P 42 2 2", "P 42 21 2", "P 43 2 2", "P 43 21 2",
    "I 4 2 2", "I 41 2 2", "P 4 M M", "P 4 B M", "P 42 C M", "P 42 N M", "P 4 C C", "P 4 N C", "P 42 M C", "P 42 B C",
    "I 4 M M", "I 4 C M", "I 41 M D", "I 41 C D", "P -4 2 M", "P -4 2 C", "P -4 21 M", "P -4 21 C", "P -4 M 2",
    "P -4 C 2", "P -4 B 2", "P -4 N 2", "I -4 M 2", "I -4 C 2", "I -4 2 M", "I -4 2 D", "P 4/M M M", "P 4/M C C",
    "P 4/N B M", "P 4/N N C", "P 4/M B M", "P 4/M N C", "P 4/N M M", "P 4/N C C", "P 42/M M C", "P 42/M C M",
    "P 42/N B C", "P 42/N N M", "P 42/M B C", "P 42/M N M", "P 42/N M C", "P 42/N C M", "I 4/M M M", "I 4/M C M",
    "I 41/A M D", "I 41/A C D", "P 3", "P 31", "P 32", "R 3", "R 3 R", "P -3", "R -3", "R -3 R", "P 3 1 2", "P 3 2 1",
    "P 31 1 2", "P 31 2 1", "P 32 1 2", "P 32 2 1", "R 3 2", "R 3 2 R", "P 3 M 1", "P 3 1 M", "P 3 C 1", "P 3 1 C",
    "R 3 M", "R 3 M R", "R 3 C", "R 3 C R", "P -3 1 M", "P -3 1 C", "P -3 M 1", "P -3 C 1", "R -3 M", "R -3 M R",
    "R -3 C", "R -3 C R", "P 6", "P 61", "P 65", "P 62", "P 64", "P 63", "P -6", "P 6/M", "P 63/M", "P 6 2 2",
    "P 61 2 2", "P 65 2 2", "P 62 2 2", "P 64 2 2", "P 63 2 2", "P 6 M M", "P 6 C C", "P 63 C M", "P 63 M C",
    "P -6 M 2", "P -6 C 2", "P -6 2 M", "P -6 2 C", "P 6/M M M", "P 6/M C C", "P 63/M C M", "P 63/M M C", "P 2 3",
    "F 2 3", "I 2 3", "P 21 3", "I 21 3", "P M -3", "P N -3", "F M -3", "F D -3", "I M -3", "P A -3", "I A -3",
    "P 4 3 2", "P 42 3 2", "F 4 3 2", "F 41 3 2", "I 4 3 2", "P 43 3 2", "P 41 3 2", "I 41 3 2", "P -4 3 M",
    "F -4 3 M", "I -4 3 M", "P -4 3 N", "F -4 3 C", "I -4 3 D", "P M -3 M", "P N -3 N", "P M -3 N", "P N -3 M",
    "F M -3 M", "F M -3 C", "F D -3 M", "F D -3 C", "I M -3 M", "I A -3 D",
};

}  // namespace

std::span<const std::string_view> SettingSymbols() { return kSettingSymbols; }

}  // namespace torval

/*
 * Checks how the text of a space group symbol is read into generator codes, a Laue code, a unique
 * axis and a status. ParseSpaceGroupSymbol leaves its result in the shared library state, so tests
 * that compare that state reset it before each symbol. InterpretSymbol takes a mode and a reporter
 * and writes the codes into a list owned by the caller, which lets the tests see refusal reasons
 * and skipped characters. The remaining tests run a large set of combinations through parsing and
 * expansion, and check the rewriting of a symbol before it is read.
 */
#include "spacegroup/symbol_interpreter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "spacegroup/library_state.h"
#include "spacegroup/operator_generation.h"

namespace torval {
namespace {

struct InterpretCase {
  const char* symbol;
  int laue;
  // In these rows 1, 2 or 3 is the a, b or c axis of a monoclinic symbol, and 0 goes with the
  // other systems. Refused symbols, in the tests further down, give 4.
  int axis;
  const char* codes;  // hexadecimal, comma-separated, closing 0 left out
};

std::vector<int> ParseCodes(const std::string& text) {
  std::vector<int> codes;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    // An item of blanks alone is passed over because std::stoi throws when it finds no digits.
    // Blanks before a digit are harmless, so "342, 260" gives 0x342 and 0x260.
    if (item.find_first_not_of(' ') == std::string::npos) continue;
    codes.push_back(std::stoi(item, nullptr, 16));
  }
  return codes;
}

// Stops at the first 0, so codes left behind it are not listed. The slot number is tested before
// the slot is read, which keeps a list without a closing 0 within bounds.
std::vector<int> ListedCodes(const GeneratorList& g) {
  std::vector<int> codes;
  for (int s = 1; s <= kGeneratorSlots && g[static_cast<std::size_t>(s)] != 0; ++s) codes.push_back(g[static_cast<std::size_t>(s)]);
  return codes;
}

SymbolText Symbol(const char* text) {
  SymbolText s;
  s.AssignCut(text);
  return s;
}

// Interpretations of representative symbols, worked out by hand from the interpretation rules.
const InterpretCase kInterpretCases[] = {
{"P 1", 1, 0, ""},
{"P -1", 1, 0, "122"},
{"C -1", 1, 0, "44, 122"},
{"P 2", 2, 2, "102"},
{"P M", 2, 2, "20"},
{"P 21/C", 2, 2, "342, 260"},
{"C 2/C", 2, 2, "44, 302, 220"},
{"P 1 21/C 1", 2, 2, "342, 260"},
{"P 21/C 1 1", 2, 1, "324, 206"},
{"P 1 1 21/B", 2, 3, "262, 340"},
{"B 1 1 2/B", 2, 3, "204, 62, 140"},
{"I 2/A", 2, 2, "244, 106, 24"},
{"P 21/N", 2, 2, "346, 264"},
{"P 2 2 2", 3, 0, "120, 102"},
{"P 21 21 21", 3, 0, "164, 342"},
{"C 2 2 21", 3, 0, "44, 120, 302"},
{"P N A 21", 3, 0, "246, 64"},
{"A B A 2", 3, 0, "240, 46, 64"},
{"P M M M", 3, 0, "2, 20, 100"},
{"P B C A", 3, 0, "46, 260, 304"},
{"P N M A", 3, 0, "246, 60, 304"},
{"C M C A", 3, 0, "44, 2, 260, 304"},
{"F D D D", 3, 0, "240, 204, 482, 428, 188"},
{"I B A M", 3, 0, "244, 46, 64, 100"},
{"P 41", 4, 0, "413, 222"},
{"I 41", 4, 0, "244, 453, 22"},
{"P -4", 4, 0, "113, 22"},
{"P 4/N", 4, 0, "17, 66, 144"},
{"P 42/N", 4, 0, "253, 66, 144"},
{"I 41/A", 4, 0, "244, 49F, 226, 304"},
{"P 41 21 2", 5, 0, "457, 222, 111"},
{"P 4 M M", 5, 0, "13, 22, 2"},
{"P -4 21 C", 5, 0, "113, 22, 346"},
{"I -4 2 D", 5, 0, "244, 113, 22, 451"},
{"P 4/N B M", 5, 0, "17, 66, 144, 42"},
{"P 42/N C M", 5, 0, "217, 66, 144, 206"},
{"I 41/A M D", 5, 0, "244, 69F, 226, 304, 2"},
{"R -3 R", 6, 0, "4000, 122"},
{"R 3 2 R", 7, 0, "4000, 133"},
{"R -3 C R", 7, 0, "4000, 122, 255"},
{"R 3", 8, 0, "2000, 2004"},
{"R -3 H", 8, 0, "2000, 2004, 122"},
{"P 31", 8, 0, "2008"},
{"R -3 C", 9, 0, "2000, 2004, 122, 233"},
{"P 32 2 1", 9, 0, "200C, 111"},
{"P -3 M 1", 9, 0, "2004, 122, 33"},
{"P 31 1 2", 10, 0, "2008, 1133"},
{"P -3 1 C", 10, 0, "2004, 122, 211"},
{"P -6", 11, 0, "2004, 100"},
{"P 63/M", 11, 0, "2004, 222, 300"},
{"P 61 2 2", 12, 0, "2008, 911, 222"},
{"P 65 2 2", 12, 0, "200C, 1111, 222"},
{"P -6 C 2", 12, 0, "2004, 300, 233"},
{"P 6/M C C", 12, 0, "2004, 22, 100, 233"},
{"P 63/M M C", 12, 0, "2004, 222, 300, 33"},
{"P 21 3", 13, 0, "4000, 164, 342"},
{"P M -3", 13, 0, "4000, 100, 2, 20"},
{"I A -3", 13, 0, "244, 4000, 304, 46, 260"},
{"F D -3", 13, 0, "240, 204, 4000, 482, 428, 188"},
{"P 41 3 2", 14, 0, "4000, 4DB, 164, 342"},
{"F 41 3 2", 14, 0, "240, 204, 4000, 49B, 164, 342"},
{"P -4 3 N", 14, 0, "4000, 120, 102, 255"},
{"I -4 3 D", 14, 0, "244, 4000, 164, 342, 499"},
{"P M -3 N", 14, 0, "4000, 100, 2, 20, 255"},
{"F D -3 M", 14, 0, "240, 204, 4000, 482, 428, 188, 11"},
{"I A -3 D", 14, 0, "244, 4000, 304, 46, 260, 499"},
};

TEST(SymbolInterpreter, RepresentativeSymbols) {
  for (const InterpretCase& c : kInterpretCases) {
    // Without the reset, values left by the previous symbol could pass for the result of this one.
    ResetSpaceGroupLibrary();
    SymbolText symbol = Symbol(c.symbol);
    int status = 0;
    ParseSpaceGroupSymbol(symbol, status);
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_library_symbol_symmetry.laue_code, c.laue);
    EXPECT_EQ(g_library_symbol_symmetry.unique_axis, c.axis);
    EXPECT_EQ(ListedCodes(g_library_symbol_symmetry.generators), ParseCodes(c.codes));
  }
}

}  // namespace
}  // namespace torval

namespace torval {
namespace {

// Keeps what the interpreter reports, in the order of the calls. The reasons are stored as strings
// of their own, so they do not depend on how long the text behind the string_view lives.
class Recorder final : public SymbolReporter {
 public:
  void UnknownCharacter(char c) override { unknown += c; }
  void CentreNotAtOrigin() override { ++centres; }
  void Refused(std::string_view reason) override { reasons.emplace_back(reason); }
  std::string unknown;
  int centres = 0;
  std::vector<std::string> reasons;
};

struct Outcome {
  int status;
  int laue;
  int axis;
  std::string symbol_after;
  std::vector<std::string> reasons;
};

// Runs one symbol in the given mode. The caller passes in the recorder and the list, so it can
// look at both afterwards; since the recorder adds to what it holds, each run needs a new one.
Outcome Interpret(const char* text, InterpreterMode mode, Recorder& rec, GeneratorList& g) {
  SymbolText symbol = Symbol(text);
  SymbolInterpretation result;
  // Must be set before the call, as the codes are delivered through this pointer into the caller's
  // list.
  result.generators = &g;
  const int status = InterpretSymbol(symbol, mode, rec, result);
  return {status, result.laue_code, result.unique_axis, symbol.Str(), rec.reasons};
}

TEST(SymbolInterpreter, ReadingTheSymbol) {
  struct Case {
    const char* symbol;
    int status;
    int laue;
    int axis;
    const char* codes;
  };
  // Status 1 goes with an unknown character and leaves both codes 0; status 2 is a refusal and
  // goes with axis 4. A refused symbol can still carry a Laue code, as "P 21/" gives 2 and "P 421/
  // 2 2" gives 5, so the status decides whether the rest may be used.
  const Case cases[] = {
      {"p 21/c", 0, 2, 2, "342, 260"},
      {"  P  21/C", 0, 2, 2, "342, 260"},
      {"P 4/MMM", 2, 0, 4, ""},         // fields 4/MM and M: two axis fields without a 3
      {"P 2 2              2", 0, 3, 0, "120, 102"},  // a run of blanks is one separator
      {"P 21/C             1", 2, 0, 4, ""},              // read as P 21/C 1
      {"P 2 2 2 X", 2, 0, 4, ""},                         // text after the fourth field
      {"P 2 2 X", 1, 0, 0, ""},
      {"E 1", 1, 0, 0, ""},
      {"H 3", 2, 0, 4, ""},
      {"P 4 2", 2, 0, 4, ""},
      {"P 3 2 2", 2, 0, 4, ""},
      {"P 1 1 1", 2, 0, 4, ""},
      {"P 2 M", 2, 0, 4, ""},
      {"P 21/", 2, 2, 4, ""},
      {"P 2/", 2, 2, 4, ""},
      {"P 421/ 2 2", 2, 5, 4, ""},
      {"P", 2, 0, 4, ""},
      {"", 2, 0, 4, ""},
      {"P 4B", 0, 4, 0, "113, 22"},
      {"P 2/M", 0, 2, 2, "102, 20"},
      {"P 21/F", 0, 2, 2, "146, 64"},  // F acts as A
      {"P 21/A", 0, 2, 2, "146, 64"},
      {"P 2/M 1 1", 0, 2, 1, "120, 2"},
      {"P 1 2/M 1", 0, 2, 2, "102, 20"},
      {"P 1 1 2/M", 0, 2, 3, "22, 100"},
      {"R 3 H", 0, 8, 0, "2000, 2004"},
      {"R 3 R", 0, 6, 0, "4000"},
      {"R -3 M", 0, 9, 0, "2000, 2004, 122, 33"},
      {"R -3 M R", 0, 7, 0, "4000, 122, 11"},
      {"R 3 2 R", 0, 7, 0, "4000, 133"},
      {"P 6/M C C", 0, 12, 0, "2004, 22, 100, 233"},
      {"P 31 2 1", 0, 9, 0, "2008, 111"},
      {"P 4 2 2", 0, 5, 0, "13, 22, 102"},
      {"P 4 21 2", 0, 5, 0, "57, 22, 111"},  // the final dependency check removes 0x124
      {"P 4/M 2/M 2/M", 0, 5, 0, "13, 22, 100, 2"},  // read as P 4/M M M
      {"P 21/B 21/C 2/M", 0, 3, 0, "42, 260, 300"},  // read as P B C M
      {"P 21 2 2", 0, 3, 0, "124, 102"},              // tabulated: the 21 along a at y = z = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    ResetSpaceGroupLibrary();
    SymbolText symbol = Symbol(c.symbol);
    int status = 0;
    ParseSpaceGroupSymbol(symbol, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(g_library_symbol_symmetry.laue_code, c.laue);
    EXPECT_EQ(g_library_symbol_symmetry.unique_axis, c.axis);
    // The empty code texts of the refused rows are placeholders and say nothing about the list
    // after a refusal.
    if (status == 0) {
      EXPECT_EQ(ListedCodes(g_library_symbol_symmetry.generators), ParseCodes(c.codes));
    }
  }
}

TEST(SymbolInterpreter, LeftoverSlotsAfterTheClosingZero) {
  ResetSpaceGroupLibrary();
  SymbolText symbol = Symbol("P 4 2 2");
  int status = 0;
  ParseSpaceGroupSymbol(symbol, status);
  // The symbol has the three codes 13, 22 and 102, so slot 4 closes the list. Slot 5 is not 0,
  // which is why a reader must stop at the first 0 and not collect all slots that are filled.
  EXPECT_EQ(g_library_symbol_symmetry.generators[4], 0);
  EXPECT_NE(g_library_symbol_symmetry.generators[5], 0);
}

TEST(SymbolInterpreter, RefusedInputsWithTheirReasons) {
  struct Case {
    const char* symbol;
    std::string_view reason;
  };
  const Case cases[] = {
      {"P4/MMM", kReasonNoBlankAfterLattice},       {"Pm-3m", kReasonNoBlankAfterLattice},
      {"P21/c", kReasonNoBlankAfterLattice},        {"R 4", kReasonRhombohedralNeedsThreefold},
      {"R 2/M", kReasonRhombohedralNeedsThreefold}, {"P 2/2", kReasonAxisAfterSlash},
      {"P 4/4", kReasonAxisAfterSlash},             {"P 6/6", kReasonAxisAfterSlash},
      {"P 4 R 2", kReasonNoDiagonalTwofold},        {"P 2 D 2/M", kReasonGeneratorOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    // Both modes must refuse these symbols alike; they differ only in how they treat unknown
    // characters, which is tested separately.
    for (const InterpreterMode mode : {InterpreterMode::kLibrary, InterpreterMode::kEngine}) {
      Recorder rec;
      GeneratorList g{};
      const Outcome o = Interpret(c.symbol, mode, rec, g);
      EXPECT_EQ(o.status, kSymbolRejected);
      EXPECT_EQ(o.axis, 4);
      // Comparing the whole vector also requires that the reason is given exactly once.
      EXPECT_EQ(o.reasons, std::vector<std::string>{std::string(c.reason)});
    }
  }
}

// Refusals that guard against a silently wrong group, the same in both modes: an origin choice
// or other text after the fields, generators that make no group, and a Laue class of the
// operators that differs from the one the text names (P M -3 1 gives the m-3 operators).
TEST(SymbolInterpreter, RefusedRatherThanAnotherGroup) {
  struct Case {
    const char* symbol;
    std::string_view reason;
  };
  // The glide rows turn on direction. In "P 21/B" the plane is normal to b, so a glide along b is
  // no glide of that plane, while "P 1 1 21/B" is accepted above because its plane is normal to c.
  // "P M B M" fails the same way in its second field.
  const Case cases[] = {
      {"P N N N :1", kReasonOriginChoice},  {"P N N N:2", kReasonOriginChoice},
      {"F D -3 M :1", kReasonOriginChoice}, {"P N -3 N ORIGIN 1", kReasonOriginChoice},
      {"P 4/N B M 1", kReasonOriginChoice}, {"P N -3:1", kReasonOriginChoice},
      {"C 3", kReasonNotAGroup},            {"A 2 3", kReasonNotAGroup},
      {"P M -3 1", kReasonLaueClass},       {"R -3 21/C 21/M", kReasonNotAGroup},
      {"P 21/B", kReasonGlideAlongNormal},  {"P M B M", kReasonGlideAlongNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    for (const InterpreterMode mode : {InterpreterMode::kLibrary, InterpreterMode::kEngine}) {
      Recorder rec;
      GeneratorList g{};
      const Outcome o = Interpret(c.symbol, mode, rec, g);
      EXPECT_EQ(o.status, kSymbolRejected);
      EXPECT_EQ(o.axis, 4);
      EXPECT_EQ(o.reasons, std::vector<std::string>{std::string(c.reason)});
    }
  }
}

TEST(SymbolInterpreter, EngineModeSkipsUnknownCharacters) {
  struct Case {
    const char* symbol;
    const char* skipped;
    int status;
    int laue;
    int axis;
    const char* codes;
  };
  // A skipped character is reported and the reading goes on, so "P E21/C" gives the codes of "P
  // 21/C". What remains must still be a symbol: "X 1" loses its lattice letter and is refused.
  const Case cases[] = {
      {"P 21/C*", "*", 0, 2, 2, "342, 260"},
      {"P 21/C", "", 0, 2, 2, "342, 260"},
      {"X 1", "X", 2, 0, 4, ""},
      {"P", "", 2, 0, 4, ""},
      {"", "", 2, 0, 4, ""},
      {"P 2 2 X", "X", 2, 0, 4, ""},  // two fields: P 2 2 without its third axis
      {"P E21/C", "E", 0, 2, 2, "342, 260"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    Recorder rec;
    GeneratorList g{};
    const Outcome o = Interpret(c.symbol, InterpreterMode::kEngine, rec, g);
    EXPECT_EQ(rec.unknown, c.skipped);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.laue, c.laue);
    EXPECT_EQ(o.axis, c.axis);
    if (o.status == 0) {
      EXPECT_EQ(ListedCodes(g), ParseCodes(c.codes));
    }
  }
  // The library stops at the first such character.
  Recorder rec;
  GeneratorList g{};
  // A marker that is no result of this symbol: finding it again shows that the list is not touched
  // when the library stops at a character.
  g[1] = 77;
  const Outcome o = Interpret("P 21/C*", InterpreterMode::kLibrary, rec, g);
  EXPECT_EQ(o.status, kSymbolBadCharacter);
  EXPECT_EQ(o.laue, 0);
  EXPECT_EQ(o.axis, 0);
  EXPECT_EQ(g[1], 77);
  // In library mode the character shows only in the status and is not passed to the reporter.
  EXPECT_EQ(rec.unknown, "");
}

// Every combination of a lattice letter and up to three fields drawn from the elements of the
// notation (and some malformed ones) ends with a result or a rejection.
TEST(SymbolInterpreter, EveryCombinationEnds) {
  const char* lattices[] = {"P", "C", "I", "F", "R"};
  const char* fields[] = {"1", "-1", "2", "21", "3", "-3", "31", "4", "42", "-4", "6", "63", "-6", "M", "N", "C",
                          "D", "2/M", "21/C", "4/M", "41/A", "6/M", "R", "H", "2/2", "4/-", "-", "5", "/"};
  int ended = 0;
  for (const char* l : lattices) {
    for (const char* a : fields) {
      for (const char* b : fields) {
        // The third field brings its own leading blank, so the empty string leaves a symbol of two
        // fields.
        for (const char* c : {"", " 2", " M", " C", " 1", " D"}) {
          const std::string text = std::string(l) + " " + a + " " + b + c;
          SymbolText symbol = Symbol(text.c_str());
          int status = 0;
          ParseSpaceGroupSymbol(symbol, status);
          // Only these statuses are followed by a look at the list. Nothing is reset in this loop,
          // so after another status the shared state may still hold codes of an earlier symbol.
          if (status == 0 || status == 3) {
            const auto& gen = g_library_symbol_symmetry.generators;
            int n = 0;
            while (n < kGeneratorSlots && gen[static_cast<std::size_t>(n + 1)] != 0) ++n;
            // If no 0 closed the list, the count would run up to kGeneratorSlots and fail here.
            ASSERT_LT(n, kGeneratorSlots) << text;
            int generation = 0;
            // The status is not compared, since the point is only that the expansion comes to an
            // end for whatever list was read.
            ExpandGeneratorsToOperators(generation);
          }
          ++ended;
        }
      }
    }
  }
  // Five lattices, 29 x 29 pairs of fields and six endings make 25230 symbols. The factors must
  // follow any change to the arrays above.
  EXPECT_EQ(ended, 5 * 29 * 29 * 6);
}

TEST(SymbolNormaliser, CubicMinusAndUpperCase) {
  // Only the bar of the first -3 goes: "P N -3 -3" keeps the second. The 3 has to be a field of
  // its own, so "PM-3M" stays as it is. Runs of blanks shrink to one and a leading blank
  // disappears.
  const std::pair<const char*, const char*> cases[] = {
      {"f d -3 m", "F D 3 M"}, {"p 21/c", "P 21/C"},   {"P M -3 M", "P M 3 M"}, {"F D -3 C", "F D 3 C"},
      {"I A -3 D", "I A 3 D"}, {"P N -3 -3", "P N 3 -3"}, {"PM-3M", "PM-3M"}, {" P M -3 M", "P M 3 M"},
      {"P 4/M -3 2/M", "P 4/M 3 2/M"}, {"F  M  -3  M", "F M 3 M"}, {"P 21/A -3", "P 21/A 3"},
      {"P 2 -3", "P 2 -3"},  // no plane before it: the bar would be lost
  };
  for (const auto& [in, out] : cases) {
    SymbolText s = Symbol(in);
    NormalizeSpaceGroupSymbol(s);
    EXPECT_EQ(s.Str(), out);
  }
}

}  // namespace
}  // namespace torval

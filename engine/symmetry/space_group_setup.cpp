/*
 * Normalises a space-group symbol, has it interpreted and stores the Laue code, unique axis and
 * generators in g_current_phase_symmetry. A reporter object turns the interpreter's callbacks into
 * listing and console lines and collects skipped characters, from which the returned text is
 * built.
 */
#include "engine/symmetry/space_group_setup.h"

#include <string>

#include "console/console.h"
#include "engine/listing.h"
#include "engine/state.h"
#include "spacegroup/library_state.h"
#include "spacegroup/symbol_interpreter.h"

namespace torval {
namespace {

// The engine's reports: listing lines, and a console warning for a skipped character.
class EngineSymbolReporter final : public SymbolReporter {
 public:
  void UnknownCharacter(char c) override {
    WriteConsoleText(" *** WARNING  UNINTERPRETED SPACE GROUP SYMBOL ");
    WriteConsoleLine(std::string_view(&c, 1));
    passed_over.push_back(c);
  }
  void CentreNotAtOrigin() override { WriteListingLine(" A CENTER IS PRESENT, BUT NOT AT 0,0,0"); }
  void Refused(std::string_view reason) override { WriteListingLine(" " + std::string(reason)); }

  // Repeats are kept, in the order in which they were reported.
  std::string passed_over;
};

void ListSymbol(const SymbolText& symbol) {
  WriteListingLine(" THE SPACE GROUP IS " + std::string(symbol.View()));
}

}  // namespace

PassedOverCharacters InterpretSpaceGroupSymbol(SymbolText& symbol) {
  CurrentPhaseSymmetry& ps = g_current_phase_symmetry;
  ListSymbol(symbol);
  NormalizeSpaceGroupSymbol(symbol);
  ListSymbol(symbol);
  // Cleared first so that no values of an earlier phase remain during interpretation.
  ps.laue_code = 0;
  ps.unique_axis = 0;
  EngineSymbolReporter reporter;
  SymbolInterpretation result;
  // The interpreter is handed the shared generator list itself, not a copy.
  result.generators = &ps.generators;
  const int status = InterpretSymbol(symbol, InterpreterMode::kEngine, reporter, result);
  ps.laue_code = result.laue_code;
  ps.unique_axis = result.unique_axis;
  if (status == kSymbolRejected) {
    WriteListingLine(" ***** DID YOU TYPE THIS RECORD CORRECTLY?");
    WriteListingLine("       ERRORS OF SOME SORT WERE DETECTED.");
    WriteListingLine("       THE RECORD WAS READ AS: " + std::string(symbol.View()));
    // Must follow the assignment from result, which would otherwise overwrite the rejection mark.
    ps.unique_axis = 4;
  }
  PassedOverCharacters passed{reporter.passed_over, {}};
  std::string kept(symbol.View());
  // Every occurrence of a skipped character goes, so the remainder is normalised again.
  std::erase_if(kept, [&](char c) { return passed.characters.find(c) != std::string::npos; });
  passed.read_as.Assign(kept);
  NormalizeSpaceGroupSymbol(passed.read_as);
  return passed;
}

}  // namespace torval

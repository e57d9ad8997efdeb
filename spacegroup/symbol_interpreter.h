// The Hermann-Mauguin symbol interpreter: a space-group symbol (lattice letter and up to three
// axis fields separated by blanks, such as P 21/C or I 41/A M D) becomes a Laue code, a
// monoclinic unique axis and a short list of generator codes.
//
// A full symbol of a centrosymmetric group is read as its short symbol; a few orthorhombic
// settings take tabulated generators (setting_corrections.h); generators that add nothing are
// dropped; and a symbol is refused when its generators make no group, when the operators' Laue
// class is not the one the text names, or when text (an origin choice) follows its fields.
//
// One interpreter serves two users. The library (mode kLibrary) stops at a character outside
// the symbol alphabet with status 1; the engine (mode kEngine) reports such a character and
// skips it. Both get the same results for every symbol made of the alphabet, and both are
// told of refusals and of an inversion generator with a translation through a SymbolReporter.
#pragma once

#include <string_view>

#include "records/fixed_text.h"
#include "spacegroup/library_state.h"

namespace torval {

// Interpreter status.
constexpr int kSymbolOk = 0;
constexpr int kSymbolBadCharacter = 1;  // a character outside the alphabet (library mode)
constexpr int kSymbolRejected = 2;      // the symbol is refused
constexpr int kSymbolCentreOffOrigin = 3;  // an inversion generator carries a translation

// Laue codes of the interpreter.
enum LaueCode : int {
  kLaueTriclinic = 1,     // -1
  kLaueMonoclinic = 2,    // 2/m
  kLaueOrthorhombic = 3,  // mmm
  kLaueTetragonalLow = 4,   // 4/m
  kLaueTetragonalHigh = 5,  // 4/mmm
  kLaueRhombohedralLow = 6,   // -3, rhombohedral axes
  kLaueRhombohedralHigh = 7,  // -3m, rhombohedral axes
  kLaueTrigonalLow = 8,   // -3, hexagonal axes
  kLaueTrigonal3m1 = 9,   // -3m1
  kLaueTrigonal31m = 10,  // -31m
  kLaueHexagonalLow = 11,   // 6/m
  kLaueHexagonalHigh = 12,  // 6/mmm
  kLaueCubicLow = 13,   // m-3
  kLaueCubicHigh = 14,  // m-3m
};

enum class InterpreterMode { kLibrary, kEngine };

// Receives what the interpreter has to say; every method does nothing by default.
class SymbolReporter {
 public:
  virtual ~SymbolReporter() = default;
  // Engine mode: a character outside the alphabet, skipped.
  virtual void UnknownCharacter(char /*c*/) {}
  // An inversion generator carries a translation (once for each such generator).
  virtual void CentreNotAtOrigin() {}
  // A refusal that has its own explanation (the symbol is rejected with status 2 as well).
  virtual void Refused(std::string_view /*reason*/) {}
};

// The results of one interpretation.
struct SymbolInterpretation {
  int laue_code = 0;
  int unique_axis = 0;
  GeneratorList* generators = nullptr;  // written in place; slots after the 0 keep leftovers
};

// Normalises `symbol` in place and interprets it. Returns the status (0, 1 in library mode
// only, 2 or 3); `result` gets the Laue code, the unique axis (4 when rejected) and the
// generator codes, each of which adds to the group of the codes before it.
int InterpretSymbol(SymbolText& symbol, InterpreterMode mode, SymbolReporter& reporter,
                    SymbolInterpretation& result);

// The library's call: results into g_library_symbol_symmetry. `status` is set to 1, 2 or 3
// when that applies and never back to 0 (the caller clears it first).
void ParseSpaceGroupSymbol(SymbolText& symbol, int& status, SymbolReporter* reporter = nullptr);

// The reasons given to SymbolReporter::Refused.
inline constexpr std::string_view kReasonNoBlankAfterLattice =
    "Space group symbol needs a blank after its lattice letter";
inline constexpr std::string_view kReasonRhombohedralNeedsThreefold =
    "Space group symbol with lattice R needs 3 or -3 as its first axis";
inline constexpr std::string_view kReasonAxisAfterSlash =
    "Space group symbol has an axis after a slash";
inline constexpr std::string_view kReasonNoDiagonalTwofold =
    "Space group symbol has no defined twofold axis in its last field";
inline constexpr std::string_view kReasonTooManyGenerators =
    "Space group symbol needs too many generators";
inline constexpr std::string_view kReasonGeneratorOutOfRange =
    "Space group symbol gives a generator out of range";
inline constexpr std::string_view kReasonOriginChoice =
    "Space group symbol has text after its fields; origin choice 2 is used for centrosymmetric groups "
    "with two origins, and Change origin in the phase dialog converts coordinates from origin choice 1";
inline constexpr std::string_view kReasonGlideAlongNormal =
    "Space group symbol has a glide plane whose translation is along its normal";
inline constexpr std::string_view kReasonNotAGroup =
    "Space group symbol gives operators that do not form a group";
inline constexpr std::string_view kReasonLaueClass =
    "Space group symbol names another Laue class than its operators have";

}  // namespace torval

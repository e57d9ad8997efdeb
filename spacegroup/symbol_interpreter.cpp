/*
 * Turns a space-group symbol into a zero-terminated list of packed generator codes, with its Laue
 * code and unique axis. The symbol is split into a lattice field and axis fields, and a full
 * symbol is cut to its short form. Each axis field then adds finished codes or rows whose shifts
 * may still be open. The rows are packed behind the finished codes, and the origin step settles
 * the open shifts and drops generators that others imply. A tabulated setting may replace that
 * list, and the result must build a group of the Laue class read. The steps rewrite the field
 * table as they go, so their order matters.
 */
#include "spacegroup/symbol_interpreter.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "spacegroup/operator_generation.h"
#include "spacegroup/setting_corrections.h"

namespace torval {
namespace {

// Character codes: the position of a character in the alphabet. 0 marks an empty position.
constexpr std::string_view kAlphabet = " CBAPFIRMND123456-/H.";
// The numeric order carries meaning: HandleElement classes a character by its distance from kP,
// and tests such as At(2, 1) > kTwo pick out the higher axes. Reordering the alphabet would change
// both.
constexpr int kBlank = 1, kC = 2, kB = 3, kA = 4, kP = 5, kF = 6, kI = 7, kR = 8, kM = 9, kN = 10,
              kD = 11, kOne = 12, kTwo = 13, kThree = 14, kFour = 15, kFive = 16, kSix = 17,
              kMinus = 18, kSlash = 19, kH = 20;
constexpr int kBarMark = 3;        // left in position 2 of field 2 when a minus is absorbed
// Lies above every alphabet code, so no Begins test for a symbol character matches it, while it
// still compares greater than kTwo. It is no index into kAlphabet.
constexpr int kFourfoldDone = 30;  // field 2 mark after the fourfold adjustment

// An unknown character gives 0, which differs from a blank (1), so ReadFields can skip the one and
// close a field on the other.
int CharacterCode(char c) {
  const std::size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// One past the two-bit shift codes 0 to 3, so it must pass through Open0 before it is packed or
// looked up; an open shift counts as 0 until the origin step settles it.
constexpr int kOpen = 4;  // a row shift not yet fixed
constexpr int kMaxRows = 15;
// One slot is held back for the 0 that ends the list.
constexpr int kMaxCodes = kGeneratorSlots - 1;

// One operation whose translations may still be open: selectors as in the packed code (x: 0 x,
// 1 y, 2 -x, 3 -y; y: 0 y, 1 x, 2 -y, 3 -x; z: 0 z, 2 -z), shifts in the quarter coding of a
// generator code (0, 1/2, 1/4, 3/4) or open.
struct Row {
  int xsel = 0, ysel = 0, zsel = 0;
  int xs = 0, ys = 0, zs = 0;
};

// In the rows below, a plane is open along its normal and an axis along the directions across it,
// because moving the origin changes those shifts. The element handlers overwrite the shifts that
// the symbol itself fixes.
constexpr Row kNormalToA{2, 0, 0, kOpen, 0, 0};
constexpr Row kNormalToB{0, 2, 0, 0, kOpen, 0};
constexpr Row kNormalToC{0, 0, 2, 0, 0, kOpen};
constexpr Row kMirrorMinusYX{3, 3, 0, kOpen, kOpen, 0};  // (-y, -x, z)
constexpr Row kMirrorYX{1, 1, 0, kOpen, kOpen, 0};       // (y, x, z)
constexpr Row kTwofoldA{0, 2, 2, 0, kOpen, kOpen};
constexpr Row kTwofoldB{2, 0, 2, kOpen, 0, kOpen};
constexpr Row kTwofoldC{2, 2, 0, kOpen, kOpen, 0};
constexpr Row kTwofoldYX{1, 1, 2, 0, 0, kOpen};                // (y, x, -z)
constexpr Row kTwofoldMinusYX{3, 3, 2, kOpen, kOpen, kOpen};   // (-y, -x, -z)
constexpr Row kInversion{2, 2, 2, kOpen, kOpen, kOpen};

int Open0(int shift) { return shift == kOpen ? 0 : shift; }

// Bit layout: x selector 0-1, x shift 2-3, y selector 4-5, y shift 6-7, z sign 8, z shift 9-10. A
// twofold screw along b, (-x, y+1/2, -z), packs as 2 + 64 + 256 = 0x142.
int PackRow(const Row& r) {
  return r.xsel + 16 * r.ysel + 128 * r.zsel + 4 * Open0(r.xs) + 64 * Open0(r.ys) + 512 * Open0(r.zs);
}

Row SwapXY(Row r) {
  std::swap(r.xsel, r.ysel);
  std::swap(r.xs, r.ys);
  return r;
}

// Quarters of a shift code (0, 1/2, 1/4, 3/4 -> 0, 2, 1, 3 quarters); the same table turns
// quarters back into a code.
constexpr std::array<int, 4> kQuarterTable{0, 2, 1, 3};
int Quarters(int shift) { return kQuarterTable[static_cast<std::size_t>(Open0(shift) & 3)]; }
int CodeOfQuarters(int q) { return kQuarterTable[static_cast<std::size_t>(q & 3)]; }
// The code of -q quarters.
int MinusCode(int q) { return CodeOfQuarters((4 - (q & 3)) & 3); }

struct Quarter3 {
  int x = 0, y = 0, z = 0;
  bool Zero() const { return x == 0 && y == 0 && z == 0; }
};

// Keeps the selector bits and drops the shifts. For the combinations tested here, the exclusive or
// of keys stands for the rotation of the product: twofold c (0x022) with mirror c (0x100) gives
// 0x122, the inversion, and the twofolds along a, b and c (0x120, 0x102, 0x022) give 0, the
// identity.
constexpr int kKeyMask = 0x133;
constexpr int kInversionKey = 0x122;
int Key(int code) { return code & kKeyMask; }

// Accepts the five threefold and rhombohedral codes as they stand. Otherwise the code must lie in
// 1..0x1FFF, its thirds field must not be 3, and thirds and quarters along z may not both be set,
// as in 0x1133 with thirds 2 and quarters 0.
bool ValidCodeKind(int code) {
  if (code == 0x2000 || code == 0x2004 || code == 0x2008 || code == 0x200C || code == 0x4000) return true;
  if (code < 1 || code > 0x1FFF) return false;
  const int thirds = (code >> 11) & 3;
  const int quarters = (code >> 9) & 3;
  return thirds != 3 && (thirds == 0 || quarters == 0);
}

class Interpreter {
 public:
  // result.generators is dereferenced here, so the caller must set it first, and the list must
  // outlive the interpreter because codes are written straight into it.
  Interpreter(InterpreterMode mode, SymbolReporter& reporter, SymbolInterpretation& result)
      : mode_(mode), reporter_(reporter), result_(result), gen_(*result.generators) {}

  int Run(SymbolText& symbol);

 private:
  // Field table access (1-based field and position).
  int& At(int f, int p) { return fields_[static_cast<std::size_t>(f)][static_cast<std::size_t>(p)]; }
  bool Begins(int f, int code) { return At(f, 1) == code; }
  int Lattice() { return At(1, 1); }

  // Returns false so that callers can write return Reject(). A unique axis of 4 marks the
  // rejection, since real axes are 1 to 3.
  bool Reject() {
    status_ = kSymbolRejected;
    result_.unique_axis = 4;
    return false;
  }
  bool Refuse(std::string_view reason) {
    reporter_.Refused(reason);
    return Reject();
  }

  bool ReadFields(SymbolText& symbol);
  void ShortenFullSymbol();
  std::string FieldText();
  void CheckGroup();
  bool SetLaueCode();
  bool ReadAxisFields();
  bool HandleElement(int f, int p, int depth);
  bool AddRow(const Row& r);
  bool AddCode(int code);
  bool SlashContinuation(int f, int depth);
  void AddReflection(int f, int g);
  void AdjustFieldTwoReflection(int g);

  // Origin step.
  bool PlaceOrigin();
  // Valid only for slots from first_ on; slots before it hold lattice and threefold codes, which
  // have no row.
  Row& RowOf(int slot) { return rows_[static_cast<std::size_t>(slot - first_ + 1)]; }
  int& Code(int slot) { return gen_[static_cast<std::size_t>(slot)]; }
  // Reads the shifts as the symbol gave them, open ones as 0; after CloseRow it yields zeros.
  // CodeQuarters reads the packed code instead, which also holds what the origin step has added.
  Quarter3 RowQuarters(int slot) {
    const Row& r = RowOf(slot);
    return {Quarters(r.xs), Quarters(r.ys), Quarters(r.zs)};
  }
  Quarter3 CodeQuarters(int slot) {
    const int c = Code(slot);
    return {Quarters((c >> 2) & 3), Quarters((c >> 6) & 3), Quarters((c >> 9) & 3)};
  }
  // Adds minus q quarters to an open shift so that the sum it came from cancels; shifts fixed by
  // the symbol stay. A sum of 1 quarter adds code 3 (3/4), a sum of 2 adds code 1 (1/2).
  void GiveOpenX(int slot, int q) {
    if (q != 0 && RowOf(slot).xs == kOpen) Code(slot) += MinusCode(q) * 4;
  }
  void GiveOpenY(int slot, int q) {
    if (q != 0 && RowOf(slot).ys == kOpen) Code(slot) += MinusCode(q) * 64;
  }
  void GiveOpenZ(int slot, int q) {
    if (q != 0 && RowOf(slot).zs == kOpen) Code(slot) += MinusCode(q) * 512;
  }
  // Marks the shifts as settled: the code keeps its translation, but the row no longer accepts
  // additions and contributes 0 to later row sums.
  void CloseRow(int slot) {
    Row& r = RowOf(slot);
    r.xs = r.ys = r.zs = 0;
  }
  void RemoveGenerator(int g);
  void InversionTriple(int i, int j, int k, Quarter3 s);
  bool DependentTriple(int i, int j, int k, Quarter3 s, Quarter3 qgi, Quarter3 qgj);
  void RuleTwo(int i, int j, int k, Quarter3 s);
  void RuleX(int i, int j, int k);
  bool CheckFinalCodes();

  InterpreterMode mode_;
  SymbolReporter& reporter_;
  SymbolInterpretation& result_;
  GeneratorList& gen_;
  int status_ = kSymbolOk;
  // Index 0 is unused in both directions, and a 0 after the last character marks the end of a
  // field. Later steps overwrite entries, so after ReadFields this is working state and not the
  // symbol's text.
  std::array<std::array<int, 5>, 5> fields_{};
  int field_count_ = 0;
  bool rhombohedral_axes_ = false;
  std::array<Row, kMaxRows + 1> rows_{};
  int row_count_ = 0;
  int last_ = 0;   // slot of the last code
  int first_ = 0;  // slot of the first packed row
  bool done_without_origin_ = false;  // I -4 3 D: the codes are complete
  std::array<int, kGeneratorSlots + 1> centre_reported_{};
  int centre_reported_count_ = 0;
};

// Returns kSymbolOk, a failure status, or kSymbolCentreOffOrigin, which does not stop the
// interpretation. The Laue code and axis are cleared first so that an early return leaves no
// values from a previous call.
int Interpreter::Run(SymbolText& symbol) {
  NormalizeSpaceGroupSymbol(symbol);
  result_.laue_code = 0;
  result_.unique_axis = 0;
  if (!ReadFields(symbol)) return status_;
  ShortenFullSymbol();
  // Taken before the axis fields are handled: that step absorbs minus signs, replaces fields by 1
  // and may store kFourfoldDone, after which the text could no longer be rebuilt from the table.
  const std::string key = FieldText();
  if (!SetLaueCode() || !ReadAxisFields() || status_ == kSymbolRejected) return status_;
  // Looked up only after the rules have accepted the symbol, so the Laue code and unique axis are
  // already set and just the generators are replaced.
  if (const int* codes = FindSettingGenerators(key)) {
    // A setting whose origin the rules place elsewhere: its generators as tabulated.
    int slot = 0;
    for (; codes[slot] != 0; ++slot) gen_[static_cast<std::size_t>(slot + 1)] = codes[slot];
    gen_[static_cast<std::size_t>(slot + 1)] = 0;
    // Clears a centre-off-origin status raised by the rules, because their generators are no
    // longer in use.
    status_ = kSymbolOk;
  }
  CheckGroup();
  return status_;
}

// The symbol's fields as read, one blank between them.
std::string Interpreter::FieldText() {
  std::string text;
  for (int f = 1; f <= field_count_; ++f) {
    if (f > 1) text += ' ';
    for (int p = 1; p <= 4 && At(f, p) != 0; ++p) text += kAlphabet[static_cast<std::size_t>(At(f, p) - 1)];
  }
  return text;
}

// The generators must make a group whose Laue class is the one the symbol names; a generator
// that adds nothing is dropped, so that every user of the list meets each operation once.
void Interpreter::CheckGroup() {
  RemoveRedundantGenerators(gen_);
  // The orbit and the operator table are static, so each call overwrites those of the one before.
  static OrbitPoints orbit;
  orbit.x[1] = kTestPointX;
  orbit.y[1] = kTestPointY;
  orbit.z[1] = kTestPointZ;
  SkipRedundantGenerators observer;
  static OperatorTable operators;
  // Stays 0 when the orbit cannot be built or decoded, and the group test below is then asked
  // about an empty table.
  int count = 0;
  if (BuildOrbit(orbit, gen_, CellBoundary::kAboveLimit, observer) == kGenerationOk) count = DecodeOrbit(orbit, operators);
  if (!OperatorsFormGroup(operators, count)) {
    Refuse(kReasonNotAGroup);
    return;
  }
  int axis = 0;
  const int laue = LaueCodeOfOperators(operators, count, axis);
  if (laue != result_.laue_code || axis != result_.unique_axis) Refuse(kReasonLaueClass);
}

// A full symbol of a centrosymmetric group is read as its short symbol: an axis field that
// joins an axis and the plane normal to it keeps only the plane, as the short symbol does, so
// P 21/B 21/C 2/M reads as P B C M, P 42/N 21/C 2/M as P 42/N C M, F 41/D 3 2/M as F D 3 M
// and P -3 1 2/C as P -3 1 C. The fourfold or sixfold of a tetragonal or hexagonal first field
// stays. Read through the rules, the full symbols' repeated axes would place the origin
// elsewhere or give another group. Monoclinic full symbols (P 1 21/C 1) keep their reading.
void Interpreter::ShortenFullSymbol() {
  // On an R lattice a closing R or H names the axes and is no symmetry field, so it is left out of
  // the count.
  int last = field_count_;
  if (Lattice() == kR && last >= 3 && (Begins(last, kR) || Begins(last, kH))) --last;
  if (last < 3) return;
  auto has_slash = [&](int f) {
    for (int p = 2; p <= 4; ++p) {
      if (At(f, p) == kSlash) return true;
    }
    return false;
  };
  auto is_one = [&](int f) { return At(f, 1) == kOne && At(f, 2) == 0; };
  // Moves the text after the first slash to the front and clears the rest: 21/B has its slash at
  // position 3, so B moves to position 1 and zeros follow. A field with no slash, or with nothing
  // after it, stays as it is.
  auto reduce = [&](int f) {
    int slash = 0;
    for (int p = 2; p <= 4 && slash == 0; ++p) slash = At(f, p) == kSlash ? p : 0;
    if (slash == 0 || slash == 4 || At(f, slash + 1) == 0) return;
    for (int p = 1; p <= 4; ++p) At(f, p) = p + slash <= 4 ? At(f, p + slash) : 0;
  };
  // Tested before the fourfold case, because a cubic 41/D must be reduced while a tetragonal 41/D
  // keeps its axis.
  const bool cubic = Begins(3, kThree) && At(3, 2) == 0;
  if (cubic) {
    if (!has_slash(2)) return;
    reduce(2);
    if (last == 4 && has_slash(4)) reduce(4);
    return;
  }
  if (Begins(2, kMinus) && At(2, 2) == kThree && At(2, 3) == 0) {  // -3, trigonal
    for (int f = 3; f <= last; ++f) {
      if (has_slash(f)) reduce(f);
    }
    return;
  }
  if (last != 4) return;
  if ((Begins(2, kFour) || Begins(2, kSix)) && has_slash(2)) {
    reduce(3);
    reduce(4);
    return;
  }
  // A field of 1 marks a monoclinic symbol, whose axis and plane are both read by the rules.
  if (is_one(2) || is_one(3) || is_one(4)) return;
  if (has_slash(2) && has_slash(3) && has_slash(4) && At(2, 1) == kTwo && At(3, 1) == kTwo && At(4, 1) == kTwo) {
    reduce(2);
    reduce(3);
    reduce(4);
  }
}

// Reads the 20 characters into the field table; counts the closed fields. Text after the
// fourth field, and an origin choice written in any form (":1", "ORIGIN 1"), are refused: the
// symbol names origin choice 2 of the groups with two origins.
bool Interpreter::ReadFields(SymbolText& symbol) {
  const std::string_view text = symbol.View();
  if (text.find(':') != std::string_view::npos || text.find("ORIGIN") != std::string_view::npos) {
    Refuse(kReasonOriginChoice);
    return false;
  }
  // Field and position of the next character. The closed flag makes a run of blanks end a field
  // once; without it two blanks would leave an empty field between them.
  int f = 1;
  int p = 1;
  bool closed = false;
  int col = 0;
  for (; col < kSymbolWidth && f <= 4; ++col) {
    const char c = symbol[col];
    const int code = CharacterCode(c);
    if (code == 0) {
      // The library mode stops at the first unknown character; otherwise it is reported and
      // skipped, and the characters around it join as neighbours in the same field.
      if (mode_ == InterpreterMode::kLibrary) {
        status_ = kSymbolBadCharacter;
        return false;
      }
      reporter_.UnknownCharacter(c);
      continue;
    }
    if (code == kBlank) {
      if (f == 1 && p == 1) continue;
      if (!closed) {
        closed = true;
        p = 1;
        ++f;
      }
      continue;
    }
    At(f, p) = code;
    closed = false;
    ++p;
    // A field holds four characters, so a fifth one without a blank starts the next field.
    if (p > 4) {
      closed = true;
      p = 1;
      ++f;
    }
  }
  field_count_ = f - 1;
  // The loop stops once four fields are closed, so only blanks may remain from col on.
  if (text.substr(static_cast<std::size_t>(col)).find_first_not_of(' ') != std::string_view::npos) {
    Refuse(kReasonOriginChoice);
    return false;
  }
  return true;
}

bool Interpreter::SetLaueCode() {
  int& laue = result_.laue_code;
  int& axis = result_.unique_axis;
  int n = field_count_;
  // A lattice field of several characters is a symbol written without blanks, which would
  // otherwise be read as another group.
  if (At(1, 2) != 0) return Refuse(kReasonNoBlankAfterLattice);
  const int lattice = Lattice();
  if (n < 2 || lattice < kC || lattice > kR) return Reject();

  int slot = 0;
  // Centring translations in the quarter coding, where 4, 0x40 and 0x200 are a half along x, y and
  // z: C is (1/2, 1/2, 0) = 0x44. F needs two codes, since the sum of its A and B vectors is the C
  // vector.
  switch (lattice) {
    case kC: gen_[static_cast<std::size_t>(++slot)] = 0x44; break;
    case kA: gen_[static_cast<std::size_t>(++slot)] = 0x240; break;
    case kB: gen_[static_cast<std::size_t>(++slot)] = 0x204; break;
    case kI: gen_[static_cast<std::size_t>(++slot)] = 0x244; break;
    case kF:
      gen_[static_cast<std::size_t>(++slot)] = 0x240;
      gen_[static_cast<std::size_t>(++slot)] = 0x204;
      break;
    default: break;
  }
  // The field count gives the Laue code: R 3 M R has n = 4 and yields 7 on rhombohedral axes,
  // while R 3 M has n = 3 and yields 9 on hexagonal axes. The axis letter is then dropped from
  // field_count_ so that it is not read as a symmetry element.
  if (lattice == kR) {
    if (!(Begins(2, kThree) || (Begins(2, kMinus) && At(2, 2) == kThree))) {
      return Refuse(kReasonRhombohedralNeedsThreefold);
    }
    if (Begins(3, kR) || Begins(4, kR)) {
      rhombohedral_axes_ = true;
      laue = n + 3;
      --n;
    } else {
      gen_[static_cast<std::size_t>(++slot)] = 0x2000;
      if (Begins(n, kH)) --n;
      laue = n + 6;
    }
    field_count_ = n;
    last_ = slot;
    return true;
  }
  last_ = slot;

  // One axis field: with a minus, just 1, 3, 4 and 6 are accepted. Whatever is no 1, 3, 4 or 6
  // counts as monoclinic with b as unique axis, as in P 21/C.
  if (n == 2) {
    int c = At(2, 1);
    if (c == kMinus) {
      c = At(2, 2);
      if (c != kSix && c != kThree && c != kFour && c != kOne) return Reject();
    }
    if (c == kSix) {
      laue = kLaueHexagonalLow;
    } else if (c == kThree) {
      laue = kLaueTrigonalLow;
    } else if (c == kFour) {
      laue = kLaueTetragonalLow;
    } else if (c == kOne) {
      laue = kLaueTriclinic;
    } else {
      laue = kLaueMonoclinic;
      axis = 2;
    }
    return true;
  }
  if (n == 3) {
    if (!Begins(3, kThree)) return Reject();
    laue = kLaueCubicLow;
    return true;
  }
  // Four fields.
  auto trigonal = [&]() {
    // The place of the 1 tells the two settings apart: P 3 1 2 is 31m, P 3 2 1 is 3m1, and P 3 1 1
    // is the low class. With no 1 in either field the symbol is rejected.
    if (Begins(3, kOne)) {
      laue = Begins(4, kOne) ? kLaueTrigonalLow : kLaueTrigonal31m;
      return true;
    }
    if (!Begins(4, kOne)) return Reject();
    laue = kLaueTrigonal3m1;
    return true;
  };
  // Comes before the tests on field 2, or P 4 3 2 would be taken for tetragonal by its leading 4.
  if (Begins(3, kThree)) {
    laue = kLaueCubicHigh;
    return true;
  }
  int lead = At(2, 1);
  if (lead == kMinus) {
    lead = At(2, 2);
    if (lead == kSix) {
      laue = kLaueHexagonalHigh;
      return true;
    }
    if (lead == kThree) return trigonal();
    if (lead == kFour) {
      laue = kLaueTetragonalHigh;
      return true;
    }
    return Reject();
  }
  if (lead == kSix) {
    laue = kLaueHexagonalHigh;
    return true;
  }
  if (lead == kThree) return trigonal();
  if (lead == kFour) {
    laue = kLaueTetragonalHigh;
    return true;
  }
  // Monoclinic with two fields of 1: P 1 1 2 has axis 3 and P 1 2 1 has axis 2, while P 2 1 1 is
  // caught further down as axis 1. P 1 1 1 and symbols with a single 1, such as P 2 2 1, are
  // rejected.
  if (lead == kOne) {
    if (Begins(3, kOne)) {
      if (Begins(4, kOne)) return Reject();
      laue = kLaueMonoclinic;
      axis = 3;
      return true;
    }
    if (!Begins(4, kOne)) return Reject();
    laue = kLaueMonoclinic;
    axis = 2;
    return true;
  }
  if (Begins(3, kOne)) {
    if (!Begins(4, kOne)) return Reject();
    laue = kLaueMonoclinic;
    axis = 1;
    return true;
  }
  if (Begins(4, kOne)) return Reject();
  laue = kLaueOrthorhombic;
  return true;
}

bool Interpreter::AddRow(const Row& r) {
  if (row_count_ >= kMaxRows) return Refuse(kReasonTooManyGenerators);
  rows_[static_cast<std::size_t>(++row_count_)] = r;
  return true;
}

// Appends a finished code. These must all be in place before the rows are packed, because first_
// splits the list into codes without rows and codes with them.
bool Interpreter::AddCode(int code) {
  if (last_ >= kMaxCodes) return Refuse(kReasonTooManyGenerators);
  gen_[static_cast<std::size_t>(++last_)] = code;
  return true;
}

// The reflection rows of classes 1 to 5; g is the glide letter's class (1 A, 2 B, 3 C, 4 M, 5 N).
void Interpreter::AddReflection(int f, int g) {
  const bool a_or_n = g == 1 || g == 5;
  const bool b_or_n = g == 2 || g == 5;
  const bool c_or_n = g == 3 || g == 5;
  Row r;
  bool copy_swapped = false;
  enum { kToA, kToB, kToC, kMinusYX, kYX } kind = kToA;
  // Field 2 is normal to c in cubic symbols and after the slash of a fourfold or sixfold axis,
  // normal to b when it is the sole axis field, and normal to a otherwise.
  if (f == 2) {
    if (Begins(3, kThree) || Begins(2, kFour) || Begins(2, kSix)) {
      kind = kToC;
    } else {
      kind = field_count_ == 2 ? kToB : kToA;
    }
  } else if (f == 3) {
    if (Begins(2, kThree) || Begins(2, kSix)) {
      kind = result_.laue_code == kLaueRhombohedralHigh ? kYX : kMinusYX;
    } else if (Begins(2, kFour)) {
      kind = kToA;
      // The fourfold makes the planes normal to a and b equivalent, so field 3 yields both, the
      // second by exchanging x and y.
      copy_swapped = true;
    } else {
      kind = kToB;
    }
  } else {
    if (Begins(3, kThree) || Begins(2, kThree) || Begins(2, kFour) || Begins(2, kSix)) {
      kind = kYX;
    } else {
      kind = kToC;
    }
  }
  // A glide cannot translate along the normal of its own plane (P 21/B): such a letter would
  // be read as a mirror.
  if ((kind == kToA && g == 1) || (kind == kToB && g == 2) || (kind == kToC && g == 3)) {
    Refuse(kReasonGlideAlongNormal);
    return;
  }
  // The letter sets half shifts (code 1) inside the plane, and the shift along the normal stays
  // open. An N normal to a gives y and z halves; an M gives zeros there.
  switch (kind) {
    case kToA:
      r = kNormalToA;
      r.ys = b_or_n ? 1 : 0;
      r.zs = c_or_n ? 1 : 0;
      break;
    case kToB:
      r = kNormalToB;
      r.xs = a_or_n ? 1 : 0;
      r.zs = c_or_n ? 1 : 0;
      break;
    case kToC:
      r = kNormalToC;
      r.xs = a_or_n ? 1 : 0;
      r.ys = b_or_n ? 1 : 0;
      break;
    case kMinusYX:
      r = kMirrorMinusYX;
      r.zs = g == 3 ? 1 : 0;
      break;
    case kYX:
      r = kMirrorYX;
      r.zs = c_or_n ? 1 : 0;
      // On this diagonal plane N moves by half along x, y and z. A C does the same on rhombohedral
      // axes, where the three axes are equivalent.
      if (g == 5 || (g == 3 && result_.laue_code == kLaueRhombohedralHigh)) r.xs = r.ys = 1;
      break;
  }
  if (!AddRow(r)) return;
  if (copy_swapped && !AddRow(SwapXY(r))) return;
  if (f == 2 && kind == kToC) AdjustFieldTwoReflection(g);
}

// After a reflection normal to c in field 2 (4/, 42/, 6/, 63/, -6).
void Interpreter::AdjustFieldTwoReflection(int g) {
  Row& r = rows_[static_cast<std::size_t>(row_count_)];
  // For 4/N the rows so far are the fourfold, its twofold and this reflection, so row_count_ - 2
  // is the fourfold, which gets a half along x.
  if (Begins(2, kFour) && g == 5 && row_count_ >= 3) rows_[static_cast<std::size_t>(row_count_ - 2)].xs = 1;
  if (Begins(2, kSix)) {
    if (Begins(3, kC)) r.zs = 1;
    // Toggles the half shift along z. P 6/M C C goes to 1 for field 3 and back to 0 here; for P
    // 63/M M C the shift is still kOpen, and (4 + 1) % 2 also gives 1.
    if (Begins(4, kC)) r.zs = (r.zs + 1) % 2;
  }
}

bool Interpreter::SlashContinuation(int f, int depth) {
  // Passes the element behind the slash to HandleElement under the same field number, so the plane
  // of 4/M is placed as part of field 2. A field without a slash adds nothing, and one that ends
  // in a slash is rejected.
  for (int p = 2; p <= 4; ++p) {
    if (At(f, p) != kSlash) continue;
    if (p == 4) return Reject();
    const int next = At(f, p + 1);
    if (next == 0) return Reject();
    // An axis after the slash would start this continuation again on the same slash.
    if (next == kTwo || next == kFour || next == kSix) return Refuse(kReasonAxisAfterSlash);
    return HandleElement(f, p + 1, depth + 1);
  }
  return true;
}

// Handles the element at position p of axis field f, as if it began the field.
bool Interpreter::HandleElement(int f, int p, int depth) {
  if (depth > 8) return Refuse(kReasonAxisAfterSlash);
  const int ch = At(f, p);
  // Distance from P: A 1, B 2, C 3, M 4, N 5, D 6, the digits 1 to 6 from 7 to 12, minus 13, slash
  // 14, H 15. P itself (0) and the full stop (16) are rejected.
  const int cls = std::abs(ch - kP);
  const int pos2 = At(f, 2);
  const bool bar = pos2 == kBarMark;
  if (ch == 0 || cls < 1 || cls > 15) return Reject();
  if (cls <= 5) {
    AddReflection(f, cls);
    // AddReflection returns nothing, so a refusal inside it shows only in status_.
    return status_ != kSymbolRejected;
  }
  switch (cls) {
    case 6: {  // d-glide: all three shifts 1/4
      Row r;
      if (f == 2) {
        r = field_count_ == 2 ? kNormalToB : kNormalToA;
      } else if (f == 3) {
        r = kNormalToB;
      } else if (Begins(2, kFour) || Begins(3, kThree)) {
        r = kMirrorYX;
      } else {
        r = kNormalToC;
      }
      r.xs = r.ys = r.zs = 2;
      // A field 4 D after a twofold in field 3, as in I -4 2 D, becomes (y, x+1/2, z+1/4) in place
      // of three quarter shifts.
      if (f == 4 && r.xsel == 1 && Begins(3, kTwo)) {
        r.xs = 0;
        r.ys = 1;
      }
      return AddRow(r);
    }
    case 7:  // 1, or -1
      if (bar) return AddRow(kInversion);
      return true;
    case 8: {  // twofold
      Row r;
      bool swapped_copy = false;
      if (f == 2) {
        r = field_count_ == 2 ? kTwofoldB : kTwofoldA;
      } else if (f == 3) {
        if (Begins(2, kThree) || Begins(2, kSix)) {
          r = (Begins(3, kR) || Begins(4, kR)) ? kTwofoldMinusYX : kTwofoldYX;
        } else {
          r = kTwofoldB;
          swapped_copy = Begins(2, kFour);
        }
      } else {
        // A 3, 4 or 6 in field 2 makes field 4 a diagonal axis; in other symbols without a cubic 3
        // it is the c axis. The minus has been absorbed by now, so it does not reach this
        // comparison.
        if (At(2, 1) > kTwo) {
          if (Begins(2, kFour) && Begins(3, kR)) return Refuse(kReasonNoDiagonalTwofold);
          r = Begins(2, kFour) ? kTwofoldYX : kTwofoldMinusYX;
        } else if (Begins(3, kThree)) {
          r = (Begins(3, kR) || Begins(4, kR)) ? kTwofoldMinusYX : kTwofoldYX;
        } else {
          r = kTwofoldC;
        }
      }
      // A screw adds its half along the axis itself, and the two open shifts across it are left to
      // the origin step. The diagonal axes match none of these branches.
      if (r.xsel == 0 && r.ysel == 2) {  // along a
        r.xs = (pos2 == kOne || pos2 == kThree) ? 1 : 0;
      } else if (r.xsel == 2 && r.ysel == 0) {  // along b
        r.ys = pos2 == kOne ? 1 : 0;
      } else if (r.xsel == 2 && r.ysel == 2) {  // along c
        r.zs = (pos2 == kOne || pos2 == kThree || pos2 == kFive) ? 1 : 0;
      }
      if (!AddRow(r)) return false;
      if (swapped_copy) return AddRow(SwapXY(r));
      return SlashContinuation(f, depth);
    }
    case 9: {  // threefold
      if (f == 4) return Reject();
      if (f == 2 && !rhombohedral_axes_) {
        const int code = pos2 == kOne ? 0x2008 : pos2 == kTwo ? 0x200C : 0x2004;
        if (!AddCode(code)) return false;
        // For 31 and 32 with a twofold in field 4, as in P 31 1 2, that axis needs a shift in
        // thirds, which a row cannot hold, so it is added as a finished code. Fields 3 and 4 then
        // become 1, which keeps ReadAxisFields from adding it again.
        if ((pos2 == kOne || pos2 == kTwo) && Begins(4, kTwo)) {
          if (!AddCode(pos2 == kOne ? 0x1133 : 0x933)) return false;
          At(3, 1) = kOne;
          At(4, 1) = kOne;
        }
        if (bar) return AddRow(kInversion);
        return true;
      }
      if (!AddCode(0x4000)) return false;
      if (bar && !AddCode(kInversionKey)) return false;
      if (row_count_ > 0) {
        // The threefold along the body diagonal turns the element of field 2 onto the other two
        // axes. A mirror normal to c, selectors (0, 0, 2), gives (2, 0, 0) and (0, 2, 0). The row
        // is copied first because AddRow moves row_count_.
        const Row last = rows_[static_cast<std::size_t>(row_count_)];
        if (!AddRow(Row{last.zsel, last.xsel, last.ysel, last.zs, last.xs, last.ys})) return false;
        if (!AddRow(Row{last.ysel, last.zsel, last.xsel, last.ys, last.zs, last.xs})) return false;
      }
      return true;
    }
    case 10: {  // fourfold
      if (f != 2) return Reject();
      Row four{3, 1, bar ? 2 : 0, kOpen, kOpen, 0};
      // Screw shifts in the quarter coding: 41 is 2 (1/4), 42 is 1 (1/2), 43 is 3 (3/4). Applied
      // twice, 41 and 43 give a half and 42 a whole turn of the cell, which is why the twofold
      // below gets its half for 1 and 3 only.
      four.zs = pos2 == kOne ? 2 : pos2 == kTwo ? 1 : pos2 == kThree ? 3 : 0;
      // The whole of I -4 3 D is given as four finished codes and reading stops; field 3 and field
      // 4 must not add to them.
      if (bar && Begins(3, kThree) && Begins(4, kD)) {
        if (Lattice() != kI) return Reject();
        for (const int code : {0x4000, 0x164, 0x342, 0x499}) {
          if (!AddCode(code)) return false;
        }
        done_without_origin_ = true;
        return true;
      }
      if (!AddRow(four)) return false;
      Row two;
      // In a cubic symbol the twofold is taken along a; being the last row, it is the one that the
      // threefold of field 3 copies onto b and c.
      if (Begins(3, kThree)) {
        two = kTwofoldA;
        two.xs = (pos2 == kOne || pos2 == kThree) ? 1 : 0;
      } else {
        int sub = pos2;
        // I 41 alone: the fourfold becomes (-y, x+1/2, z+1/4) and its twofold loses the half along
        // z. Clearing the 1 in the field keeps later tests from seeing a screw.
        if (field_count_ == 2 && Lattice() == kI && pos2 == kOne && At(2, 3) == 0 && At(2, 4) == 0) {
          At(2, 2) = 0;
          sub = 0;
          rows_[static_cast<std::size_t>(row_count_)].ys = 1;
        }
        two = kTwofoldC;
        two.zs = (sub == kOne || sub == kThree || sub == kFive) ? 1 : 0;
      }
      if (!AddRow(two)) return false;
      return SlashContinuation(f, depth);
    }
    case 11:
      return Reject();
    case 12: {  // sixfold
      if (f != 2) return Reject();
      // A sixfold is split into a threefold and a twofold along c. Two steps of 61 or 64 move by
      // 1/3 of the cell, as 31 does; two steps of 62 or 65 move by 2/3, as 32 does; 6 and 63 leave
      // a plain threefold. Three steps give the half for 1, 3 and 5.
      const int code = (pos2 == kOne || pos2 == kFour) ? 0x2008 : (pos2 == kTwo || pos2 == kFive) ? 0x200C : 0x2004;
      if (!AddCode(code)) return false;
      if ((pos2 == kOne || pos2 == kFour || pos2 == kTwo || pos2 == kFive) && Begins(4, kTwo)) {
        if (!AddCode((pos2 == kOne || pos2 == kFour) ? 0x911 : 0x1111)) return false;
        At(3, 1) = kOne;
        At(4, 1) = kOne;
      }
      // A -6 is a threefold with a mirror normal to c, so it needs no twofold.
      if (bar) {
        if (!AddRow(kNormalToC)) return false;
        AdjustFieldTwoReflection(0);
        return true;
      }
      Row two = kTwofoldC;
      two.zs = (pos2 == kOne || pos2 == kThree || pos2 == kFive) ? 1 : 0;
      if (!AddRow(two)) return false;
      return SlashContinuation(f, depth);
    }
    case 13:  // minus: the bar mark goes into position 2 and the field is read again
      if (f != 2) return Reject();
      // Field -4 holds codes 18, 15 and becomes 15, 3, so the second reading finds a 4 with the
      // bar mark behind it.
      At(f, 1) = At(f, 2);
      At(f, 2) = kBarMark;
      return HandleElement(f, 1, depth + 1);
    default:  // slash, H: nothing
      return true;
  }
}

bool Interpreter::ReadAxisFields() {
  for (int f = 2; f <= field_count_; ++f) {
    if (!HandleElement(f, 1, 0)) return false;
    // Writes the closing 0 at once, because packing and the origin step, which would otherwise end
    // the list, are skipped.
    if (done_without_origin_) {
      gen_[static_cast<std::size_t>(last_ + 1)] = 0;
      return true;
    }
  }
  if (row_count_ == 0) {
    gen_[static_cast<std::size_t>(last_ + 1)] = 0;
    return true;
  }
  // The packed rows may fill every slot; the origin step prunes them.
  if (last_ + row_count_ > kGeneratorSlots) return Refuse(kReasonTooManyGenerators);
  // From here on slot first_ + n - 1 belongs to row n, the mapping that RowOf relies on.
  first_ = last_ + 1;
  for (int r = 1; r <= row_count_; ++r) gen_[static_cast<std::size_t>(++last_)] = PackRow(rows_[static_cast<std::size_t>(r)]);
  return PlaceOrigin();
}

// ---------------------------------------------------------------------------------------
// Origin step

void Interpreter::RemoveGenerator(int g) {
  // Codes and rows close up together; moving one without the other would pair a code with the open
  // shifts of its neighbour.
  for (int s = g; s < last_; ++s) {
    Code(s) = Code(s + 1);
    if (s >= first_) RowOf(s) = RowOf(s + 1);
  }
  --last_;
}

// Three generators whose product is an inversion; s is the translation left in that product. Open
// shifts take minus s, so that the centre comes to the origin.
void Interpreter::InversionTriple(int i, int j, int k, Quarter3 s) {
  // For a D in field 2 the masks clear the x shift of i, the y shift of j and the z shift of k. In
  // F D D D these are the shifts along each plane's own normal, so (1/4, 1/4, 1/4) normal to a
  // becomes (0, 1/4, 1/4).
  if (Begins(2, kD)) {
    Code(i) &= 0x7F3;
    Code(j) &= 0x73F;
    Code(k) &= 0x1FF;
    CloseRow(i);
    CloseRow(j);
    CloseRow(k);
    return;
  }
  if (s.Zero()) return;
  if (first_ == 1 || s.x + s.y != 0) {
    const int lead_sum = At(2, 1) + At(3, 1) + At(4, 1);
    if (first_ != 1 && !Begins(3, kThree) && !Begins(2, kFour) && !Begins(2, kThree) && !Begins(2, kSix) &&
        (lead_sum > 17 || Begins(2, kM))) {
      // Adds the centring vector, in quarters, to the sum. For C, 0x44 = 68: 68 / 2 = 34 leaves 2
      // modulo 4, 68 / 32 = 2 and 68 / 256 = 0, which is (1/2, 1/2, 0).
      const int lattice_code = Code(1);
      s.x = (s.x + lattice_code / 2) % 4;
      s.y = (s.y + lattice_code / 32) % 4;
      s.z = (s.z + lattice_code / 256) % 4;
    }
    for (const int g : {i, j, k}) {
      GiveOpenX(g, s.x);
      GiveOpenY(g, s.y);
    }
  }
  for (const int g : {i, j, k}) GiveOpenZ(g, s.z);
  CloseRow(i);
  CloseRow(j);
  CloseRow(k);
}

void Interpreter::RuleTwo(int i, int j, int k, Quarter3 s) {
  (void)i;
  // Skipped when the code of j already carries this x shift, so that the OR does not disturb it.
  if (s.x != 0 && At(2, 4) != kA && CodeQuarters(j).x != s.x) {
    Code(j) |= MinusCode(s.x) * 4;
    if (Begins(4, kTwo) && At(4, 2) == 0) {
      RemoveGenerator(Begins(3, kTwo) ? j : k);
      return;
    }
  }
  RemoveGenerator(k);
}

// With a bar and a C in field 4, j gets a half along z. Without a bar the fourfold moves instead:
// 0x44 turns the axis of P 4 21 2 into (-y+1/2, x+1/2, z).
void Interpreter::RuleX(int i, int j, int k) {
  if (At(2, 2) == kBarMark) {
    if (Begins(4, kC)) Code(j) |= 0x200;
    RemoveGenerator(k);
    return;
  }
  Code(i) |= 0x44;
  RemoveGenerator(Begins(3, kTwo) ? j : k);
}

// A dependent triple; removes one generator, or rejects the symbol (returns false).
bool Interpreter::DependentTriple(int i, int j, int k, Quarter3 s, Quarter3 qgi, Quarter3 qgj) {
  const Quarter3 qk = RowQuarters(k);
  // The translations cancel as well, so k is exactly the product of i and j and no shift has to
  // change.
  if (s.Zero()) {
    RemoveGenerator(k);
    return true;
  }
  if (At(2, 1) == kFourfoldDone) {
    RuleTwo(i, j, k, s);
    return true;
  }
  if (Begins(2, kFour)) {
    // Marks the adjustment as made, so that a later dependent triple goes to RuleTwo and the
    // additions below are applied once.
    At(2, 1) = kFourfoldDone;
    const int lattice = Lattice();
    const int sub = At(2, 2);
    const int remove_j_or_k = Begins(3, kTwo) ? j : k;
    if (!Begins(3, kThree)) {
      if (Begins(3, kTwo) && At(3, 2) == kOne) {
        RuleX(i, j, k);
      } else if (lattice == kI && (sub == kOne || sub == kThree)) {
        // Adds a half along y to generator i. Without a slash the next slot gives up its half
        // along z, the same pair of changes that HandleElement makes for a lone I 41.
        Code(i) += 0x40;
        if (At(2, 3) != kSlash && i + 1 <= last_) Code(i + 1) -= 0x200;
        if (Begins(4, kD) && At(2, 3) == kSlash) Code(i) += 0x24C;
        RemoveGenerator(remove_j_or_k);
      } else if (lattice == kF && (sub == kOne || sub == kThree)) {
        Code(i) += 0x88;
        RemoveGenerator(remove_j_or_k);
      } else if (lattice == kI && Begins(3, kTwo)) {
        RemoveGenerator(j);
      } else if (Code(i) % 1024 == 0x13) {
        RuleTwo(i, j, k, s);
      } else if (s.x + s.y == 0) {
        // Nothing is left over in x and y; if the z remainder equals the shift of row k, j takes
        // minus that amount before k goes.
        if (qk.z == s.z && s.z != 0) Code(j) += MinusCode(s.z) * 512;
        RemoveGenerator(k);
      } else if (At(2, 3) == kN || At(2, 4) == kN || !Begins(3, kN)) {
        RemoveGenerator(k);
      } else {
        RuleX(i, j, k);
      }
      return true;
    }
    if (At(4, 1) > kOne) {
      // From now on field 2 reads as a plain twofold, so further triples of this cubic symbol
      // reach the branch for 2 at the end.
      At(2, 1) = kTwo;
      // Offsets in packed form, added to the fourfold's x and y shifts: 0x44 is (1/2, 1/2), 0x88
      // is (1/4, 1/4), 0xC8 is (1/4, 3/4) and 0x8C is (3/4, 1/4); 0x28C also adds 0x200 to the z
      // field.
      int add = 0;
      if (sub == kOne) {
        add = lattice == kP ? 0xC8 : lattice == kF ? 0x88 : lattice == kI ? 0x28C : 0;
      } else if (sub == kTwo) {
        add = 0x44;
      } else if (sub == kThree) {
        add = 0x8C;
      }
      Code(i) += add;
      RemoveGenerator(k);
    } else {
      // Field 4 is a plane, as in P -4 3 M, and the fourfold follows from the other generators.
      RemoveGenerator(i);
    }
    return true;
  }
  if (Begins(2, kSix)) {
    RemoveGenerator(k);
    return true;
  }
  // Two planes and one twofold: the axis is the generator to drop, found by the field that holds
  // the 2, and its position has to come out of the shifts of the planes. Without a 2 in field 3 or
  // 4 the symbol is rejected.
  if (!Begins(2, kTwo)) {
    if (Begins(3, kTwo)) {
      const int sx = (qgi.x + qk.x) % 4;
      const int sz = (qgi.z + qk.z) % 4;
      if (!(At(3, 2) == kOne && (Begins(2, kM) || Begins(4, kM)))) {
        for (const int g : {i, k}) {
          GiveOpenX(g, sx);
          GiveOpenZ(g, sz);
        }
      }
      RemoveGenerator(j);
      return true;
    }
    if (!Begins(4, kTwo)) return Reject();
    // P N A 21: the plane normal to a has (open, 1/2, 1/2) and the one normal to b (1/2, open, 0).
    // The sums are 2 quarters in x and y, so the open shifts become 1/2, giving (-x+1/2, y+1/2,
    // z+1/2) and (x+1/2, -y+1/2, z).
    const int sx = (qgi.x + qgj.x) % 4;
    const int sy = (qgi.y + qgj.y) % 4;
    if (!(At(4, 2) == kOne && (Begins(2, kM) || Begins(3, kM)))) {
      for (const int g : {i, j}) {
        GiveOpenX(g, sx);
        GiveOpenY(g, sy);
      }
    }
    RemoveGenerator(k);
    return true;
  }
  // Field 2 begins with 2 (or holds the cubic mark, the code of 2).
  const int sy = (qgj.y + qk.y) % 4;
  const int sz = (qgj.z + qk.z) % 4;
  // P 21 21 21: sy and sz are both 2 quarters, so i goes from 0x124 to 0x164, (x+1/2, -y+1/2, -z),
  // and j from 0x142 to 0x342, (-x, y+1/2, -z+1/2). The axis along c is their product and is
  // removed.
  if (Begins(3, kTwo) || Begins(3, kThree) || Begins(4, kTwo)) {
    if (sy != 0 && (At(2, 2) == kOne || At(2, 2) == kThree)) Code(i) += MinusCode(sy) * 64;
    if (sz != 0 && RowOf(j).zs == kOpen) Code(j) += MinusCode(sz) * 512;
    if (s.x != 0 && At(4, 1) != 0 && !Begins(3, kThree) && At(4, 2) != kOne) Code(j) += MinusCode(s.x) * 4;
    RemoveGenerator(k);
    return true;
  }
  if (!(At(2, 2) == kOne && (Begins(3, kM) || Begins(4, kM)))) {
    for (const int g : {j, k}) {
      GiveOpenY(g, sy);
      GiveOpenZ(g, sz);
    }
  }
  RemoveGenerator(i);
  return true;
}

// Scans pairs, then triples, in slot order. A removal shifts the later slots, so the scan starts
// again from the first row; each restart has one generator less, which bounds the loop.
bool Interpreter::PlaceOrigin() {
  bool removed = true;
  while (removed) {
    removed = false;
    for (int i = first_; i <= last_ && !removed; ++i) {
      const int ci = Code(i);
      // 0x1ECC covers the shift bits of a code, thirds included, so this is an inversion that
      // carries a translation.
      if (Key(ci) == kInversionKey && (ci & 0x1ECC) != 0) {
        status_ = kSymbolCentreOffOrigin;
        // The scan restarts after each removal and would meet the same centre again; remembering
        // its code keeps the reporter to one message per code.
        bool seen = false;
        for (int n = 1; n <= centre_reported_count_; ++n) seen = seen || centre_reported_[static_cast<std::size_t>(n)] == ci;
        if (!seen && centre_reported_count_ < kGeneratorSlots) {
          centre_reported_[static_cast<std::size_t>(++centre_reported_count_)] = ci;
          reporter_.CentreNotAtOrigin();
        }
      }
      for (int j = i + 1; j <= last_ && !removed; ++j) {
        const Quarter3 ri = RowQuarters(i);
        const Quarter3 rj = RowQuarters(j);
        const Quarter3 s{(ri.x + rj.x) % 4, (ri.y + rj.y) % 4, (ri.z + rj.z) % 4};
        // An axis and the plane normal to it make an inversion. For P 21/C the row sum is (0, 2,
        // 2) quarters: the axis 0x142 takes a half along z and becomes 0x342, the plane 0x220
        // takes a half along y and becomes 0x260, and the centre lies at the origin.
        if ((Key(Code(i)) ^ Key(Code(j))) == kInversionKey && !s.Zero()) {
          // The pair is the fourfold's own twofold with the plane normal to c, so the fourfold
          // must move along. For P 42/N, q = 2 and s.x = 2: the x shift becomes 0 and the y shift
          // 1/2, giving (-y, x+1/2, z+1/2).
          if (Begins(2, kFour) && i == first_ + 1) {
            const int q = Quarters(rows_[1].zs);
            int& c = Code(first_);
            c = (c & 0x7F3) + 4 * CodeOfQuarters((q + s.x) % 4);
            c = (c & 0x73F) + 64 * CodeOfQuarters(q);
            At(2, 1) = kFourfoldDone;
          }
          if (s.x != 0) {
            GiveOpenX(i, s.x);
            GiveOpenX(j, s.x);
          }
          if (s.y != 0) {
            GiveOpenY(i, s.y);
            GiveOpenY(j, s.y);
          }
          if (s.z != 0) {
            GiveOpenZ(i, s.z);
            GiveOpenZ(j, s.z);
          }
          CloseRow(i);
          CloseRow(j);
        }
        const Quarter3 qgi = CodeQuarters(i);
        const Quarter3 qgj = CodeQuarters(j);
        for (int k = j + 1; k <= last_; ++k) {
          const Quarter3 rk = RowQuarters(k);
          const Quarter3 t{(qgi.x + qgj.x + rk.x) % 4, (qgi.y + qgj.y + rk.y) % 4, (qgi.z + qgj.z + rk.z) % 4};
          const int keys = Key(Code(i)) ^ Key(Code(j)) ^ Key(Code(k));
          if (keys == kInversionKey) {
            InversionTriple(i, j, k, t);
          } else if (keys == 0) {
            // Leaves the k loop at once, since slots have moved and the indices i, j and k no
            // longer name the same generators.
            if (!DependentTriple(i, j, k, t, qgi, qgj)) return false;
            removed = true;
            break;
          }
        }
      }
    }
  }
  // Final check: the whole list's keys cancel, so the code before the last is implied.
  int x = 0;
  // Lattice and threefold codes have no key bits, so they do not affect the result; only the
  // rotations of the remaining generators count.
  for (int s = 1; s <= last_; ++s) x ^= Code(s);
  if ((x & kKeyMask) == 0 && last_ >= 2) {
    const int g = last_ - 1;
    Code(g) = Code(last_);
    if (g >= first_) RowOf(g) = RowOf(last_);
    --last_;
  }
  // A full list is allowed during pruning, but now the closing 0 needs a slot.
  if (last_ > kMaxCodes) return Refuse(kReasonTooManyGenerators);
  if (!CheckFinalCodes()) return false;
  gen_[static_cast<std::size_t>(last_ + 1)] = 0;
  return true;
}

// The additions of the origin step must leave every field of a code in its range: a code made
// from a row keeps the row's rotation and has no thirds, and every code is of a known kind.
bool Interpreter::CheckFinalCodes() {
  for (int s = 1; s <= last_; ++s) {
    const int c = Code(s);
    if (!ValidCodeKind(c)) return Refuse(kReasonGeneratorOutOfRange);
    if (s >= first_) {
      const Row& r = RowOf(s);
      // An addition can carry into the next field: an x shift of 3 plus 1 makes 16, which is bit
      // 4, part of the y selector. Comparing the key with that of the row finds such a carry, and
      // a value above 0x7FF shows one out of the z shift.
      if (c > 0x7FF || Key(c) != Key(PackRow(Row{r.xsel, r.ysel, r.zsel, 0, 0, 0}))) {
        return Refuse(kReasonGeneratorOutOfRange);
      }
    }
  }
  return true;
}

}  // namespace

int InterpretSymbol(SymbolText& symbol, InterpreterMode mode, SymbolReporter& reporter,
                    SymbolInterpretation& result) {
  Interpreter interpreter(mode, reporter, result);
  return interpreter.Run(symbol);
}

// Writes the generators directly into the library's shared state. A null reporter is replaced by a
// local default one.
void ParseSpaceGroupSymbol(SymbolText& symbol, int& status, SymbolReporter* reporter) {
  SymbolReporter silent;
  SymbolInterpretation result;
  result.generators = &g_library_symbol_symmetry.generators;
  const int s = InterpretSymbol(symbol, InterpreterMode::kLibrary, reporter != nullptr ? *reporter : silent, result);
  // Copied after a failure too, so the shared Laue code and axis then belong to the failed symbol;
  // a rejected one leaves axis 4.
  g_library_symbol_symmetry.laue_code = result.laue_code;
  g_library_symbol_symmetry.unique_axis = result.unique_axis;
  // The status is written only when something went wrong, so the caller must initialise it before
  // the call.
  if (s != kSymbolOk) status = s;
}

}  // namespace torval

// The kinds of record a project holds, one row each: where the run places a record of the
// kind, whether it reads one or each of them, whether it writes the kind anew, and which
// writers own it. The run's input reader, its notes of the records it keeps, the parameter
// block, the record reader's labelled keywords, the editors' text records, the phase editor and
// the phase commands all take their keyword sets from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace torval {

// What a record belongs to: the project as a whole, one phase (the n-th record of the kind is
// phase n's) or one atom (the n-th is the n-th atom's, counting through the phases in order).
enum class RecordScope { kProject, kPhase, kAtom };

// Which records of the kind a run reads (in a project that asks for them): none, the first
// only, or each (one per phase or atom, or each of a counted list).
enum class RunReads { kNone, kFirst, kEach };

// Whether a refinement writes the kind anew into the working copy: never; in every cycle's
// parameter block (for each phase and atom it read); in the block only when the run's state
// asks for it; as a result record after the last cycle; or as one only when asked.
enum class RunWrites { kNone, kBlock, kBlockWhenAsked, kResult, kResultWhenAsked };

// Flags of a kind.
// kParameterRecord: a record of the parameter block (a value that a refinement changes, its
// e.s.d. or a result); every other kind is a control record.
constexpr unsigned kParameterRecord = 1U << 0;
// kRefinementCodeword: a codeword that only a refinement reads (a calculation and a
// comparison pass it over).
constexpr unsigned kRefinementCodeword = 1U << 1;
// kPhaseEditorRecord: among the records that the phase editor reads and writes.
constexpr unsigned kPhaseEditorRecord = 1U << 2;
// kTextRecord: its data are one text, not a list of values (a title, a file name, a symbol).
constexpr unsigned kTextRecord = 1U << 3;
// kLabelledRecord: its data begin with a label (an atom's, a scattering set's).
constexpr unsigned kLabelledRecord = 1U << 4;
// kRestraintRecord: among the records of the restraint block that the phase editor writes.
constexpr unsigned kRestraintRecord = 1U << 5;

struct RecordKind {
  std::string_view keyword;  // four characters, upper case, blank-padded
  RecordScope scope;
  RunReads reads;
  RunWrites writes;
  unsigned flags;

  constexpr bool Has(unsigned flag) const { return (flags & flag) != 0; }
  constexpr bool IsRead() const { return reads != RunReads::kNone; }
  // Written anew by a refinement, always or when asked.
  constexpr bool IsWritten() const { return writes != RunWrites::kNone; }
  // A parameter record that the run never reads: an e.s.d. or a result, written anew (SDBI is
  // neither read nor written).
  constexpr bool IsDerived() const { return Has(kParameterRecord) && !IsRead(); }
};

namespace record_kinds_detail {
using S = RecordScope;
using R = RunReads;
using W = RunWrites;
constexpr unsigned P = kParameterRecord;
constexpr unsigned C = kRefinementCodeword;
constexpr unsigned E = kPhaseEditorRecord;
constexpr unsigned T = kTextRecord;
constexpr unsigned L = kLabelledRecord;
constexpr unsigned Q = kRestraintRecord;
}  // namespace record_kinds_detail

// Every keyword of a project. The phase editor and the phase commands write the records of a
// phase in the order of their rows.
inline constexpr auto kRecordKinds = [] {
  using namespace record_kinds_detail;
  return std::array<RecordKind, 87>{{
      // The run's controls and files.
      {"TITL", S::kProject, R::kFirst, W::kNone, T},
      {"JOBT", S::kProject, R::kFirst, W::kNone, E},
      {"FRMT", S::kProject, R::kFirst, W::kNone, 0},
      {"ENVI", S::kProject, R::kNone, W::kNone, 0},
      {"PWDT", S::kProject, R::kFirst, W::kNone, T},
      {"PWBG", S::kProject, R::kFirst, W::kNone, T},
      {"PWWG", S::kProject, R::kFirst, W::kNone, T},
      {"PWPR", S::kProject, R::kFirst, W::kNone, T},
      {"PWUT", S::kProject, R::kFirst, W::kNone, T},
      {"PWSM", S::kProject, R::kFirst, W::kNone, T},
      {"PWFO", S::kProject, R::kFirst, W::kNone, T},
      {"ELAM", S::kProject, R::kFirst, W::kNone, 0},
      {"DAMP", S::kProject, R::kFirst, W::kNone, 0},
      {"RELX", S::kProject, R::kFirst, W::kNone, 0},
      {"RLIM", S::kProject, R::kFirst, W::kNone, 0},
      {"ICLT", S::kProject, R::kFirst, W::kNone, 0},
      {"UTPT", S::kProject, R::kFirst, W::kNone, 0},
      {"POLY", S::kProject, R::kEach, W::kNone, 0},
      {"SPLC", S::kProject, R::kEach, W::kNone, 0},
      {"EXRG", S::kProject, R::kEach, W::kNone, 0},
      {"DSPL", S::kProject, R::kFirst, W::kNone, 0},
      {"LIMP", S::kProject, R::kEach, W::kNone, 0},
      {"BLOK", S::kProject, R::kEach, W::kNone, 0},
      // Scattering.
      {"ANOM", S::kProject, R::kEach, W::kNone, L},
      {"XSCA", S::kProject, R::kNone, W::kNone, L},
      {"AXTB", S::kProject, R::kEach, W::kNone, L},
      {"BXTB", S::kProject, R::kEach, W::kNone, L},
      {"CXTB", S::kProject, R::kEach, W::kNone, L},
      {"CNOM", S::kProject, R::kNone, W::kBlockWhenAsked, P},
      // Global parameters.
      {"ZETT", S::kProject, R::kFirst, W::kBlock, P},
      {"CZET", S::kProject, R::kFirst, W::kNone, C},
      {"AXID", S::kProject, R::kFirst, W::kBlock, P},
      {"CAXI", S::kProject, R::kFirst, W::kNone, C},
      {"WAVE", S::kProject, R::kFirst, W::kBlockWhenAsked, P},
      {"CWAV", S::kProject, R::kFirst, W::kNone, 0},
      {"BKGR", S::kProject, R::kEach, W::kBlockWhenAsked, P},
      {"CBKG", S::kProject, R::kEach, W::kNone, C},
      {"SDBK", S::kProject, R::kNone, W::kBlockWhenAsked, P},
      // Phases.
      {"PHTI", S::kPhase, R::kEach, W::kNone, E | T},
      {"PHNA", S::kPhase, R::kEach, W::kNone, E},
      {"SPGR", S::kPhase, R::kEach, W::kNone, E | T},
      {"SYMM", S::kProject, R::kNone, W::kNone, 0},
      {"LATT", S::kProject, R::kNone, W::kNone, 0},
      {"SCAL", S::kPhase, R::kEach, W::kBlock, P | E},
      {"CSCA", S::kPhase, R::kEach, W::kNone, C | E},
      {"SDSC", S::kPhase, R::kNone, W::kBlock, P},
      {"CELL", S::kPhase, R::kEach, W::kBlock, P | E},
      {"CCEL", S::kPhase, R::kEach, W::kNone, C | E},
      {"SDCE", S::kPhase, R::kNone, W::kBlock, P},
      {"PHMW", S::kPhase, R::kNone, W::kBlock, P | E},
      {"ASYM", S::kPhase, R::kEach, W::kBlock, P | E},
      {"CASY", S::kPhase, R::kEach, W::kNone, C | E},
      {"SDAS", S::kPhase, R::kNone, W::kBlock, P},
      {"HWTH", S::kPhase, R::kEach, W::kBlock, P | E},
      {"CHWT", S::kPhase, R::kEach, W::kNone, C | E},
      {"SDHW", S::kPhase, R::kNone, W::kBlock, P},
      {"STSZ", S::kPhase, R::kEach, W::kBlock, P | E},
      {"CSTS", S::kPhase, R::kEach, W::kNone, C | E},
      {"SDTZ", S::kPhase, R::kNone, W::kBlock, P},
      {"PKSH", S::kPhase, R::kEach, W::kBlock, P | E},
      {"CPKS", S::kPhase, R::kEach, W::kNone, C | E},
      {"SDPK", S::kPhase, R::kNone, W::kBlock, P},
      // Atoms.
      {"XYZ ", S::kAtom, R::kEach, W::kBlock, P | E | L},
      {"CXYZ", S::kAtom, R::kEach, W::kNone, C | E},
      {"SDXY", S::kAtom, R::kNone, W::kBlock, P | L},
      {"BETA", S::kAtom, R::kEach, W::kBlock, P | E | L},
      {"CBET", S::kAtom, R::kEach, W::kNone, C | E},
      {"SDBE", S::kAtom, R::kNone, W::kBlock, P | L},
      {"BISO", S::kAtom, R::kEach, W::kBlockWhenAsked, P | L},
      {"SDBI", S::kAtom, R::kNone, W::kNone, P | L},
      {"FXYZ", S::kProject, R::kNone, W::kNone, L},
      {"PXYZ", S::kProject, R::kNone, W::kNone, L},
      {"QPLO", S::kProject, R::kNone, W::kNone, L},
      // Restraints.
      {"CRES", S::kProject, R::kEach, W::kNone, L | Q},
      {"LRES", S::kProject, R::kEach, W::kNone, Q},
      {"WRES", S::kProject, R::kFirst, W::kNone, Q},
      {"ARES", S::kProject, R::kNone, W::kNone, 0},
      // Results.
      {"CRYS", S::kProject, R::kFirst, W::kResultWhenAsked, P},
      {"CIF1", S::kProject, R::kNone, W::kResult, P},
      {"CIF2", S::kProject, R::kNone, W::kResult, P},
      {"RVAL", S::kPhase, R::kNone, W::kResult, P},
      // The tools' records.
      {"FORD", S::kProject, R::kNone, W::kNone, 0},
      {"FLIM", S::kProject, R::kNone, W::kNone, 0},
      {"PTIT", S::kProject, R::kNone, W::kNone, T},
      {"DIST", S::kProject, R::kNone, W::kNone, 0},
      {"TABL", S::kProject, R::kNone, W::kNone, 0},
      {"SAMP", S::kProject, R::kNone, W::kNone, 0},
  }};
}();

static_assert([] {
  for (const RecordKind& kind : kRecordKinds) {
    if (kind.keyword.size() != 4) return false;
  }
  return true;
}(), "every row of kRecordKinds names its keyword");

// The row of `keyword` (four characters, upper case, blank-padded; a shorter text is read
// blank-padded), or nullptr for a keyword that no project holds.
constexpr const RecordKind* FindRecordKind(std::string_view keyword) {
  for (const RecordKind& kind : kRecordKinds) {
    bool same = true;
    for (std::size_t i = 0; i < 4 && same; ++i) same = kind.keyword[i] == (i < keyword.size() ? keyword[i] : ' ');
    if (same && keyword.size() <= 4) return &kind;
  }
  return nullptr;
}

// Whether the row of `keyword` exists and satisfies `test`.
template <class Test>
constexpr bool RecordKindIs(std::string_view keyword, Test test) {
  const RecordKind* kind = FindRecordKind(keyword);
  return kind != nullptr && test(*kind);
}

// The number of kinds that satisfy `test`, and their keywords in table order: for a keyword
// set of fixed size, `RecordKeywords<CountRecordKinds(test)>(test)`.
template <class Test>
constexpr std::size_t CountRecordKinds(Test test) {
  std::size_t n = 0;
  for (const RecordKind& kind : kRecordKinds) n += test(kind) ? 1 : 0;
  return n;
}
template <std::size_t N, class Test>
constexpr std::array<std::string_view, N> RecordKeywords(Test test) {
  std::array<std::string_view, N> keywords{};
  std::size_t n = 0;
  for (const RecordKind& kind : kRecordKinds) {
    if (test(kind) && n < N) keywords[n++] = kind.keyword;
  }
  return keywords;
}

}  // namespace torval

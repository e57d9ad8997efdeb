#include "records/record_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/record_table.h"

namespace torval {
namespace {

// The columns of a row hold together: what a run writes anew is a parameter record, a parameter
// record the run reads is one it writes back, a refinement's codeword is a control record the
// run reads, and the phase editor writes no e.s.d. nor result.
TEST(RecordKinds, ColumnsOfEachRowAgree) {
  for (const RecordKind& kind : kRecordKinds) {
    SCOPED_TRACE(std::string(kind.keyword));
    EXPECT_TRUE(!kind.IsWritten() || kind.Has(kParameterRecord));
    EXPECT_TRUE(!kind.Has(kParameterRecord) || !kind.IsRead() || kind.IsWritten());
    if (kind.Has(kRefinementCodeword)) {
      EXPECT_TRUE(kind.IsRead());
      EXPECT_FALSE(kind.Has(kParameterRecord));
      EXPECT_EQ(kind.keyword[0], 'C');
    }
    const bool esd = kind.keyword.starts_with("SD");
    EXPECT_FALSE(esd && kind.Has(kPhaseEditorRecord));
    EXPECT_TRUE(!esd || kind.IsDerived());
    EXPECT_EQ(FindRecordKind(kind.keyword), &kind);
    // Every kind is a record to the loader, in either case.
    EXPECT_TRUE(IsProjectRecordLine(std::string(kind.keyword) + "      1.0"));
    std::string lower(kind.keyword);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    EXPECT_TRUE(IsProjectRecordLine(lower + "      1.0"));
  }
}

TEST(RecordKinds, LookUpAndKeywordSets) {
  ASSERT_NE(FindRecordKind("XYZ"), nullptr);
  EXPECT_EQ(FindRecordKind("XYZ")->keyword, "XYZ ");
  EXPECT_EQ(FindRecordKind("XYZ ")->scope, RecordScope::kAtom);
  EXPECT_EQ(FindRecordKind("TITLE"), nullptr);
  EXPECT_EQ(FindRecordKind("NOPE"), nullptr);
  EXPECT_FALSE(IsProjectRecordLine("NOPE      1.0"));
  EXPECT_EQ(FindRecordKind("SCAL")->scope, RecordScope::kPhase);
  EXPECT_EQ(FindRecordKind("ZETT")->reads, RunReads::kFirst);
  EXPECT_EQ(FindRecordKind("BKGR")->reads, RunReads::kEach);
  EXPECT_EQ(FindRecordKind("SDBI")->writes, RunWrites::kNone);
  EXPECT_TRUE(FindRecordKind("SDBI")->IsDerived());

  constexpr auto kAtomKind = [](const RecordKind& kind) { return kind.scope == RecordScope::kAtom; };
  constexpr auto atoms = RecordKeywords<CountRecordKinds(kAtomKind)>(kAtomKind);
  EXPECT_EQ(std::vector<std::string_view>(atoms.begin(), atoms.end()),
            (std::vector<std::string_view>{"XYZ ", "CXYZ", "SDXY", "BETA", "CBET", "SDBE", "BISO", "SDBI"}));
}

}  // namespace
}  // namespace torval

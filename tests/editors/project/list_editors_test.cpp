/*
 * Drives the list editor through its dialog state and command ids, as a user would, for its three
 * kinds of list: calibration coefficients, atom types and excluded regions. A ListEditor takes its
 * entries from the project globals when it is built, and Select, Command and the text fields then
 * work on its own entries. Accept hands the result back to the globals, so the tests fill the
 * globals before building an editor and check them after Accept. The last suite runs one test per
 * kind to check the limit on entries.
 */
#include "editors/project/list_editors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/project/list_editor_ids.h"
#include "project/project.h"

namespace torval {
namespace {

// The globals outlive a single test, so they are reset before each one; otherwise entries accepted
// by one test would show up in the next editor.
class ListEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProjectState();
    ResetAtomTypeFactors();
  }
};

// Expects the add to succeed, so a test of a refusal has to call Command itself. Without a high
// value, the second field is left as it stands.
void Add(ListEditor& e, const char* value, const char* high = nullptr) {
  e.state.SetText(e.Ids().value, value);
  if (high != nullptr) e.state.SetText(e.Ids().high, high);
  EXPECT_TRUE(e.Command(e.Ids().add).Empty());
}

TEST_F(ListEditorTest, CoefficientsUpToTheLastNonZeroOne) {
  // Entry 1 is element 1; element 0 is not listed. The zero at element 2 counts as an entry
  // because 2.0 follows it, which gives three.
  g_project_controls.calibration_coefficients = {0.0f, 1.5f, 0.0f, 2.0f};
  ListEditor e(ListKind::kCoefficients);
  EXPECT_EQ(e.Count(), 3);
  EXPECT_EQ(e.Lines(), (std::vector<std::string>{" 1\t  1.5000    ", " 2\t  0.0000    ", " 3\t  2.0000    "}));
  EXPECT_FALSE(e.state.Enabled(kCoefficientIds.change));
  EXPECT_EQ(e.state.Text(kCoefficientIds.value), "0");
  e.Select(3);
  EXPECT_EQ(e.state.Text(kCoefficientIds.value), "2");
  EXPECT_TRUE(e.state.Enabled(kCoefficientIds.remove));
  e.Command(kCoefficientIds.remove);  // Delete the last
  EXPECT_EQ(e.Selected(), 0);
  EXPECT_FALSE(e.state.Enabled(kCoefficientIds.remove));
  Add(e, "0");  // a trailing zero is shown …
  EXPECT_EQ(e.Count(), 3);
  e.Accept();
  EXPECT_EQ(g_project_controls.calibration_coefficients[3], 0.0f);
  EXPECT_EQ(ListEditor(ListKind::kCoefficients).Count(), 1);  // … but is no entry next time
}

TEST_F(ListEditorTest, FieldsShowTheWholeValueAndTypedOnesAreReadOrNamed) {
  g_project_controls.calibration_coefficients = {0.0f, 1.2345678e-4f};
  ListEditor e(ListKind::kCoefficients);
  e.Select(1);
  EXPECT_EQ(e.state.Text(kCoefficientIds.value), "0.00012345678");
  // The list line has only four decimals, so the value must come from the field, whose digits read
  // back to exactly the same float.
  e.Command(kCoefficientIds.change);  // Change with the text as shown: the value stays
  e.Accept();
  EXPECT_EQ(g_project_controls.calibration_coefficients[1], 1.2345678e-4f);
  e.Select(1);
  e.state.SetText(kCoefficientIds.value, "abc");
  const DialogMessage refused = e.Command(kCoefficientIds.change);
  EXPECT_EQ(refused.caption, "Polynomial calibration coefficients");
  EXPECT_EQ(refused.text, "The value of \"Coefficient\" does not read as a number (POLY field 1).");
  EXPECT_EQ(e.Selected(), 1);  // nothing changed
  e.state.SetText(kCoefficientIds.value, "-2.5e-3");
  EXPECT_TRUE(e.Command(kCoefficientIds.change).Empty());
  e.Accept();
  EXPECT_EQ(g_project_controls.calibration_coefficients[1], -2.5e-3f);
}

TEST_F(ListEditorTest, RegionsAreOrderedAndInsertedBeforeTheSelection) {
  g_job_control.excluded_region_count = 1;
  g_project_controls.excluded[1] = {0.0f, 30.0f, 40.0f};
  ListEditor e(ListKind::kRegions);
  // The ends are typed high first and stored as 10 to 12.5. Only the two ends of a region are
  // sorted, not the list: 10 to 12.5 stays after 30 to 40.
  Add(e, "12.5", "10");
  e.Select(1);
  EXPECT_EQ(e.state.Text(kRegionIds.value), "30");
  e.state.SetText(kRegionIds.value, "5");
  e.state.SetText(kRegionIds.high, "5");
  e.Command(kRegionIds.insert);  // Insert before the first
  EXPECT_EQ(e.Lines(), (std::vector<std::string>{" 1\t    5.00 -\t    5.00", " 2\t   30.00 -\t   40.00",
                                                  " 3\t   10.00 -\t   12.50"}));
  e.Select(2);
  e.state.SetText(kRegionIds.value, "1");  // typed, then the list clicked again: the entry's value comes back
  e.Select(2);
  EXPECT_EQ(e.state.Text(kRegionIds.value), "30");
  // A copy has its own entries: the removal here does not reach e, which still accepts three.
  ListEditor dropped = e;
  dropped.Command(kRegionIds.remove);
  EXPECT_EQ(g_job_control.excluded_region_count, 1);  // nothing handed back before OK
  e.Accept();
  EXPECT_EQ(g_job_control.excluded_region_count, 3);
  EXPECT_EQ(g_project_controls.excluded[3][2], 12.5f);
}

TEST_F(ListEditorTest, AtomTypesTakeTwoCharactersAndKeepTheirFactors) {
  g_job_control.atom_type_count = 2;
  g_project_controls.atom_type_symbols[1].Assign("Si");
  g_project_controls.atom_type_symbols[2].Assign("O");
  g_atom_type_factors.f_prime = {0.0f, 0.25f, 0.05f};
  g_atom_type_factors.f_double_prime = {0.0f, 0.33f, 0.03f};
  ListEditor e(ListKind::kAtomTypes);
  EXPECT_EQ(e.Lines(), (std::vector<std::string>{" 1\tSi", " 2\tO "}));
  e.Select(1);
  e.state.SetText(kAtomTypeIds.value, "Fe3+");
  e.Command(kAtomTypeIds.insert);  // Insert before Si
  Add(e, "");
  e.Select(2);
  // Traced: Si, O becomes Fe, Si, O, then Fe, Si, O, blank, then Fe, O, blank. O goes from slot 2
  // to 3 and back, and its factors must follow.
  e.Command(kAtomTypeIds.remove);  // Delete Si: O moves up with its f′ and f″
  e.Accept();
  EXPECT_EQ(g_job_control.atom_type_count, 3);
  EXPECT_EQ(g_project_controls.atom_type_symbols[1].Str(), "Fe");
  EXPECT_EQ(g_project_controls.atom_type_symbols[2].Str(), "O");
  EXPECT_EQ(g_atom_type_factors.f_prime[2], 0.05f);
  EXPECT_EQ(g_atom_type_factors.f_double_prime[2], 0.03f);
  EXPECT_EQ(g_atom_type_factors.f_prime[1], 0.0f);  // a new type starts at 0
  // Slot 3 is the blank entry added above and is counted; slot 4 lies past the count.
  EXPECT_TRUE(g_project_controls.atom_type_symbols[3].IsBlank());
  EXPECT_TRUE(g_project_controls.atom_type_symbols[4].IsBlank());
}

struct FullCase {
  ListKind kind;
  int capacity;
  // The caption of the refusal when full, which for coefficients differs from the one shown for an
  // unreadable value.
  const char* caption;
  const char* text;
};

class ListEditorFull : public ListEditorTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(ListEditorFull, RefusesOneEntryTooMany) {
  const FullCase& c = GetParam();
  g_job_control.atom_type_count = 0;
  g_job_control.excluded_region_count = 0;
  ListEditor e(c.kind);
  // Equal entries are accepted, so the same values can fill every kind of list.
  for (int i = 0; i < c.capacity; ++i) Add(e, "1", "2");
  e.Select(1);
  // Insert lengthens the list just as Add does, so both must be refused and leave the count at
  // capacity.
  for (int command : {e.Ids().add, e.Ids().insert}) {
    const DialogMessage m = e.Command(command);
    EXPECT_EQ(m.caption, c.caption);
    EXPECT_EQ(m.text, c.text);
  }
  EXPECT_EQ(e.Count(), c.capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ListEditorFull,
    ::testing::Values(FullCase{ListKind::kCoefficients, 10, "Polynomial coefficients", "Too many coefficients"},
                      FullCase{ListKind::kAtomTypes, 20, "Scattering factor types", "Too many scattering factor types"},
                      FullCase{ListKind::kRegions, 20, "Excluded regions", "Too many excluded regions"}));

}  // namespace
}  // namespace torval

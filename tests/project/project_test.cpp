/*
 * Checks the start values of the project's global state: ResetProjectState has to undo values
 * written into several globals beforehand, and freshly built or constant defaults have to hold
 * their documented numbers.
 */
#include "project/project.h"

#include <gtest/gtest.h>

namespace torval {
namespace {

TEST(ProjectState, ResetRestoresInitialValues) {
  g_job_control.phase_count = 7;
  g_phase_table.space_group[3].Assign("P 21/C");
  g_phase_table.cell[10][6] = 120.0f;
  // The subscripts equal the size constants themselves, so the write lands at the far end of the
  // table and a reset that stopped one element short would show.
  g_atom_list.params[kMaxAtoms][kAtomParams] = 0.5f;
  g_atom_list.label[1].Assign("O1");
  g_project_files.work_file.Assign("%x.par");
  g_auxiliary_controls.fourier_type = 2;
  g_editor_requests.current_phase = 4;
  ResetProjectState();
  EXPECT_EQ(g_job_control.phase_count, 0);
  EXPECT_TRUE(g_phase_table.space_group[3].IsBlank());
  EXPECT_EQ(g_phase_table.cell[10][6], 0.0f);
  EXPECT_EQ(g_atom_list.params[kMaxAtoms][kAtomParams], 0.0f);
  EXPECT_TRUE(g_atom_list.label[1].IsBlank());
  EXPECT_TRUE(g_project_files.work_file.IsBlank());
  // Not all start values are zero: clearing the globals to zeros would fail on this 6 and on the 1
  // below.
  EXPECT_EQ(g_auxiliary_controls.fourier_type, 6);
  EXPECT_EQ(g_editor_requests.current_phase, 1);
}

TEST(ProjectState, AuxiliaryDefaultsFollowRecordOrder) {
  const AuxiliaryControls aux;
  EXPECT_FLOAT_EQ(aux.summation_limits[1], -0.04f);
  EXPECT_FLOAT_EQ(aux.summation_limits[6], 1.04f);
  EXPECT_FLOAT_EQ(aux.distance_limits[1], 3.0f);
  EXPECT_FLOAT_EQ(aux.distance_limits[2], 2.0f);
  EXPECT_EQ(aux.table_options[1], 4);
  EXPECT_EQ(aux.table_options[4], 1);
  EXPECT_EQ(kDefaultJobControl.background_type, -1);
  EXPECT_EQ(kDefaultEditorJobControl.job_code, 2);
}

}  // namespace
}  // namespace torval

/*
 * Defines the shared instances and resets each by assigning a fresh value over it, so the object
 * keeps its address and pointers to it stay valid while its contents change.
 */
#include "project/project.h"

namespace torval {

ProjectFiles g_project_files;
RecentProjects g_recent_projects;
JobControl g_job_control;
ProjectControls g_project_controls;
GlobalParameters g_global_parameters;
PhaseTable g_phase_table;
AtomList g_atom_list;
RestraintList g_restraint_list;
AuxiliaryControls g_auxiliary_controls;
FourierPeakList g_fourier_peak_list;
EditorRequests g_editor_requests;
AppSettings g_app_settings;

namespace {
template <class T>
void Reinitialise(T& instance) {
  // Fields return to their member initializers, not to zero: two_theta_end becomes 100 again. The
  // temporary holds its arrays inline, so resetting AtomList needs room for a second whole list
  // during the assignment.
  instance = T{};
}
}  // namespace

void ResetProjectFiles() { Reinitialise(g_project_files); }
void ResetRecentProjects() { Reinitialise(g_recent_projects); }
void ResetJobControl() { Reinitialise(g_job_control); }
void ResetProjectControls() { Reinitialise(g_project_controls); }
void ResetGlobalParameters() { Reinitialise(g_global_parameters); }
void ResetPhaseTable() { Reinitialise(g_phase_table); }
void ResetAtomList() { Reinitialise(g_atom_list); }
void ResetRestraintList() { Reinitialise(g_restraint_list); }
void ResetAuxiliaryControls() { Reinitialise(g_auxiliary_controls); }
void ResetFourierPeakList() { Reinitialise(g_fourier_peak_list); }
void ResetEditorRequests() { Reinitialise(g_editor_requests); }
void ResetAppSettings() { Reinitialise(g_app_settings); }

// The calls may stand in any order, as no reset reads another instance; a new instance needs its
// own call here.
void ResetProjectState() {
  ResetProjectFiles();
  ResetRecentProjects();
  ResetJobControl();
  ResetProjectControls();
  ResetGlobalParameters();
  ResetPhaseTable();
  ResetAtomList();
  ResetRestraintList();
  ResetAuxiliaryControls();
  ResetFourierPeakList();
  ResetEditorRequests();
  ResetAppSettings();
}

}  // namespace torval

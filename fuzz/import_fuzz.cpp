// The structure imports: the first byte picks the source (SHELX instruction file, CIF, EXPO
// output listing, the first phase of another project file); the rest, split at the first
// "\n@@\n", is that file and a working copy. As Add Phase does, the working copy's phases are
// read and the structure becomes the phase after them (with a working copy whose phases do not
// read, phase 1 of a new project); the phases are then written back into the working copy and
// read again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/capacities.h"
#include "fuzz/fuzz_support.h"
#include "import/cif_import.h"
#include "import/expo_import.h"
#include "import/phase_from_project.h"
#include "import/phase_records.h"
#include "import/shelx_import.h"
#include "project/project.h"
#include "records/record_table.h"

namespace {

struct Source {
  const char* file;
  int (*import)(int, const torval::PathText&);
};

constexpr std::array<Source, 4> kSources{{
    {"import.ins", &torval::ImportShelxIns},
    {"import.cif", &torval::ImportCIF},
    {"import.out", &torval::ImportExpoOutput},
    {"other.rec", &torval::LoadPhaseFromRecFile},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torval;
  fuzz::SilenceConsole();
  if (size < 1) return 0;
  const Source& source = kSources[data[0] % kSources.size()];
  std::string_view structure, work;
  fuzz::SplitInput(fuzz::AsText(data + 1, size - 1), "\n@@\n", structure, work);
  ResetProjectState();
  ResetRecordTable();
  g_project_files.project_dir.Assign(fuzz::ScratchDirectory());
  g_project_files.project_file.Assign("fuzz.rec");
  g_project_files.base_name.Assign("fuzz");
  g_project_files.work_file.Assign("%fuzz.par");
  g_project_files.debug_mode = data[0] & 0x10 ? 1 : 0;
  fuzz::WriteScratchFile("%fuzz.par", work);
  PathText file;
  file.Assign(fuzz::WriteScratchFile(source.file, structure));

  int phase = 1;
  if (ReadPhaseRecords()) {
    phase = g_job_control.phase_count + 1;
  } else {
    ResetPhaseTable();
    ResetAtomList();
    g_job_control.phase_count = 1;
  }
  if (phase <= kMaxPhases && source.import(phase, file) == 0) {
    g_job_control.phase_count = phase;
    int atoms = 0;
    for (int p = 1; p <= phase; ++p) atoms += g_phase_table.atom_count[static_cast<std::size_t>(p)];
    g_phase_table.atom_total = atoms;
    if (WritePhaseRecords(0)) ReadPhaseRecords();
  }
  ResetProjectState();
  ResetRecordTable();
  return 0;
}

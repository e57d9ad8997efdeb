// The close of every least-squares cycle: the shifts applied to every refined value with their
// e.s.d.s, the cell derived from the refined metric, the PHMW quantities, coupled values
// refreshed, the cycle listed, and the parameter-record block of the temporary parameter file
// rewritten.
#pragma once

#include <string>
#include <string_view>

#include "records/file_ops.h"

namespace torval {

// Applies the cycle's shifts (NormalEquations.rhs, with the covariance matrix in
// NormalEquations already scaled), lists cycle `cycle` and rewrites the parameter records of
// the run's temporary parameter file, g_temp_parameter_file (nothing is written to a file when
// EngineFileNames.params_file is blank). Returns 0, or 1 when the parameter file could not be
// rewritten (a console line says so and the file keeps its previous contents).
int WriteCycleResults(int cycle);

// Replaces everything from the first SCAL record (keyword in either case) on by
// `block` (appended after the last line when there is no such line); the lines before it are
// kept byte for byte. Returns 1, or 0 with a console line when the held file was removed or
// replaced by someone else, or cannot be read or written (file unchanged).
int RewriteParameterBlock(HeldFile& file, std::string_view block);

// The held temporary parameter file as it stands; false after a console line when it is gone,
// was replaced by another file, or cannot be read.
bool ReadHeldParameterFile(const HeldFile& file, std::string& bytes);

// Puts `bytes` in place as the held file's new version, through a temporary file renamed over
// it but not synced (the run syncs what it keeps at its end); false after a console line.
bool ReplaceHeldParameterFile(HeldFile& file, std::string_view bytes);

}  // namespace torval

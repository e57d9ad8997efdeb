// The close of every least-squares cycle: the shifts applied to every refined value with their
// e.s.d.s, the cell derived from the refined metric, the PHMW quantities, coupled values
// refreshed, the cycle listed, and the parameter-record block of the temporary parameter file
// rewritten.
#pragma once

#include <string_view>

namespace torval {

// Applies the cycle's shifts (NormalEquations.rhs, with the covariance matrix in
// NormalEquations already scaled), lists cycle `cycle` and rewrites the parameter records of
// EngineFileNames.params_file (nothing is written to a file when that name is blank).
// Returns 0, or 1 when the parameter file could not be rewritten (a console line says so and
// the file keeps its previous contents).
int WriteCycleResults(int cycle);

// Replaces everything from the first line whose first four characters are "SCAL" on by
// `block` (appended after the last line when there is no such line); the lines before it are
// kept byte for byte. The file is written to a temporary file and renamed over the old one.
// Returns 1, or 0 with a console line when the file cannot be read or written (file unchanged).
int RewriteParameterBlock(std::string_view path, std::string_view block);

}  // namespace torval

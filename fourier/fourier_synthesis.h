// The Fourier synthesis of the first phase of a refined project: Patterson, Fourier,
// calculated or difference map from the Fourier reflection file, written section by section
// to the map file, and its peaks written to the peak file.
//
// A run is four stages in a fixed order that exchange everything through g_fourier_work:
// ReadFourierInput (records of the working copy, head of the map file), ReadExpandReflections
// (reflections of phase 1 with their symmetry equivalents), SumFourierMap (the grid, the sums
// and the map's sections) and SearchMapPeaks (maxima and minima beyond the scan levels).
#pragma once

#include <span>
#include <string_view>

namespace torval {

// The whole run. `parameter_file` is the working copy, `reflection_file` the Fourier
// reflection file; relative names are taken in `project_directory` (blank: the current
// directory), where the map file "%" + base_name + ".plo" and the peak file
// "%" + base_name + ".prm" are written. Both files are put in place whole: a failed run leaves
// an existing map file as it was. Returns 0 when the map file was written to its end line and
// the peak file written; 1 on any failure, after a console line.
int ComputeFourierSynthesis(std::string_view parameter_file, std::string_view reflection_file,
                            std::string_view base_name, std::string_view project_directory = {});

// Input stage: reads CELL, PXYZ, SPGR or SYMM, FORD, FLIM and PTIT from the record table
// (already loaded) into g_fourier_work and writes the head, marks and title of the map file.
// status 0 success, 1 failure (after a console line).
void ReadFourierInput(int& status);

// Reflection stage: reads g_fourier_files.reflection_file. status 0 when at least one
// expanded reflection is stored, 1 after a console line otherwise.
void ReadExpandReflections(int& status);

// Summation stage: grid, sums, extremes, scaling and the map file's sections and end line.
// status 0, or 1 after " NRSTOR TO LARGE" / " NSSTOR TO LARGE" (or a failed write).
void SumFourierMap(int& status);

// Peak search over the map file g_fourier_files.map_path (read back), into the open peak file
// g_fourier_files.peak_file and to the console. Each peak is written once, its coordinates
// reduced into [0, 1); symmetry-equivalent peaks are all written.
void SearchMapPeaks();

// The exact cosine and sine of m twelfths of a cycle; m is reduced into 0-11 in place.
void PhaseShiftCosSin(float& cosine, float& sine, int& m);

// The reflection source of a synthesis type outside 2-6: no reflection (h becomes 999).
void ReadNoReflection(std::span<int, 4> integers, std::span<float, 7> reals);

}  // namespace torval

// Names of least-squares parameters, and the values that follow another parameter.
#pragma once

#include <string>
#include <string_view>

#include "records/fixed_text.h"
#include "records/record_table.h"

namespace torval {

using ParameterText = FixedText<20>;

// Names least-squares parameter `ls_index` by the first value it refines, in the order global
// slots, then per phase the phase slots and the phase's atoms: the record keyword and the
// value's position in that record, after "PHASE  p" for phase and atom values, with a blank
// and the atom label for atom values. Every index is treated alike, 0 included (0 names the
// first fixed value). An index that no value carries gives a blank text.
void DescribeParameter(int ls_index, ParameterText& text);

// Where the first value that least-squares parameter `ls_index` refines was read (searched as
// DescribeParameter searches): its record as the input found it (line number 0 when the project
// holds none and the run took the default), the record's keyword and that of its codewords, what
// the value is ("zero shift", "scale", "y of atom O"), its field in the record (0 for an atom
// value), its phase (0 for a global value) and atom. `record` is nullptr when no value carries
// the index.
struct ParameterSource {
  const FoundRecord* record = nullptr;
  std::string_view keyword;
  std::string_view codeword_keyword;
  std::string what;
  int field = 0;
  int phase = 0;
  int atom = 0;  // the atom of an atom value, numbered over all phases
};
ParameterSource FindParameterSource(int ls_index);

// The value, as the run holds it now, of the first value that least-squares parameter
// `ls_index` refines (searched as FindParameterSource searches): a cell value as its cell
// constant (PhaseCells.cell_direct), as the CELL record gives it; 0 when no value carries the
// index.
float HeldParameterValue(int ls_index);

// The value of a coupled value whose index field is `coupled_index` (500 + m): `factor` times
// the current value of the first phase value (phases 1–10, slots 1–35), else the first atom
// value (atoms 1–500, slots 1–11), refined by least-squares parameter m. Global values are not
// searched. When none is found (m = 0 included) one console warning line, and 0.
float GetCoupledParameterValue(int coupled_index, float factor);

}  // namespace torval

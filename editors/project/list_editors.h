// The list editors of the Controls dialog: polynomial calibration coefficients (dialog 2381),
// atom types (2372) and excluded regions (2390). Each works on a copy of its list, taken from
// ProjectControls when it opens, and hands it back (with its count to JobControl) on OK only.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "editors/project/dialog_state.h"
#include "editors/project/list_editor_ids.h"
#include "editors/project/record_block.h"
#include "project/project.h"

namespace torval {

enum class ListKind { kCoefficients, kAtomTypes, kRegions };

// f′ and f″ of each atom type, kept from the reading of the ANOM records until they are
// written; they move with their symbol when types are inserted or deleted.
struct AtomTypeFactors {
  Reals1<kMaxAtomTypes> f_prime{};
  Reals1<kMaxAtomTypes> f_double_prime{};
};
extern AtomTypeFactors g_atom_type_factors;
void ResetAtomTypeFactors();

// The fields of the lists in their records, as the Controls block writes them and a list editor
// tries a typed entry in them: a calibration coefficient in one of POLY's E14.6E2 fields, a limit
// of an excluded region in one of EXRG's F10.3 fields.
RecordBuilder& AddCoefficientField(RecordBuilder& poly, float value, std::string_view label, Digits digits);
RecordBuilder& AddRegionLimitField(RecordBuilder& exrg, float value, std::string_view label, Digits digits);

class ListEditor {
 public:
  // Opens on the shared types: the coefficients up to the last non-zero one, the atom types and
  // regions up to JobControl's counts.
  explicit ListEditor(ListKind kind);

  ListKind Kind() const { return kind_; }
  const ListEditorIds& Ids() const;
  std::string_view Caption() const;
  // Tab stops of the list box in dialog units.
  std::vector<int> TabStops() const;
  int Capacity() const;
  int Count() const { return count_; }

  // The list box's lines in entry order (number, tab, value), without line end.
  std::vector<std::string> Lines() const;

  // Edit fields and buttons; the list box is Lines() and Selected().
  DialogState state;

  // The list box's selection (1..Count(), 0 for none): fills the edit fields with the entry's
  // value (or the no-selection value) and enables Change, Insert and Delete with a selection.
  void Select(int entry);
  int Selected() const { return selected_; }

  // Change, Add, Insert or Delete by its id. Returns the warning box when the list is full, a
  // field does not read as a number, or the entry's record does not take it as the Controls
  // block writes it (its field does not hold the value, the value lies outside the field's
  // range): nothing changed then; afterwards the selection is gone.
  DialogMessage Command(int id);

  // OK: the list goes back to ProjectControls (and its count to JobControl).
  void Accept() const;

 private:
  struct Entry {
    float low = 0.0f;   // coefficient or low limit
    float high = 0.0f;  // high limit
    ElementText symbol;
    float f_prime = 0.0f;
    float f_double_prime = 0.0f;
  };
  // The entry the edit fields hold, for the list's place `position` (1-based); `read` names a
  // field that does not read as a number, `refused` gets the refusal of a value that the
  // entry's record does not take there.
  Entry FromFields(FieldReader& read, int position, std::string& refused) const;
  void Refill();

  ListKind kind_;
  std::array<Entry, kMaxAtomTypes + 1> entries_{};  // 1-based; 20 covers every list
  int count_ = 0;
  int selected_ = 0;
};

}  // namespace torval

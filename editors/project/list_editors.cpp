/*
 * Edits a private copy of one of three project lists: calibration coefficients, atom types or
 * excluded regions. The constructor copies the chosen list from the shared data into entries_,
 * Command applies one button at a time to that copy, and Accept copies the result back, so the
 * shared data stay unchanged until Accept runs. Typed values pass through FromFields, which tries
 * them in the layout of their record before Command changes an entry. Entries count from 1 to
 * count_; slot 0 stays blank and stands for no selection.
 */
#include "editors/project/list_editors.h"

#include <algorithm>

#include "records/fixed_layout.h"

namespace torval {

// Runs parallel to atom_type_symbols: index i in both belongs to the same atom type, so a change
// of order must move both, as Accept does.
AtomTypeFactors g_atom_type_factors;
void ResetAtomTypeFactors() { g_atom_type_factors = AtomTypeFactors{}; }

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The field of POLY that holds coefficient `position` of the list (five to a record).
int CoefficientField(int position) { return (position - 1) % 5 + 1; }

}  // namespace

// FromFields gives the same width, 14, to BuiltFieldPlace when it reads the text; the two must
// change together.
RecordBuilder& AddCoefficientField(RecordBuilder& poly, float value, std::string_view label, Digits digits) {
  return poly.Exponent(value, 14, 6, 2, label, digits);
}

RecordBuilder& AddRegionLimitField(RecordBuilder& exrg, float value, std::string_view label, Digits digits) {
  return exrg.Fixed(value, 10, 3, label, digits);
}

ListEditor::ListEditor(ListKind kind) : kind_(kind) {
  const ProjectControls& c = g_project_controls;
  switch (kind_) {
    case ListKind::kCoefficients:
      for (int i = 1; i <= kMaxCalibrationCoefficients; ++i) {
        entries_[U(i)].low = c.calibration_coefficients[U(i)];
        // The count is the position of the last nonzero coefficient, so zeros in between stay as
        // entries: 1.5, 0, 2, 0, 0 gives three.
        if (entries_[U(i)].low != 0.0f) count_ = i;
      }
      break;
    case ListKind::kAtomTypes:
      // Clamping keeps the loop inside the arrays whatever count is stored; a negative one gives
      // an empty list.
      count_ = std::clamp(g_job_control.atom_type_count, 0, kMaxAtomTypes);
      for (int i = 1; i <= count_; ++i) {
        Entry& e = entries_[U(i)];
        e.symbol = c.atom_type_symbols[U(i)];
        e.f_prime = g_atom_type_factors.f_prime[U(i)];
        e.f_double_prime = g_atom_type_factors.f_double_prime[U(i)];
      }
      break;
    case ListKind::kRegions:
      count_ = std::clamp(g_job_control.excluded_region_count, 0, kProjectMaxExcludedRegions);
      for (int i = 1; i <= count_; ++i) {
        entries_[U(i)].low = c.excluded[U(i)][1];
        entries_[U(i)].high = c.excluded[U(i)][2];
      }
      break;
  }
  const ListEditorIds& ids = Ids();
  state.AddButton(ids.list);
  for (int id : {ids.change, ids.add, ids.insert, ids.remove}) state.AddButton(id);
  state.AddEdit(ids.value, "");
  if (ids.high != 0) state.AddEdit(ids.high, "");
  state.AddButton(1);
  state.AddButton(2);
  Select(0);
}

// Returns namespace-scope constants, so callers may hold the reference.
const ListEditorIds& ListEditor::Ids() const {
  switch (kind_) {
    case ListKind::kCoefficients: return kCoefficientIds;
    case ListKind::kAtomTypes: return kAtomTypeIds;
    case ListKind::kRegions: break;
  }
  return kRegionIds;
}

std::string_view ListEditor::Caption() const {
  switch (kind_) {
    case ListKind::kCoefficients: return "Polynomial calibration coefficients";
    case ListKind::kAtomTypes: return "Atom types";
    case ListKind::kRegions: break;
  }
  return "Excluded region(s)";
}

std::vector<int> ListEditor::TabStops() const {
  if (kind_ == ListKind::kRegions) return {12, 30, 55, 70};
  return {15, 40};
}

int ListEditor::Capacity() const {
  return kind_ == ListKind::kCoefficients ? kMaxCalibrationCoefficients : kMaxAtomTypes;
}

std::vector<std::string> ListEditor::Lines() const {
  // The text is for display only and is not read back: a region limit of 12.346 appears with two
  // decimals while the entry keeps its value.
  static const Layout coefficient("(I2,A,G12.5E2)");
  static const Layout atom_type("(I2,A,A2)");
  static const Layout region("(I2,A,F8.2,' -',A,F8.2)");
  std::vector<std::string> lines;
  for (int i = 1; i <= count_; ++i) {
    const Entry& e = entries_[U(i)];
    switch (kind_) {
      case ListKind::kCoefficients: lines.push_back(FormatFields(coefficient, {i, "\t", e.low})); break;
      case ListKind::kAtomTypes: lines.push_back(FormatFields(atom_type, {i, "\t", e.symbol})); break;
      case ListKind::kRegions: lines.push_back(FormatFields(region, {i, "\t", e.low, "\t", e.high})); break;
    }
  }
  return lines;
}

// A number outside 1 to count_ clears the selection, which empties or zeroes the fields and
// disables the buttons that need an entry. Add is left alone because it needs none.
void ListEditor::Select(int entry) {
  const ListEditorIds& ids = Ids();
  selected_ = entry >= 1 && entry <= count_ ? entry : 0;
  const bool any = selected_ != 0;
  const Entry& e = entries_[U(selected_)];
  switch (kind_) {
    case ListKind::kAtomTypes: state.AddEdit(ids.value, any ? e.symbol.Trimmed() : ""); break;
    case ListKind::kCoefficients: state.SetReal(ids.value, any ? e.low : 0.0f); break;
    case ListKind::kRegions:
      state.SetReal(ids.value, any ? e.low : 0.0f);
      state.SetReal(ids.high, any ? e.high : 0.0f);
      break;
  }
  state.Enable(ids.change, any);
  state.Enable(ids.insert, any);
  state.Enable(ids.remove, any);
}

// Builds an entry without touching the list. Text that cannot be read is reported through `read`,
// a value that does not fit its record through `refused`, so the caller must check both.
// `position` matters only for coefficients, and f′ and f″ keep their defaults.
ListEditor::Entry ListEditor::FromFields(FieldReader& read, int position, std::string& refused) const {
  const ListEditorIds& ids = Ids();
  // A field whose text stands as shown keeps the value it shows, as the block keeps one read.
  const auto digits = [&](int id) { return KeptOrGiven(state.HasOwnValue(id)); };
  Entry e;
  switch (kind_) {
    case ListKind::kCoefficients: {
      // The coefficient in its POLY field, after the fields before it in its record.
      const int field = CoefficientField(position);
      RecordPlace place = BuiltFieldPlace("POLY", field, 14);
      place.exponent = place.exponent_in_room = true;
      e.low = read.Real(ids.value, "Coefficient", place);
      if (!read.Ok()) break;
      RecordBuilder poly("POLY");
      // Zeros fill the earlier fields so that the value is tried in its own: position 7 is field 2
      // and gets one zero before it.
      for (int i = 1; i < field; ++i) AddCoefficientField(poly, 0.0f, "Coefficient", Digits::kLayout);
      AddCoefficientField(poly, e.low, "Coefficient", digits(ids.value));
      refused = poly.FailedText();
      break;
    }
    case ListKind::kAtomTypes: {
      // At most five characters are read; the symbol is the first two of them.
      std::string_view text = state.Text(ids.value);
      // "Fe3+ Fe" is cut to "Fe3+ ", trimmed to "Fe3+" and stored as "Fe".
      text = TrimRight(text.substr(0, std::min<std::size_t>(text.size(), 5)));
      e.symbol.AssignCut(text.substr(0, std::min<std::size_t>(text.size(), 2)));
      break;
    }
    case ListKind::kRegions: {
      // Each of EXRG's F10.3 fields, the one after a blank (the lower of the two goes first).
      const float a = read.Real(ids.value, "Excluded region from", {"EXRG", 1, 9});
      const float b = read.Real(ids.high, "Excluded region to", {"EXRG", 2, 9});
      e.low = std::min(a, b);
      e.high = std::max(a, b);
      if (!read.Ok()) break;
      // The record as the block writes it, each limit named by the field it was typed in.
      const bool swapped = b < a;
      RecordBuilder exrg("EXRG");
      AddRegionLimitField(exrg, e.low, swapped ? "Excluded region to" : "Excluded region from",
                          digits(swapped ? ids.high : ids.value));
      AddRegionLimitField(exrg, e.high, swapped ? "Excluded region from" : "Excluded region to",
                          digits(swapped ? ids.value : ids.high));
      refused = exrg.FailedText();
      break;
    }
  }
  return e;
}

// An empty message means the list was changed or the button had nothing to do. A full list is
// reported before the fields are read, and a refused value leaves the list and selection as they
// were.
DialogMessage ListEditor::Command(int id) {
  const ListEditorIds& ids = Ids();
  const bool full = count_ >= Capacity();
  if ((id == ids.add || id == ids.insert) && full) {
    switch (kind_) {
      case ListKind::kCoefficients: return {"Polynomial coefficients", "Too many coefficients"};
      case ListKind::kAtomTypes: return {"Scattering factor types", "Too many scattering factor types"};
      case ListKind::kRegions: return {"Excluded regions", "Too many excluded regions"};
    }
  }
  const int s = selected_;
  FieldReader read(state);
  const bool takes_fields = (id == ids.change && s != 0) || id == ids.add || (id == ids.insert && s != 0);
  std::string refused;
  // Add tries the value at the position it will get, count_ + 1; Remove reads no fields, so bad
  // text cannot block it.
  const Entry typed = takes_fields ? FromFields(read, id == ids.add ? count_ + 1 : s, refused) : Entry{};
  if (!read.Ok()) return {std::string(Caption()), read.Problem()};
  if (!refused.empty()) return {std::string(Caption()), refused};
  if (id == ids.change && s != 0) {
    Entry e = typed;
    // A changed symbol keeps the position's f′ and f″.
    e.f_prime = entries_[U(s)].f_prime;
    e.f_double_prime = entries_[U(s)].f_double_prime;
    entries_[U(s)] = e;
  } else if (id == ids.add) {
    entries_[U(++count_)] = typed;
  } else if (id == ids.insert && s != 0) {
    // Runs from the end so that no entry is overwritten before it is moved: with four entries and
    // s = 2, 4 goes to 5, 3 to 4, 2 to 3. The check for a full list above must come first, as slot
    // count_ + 1 is written.
    for (int i = count_; i >= s; --i) entries_[U(i + 1)] = entries_[U(i)];
    ++count_;
    entries_[U(s)] = typed;
  } else if (id == ids.remove && s != 0) {
    // Runs upward for the same reason, then blanks the slot left over at the end.
    for (int i = s; i < count_; ++i) entries_[U(i)] = entries_[U(i + 1)];
    entries_[U(count_)] = Entry{};
    --count_;
  } else {
    return {};
  }
  Refill();
  return {};
}

// Clears the selection after each change, since the entry numbers may have shifted; the user
// selects again before the next Change, Insert or Remove.
void ListEditor::Refill() { Select(0); }

void ListEditor::Accept() const {
  ProjectControls& c = g_project_controls;
  switch (kind_) {
    case ListKind::kCoefficients:
      // No count is stored for coefficients. The constructor finds it again from the values, so
      // zeros at the end of the list are gone when the editor is next opened.
      for (int i = 1; i <= kMaxCalibrationCoefficients; ++i) {
        c.calibration_coefficients[U(i)] = i <= count_ ? entries_[U(i)].low : 0.0f;
      }
      break;
    case ListKind::kAtomTypes:
      // Goes through every slot, not just count_, so that entries removed from the end leave no
      // old symbol or factors behind.
      for (int i = 1; i <= kMaxAtomTypes; ++i) {
        const Entry e = i <= count_ ? entries_[U(i)] : Entry{};
        c.atom_type_symbols[U(i)] = e.symbol;
        g_atom_type_factors.f_prime[U(i)] = e.f_prime;
        g_atom_type_factors.f_double_prime[U(i)] = e.f_double_prime;
      }
      g_job_control.atom_type_count = count_;
      break;
    case ListKind::kRegions:
      for (int i = 1; i <= kProjectMaxExcludedRegions; ++i) {
        c.excluded[U(i)][1] = i <= count_ ? entries_[U(i)].low : 0.0f;
        c.excluded[U(i)][2] = i <= count_ ? entries_[U(i)].high : 0.0f;
      }
      g_job_control.excluded_region_count = count_;
      break;
  }
}

}  // namespace torval

#include "editors/project/dialog_state.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "editors/project/record_block.h"

namespace torval {
namespace {

constexpr int kField = 100;

// A dialog of one whole-number field, "Number of phases" (JOBT field 3, 0 to 10), whose OK reads
// it as the editors read it and, for a value it reads, refuses those above `most` as a check of
// its own would, naming the numbers from 0 to `named` it takes, where `named` is given: what
// WithOfferChecked makes of the refusal, the state left as it was.
struct OneFieldDialog {
  DialogState state;
  int most = 10;
  int named = -1;

  DialogMessage Attempt(bool write) {
    (void)write;
    FieldReader read(state);
    const int phases = read.Whole(kField, "Number of phases", BuiltFieldPlace("JOBT", 3, 5, false));
    if (!read.Ok()) return {"Caption", read.Problem(), false, read.Offer()};
    if (named >= 0 && phases > named) {
      const std::string high = std::to_string(named);
      return {"Caption", "The value of \"Number of phases\" asks for more. It holds numbers from 0 to " + high +
                             " here.", false, {"Number of phases", "", "0", high}};
    }
    RecordBuilder jobt("JOBT");
    jobt.Integer(0, 5, "Job", Digits::kLayout).Integer(1, 5, "Profile", Digits::kLayout);
    jobt.Integer(phases, 5, "Number of phases", Digits::kGiven);
    if (!jobt.Ok()) return {"Caption", jobt.FailedText(), false, jobt.FailedOffer()};
    if (phases > most) return {"Caption", "More than " + std::to_string(most) + " phases."};
    return {};
  }

  std::string Ok(const char* typed) {
    state = DialogState();
    state.AddEdit(kField, typed);
    const std::array<LabelledField, 1> fields{{{kField, "Number of phases", true}}};
    const DialogMessage message =
        WithOfferChecked(state, fields, [this](bool write) { return Attempt(write); });
    EXPECT_EQ(state.Text(kField), typed);
    return message.text;
  }
};

// The offer and the range ends come from what the reader and the record builder made of the
// field (its room and its range), each tried as if typed: taken, narrowed to the last whole number
// taken, or said refused.
TEST(WithOfferCheckedTest, OffersAndRangeEndsAreOnesTheDialogTakes) {
  const struct {
    const char* typed;
    int most;
    const char* refusal;
    int named = -1;
  } cases[] = {
      // Taken as offered.
      {"2.5", 10,
       "The value of \"Number of phases\" does not fit its record field (JOBT field 3). It holds whole numbers: 3 "
       "can be written."},
      // The whole number offered is refused: the sentence that offered it goes, the one before keeps
      // its period.
      {"2.5", 2,
       "The value of \"Number of phases\" does not fit its record field (JOBT field 3). The nearest value it holds, "
       "3, is refused too: More than 2 phases."},
      // Both ends taken.
      {"11", 10, "The value of \"Number of phases\", 11, is outside its range, 0 to 10 (JOBT field 3)."},
      // The high end refused: narrowed to the last whole number taken, also when that lies within one
      // whole number of the end taken.
      {"11", 6, "The value of \"Number of phases\", 11, is outside its range, 0 to 6 (JOBT field 3)."},
      {"11", 0, "The value of \"Number of phases\", 11, is outside its range, 0 to 0 (JOBT field 3)."},
      {"5", 0, "The value of \"Number of phases\" asks for more. It holds numbers from 0 to 0 here.", 1},
      // Neither end taken: said so.
      {"5", -1,
       "The value of \"Number of phases\" asks for more. It holds numbers from 0 to 1 here. The ends 0 and 1 of that "
       "range are refused too: More than -1 phases.",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with at most " + std::to_string(c.most));
    OneFieldDialog dialog;
    dialog.most = c.most;
    dialog.named = c.named;
    EXPECT_EQ(dialog.Ok(c.typed), c.refusal);
  }
}

}  // namespace
}  // namespace torval

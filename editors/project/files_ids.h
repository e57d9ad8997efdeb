// Control ids of the Files dialog (dialog 2400). OK, Cancel and the run buttons are in
// editors/dialog_button_ids.h.
#pragma once

#include "editors/dialog_button_ids.h"

namespace torval::files_ids {

constexpr int kTitle = 401;
// Input files and numbers.
constexpr int kData = 402;
constexpr int kWeight = 403;
constexpr int kBackground = 404;
constexpr int kFactor = 405;
constexpr int kEnvironment = 423;
// Output files with their "Def." boxes.
constexpr int kListFile = 406;
constexpr int kParameterFile = 407;
constexpr int kSummaryFile = 408;
constexpr int kFourierFile = 410;
constexpr int kListDefault = 419;
constexpr int kParameterDefault = 420;
constexpr int kSummaryDefault = 421;
constexpr int kFourierDefault = 422;
// The raw-data formats 1..8 at kFormatFirst - 1 + format.
constexpr int kFormatFirst = 411;
constexpr int kFormatLast = 418;
// Browse buttons.
constexpr int kBrowseData = 675;
constexpr int kBrowseWeight = 676;
constexpr int kBrowseBackground = 677;
constexpr int kBrowseList = 678;
constexpr int kBrowseParameter = 679;
constexpr int kBrowseSummary = 680;
constexpr int kBrowseFourier = 682;
constexpr int kBrowseFirst = kBrowseData;
constexpr int kBrowseLast = kBrowseFourier;

}  // namespace torval::files_ids

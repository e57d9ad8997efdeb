// Agreement indices of a least-squares cycle: residual sums, Rp (with and without the
// background), Rwp, the plain and weighted Durbin–Watson statistics, and the serial-
// correlation factor of the e.s.d.s, which goes to the listing only.
#pragma once

namespace torval {

// Recomputes the sums and agreement values of FitStatistics from the pattern arrays after
// the point pass of the current cycle, and writes the serial-correlation block to the
// listing. Points inside an excluded region are not counted; with a fixed background
// (PatternSetup.background_type 1 or more) neither are points under no reflection. A run of
// the serial correlation ends at an excluded point and at a stretch without points
// (GapBeforePoint).
void CalcAgreementIndices();

}  // namespace torval

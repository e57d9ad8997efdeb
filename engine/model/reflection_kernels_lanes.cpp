// The reflection model's lane kernels without instructions past the x86-64 baseline.
#include "engine/model/reflection_kernels.h"

namespace torval::reflection_kernels {
namespace {

// Without a target attribute these can run at level 0, where AVX2 is absent or
// LimitInstructionLevel(0) rules it out.
template <int kFlags>
void LaneSumsBaseline(const LaneJob& job) {
  LaneSums<F4, kFlags>(job);
}
template <int kKind>
void LaneSlopesBaseline(const LaneJob& job) {
  LaneSlopesOfKind<F4, kKind>(job);
}
// AddTermsToRows takes this path only when the terms' indices are distinct and fit a window of
// kTermWindow entries inside the row; otherwise it adds them one by one.
void AddTermsBaseline(const TermJob& job) { AddTerms<F4>(job); }

template <std::size_t... I, std::size_t... J>
constexpr LaneFunctions LaneBaseline(std::index_sequence<I...>, std::index_sequence<J...>) {
  return {{&LaneSumsBaseline<static_cast<int>(I)>...}, {&LaneSlopesBaseline<static_cast<int>(J)>...}, &AddTermsBaseline};
}

}  // namespace

const LaneFunctions kLaneBaseline = LaneBaseline(std::make_index_sequence<kLaneSumKinds>(), std::make_index_sequence<kLaneSlopeKinds>());

}  // namespace torval::reflection_kernels

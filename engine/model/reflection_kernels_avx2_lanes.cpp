// The reflection model's lane kernels for processors with AVX2.
#include "engine/model/reflection_kernels.h"

namespace torval::reflection_kernels {
namespace {

template <int kFlags>
[[gnu::target("avx2")]] void LaneSumsAvx2(const LaneJob& job) {
  LaneSums<F8, kFlags>(job);
}
// SlopeLanes packs kKind as two flag bits plus the slot count shifted left by 2: flags 1 with 3
// slots give 13. Consecutive slots start at kConsecutiveKinds, with the count less one.
template <int kKind>
[[gnu::target("avx2")]] void LaneSlopesAvx2(const LaneJob& job) {
  LaneSlopesOfKind<F8, kKind>(job);
}
[[gnu::target("avx2")]] void AddTermsAvx2(const TermJob& job) { AddTerms<F8>(job); }

template <std::size_t... I, std::size_t... J>
constexpr LaneFunctions LaneAvx2(std::index_sequence<I...>, std::index_sequence<J...>) {
  return {{&LaneSumsAvx2<static_cast<int>(I)>...}, {&LaneSlopesAvx2<static_cast<int>(J)>...}, &AddTermsAvx2};
}

}  // namespace

const LaneFunctions kLaneAvx2 = LaneAvx2(std::make_index_sequence<kLaneSumKinds>(), std::make_index_sequence<kLaneSlopeKinds>());

}  // namespace torval::reflection_kernels

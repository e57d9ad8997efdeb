// The reflection model's lane kernels for processors with AVX-512.
#include "engine/model/reflection_kernels.h"

namespace torval::reflection_kernels {
namespace {

// InstructionLevel returns 2 only when the processor has all three of these extensions, so a
// target added here needs a matching check there, or the kernel could hit an illegal instruction.
template <int kFlags>
[[gnu::target("avx512f,avx512vl,avx512dq")]] void LaneSumsAvx512(const LaneJob& job) {
  LaneSums<F16, kFlags>(job);
}
template <int kKind>
[[gnu::target("avx512f,avx512vl,avx512dq")]] void LaneSlopesAvx512(const LaneJob& job) {
  LaneSlopesOfKind<F16, kKind>(job);
}
[[gnu::target("avx512f,avx512vl,avx512dq")]] void AddTermsAvx512(const TermJob& job) { AddTerms<F16>(job); }

template <std::size_t... I, std::size_t... J>
constexpr LaneFunctions LaneAvx512(std::index_sequence<I...>, std::index_sequence<J...>) {
  return {{&LaneSumsAvx512<static_cast<int>(I)>...}, {&LaneSlopesAvx512<static_cast<int>(J)>...}, &AddTermsAvx512};
}

}  // namespace

// Level 2 uses this table whatever the atom count, while the atom kernels drop to AVX2 below nine
// atoms.
const LaneFunctions kLaneAvx512 = LaneAvx512(std::make_index_sequence<kLaneSumKinds>(), std::make_index_sequence<kLaneSlopeKinds>());

}  // namespace torval::reflection_kernels

// The reflection model's atom kernels for processors with AVX-512; the lane kernels stand in a
// file of their own, compiled in parallel.
#include "engine/model/reflection_kernels.h"

namespace torval::reflection_kernels {
namespace {

// Entries of indices with at most one atom term (0 + coefficient · d) by the scatter plan,
// sixteen at a time.
[[gnu::target("avx512f")]] void ScatterAvx512(const AtomPass& pass) {
  const PhaseSetup& s = *pass.setup;
  const float* d = pass.d;
  const auto& plan = s.scatter16;
  for (int b = 0, q = 1; q <= pass.ls_count; ++b, q += 16) {
    __m512 out = _mm512_setzero_ps();
    for (int i = plan.first[b]; i < plan.first[b + 1]; ++i) {
      const ScatterPiece<16>& piece = plan.pieces[static_cast<std::size_t>(i)];
      const __m512i lane = _mm512_loadu_si512(piece.lane.data());
      out = _mm512_mask_permutexvar_ps(out, static_cast<__mmask16>(piece.mask), lane, _mm512_loadu_ps(d + piece.chunk));
    }
    F16 coef;
    Load(coef, &s.single_coef[q]);
    const F16 value = 0.0f + coef * reinterpret_cast<F16>(out);
    const int left = pass.ls_count - q + 1;
    const auto keep = static_cast<__mmask16>(left >= 16 ? 0xFFFFu : (1u << left) - 1u);
    _mm512_mask_storeu_ps(&pass.derivative[q], keep, reinterpret_cast<__m512>(value));
  }
}

#define TORVAL_AVX512 gnu::target("avx512f,avx512vl,avx512dq")
[[TORVAL_AVX512]] void PrepareAvx512(const AtomPass& pass) { PrepareAtoms<F16, true>(pass); }
template <int kFlags>
[[TORVAL_AVX512]] void SumOperatorsAvx512(AtomPass& pass) {
  SumOperators<F16, kFlags>(pass);
}
[[TORVAL_AVX512]] void SlopesAvx512(const AtomPass& pass) { SlopesOfPass<F16>(pass, ScatterAvx512); }
#undef TORVAL_AVX512

template <std::size_t... I>
constexpr AtomFunctions Avx512Functions(std::index_sequence<I...>) {
  return {&PrepareAvx512, {&SumOperatorsAvx512<static_cast<int>(I)>...}, &SlopesAvx512, &ScatterAvx512};
}

}  // namespace

const AtomFunctions kAtomAvx512 = Avx512Functions(std::make_index_sequence<kKernelCount>());

}  // namespace torval::reflection_kernels

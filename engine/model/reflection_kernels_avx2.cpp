// The reflection model's atom kernels for processors with AVX2; the lane kernels stand in a file
// of their own, compiled in parallel.
#include "engine/model/reflection_kernels.h"

namespace torval::reflection_kernels {
namespace {

// Entries of indices with at most one atom term (0 + coefficient · d) by the scatter plan, eight
// at a time.
[[gnu::target("avx2")]] void ScatterAvx2(const AtomPass& pass) {
  const PhaseSetup& s = *pass.setup;
  const float* d = pass.d;
  const auto& plan = s.scatter8;
  for (int b = 0, q = 1; q <= pass.ls_count; ++b, q += 8) {
    __m256 out = _mm256_setzero_ps();
    for (int i = plan.first[b]; i < plan.first[b + 1]; ++i) {
      const ScatterPiece<8>& piece = plan.pieces[static_cast<std::size_t>(i)];
      const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece.lane.data()));
      const __m256 take = _mm256_loadu_ps(reinterpret_cast<const float*>(piece.take.data()));
      out = _mm256_blendv_ps(out, _mm256_permutevar8x32_ps(_mm256_loadu_ps(d + piece.chunk), lane), take);
    }
    F8 coef;
    Load8(coef, &s.single_coef[q]);
    const F8 value = 0.0f + coef * reinterpret_cast<F8>(out);
    const int left = pass.ls_count - q + 1;
    if (left >= 8) {
      Store8(&pass.derivative[q], value);
    } else {
      const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      _mm256_maskstore_ps(&pass.derivative[q], keep, reinterpret_cast<__m256>(value));
    }
  }
}

[[gnu::target("avx2")]] void PrepareAvx2(const AtomPass& pass) { PrepareAtoms<F8, true>(pass); }
template <int kFlags>
[[gnu::target("avx2")]] void SumOperatorsAvx2(AtomPass& pass) {
  SumOperators<F8, kFlags>(pass);
}
[[gnu::target("avx2")]] void SlopesAvx2(const AtomPass& pass) { SlopesOfPass<F8>(pass, ScatterAvx2); }

template <std::size_t... I>
constexpr AtomFunctions Avx2Functions(std::index_sequence<I...>) {
  return {&PrepareAvx2, {&SumOperatorsAvx2<static_cast<int>(I)>...}, &SlopesAvx2, &ScatterAvx2};
}

}  // namespace

const AtomFunctions kAtomAvx2 = Avx2Functions(std::make_index_sequence<kKernelCount>());

}  // namespace torval::reflection_kernels

// The reflection model's atom kernels without instructions past the x86-64 baseline; the lane
// kernels stand in a file of their own, compiled in parallel.
#include "engine/model/reflection_kernels.h"

namespace torval::reflection_kernels {
namespace {

void PrepareBaseline(const AtomPass& pass) { PrepareAtoms<F8, false>(pass); }
template <int kFlags>
void SumOperatorsBaseline(AtomPass& pass) {
  SumOperators<F8, kFlags>(pass);
}
void SlopesBaseline(const AtomPass& pass) { SlopesOfPass<F8>(pass, GatherSingleTerms); }

template <std::size_t... I>
constexpr AtomFunctions BaselineFunctions(std::index_sequence<I...>) {
  return {&PrepareBaseline, {&SumOperatorsBaseline<static_cast<int>(I)>...}, &SlopesBaseline, &GatherSingleTerms};
}

}  // namespace

const AtomFunctions kAtomBaseline = BaselineFunctions(std::make_index_sequence<kKernelCount>());

}  // namespace torval::reflection_kernels

// Solution and inversion of the normal equations of one least-squares cycle, in place in the
// normal-matrix storage, in double precision.
#pragma once

namespace torval {

// In: the leading n × n block of the single-precision normal matrix (both triangles filled,
// no zero diagonal element) and NormalEquations.rhs(1…n); n from 0 to 400.
// Out: the block holds the inverse in single precision and rhs(i) the shift of parameter i
// times its relaxation factor (for n = 1 the plain quotient, without the factor). The scratch
// half of the storage keeps leftovers.
// Returns 0, or 1 when a pivot is zero (a singular matrix whose diagonal is nonzero); the
// block and rhs are then undefined, and `vanished`, when given, holds the parameter (1-based)
// whose pivot vanished: its column depends on those before it.
int InvertNormalMatrix(const int& n, int* vanished = nullptr);

}  // namespace torval

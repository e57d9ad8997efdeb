// Capacities that the engine, the project and the tools share: each is defined here once and
// used under this name everywhere.
#pragma once

namespace torval {

constexpr int kMaxPhases = 10;
constexpr int kMaxAtoms = 500;  // all phases together

}  // namespace torval

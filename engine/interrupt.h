// The interrupt flag: the one value that the workbench and the engine share. The workbench
// clears it when a refinement starts or a project is opened and sets it on the interrupt
// command; the engine only reads it, once per refinement cycle.
#pragma once

namespace torval {

struct InterruptFlag {
  int interrupt_flag = 0;  // 0 keep going; nonzero: stop after the current cycle
};

extern InterruptFlag g_interrupt_flag;

}  // namespace torval

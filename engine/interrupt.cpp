#include "engine/interrupt.h"

namespace torval {

// Not part of the engine reset: the workbench owns its value.
InterruptFlag g_interrupt_flag;

}  // namespace torval

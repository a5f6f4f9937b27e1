// The busy semaphore (kelvane.bsy in FLAGDIR): one run at a time. It is
// created in one step, so two runs started at once cannot both take it; with
// REMOVESTALEBSY the run names itself in it, and one that a run of this
// program on this host left when its process died is removed.
#pragma once

#include "run/run.h"

namespace kv {

// Takes the semaphore: 0, or the exit code to end with (7 while another run
// holds it, 11 when it cannot be created), with the lines that tell why.
[[nodiscard]] int TakeBusySemaphore(tOwnedRun& run);

// Deletes the semaphore the run took, if it did; one that cannot be deleted
// is logged and marked in BusyLeft.
void ReleaseBusySemaphore(tOwnedRun& run);

}  // namespace kv

// The MAINT command: sent archives purged, passthrough files nobody waits for deleted, the dupe base purged.
#pragma once

#include "run/run.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int Maint(tRun& run);

}  // namespace kv

// The MAINT command: sent archives purged, passthrough files nobody waits for deleted, the dupe
// base purged, and the file areas with purge bounds purged (MAINT -n: only listed).
#pragma once

#include "config/config.h"
#include "config/config_file.h"
#include "outbound/outbound.h"
#include "tic/run_context.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int Maint(tRun& run);

}  // namespace kv

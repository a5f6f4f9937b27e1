// The SCAN command: FileFix requests in the netmail area processed and answered.
#pragma once

#include "run/run.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int Scan(tRun& run);

}  // namespace kv

// The PACK command: the files queued in the ArcList packed per link into archives.
#pragma once

#include "run/run.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int PackCommand(tRun& run);

}  // namespace kv

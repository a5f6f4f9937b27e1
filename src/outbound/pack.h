// The PACK command: the files queued in the ArcList packed per link into archives.
#pragma once

#include "config/config.h"
#include "config/config_file.h"
#include "context/run_context.h"
#include "outbound/outbound.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int PackCommand(tRun& run);

}  // namespace kv

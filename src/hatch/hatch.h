// The HATCH command: a new file and its TIC into the inbound, for the next toss.
#pragma once

#include "config/config.h"
#include "config/config_file.h"
#include "context/run_context.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int Hatch(tRun& run);

}  // namespace kv

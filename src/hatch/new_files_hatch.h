// The NEWFILESHATCH command: the new files of flagged areas hatched.
#pragma once

#include "config/config.h"
#include "config/config_file.h"
#include "tic/run_context.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int NewFilesHatch(tRun& run);

}  // namespace kv

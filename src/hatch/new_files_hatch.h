// The NEWFILESHATCH command: the new files of flagged areas hatched.
#pragma once

#include "run/run.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int NewFilesHatch(tRun& run);

}  // namespace kv

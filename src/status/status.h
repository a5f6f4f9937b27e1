// The STATUS command: what the node holds now, for a sysop (a screen of
// columns) and for programs (--json), read without changing anything, so
// that it may run beside a toss. The exit code tells whether something
// needs a person.
#pragma once

#include "tic/run_context.h"

namespace kv {

// 0, or 13 when something needs a person.
[[nodiscard]] int Status(tRun& run);

}  // namespace kv

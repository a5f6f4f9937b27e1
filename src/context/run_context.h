// What a command does when it stops for a signal or must make its changes
// durable: the host and the log are all it needs. The record of a run that
// commands work with is tRun (tic/run_context.h).
#pragma once

#include <string_view>

#include "context/exit_codes.h"
#include "context/log.h"
#include "platform/platform.h"

namespace kv {

// A run that a signal asked to stop: logs at level 1 which signal it was and
// where the run stops ("Interrupted by SIGTERM, stopping after 3 TICs" for
// `where` "after 3 TICs"); the exit code to end with, 255.
[[nodiscard]] int StopForSignal(tPlatform& platform, tLog& log, std::string_view where);

// Makes what the run changed so far durable against a power cut (DISKSYNC).
// False when the sync failed, logged at level 1 with `atRisk`: what a power
// cut may then lose.
bool SyncToDisk(tPlatform& platform, tLog& log, std::string_view atRisk);

}  // namespace kv

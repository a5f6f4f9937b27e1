// The PACK command: the files queued in the ArcList packed per link into archives.
#pragma once

#include "config/config.h"
#include "context/log.h"
#include "context/run_stats.h"
#include "outbound/outbound.h"
#include "platform/platform.h"

namespace kv {

// The exit code of the command. `stats`: what was packed for each link goes
// there when statistics are on.
[[nodiscard]] int PackCommand(tPlatform& platform, tLog& log, const tConfig& config,
                              tOutbound& outbound, tRunStats& stats);

}  // namespace kv

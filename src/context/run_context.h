// What every command of a run works with: the host, the command line, the
// log, the configuration and the outbound. The entry owns them (and builds
// the configuration and the outbound as the run goes on); a command sees
// them through this record and never replaces them.
#pragma once

#include <memory>
#include <string_view>

#include "context/exit_codes.h"
#include "context/log.h"
#include "context/run_options.h"
#include "context/run_stats.h"
#include "platform/platform.h"

namespace kv {

class tConfigFile;
struct tConfig;
class tOutbound;
class tMsgIdSerials;

struct tRun {
  tPlatform& Platform;
  tRunOptions& Options;
  tLog& Log;
  tConfigFile& CfgFile;
  std::unique_ptr<tConfig>& Config;      // empty until the configuration is read
  std::unique_ptr<tOutbound>& Outbound;  // empty until the outbound is built
  tMsgIdSerials& MsgIds;                 // the MSGID serials the run has reserved
  tRunStats& Stats;                      // the figures for STATSFILE, written at the end
};

// A run that a signal asked to stop: logs at level 1 which signal it was and
// where the run stops ("Interrupted by SIGTERM, stopping after 3 TICs" for
// `where` "after 3 TICs"); the exit code to end with, 255.
[[nodiscard]] int StopForSignal(tRun& run, std::string_view where);

// Makes what the run changed so far durable against a power cut (DISKSYNC).
// False when the sync failed, logged at level 1 with `atRisk`: what a power
// cut may then lose.
bool SyncToDisk(tPlatform& platform, tLog& log, std::string_view atRisk);

}  // namespace kv

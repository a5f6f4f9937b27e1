// What every command of a run works with: the host, the command line, the
// log, the configuration and the outbound. The entry owns them (and builds
// the configuration and the outbound as the run goes on); a command sees
// them through this record and never replaces them. The layers below the
// commands take only the parts they use.
#pragma once

#include <memory>
#include <string_view>

#include "config/config.h"
#include "config/config_file.h"
#include "config/read_config.h"
#include "context/log.h"
#include "context/run_context.h"
#include "context/run_options.h"
#include "context/run_stats.h"
#include "outbound/outbound.h"
#include "platform/platform.h"

namespace kv {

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

// StopForSignal with the run's host and log.
[[nodiscard]] inline int StopForSignal(tRun& run, std::string_view where) {
  return StopForSignal(run.Platform, run.Log, where);
}

// WriteBackConfig of the run's configuration file.
inline void WriteBackConfig(tRun& run) {
  WriteBackConfig(run.Platform, run.Log, run.CfgFile, run.Options.ConfigFile);
}

}  // namespace kv

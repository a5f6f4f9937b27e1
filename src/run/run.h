// The entry of the program: one run from start to Shutdown, and the
// command dispatch.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"
#include "msgbase/msgid.h"
#include "outbound/outbound.h"
#include "platform/platform.h"
#include "tic/run_context.h"
#include "util/busy_owner.h"

namespace kv {

constexpr std::string_view kConfigName = "kelvane.cfg";
constexpr std::string_view kBusyName = kBusySemaphoreName;

// The objects of one run, owned from start to Shutdown; commands get them
// as a tRun.
class tOwnedRun {
 public:
  explicit tOwnedRun(tPlatform& platform) : Platform(platform), Log(platform), CfgFile(platform) {}
  tOwnedRun(const tOwnedRun&) = delete;
  tOwnedRun& operator=(const tOwnedRun&) = delete;

  tPlatform& Platform;
  tRunOptions Options;
  tLog Log;
  tConfigFile CfgFile;
  std::unique_ptr<tConfig> Config;
  std::unique_ptr<tOutbound> Outbound;
  tMsgIdSerials MsgIds;
  tRunStats Stats;
  bool ConfigOpen = false;
  bool BusyCreated = false;
  // The semaphore could not be removed at the end: the next run would find
  // it, so the run does not end with 0.
  bool BusyLeft = false;

  operator tRun&() { return run_; }
  [[nodiscard]] std::string BusyPath() const;

 private:
  tRun run_{Platform, Options, Log, CfgFile, Config, Outbound, MsgIds, Stats};
};

// The whole run for the given parameters (without the program name); the
// exit code.
[[nodiscard]] int RunProgram(tPlatform& platform, const std::vector<std::string>& params);

// The configuration search: "kelvane.cfg" in the current directory, then in
// ".", each directory of KV (semicolon-separated) and "c:\fido"; empty when
// nothing is found.
[[nodiscard]] std::string FindConfigFile(tPlatform& platform);
// The paths that search tries, in its order.
[[nodiscard]] std::vector<std::string> ConfigCandidates(tPlatform& platform);

// The one orderly end: writes the configuration back, releases the busy
// semaphore, closes the log and frees the run's state. The caller then ends
// the process with its exit code.
void Shutdown(tOwnedRun& run);

// A fatal configuration error: logged at level 1 with the lines that follow
// it (where it stands, what to do), then Shutdown; the exit code to end with.
[[nodiscard]] int ConfigError(tOwnedRun& run, std::string_view message,
                              const std::vector<std::string>& details = {});

}  // namespace kv

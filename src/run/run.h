// One run of the program: its state from start to Shutdown, and the entry.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"
#include "outbound/outbound.h"
#include "platform/platform.h"
#include "run/log.h"
#include "run/run_options.h"

namespace kv {

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitNoParams = 1;
constexpr int kExitUnknownParam = 2;
constexpr int kExitBadConfig = 3;
constexpr int kExitNoConfig = 4;
constexpr int kExitLog = 5;
constexpr int kExitArcList = 6;
constexpr int kExitBusy = 7;
constexpr int kExitPtList = 8;
// HATCH ended without writing a TIC, whatever the reason.
constexpr int kExitNotHatched = 9;
// CHECK logged at least one error (level 1) about the configuration.
constexpr int kExitConfigErrors = 10;
constexpr int kExitBadOutbound = 250;
constexpr int kExitBreak = 255;

constexpr std::string_view kConfigName = "kelvane.cfg";
constexpr std::string_view kBusyName = "kelvane.bsy";

struct tRun {
  explicit tRun(tPlatform& platform) : Platform(platform), Log(platform), CfgFile(platform) {}

  tPlatform& Platform;
  tRunOptions Options;
  tLog Log;
  tConfigFile CfgFile;
  std::unique_ptr<tConfig> Config;
  std::unique_ptr<tOutbound> Outbound;
  bool ConfigOpen = false;
  bool BusyCreated = false;

  [[nodiscard]] std::string BusyPath() const;
};

// The whole run for the given parameters (without the program name); the
// exit code.
[[nodiscard]] int RunProgram(tPlatform& platform, const std::vector<std::string>& params);

// The configuration search: "kelvane.cfg" in the current directory, then in
// ".", each directory of KV (semicolon-separated) and "c:\fido"; empty when
// nothing is found.
[[nodiscard]] std::string FindConfigFile(tPlatform& platform);

// The one orderly end: writes the configuration back, releases the busy
// semaphore, closes the log and frees the run's state. The caller then ends
// the process with its exit code.
void Shutdown(tRun& run);

// Writes the configuration back; a failure (the old file stays) is logged,
// since the changes of the run are lost with it.
void WriteBackConfig(tRun& run);

// A fatal configuration error: logged at level 1, then Shutdown; the exit
// code to end with.
[[nodiscard]] int ConfigError(tRun& run, std::string_view message);

// A run that a signal asked to stop: logs at level 1 which signal it was and
// where the run stops ("Interrupted by SIGTERM, stopping after 3 TICs" for
// `where` "after 3 TICs"); the exit code to end with, 255.
[[nodiscard]] int StopForSignal(tRun& run, std::string_view where);

}  // namespace kv

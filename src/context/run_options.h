// The command line of one run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "util/address.h"

namespace kv {

// The version text follows the product name wherever the system names itself.
constexpr std::string_view kProductName = "Kelvane";
constexpr std::string_view kVersion = "/16 0.8beta13";

// "--- " and the product name with its version: the tear line of every
// message the system writes.
[[nodiscard]] std::string TearLine();

struct tRunOptions {
  std::string Command;
  bool Debug = false;
  bool DupeCheck = true;
  std::string ConfigFile;
  std::string HatchArea;
  std::string HatchFile;
  std::string HatchDesc;
  std::string HatchReplace;
  std::string HatchPassword;
  tAddress HatchFrom;
  tAddress HatchTo;
  tAddress HatchOrigin;
  bool HatchMove = false;
  // STATS: the days of its first window (0: the default), and its OpenMetrics
  // form.
  uint32_t StatsDays = 0;
  bool StatsPrometheus = false;
  // --json: STATUS and STATS write their document for programs, and nothing
  // else goes to the console.
  bool Json = false;
  // -n after MAINT: the purge of the file areas lists what it would remove
  // and changes nothing.
  bool DryRun = false;
};

// What classifying the parameters found.
struct tClassifyResult {
  bool Ok = true;
  std::string UnknownKey;  // key form of the first parameter that matched no rule
};

// Classifies each parameter in order into `options`; stops at the first
// parameter that matches no rule.
[[nodiscard]] tClassifyResult ClassifyParameters(const std::vector<std::string>& params,
                                                 const tEnvLookup& getEnv, tRunOptions& options);

// The usage text, lines ending in "\n".
[[nodiscard]] std::string UsageText();

}  // namespace kv

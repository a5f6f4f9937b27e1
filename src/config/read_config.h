// Reading the whole configuration of a run.
#pragma once

#include <string>

#include "config/config.h"
#include "config/config_file.h"
#include "platform/platform.h"
#include "run/log.h"
#include "run/run_options.h"

namespace kv {

constexpr int kExitConfigError = 3;
constexpr int kExitNoLog = 5;

// Loads the file model, opens the log, builds the record from every section.
// 0 when the configuration was read completely; otherwise the exit code: 3
// after a fatal configuration error, whose message is left in `fatal` for
// the caller to report, or 5 when no log could be opened (reported on the
// console).
[[nodiscard]] int ReadConfiguration(tPlatform& platform, const tRunOptions& options,
                                    tLog& log, tConfigFile& file, tConfig& config,
                                    std::string& fatal);

}  // namespace kv

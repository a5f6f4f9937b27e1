// Reading the whole configuration of a run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"
#include "context/exit_codes.h"
#include "context/log.h"
#include "context/run_options.h"
#include "platform/platform.h"

namespace kv {

// Loads the file model, opens the log, builds the record from every section.
// 0 when the configuration was read completely; otherwise the exit code: 3
// after a fatal configuration error, whose message is left in `fatal` for
// the caller to report, or 5 when no log could be opened (reported on the
// console).
// A fatal configuration error: its message, and the lines that follow it in
// the log (where it stands, what to do).
struct tConfigFatal {
  std::string Message;
  std::vector<std::string> Details;
};
[[nodiscard]] int ReadConfiguration(tPlatform& platform, const tRunOptions& options, tLog& log,
                                    tConfigFile& file, tConfig& config, tConfigFatal& fatal);
// The same, keeping only the message of a fatal error.
[[nodiscard]] int ReadConfiguration(tPlatform& platform, const tRunOptions& options, tLog& log,
                                    tConfigFile& file, tConfig& config, std::string& fatal);

// Where a GENERAL keyword stands, as the configuration messages say it:
// "  at {file}, line {n}", or "  in {file}" when the section lacks it.
[[nodiscard]] std::string GeneralKeyLocation(tConfigFile& file, std::string_view key);

// Writes the configuration back; a failure (the old file stays) is logged
// with `shownName` (the run's name of the file: given or found), since the
// changes of the run are lost with it.
void WriteBackConfig(tPlatform& platform, tLog& log, tConfigFile& file, std::string_view shownName);

}  // namespace kv

// The command of a file area (FILEAREAS EXEC=), run for each file the toss
// places into the area: a virus scanner, a BBS's import, ...
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

// The command line of the area's EXEC template: "%F" becomes the file's host
// path, "%A" the area tag, "%D" the area's directory as a host path, "%O"
// the origin address; each value one word in single quotes, so nothing a
// TIC brings can add shell syntax. Any other "%" stays as written; the line
// is not cut.
[[nodiscard]] std::string AreaHookCommand(tPlatform& platform, const tFileArea& area,
                                          std::string_view file, const tAddress& origin);

// Runs the area's command, when it has one, through the command interpreter
// as the archivers are run (within COMMANDTIMEOUT), and logs the exit code
// (level 2). Whatever the command does or returns, the toss goes on.
void RunAreaHook(tPlatform& platform, tLog& log, const tConfig& config, const tFileArea& area,
                 std::string_view file, const tAddress& origin);

}  // namespace kv

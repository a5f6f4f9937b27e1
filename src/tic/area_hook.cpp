/*
 * Fills an area's command template with the values of one file, runs it the way archivers are run
 * and logs the outcome. RunAreaHook returns nothing, so a command that fails shows only in the
 * log.
 */
#include "tic/area_hook.h"

#include <vector>

#include "outbound/archiver.h"
#include "outbound/command_line.h"
#include "util/strings.h"

namespace kv {

std::string AreaHookCommand(tPlatform& platform, const tFileArea& area, std::string_view file,
                            const tAddress& origin) {
  // An empty origin gives %O an empty value instead of a formatted address.
  const std::vector<tPlaceholder> values = {
      {'F', platform.HostPath(file)},
      {'A', area.Area},
      {'D', platform.HostPath(area.Path)},
      {'O', origin.Empty() ? std::string() : FormatAddress(origin)},
  };
  return SubstitutePlaceholders(area.Exec, values);
}

void RunAreaHook(tPlatform& platform, tLog& log, const tConfig& config, const tFileArea& area,
                 std::string_view file, const tAddress& origin) {
  if (area.Exec.empty()) return;
  const std::string cmdLine = AreaHookCommand(platform, area, file, origin);
  log.Write(3, "Calling the EXEC of area " + area.Area + ": \"" + cmdLine + "\"");
  const int code = RunArchiver(platform, log, config, cmdLine);
  // Tested ahead of the sign, so a timeout gets neither of the lines below.
  if (code == kCommandTimedOut) return;  // logged, with the bound
  if (code < 0) {
    log.Write(2, "EXEC of area " + area.Area + " could not be run: \"" + cmdLine + "\"");
  } else {
    log.Write(2,
              "EXEC of area " + area.Area + " for " + Quoted(file) + " returned " + IntToStr(code));
  }
}

}  // namespace kv

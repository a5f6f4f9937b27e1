/*
 * Turns a pending signal into one level-1 log line and the exit code kExitBreak.
 */
#include "context/run_context.h"

#include <string>

namespace kv {

int StopForSignal(tRun& run, std::string_view where) {
  run.Log.Write(1, "Interrupted by " + std::string(run.Platform.Interruption()) + ", stopping " +
                       std::string(where));
  return kExitBreak;
}

}  // namespace kv

#include "context/run_context.h"

#include <string>

namespace kv {

int StopForSignal(tPlatform& platform, tLog& log, std::string_view where) {
  log.Write(1, "Interrupted by " + std::string(platform.Interruption()) + ", stopping " +
                   std::string(where));
  return kExitBreak;
}

bool SyncToDisk(tPlatform& platform, tLog& log, std::string_view atRisk) {
  const int16_t rc = platform.SyncChanges();
  if (rc == kErrOk) return true;
  log.Write(1, "Couldn't sync the run's changes to the disk: " + ErrorWithText(rc) + "; " +
                   std::string(atRisk));
  return false;
}

}  // namespace kv

#include "filefix/scan.h"

namespace kv {

int Scan(tRun& run) {
  run.Log.Write(1, "Scan is not available in this version");
  return kExitOk;
}

}  // namespace kv

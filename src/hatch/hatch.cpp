#include "hatch/hatch.h"

namespace kv {

int Hatch(tRun& run) {
  run.Log.Write(1, "Hatch is not available in this version");
  return kExitOk;
}

}  // namespace kv

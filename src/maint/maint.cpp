#include "maint/maint.h"

namespace kv {

int Maint(tRun& run) {
  run.Log.Write(1, "Maint is not available in this version");
  return kExitOk;
}

}  // namespace kv

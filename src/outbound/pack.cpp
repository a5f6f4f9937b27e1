#include "outbound/pack.h"

namespace kv {

int PackCommand(tRun& run) {
  run.Log.Write(1, "PackCommand is not available in this version");
  return kExitOk;
}

}  // namespace kv

#include "hatch/new_files_hatch.h"

namespace kv {

int NewFilesHatch(tRun& run) {
  run.Log.Write(1, "NewFilesHatch is not available in this version");
  return kExitOk;
}

}  // namespace kv

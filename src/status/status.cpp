/*
 * Gathers the node's state, prints it in one write and derives the exit code from it.
 */
#include "status/status.h"

#include "status/node_status.h"

namespace kv {

int Status(tRun& run) {
  const tNodeStatus status = GatherStatus(run);
  run.Platform.ConsoleWrite(run.Options.Json ? StatusJson(status) : StatusText(status));
  return status.Attention.empty() ? kExitOk : kExitNeedsPerson;
}

}  // namespace kv

// Requests forwarded to uplinks that were never answered with the area:
// after UPLINKREQUESTDAYS days MAINT drops them from the list of forwarded
// requests and tells each link that asked, by netmail as FileFix answers.
#pragma once

#include "tic/run_context.h"

namespace kv {

void ExpireUplinkRequests(tRun& run);

}  // namespace kv

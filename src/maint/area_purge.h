// The purge of the file areas by MAINT: in each area with PURGEDAYS,
// PURGEFILES or PURGEMB the oldest files beyond those bounds go with their
// "files.bbs" and "files.lng" entries, and so do those of its ARCHIVEDIR;
// a file still queued for a link stays.
#pragma once

#include "tic/run_context.h"

namespace kv {

// The exit code: 0, or that of a signal that stopped it between two files.
// `dryRun` lists what would go and changes nothing.
[[nodiscard]] int PurgeFileAreas(tRun& run, bool dryRun);

}  // namespace kv

// Announcements of the files a toss received: messages in the message areas
// of the announce groups, and netmail to the links that asked for it.
#pragma once

#include "config/config.h"
#include "config/config_file.h"
#include "context/run_context.h"
#include "tic/run_lists.h"

namespace kv {

// One message per area of the new-files list and announce group of that
// area, into the group's message area. Nothing when no file arrived.
void AnnounceEchomail(tRun& run, const tRunLists& lists);

// One netmail per area of the new-files list and link with NMANNOUNCE that
// receives the area and got a file of it from someone else, into NETMAIL.
// Nothing when no file arrived.
void AnnounceNetmail(tRun& run, const tRunLists& lists);

}  // namespace kv

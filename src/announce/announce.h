// Announcements of the files a toss received: messages in the message areas
// of the announce groups, and netmail to the links that asked for it. An
// announcement that cannot be written is kept for a later toss (pending.h).
#pragma once

#include "announce/pending.h"
#include "config/config.h"
#include "config/config_file.h"
#include "context/run_context.h"
#include "tic/run_lists.h"

namespace kv {

// What earlier runs kept, then the announcements of this run's files, each
// kept in HOMEDIR's kelvane.ann when it cannot be written. kExitOk, or
// kExitUnfinished when announcements are kept for a later run.
[[nodiscard]] int Announce(tRun& run, const tRunLists& lists);

// One message per area of the new-files list and announce group of that
// area, into the group's message area. Nothing when no file arrived. With
// `pending`, one that cannot be written is kept there.
void AnnounceEchomail(tRun& run, const tRunLists& lists, tPendingAnnounces* pending = nullptr);

// One netmail per area of the new-files list and link with NMANNOUNCE that
// receives the area and got a file of it from someone else, into NETMAIL.
// Nothing when no file arrived. With `pending`, one that cannot be written
// is kept there.
void AnnounceNetmail(tRun& run, const tRunLists& lists, tPendingAnnounces* pending = nullptr);

// An announcement that an earlier run kept: written, found written by the
// run that kept it, dropped (its group or link is gone) or kept on.
void AnnounceKeptEchomail(tRun& run, tPendingAnnounces& pending, tPendingAnnounce& kept);
void AnnounceKeptNetmail(tRun& run, tPendingAnnounces& pending, tPendingAnnounce& kept);

}  // namespace kv

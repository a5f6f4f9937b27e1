// Announcements of the files a toss received: messages in the message areas
// of the announce groups, and netmail to the links that asked for it. An
// announcement that cannot be written is kept for a later toss (pending.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "announce/pending.h"
#include "config/config.h"
#include "config/config_file.h"
#include "tic/run_context.h"
#include "tic/run_lists.h"

namespace kv {

// What earlier runs kept, then the announcements of this run's files, each
// kept in HOMEDIR's kelvane.ann when it cannot be written. kExitOk, or
// kExitUnfinished when announcements are kept for a later run. The run's
// own announcements are kept there first unless the toss did (the lists'
// keeper), so each is written through the record that tells a later run
// whether it was stored.
[[nodiscard]] int Announce(tRun& run, const tRunLists& lists);
[[nodiscard]] int Announce(tRun& run, const tRunLists& lists, tPendingAnnounces& pending);

// The announcements the lists' new files call for, in the order they are
// written: each announce group's message per area, then the netmails.
[[nodiscard]] std::vector<tPendingAnnounce> RunAnnouncements(tRun& run, const tRunLists& lists);
void ListEchomail(tRun& run, const tRunLists& lists, std::vector<tPendingAnnounce>& items);
void ListNetmail(tRun& run, const tRunLists& lists, std::vector<tPendingAnnounce>& items);

// Keeps a toss's announcements in `pending` before the toss's journal goes.
class tAnnounceKeeper final : public tAnnouncementKeeper {
 public:
  tAnnounceKeeper(tRun& run, tPendingAnnounces& pending) : run_(run), pending_(pending) {}
  [[nodiscard]] bool Holds(std::string_view token) override { return pending_.Holds(token); }
  [[nodiscard]] bool Keep(const tRunLists& lists, std::string_view token) override;

 private:
  tRun& run_;
  tPendingAnnounces& pending_;
};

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
// `failure`: why NETMAIL could not be used by an earlier one of the run, if
// it could not; this one is then kept without trying again.
void AnnounceKeptNetmail(tRun& run, tPendingAnnounces& pending, tPendingAnnounce& kept,
                         std::string* failure = nullptr);

}  // namespace kv

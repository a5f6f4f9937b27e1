#include "announce/announce.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "context/exit_codes.h"
#include "util/strings.h"

namespace kv {

std::vector<tPendingAnnounce> RunAnnouncements(tRun& run, const tRunLists& lists) {
  std::vector<tPendingAnnounce> items;
  ListEchomail(run, lists, items);
  ListNetmail(run, lists, items);
  return items;
}

bool tAnnounceKeeper::Keep(const tRunLists& lists, std::string_view token) {
  std::vector<tPendingAnnounce> items = RunAnnouncements(run_, lists);
  // Nothing to keep: a kill leaves the journal, whose files call for none.
  if (items.empty()) return true;
  return pending_.KeepBatch(std::move(items), token);
}

int Announce(tRun& run, const tRunLists& lists) {
  tPendingAnnounces pending(run.Platform, run.Log, run.Config->HomeDir + std::string(kPendingName));
  pending.Load();
  return Announce(run, lists, pending);
}

int Announce(tRun& run, const tRunLists& lists, tPendingAnnounces& pending) {
  // Not kept by the toss: kept now, so that they are written the same way.
  // When they cannot be kept, they are written as they come.
  bool direct = false;
  if (lists.Keeper() == nullptr && !lists.NewFiles().empty()) {
    std::vector<tPendingAnnounce> items = RunAnnouncements(run, lists);
    direct = !items.empty() && !pending.KeepBatch(std::move(items), "");
  }
  const auto earlier = std::count_if(pending.Items().begin(), pending.Items().end(),
                                     [](const tPendingAnnounce& item) { return !item.ThisRun; });
  // The older news first: an area that still cannot be used keeps them in order.
  if (earlier != 0) {
    run.Log.Write(2, "Announcing " + IntToStr(earlier) +
                         " announcement(s) kept by an earlier run in " + Quoted(pending.Path()));
  }
  bool begun = false;  // this run's announcements
  auto begin = [&] {
    if (begun || lists.NewFiles().empty() || direct) return;
    begun = true;
    run.Log.Write(3, "Announce");
    run.Platform.ConsoleWrite("\n");
  };
  std::string netmailFailure;
  // By index: nothing is kept while these are written, but a reference must
  // not depend on that.
  const size_t count = pending.Items().size();
  for (size_t i = 0; i < count; ++i) {
    tPendingAnnounce& kept = pending.Items()[i];
    if (kept.ThisRun) begin();
    if (kept.Group != 0) {
      AnnounceKeptEchomail(run, pending, kept);
    } else {
      AnnounceKeptNetmail(run, pending, kept, &netmailFailure);
    }
  }
  begin();
  if (direct) {
    AnnounceEchomail(run, lists, &pending);
    AnnounceNetmail(run, lists, &pending);
  }
  // The messages are on the disk before the file that names them goes.
  if (count != 0 && run.Config->DiskSync != dsNone) {
    (void)SyncToDisk(run.Platform, run.Log, "a power cut may lose announcements just written");
  }
  const size_t left = pending.Save();
  if (left == 0) return kExitOk;
  run.Log.Write(1, IntToStr(static_cast<int64_t>(left)) +
                       " announcement(s) kept for the next run in " + Quoted(pending.Path()));
  return kExitUnfinished;
}

}  // namespace kv

#include "announce/announce.h"

#include <string>

#include "context/exit_codes.h"
#include "util/strings.h"

namespace kv {

int Announce(tRun& run, const tRunLists& lists) {
  tPendingAnnounces pending(run.Platform, run.Log,
                            run.Config->HomeDir + std::string(kPendingName));
  pending.Load();
  // The older news first: an area that still cannot be used keeps them in order.
  if (!pending.Items().empty()) {
    run.Log.Write(2, "Announcing " + IntToStr(static_cast<int64_t>(pending.Items().size())) +
                         " announcement(s) kept by an earlier run in " + Quoted(pending.Path()));
  }
  // By index: nothing is kept while these are written, but a reference must
  // not depend on that.
  const size_t count = pending.Items().size();
  for (size_t i = 0; i < count; ++i) {
    tPendingAnnounce& kept = pending.Items()[i];
    if (kept.Group != 0) {
      AnnounceKeptEchomail(run, pending, kept);
    } else {
      AnnounceKeptNetmail(run, pending, kept);
    }
  }
  AnnounceEchomail(run, lists, &pending);
  AnnounceNetmail(run, lists, &pending);
  const size_t left = pending.Save();
  if (left == 0) return kExitOk;
  run.Log.Write(1, IntToStr(static_cast<int64_t>(left)) +
                       " announcement(s) kept for the next run in " + Quoted(pending.Path()));
  return kExitUnfinished;
}

}  // namespace kv

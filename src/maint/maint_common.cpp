/*
 * Tells whether a file has left a link's queue, reading that queue at the first question and
 * answering later ones from memory, and words the counts of summary lines.
 */
#include "maint/maint_common.h"

#include "util/strings.h"

namespace kv {

bool tQueueCache::IsSent(const tUser& link, std::string_view path) {
  // The key is the link's address, so the tUser objects must not move while the cache lives.
  auto it = queued_.find(&link);
  if (it == queued_.end()) it = queued_.emplace(&link, Read(link)).first;
  return !it->second.Holds(path);
}

tQueuedFiles tQueueCache::Read(const tUser& link) {
  if (!listOnly_) return outbound_.QueuedFiles(link);
  tQueuedFiles queued;
  const tQueueListing listing = outbound_.ListQueued(link);
  // A queue that cannot be read counts as holding everything, so no file passes as sent.
  if (!listing.Readable) queued.HoldAll();
  for (const tQueueEntry& entry : listing.Entries) queued.Add(entry.Path);
  return queued;
}

std::string Reasons(std::initializer_list<std::pair<size_t, std::string>> counts) {
  std::string text;
  for (const auto& [count, why] : counts) {
    if (count == 0) continue;
    text += text.empty() ? " (" : ", ";
    text += IntToStr(static_cast<int64_t>(count)) + " " + why;
  }
  return text.empty() ? text : text + ")";
}

}  // namespace kv

/*
 * Puts one announcement into a message area and, for a kept one, notes the stages in the pending
 * file so that it is not stored twice. StoreAnnouncement first looks for the message of an earlier
 * attempt, then records the new attempt, writes the message and marks it done. KeepAnnouncement
 * puts aside for a later run what could not be written.
 */
#include "announce/store.h"

#include <utility>

#include "util/strings.h"

namespace kv {

tOpenedArea OpenAnnounceArea(tRun& run, const std::string& identifier) {
  tOpenedArea opened = OpenMsgArea(run.Platform, identifier);
  if (opened.Created) run.Log.Write(2, "Created message area " + Quoted(identifier));
  return opened;
}

tStored StoreAnnouncement(tMsgBase& base, tPendingAnnounces* pending, tPendingAnnounce* kept,
                          const std::function<tComposed()>& compose) {
  if (pending == nullptr) kept = nullptr;
  if (kept != nullptr && kept->Attempted && HasMessageWithMsgId(base, kept->Highest, kept->MsgId)) {
    pending->Done(*kept);
    return {srFoundWritten};
  }
  // Must be read before the write: a later search starts just above this number and would miss the
  // message if it were counted in.
  const int32_t highest = base.GetHighestNumber();
  tComposed message = compose();
  if (kept != nullptr && !pending->Attempt(*kept, highest, std::move(message.MsgId))) {
    return {srNotRecorded};
  }
  if (int16_t rc = base.WriteMessage(message.Header, message.Text); rc != 0) {
    return {srFailed, rc};
  }
  if (kept != nullptr) pending->Done(*kept);
  return {srWritten};
}

void KeepAnnouncement(tRun& run, tPendingAnnounces* pending, tPendingAnnounce item,
                      const std::string& what, const std::string& why) {
  if (pending == nullptr) return;
  if (pending->Keep(std::move(item))) {
    run.Log.Write(1, "Kept for the next run: the announcement of " + what + " (" + why + "), in " +
                         Quoted(pending->Path()));
  } else {
    run.Log.Write(1, "Lost the announcement of " + what + " (" + why + "): it could not be kept");
  }
}

std::string FilesOf(const tNewFileArea& area) {
  return IntToStr(static_cast<int64_t>(area.Files.size())) + " new file(s) of " + area.Area;
}

}  // namespace kv

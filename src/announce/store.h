// What the echomail and netmail announcements share: opening a message area
// for them, storing one message so that a kept announcement is never stored
// twice, and keeping one that could not be stored.
#pragma once

#include <functional>
#include <string>

#include "announce/pending.h"
#include "msgbase/msg_base.h"
#include "msgbase/open_area.h"
#include "tic/run_context.h"

namespace kv {

// OpenMsgArea, with a level-2 line when the area did not exist and was made.
[[nodiscard]] tOpenedArea OpenAnnounceArea(tRun& run, const std::string& identifier);

enum tStoreResult : uint8_t {
  srWritten,       // stored now
  srFoundWritten,  // a kept announcement that the run which was killed had stored
  srNotRecorded,   // not stored: the attempt could not be recorded first
  srFailed,        // WriteMessage failed (Code)
};

struct tStored {
  tStoreResult Result = srFailed;
  int16_t Code = 0;
};

// One announcement: the message and its MSGID line.
struct tComposed {
  tMsgHeader Header;
  std::string Text;
  std::string MsgId;
};

// Stores one announcement in the open area, as `compose` makes it. With `kept` (an announcement
// from `pending`), the area is first searched for the message of an attempt
// that a killed run may have finished, and the attempt is recorded before the
// message is stored and marked done after.
[[nodiscard]] tStored StoreAnnouncement(tMsgBase& base, tPendingAnnounces* pending,
                                        tPendingAnnounce* kept,
                                        const std::function<tComposed()>& compose);

// Keeps an announcement that could not be written for a later run, with the
// level-1 line that says what was kept and why. `what` names it ("... of
// FILES in \"JC:\\FIDO\\ANN\""). Without `pending` (no store), nothing.
void KeepAnnouncement(tRun& run, tPendingAnnounces* pending, tPendingAnnounce item,
                      const std::string& what, const std::string& why);

// "{n} new file(s) of {tag}"
[[nodiscard]] std::string FilesOf(const tNewFileArea& area);

}  // namespace kv

// Announcements that a toss could not write (the message area could not be
// opened or made, or the message not stored), kept in a file until a later
// toss writes them. Each one is one message: an announce group's message
// about an area's new files, or the netmail to one link about them.
//
// The file is a sequence of records, each a type byte, the length of what
// follows (32 bits) and the fields: "P" keeps an announcement (a toss keeps
// all of its own between a "B" and an "E" record with the same token,
// appended in one piece; "P" records of a "B" without its "E" were cut short
// by a kill and count as never kept), "W" says that
// its message is about to be stored (with the message's MSGID and the
// highest message number of the area just before), "D" that it is stored.
// Records are appended whole; the file is rewritten only in one step (a new
// file put in its place), with what is still to write, and goes when
// nothing is. A run killed between storing a message and writing its "D"
// leaves a "W": the next run looks for that MSGID above that number in the
// area before it writes anything, so no announcement is written twice.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "context/log.h"
#include "msgbase/msg_base.h"
#include "platform/platform.h"
#include "tic/run_lists.h"
#include "util/address.h"

namespace kv {

// The file in HOMEDIR.
constexpr std::string_view kPendingName = "kelvane.ann";

struct tPendingAnnounce {
  uint32_t Id = 0;
  // The announce group's message; 0: the netmail to the link at Link.
  uint8_t Group = 0;
  tAddress Link;
  tNewFileArea Area;  // the tag and the files, as the toss listed them
  // The last attempt at storing its message, which a killed run may have
  // finished: the message's MSGID line and the area's highest number before.
  bool Attempted = false;
  int32_t Highest = 0;
  std::string MsgId;
  bool Written = false;  // stored, by this run or an earlier one
  bool ThisRun = false;  // kept by this run's toss (not stored)
};

class tPendingAnnounces {
 public:
  tPendingAnnounces(tPlatform& platform, tLog& log, std::string path);
  tPendingAnnounces(const tPendingAnnounces&) = delete;
  tPendingAnnounces& operator=(const tPendingAnnounces&) = delete;

  // What earlier runs kept and did not finish, in the order they kept it.
  // A record cut short by a kill ends the reading.
  void Load();
  [[nodiscard]] std::vector<tPendingAnnounce>& Items() { return items_; }
  [[nodiscard]] const std::string& Path() const { return path_; }

  // Keeps an announcement for a later run; false when the file cannot be
  // written (the announcement is then lost, which is logged).
  bool Keep(tPendingAnnounce item);
  // Keeps the announcements of this run's toss, all of them under `token` in
  // one append, or none (false, logged).
  [[nodiscard]] bool KeepBatch(std::vector<tPendingAnnounce> items, std::string_view token);
  // Whether the file holds whole the announcements kept under `token`.
  [[nodiscard]] bool Holds(std::string_view token) const { return held_.count(std::string(token)); }
  // Before the message of a kept announcement is stored. False when that
  // cannot be recorded: the message must then not be stored, as a later run
  // could not tell that it was.
  [[nodiscard]] bool Attempt(tPendingAnnounce& item, int32_t highest, std::string msgId);
  // Its message is stored.
  void Done(tPendingAnnounce& item);
  // Writes back what is still to write, or removes the file when nothing is.
  // The number of announcements still kept.
  size_t Save();

 private:
  bool Append(const std::string& record);

  tPlatform& platform_;
  tLog& log_;
  std::string path_;
  std::vector<tPendingAnnounce> items_;
  std::set<std::string> held_;  // tokens of whole batches
  uint32_t nextId_ = 1;
  bool changed_ = false;
  bool unreadable_ = false;  // the file is there but could not be read
};

// Whether the area holds, above message number `highest`, a message whose
// control lines include `msgId`.
[[nodiscard]] bool HasMessageWithMsgId(tMsgBase& base, int32_t highest, std::string_view msgId);

}  // namespace kv

// The outbound: where everything that is to be sent to a link is handed to
// the mailer. One object of one kind exists per run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/config.h"

namespace kv {

// What the mailer does with a file after sending it.
enum tSendKind : uint8_t {
  skPlain = 0,     // leaves it alone
  skDelete = 1,    // deletes it
  skTruncate = 2,  // truncates it to length 0
};

// How fresh an answer about a mailer's marks must be.
enum tMarkLook : uint8_t {
  mlRecent,  // as seen within the current second: a toss asks for every TIC
  mlNow,     // looked at now
};

// How an outbound kind compares the paths in its queue.
enum tPathCase : uint8_t { pcIgnoreCase, pcExact };

// The files still queued for one link, as the outbound held them when asked.
class tQueuedFiles {
 public:
  explicit tQueuedFiles(tPathCase pathCase = pcIgnoreCase) : case_(pathCase) {}
  void Add(std::string_view path);
  // The queue could not be read: every file counts as still queued.
  void HoldAll() { all_ = true; }
  [[nodiscard]] bool Holds(std::string_view path) const;
  [[nodiscard]] bool Empty() const { return !all_ && paths_.empty(); }

 private:
  [[nodiscard]] std::string Key(std::string_view path) const;

  tPathCase case_;
  bool all_ = false;
  std::unordered_set<std::string> paths_;
};

// One file still queued for a link, as a listing of the queue gives it.
struct tQueueEntry {
  std::string Path;
  tSendKind Kind = skPlain;
  // Seconds since 1970 on the local clock at which it was queued, where the
  // queue records that (a FrontDoor queue does, a flow file does not); 0
  // otherwise.
  int64_t Queued = 0;
};

// Everything still queued for one link, in queue order.
struct tQueueListing {
  std::vector<tQueueEntry> Entries;
  bool Readable = true;  // false: the queue is there but could not be read
};

class tOutbound {
 public:
  virtual ~tOutbound() = default;
  // Whether the link's busy file exists.
  [[nodiscard]] virtual bool IsBusy(const tUser& link) = 0;
  virtual void SetBusy(const tUser& link) = 0;
  virtual void ClearBusy(const tUser& link) = 0;
  // The mark a mailer keeps while it is in a session with the link or calls
  // it (the mark's path), or empty when there is none. While there is one,
  // the link's part of the outbound is the mailer's: nothing is added to its
  // queue or packed into its archives, as the mailer may be sending them.
  [[nodiscard]] virtual std::string MailerMark(const tUser& link, tMarkLook look) = 0;
  // Queues the file (a full path) for the link; false when it is not queued
  // (logged): the caller keeps what it wanted sent for a later run.
  [[nodiscard]] virtual bool SendFile(const tUser& link, std::string_view path, tSendKind kind) = 0;
  // Queues a file and then its TIC, as two SendFile calls would; an outbound
  // that can adds both in one step. False when either is not queued; a TIC
  // is never queued without its file.
  [[nodiscard]] virtual bool SendFileAndTic(const tUser& link, std::string_view file,
                                            std::string_view tic) {
    return SendFile(link, file, skPlain) && SendFile(link, tic, skDelete);
  }
  // True when the file is no longer queued for the link (sent, or never queued).
  [[nodiscard]] virtual bool IsSent(const tUser& link, std::string_view path) = 0;
  // Everything still queued for the link, read in one pass: a caller with
  // many files to ask about asks once per link. Holds(path) answers as
  // !IsSent(link, path) would at the same moment.
  [[nodiscard]] virtual tQueuedFiles QueuedFiles(const tUser& link) = 0;
  // The same as a listing, read without changing anything: no directory is
  // made, no lock taken and nothing logged, so that it may be asked beside a
  // running toss.
  [[nodiscard]] virtual tQueueListing ListQueued(const tUser& link) = 0;
  // The archive PACK is to fill for the link; empty when no free name is left.
  [[nodiscard]] virtual std::string GetArchiveName(const tUser& link) = 0;
  // Deletes archives the mailer has sent and emptied.
  virtual void PurgeSent() = 0;
};

}  // namespace kv

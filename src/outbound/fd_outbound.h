// The FrontDoor-style outbound: one binary queue file that the mailer reads,
// guarded by its lock file, and archives in a tree under TICOUT.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "outbound/fd_queue.h"
#include "outbound/outbound.h"
#include "platform/platform.h"

namespace kv {

class tFDOutbound : public tOutbound {
 public:
  tFDOutbound(tPlatform& platform, tLog& log, std::string queuePath, std::string lockPath,
              std::string ticOut, std::string flagDir);

  // This kind has no busy files.
  bool IsBusy(const tUser&) override { return false; }
  void SetBusy(const tUser&) override {}
  void ClearBusy(const tUser&) override {}
  // The mailer marks no link: its queue lock, taken for every change, is
  // the only mark this outbound has.
  std::string MailerMark(const tUser&, tMarkLook) override { return {}; }
  bool SendFile(const tUser& link, std::string_view path, tSendKind kind) override;
  bool IsSent(const tUser& link, std::string_view path) override;
  tQueuedFiles QueuedFiles(const tUser& link) override;
  tQueueListing ListQueued(const tUser& link) override;
  std::string GetArchiveName(const tUser& link) override;
  void PurgeSent() override;

  // How often, one second apart, SendFile looks again for the mailer's lock.
  // Once a wait has run out, the run knows the queue is locked: later sends
  // look once and do not wait again.
  static constexpr int kLockWaits = 11;

 private:
  // Opens the queue for reading and writing, creating it when neither it nor
  // the lock file exists; false when it cannot be opened (logged).
  [[nodiscard]] bool OpenQueue(std::unique_ptr<tFile>& file);
  [[nodiscard]] bool CreateQueue(std::unique_ptr<tFile>& file);
  // The whole queue, when it can be read and its header is valid (logged
  // otherwise). The file is closed.
  [[nodiscard]] std::optional<std::string> LoadQueue(std::unique_ptr<tFile>& file);
  // The queue's entries; nullopt when it cannot be opened or is not valid.
  [[nodiscard]] std::optional<tFdEntries> ReadEntries();
  // Whether the mailer has taken up the archive; true when the queue cannot
  // be read, so that an archive in doubt is never filled.
  [[nodiscard]] bool Pending(std::string_view archive);

  // Creates the lock file once the mailer's is gone: kErrOk, kErrFileExists
  // after the wait (at once when an earlier wait of this run ran out), or the
  // error that made the lock file fail (logged).
  [[nodiscard]] int16_t TakeLock();
  void ReleaseLock();
  // Appends the entry while this system holds the lock; false when nothing
  // was written (logged).
  [[nodiscard]] bool AppendEntry(const tUser& link, const std::string& entry,
                                 std::string_view path);
  void CouldNotSend(const tUser& link, std::string_view path, std::string_view why);

  tPlatform& platform_;
  tLog& log_;
  std::string queuePath_;
  std::string lockPath_;
  std::string ticOut_;
  std::string flagDir_;
  bool lockWaitRanOut_ = false;
};

}  // namespace kv

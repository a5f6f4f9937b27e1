#include "outbound/fd_outbound.h"

#include <utility>

#include "outbound/outbound_names.h"
#include "platform/dos_path.h"
#include "util/address.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr std::string_view kRescanName = "FDRESCAN.NOW";
constexpr uint32_t kOpenRetryDeniedMs = 5;
constexpr uint32_t kOpenRetryLockedMs = 10;
constexpr uint32_t kLockWaitMs = 1000;

// The address the link's files go to: ARCADDR, or ADDR when ARCADDR is empty.
const tAddress& Destination(const tUser& link) {
  return AddressMatches(link.ArcAddr, tAddress{}) ? link.Addr : link.ArcAddr;
}

uint32_t FlavourFlag(uint8_t mail) {
  switch (mail) {
    case mfCrash:
      return kFdCrash;
    case mfDirect:
      return kFdDirect;
    case mfHold:
      return kFdHold;
    default:
      return 0;
  }
}

uint32_t KindFlag(tSendKind kind) {
  if (kind == skDelete) return kFdDelete;
  if (kind == skTruncate) return kFdTruncate;
  return 0;
}

std::string ErrorNo(int16_t rc) { return "Error #" + IntToStr(rc) + "!"; }

// Reads from the start to the end of the file.
int16_t ReadAll(tFile& file, std::string& bytes) {
  if (int16_t rc = file.Seek(0); rc != kErrOk) return rc;
  char buf[16384];
  size_t got = 0;
  do {
    if (int16_t rc = file.Read(buf, sizeof buf, got); rc != kErrOk) return rc;
    bytes.append(buf, got);
  } while (got == sizeof buf);
  return kErrOk;
}

}  // namespace

tFDOutbound::tFDOutbound(tPlatform& platform, tLog& log, std::string queuePath,
                         std::string lockPath, std::string ticOut, std::string flagDir)
    : platform_(platform),
      log_(log),
      queuePath_(std::move(queuePath)),
      lockPath_(std::move(lockPath)),
      ticOut_(std::move(ticOut)),
      flagDir_(std::move(flagDir)) {}

bool tFDOutbound::OpenQueue(std::unique_ptr<tFile>& file) {
  int16_t rc = platform_.Open(queuePath_, omReadWrite, file);
  if (rc == kErrOk) return true;
  if (rc == kErrAccessDenied) {
    platform_.SleepMs(kOpenRetryDeniedMs);
    rc = platform_.Open(queuePath_, omReadWrite, file);
  } else if (rc == kErrFileNotFound) {
    // A missing queue while the mailer holds its lock is being rewritten by
    // the mailer: look once more rather than make a new one beside it.
    if (!FileExists(platform_, lockPath_)) return CreateQueue(file);
    platform_.SleepMs(kOpenRetryLockedMs);
    rc = platform_.Open(queuePath_, omReadWrite, file);
  }
  if (rc == kErrOk) return true;
  log_.Write(1, "tFDOutbound: Could not open " + Quoted(queuePath_) + ": " + ErrorNo(rc));
  return false;
}

bool tFDOutbound::CreateQueue(std::unique_ptr<tFile>& file) {
  log_.Write(3, "Creating new STQ");
  tFdHeader header;
  header.Created = static_cast<uint32_t>(DateTimeToUnix(platform_.Now()));
  header.Second = header.Created;
  std::string bytes;
  EncodeFdHeader(header, bytes);
  // Never truncates: a queue the mailer made meanwhile is kept as it is.
  int16_t rc = platform_.Open(queuePath_, omCreateNew, file);
  if (rc == kErrOk) {
    rc = file->Write(bytes);
    int16_t closeRc = file->Close();
    if (rc == kErrOk) rc = closeRc;
  } else if (rc == kErrFileExists) {
    rc = kErrOk;
  }
  if (rc == kErrOk) rc = platform_.Open(queuePath_, omReadWrite, file);
  if (rc == kErrOk) return true;
  log_.Write(1, "tFDOutbound: Could not create " + Quoted(queuePath_) + ": " + ErrorNo(rc));
  return false;
}

std::optional<std::string> tFDOutbound::LoadQueue(std::unique_ptr<tFile>& file) {
  std::string bytes;
  int16_t rc = ReadAll(*file, bytes);
  (void)file->Close();
  file.reset();
  if (rc != kErrOk) {
    log_.Write(1, "tFDOutbound: Could not read " + Quoted(queuePath_) + ": " + ErrorNo(rc));
    return std::nullopt;
  }
  tFdHeader header;
  switch (DecodeFdHeader(bytes, header)) {
    case hcBadSignature:
      log_.Write(1, "tFDOutbound: Invalid Queue signature!");
      return std::nullopt;
    case hcBadRevision:
      log_.Write(1, "tFDOutbound: Invalid Queue revision!");
      return std::nullopt;
    case hcValid:
      break;
  }
  return bytes;
}

std::optional<tFdEntries> tFDOutbound::ReadEntries() {
  std::unique_ptr<tFile> file;
  if (!OpenQueue(file)) return std::nullopt;
  std::optional<std::string> bytes = LoadQueue(file);
  if (!bytes) return std::nullopt;
  return ReadFdEntries(*bytes, &log_);
}

int16_t tFDOutbound::TakeLock() {
  // A lock left by a mailer that died is never given back: waiting for it
  // for every file would make a toss of many files take hours.
  const int maxWaits = lockWaitRanOut_ ? 0 : kLockWaits;
  for (int waits = 0;; ++waits) {
    std::unique_ptr<tFile> file;
    // Made in one step, so that the mailer and this system cannot both
    // believe they hold it.
    int16_t rc = platform_.Open(lockPath_, omCreateNew, file);
    if (rc == kErrOk) {
      (void)file->Write("\r\n");
      (void)file->Close();
      return kErrOk;
    }
    if (rc != kErrFileExists) {
      log_.Write(1, "tFDOutbound: Could not create " + Quoted(lockPath_) + ": " + ErrorNo(rc));
      return rc;
    }
    if (waits == maxWaits) {
      lockWaitRanOut_ = true;
      return rc;
    }
    platform_.SleepMs(kLockWaitMs);
  }
}

void tFDOutbound::ReleaseLock() {
  // A lock left behind would stop the mailer from ever changing its queue.
  if (platform_.Remove(lockPath_) != kErrOk) {
    log_.Write(1, "tFDOutbound: Couldn't delete " + lockPath_ + "!");
  }
}

void tFDOutbound::CouldNotSend(const tUser& link, std::string_view path, std::string_view why) {
  log_.Write(1, "tFDOutbound: Could not send file " + Quoted(path) + " to User " +
                    Quoted(link.Name) + " (" + FormatAddress(link.Addr) + "): " + std::string(why));
}

bool tFDOutbound::AppendEntry(const tUser& link, const std::string& entry, std::string_view path) {
  // Opened again under the lock: the mailer may have rewritten the queue
  // while it held its own.
  std::unique_ptr<tFile> file;
  int16_t rc = platform_.Open(queuePath_, omReadWrite, file);
  if (rc != kErrOk) {
    log_.Write(1, "tFDOutbound: Could not open " + Quoted(queuePath_) + ": " + ErrorNo(rc));
    return false;
  }
  std::string bytes;
  if (rc = ReadAll(*file, bytes); rc != kErrOk) {
    (void)file->Close();
    log_.Write(1, "tFDOutbound: Could not read " + Quoted(queuePath_) + ": " + ErrorNo(rc));
    return false;
  }
  tFdHeader header;
  if (DecodeFdHeader(bytes, header) != hcValid) {
    (void)file->Close();
    CouldNotSend(link, path, "STQ header changed!");
    return false;
  }
  // An entry cut short would swallow the one appended after it.
  if (tFdEntries entries = ReadFdEntries(bytes, nullptr); entries.Tail != 0) {
    (void)file->Close();
    CouldNotSend(link, path,
                 "STQ damaged at byte " + IntToStr(static_cast<int64_t>(entries.End)) + "!");
    return false;
  }
  rc = file->Seek(bytes.size());
  if (rc == kErrOk) rc = file->Write(entry);
  if (rc != kErrOk) {
    // Whatever part of the entry got in would damage the queue: take it out.
    if (file->Seek(bytes.size()) == kErrOk) (void)file->Truncate();
    (void)file->Close();
    log_.Write(1, "tFDOutbound: Error writing " + Quoted(queuePath_) + ": " + ErrorNo(rc));
    return false;
  }
  if (file->Close() != kErrOk) {
    log_.Write(1, "tFDOutbound: Couldn't close " + Quoted(queuePath_) + "!");
  }
  return true;
}

bool tFDOutbound::SendFile(const tUser& link, std::string_view path, tSendKind kind) {
  std::unique_ptr<tFile> file;
  if (!OpenQueue(file)) return false;
  // A queue that fails the header check is never written to.
  if (!LoadQueue(file)) return false;

  tFdEntry entry;
  entry.Queued = static_cast<uint32_t>(DateTimeToUnix(platform_.Now()));
  entry.Second = entry.Queued;
  entry.Flags = kFdAlways | KindFlag(kind) | FlavourFlag(link.Mail);
  entry.Addr = FormatAddress4D(Destination(link));
  entry.Path = std::string(path);
  std::string bytes;
  EncodeFdEntry(entry, bytes);

  const bool ranOutBefore = lockWaitRanOut_;
  if (int16_t rc = TakeLock(); rc != kErrOk) {
    if (rc != kErrFileExists) return false;  // the lock file could not be made: logged
    if (!ranOutBefore) {
      CouldNotSend(link, path, "STQ locked for more than 10 seconds!");
    } else {
      log_.Write(2, "tFDOutbound: Could not send file " + Quoted(path) + " to User " +
                        Quoted(link.Name) + " (" + FormatAddress(link.Addr) +
                        "): STQ still locked, not waited for again");
    }
    return false;
  }
  const bool appended = AppendEntry(link, bytes, path);
  ReleaseLock();
  if (appended && link.Mail != mfHold) {
    std::string rescan = JoinPath(flagDir_, kRescanName);
    if (!CreateFlagFile(platform_, rescan)) {
      log_.Write(1, "tFDOutbound: Could not create " + Quoted(rescan) + "!");
    }
  }
  return appended;
}

bool tFDOutbound::IsSent(const tUser& link, std::string_view path) {
  return !QueuedFiles(link).Holds(path);
}

tQueuedFiles tFDOutbound::QueuedFiles(const tUser& link) {
  tQueuedFiles queued(pcExact);
  std::optional<tFdEntries> entries = ReadEntries();
  if (!entries) {
    // Nothing is known to be sent: MAINT must not delete what may still go.
    queued.HoldAll();
    return queued;
  }
  // Every entry counts: a file queued again after an earlier sending is
  // waiting once more.
  const tAddress& dest = Destination(link);
  for (const tFdEntry& entry : entries->Entries) {
    if ((entry.Flags & kFdSent) != 0) continue;
    if (AddressMatches(ParseAddress(entry.Addr), dest)) queued.Add(entry.Path);
  }
  return queued;
}

tQueueListing tFDOutbound::ListQueued(const tUser& link) {
  tQueueListing listing;
  std::string bytes;
  const int16_t rc = ReadWholeFile(platform_, queuePath_, bytes);
  if (rc == kErrFileNotFound || rc == kErrPathNotFound) return listing;
  tFdHeader header;
  if (rc != kErrOk || DecodeFdHeader(bytes, header) != hcValid) {
    listing.Readable = false;
    return listing;
  }
  const tAddress& dest = Destination(link);
  for (const tFdEntry& entry : ReadFdEntries(bytes, nullptr).Entries) {
    if ((entry.Flags & kFdSent) != 0 || !AddressMatches(ParseAddress(entry.Addr), dest)) continue;
    const tSendKind kind = (entry.Flags & kFdDelete) != 0     ? skDelete
                           : (entry.Flags & kFdTruncate) != 0 ? skTruncate
                                                              : skPlain;
    listing.Entries.push_back({entry.Path, kind, entry.Queued});
  }
  return listing;
}

bool tFDOutbound::Pending(std::string_view archive) {
  std::optional<tFdEntries> entries = ReadEntries();
  if (!entries) return true;
  for (const tFdEntry& entry : entries->Entries) {
    if (entry.Path != archive) continue;
    if ((entry.Flags & kFdTaken) != 0 && (entry.Flags & (kFdDone | kFdSent)) == 0) return true;
  }
  return false;
}

std::string tFDOutbound::GetArchiveName(const tUser& link) {
  const tAddress& dest = Destination(link);
  const tNodeNames names = NodeNames(JoinPath(ticOut_, "zone." + ZoneHex(dest.Zone)), dest);
  if (!DirExists(platform_, names.Dir) && !MakeDirs(platform_, names.Dir)) {
    log_.Write(1, "Couldn't create directory " + Quoted(names.Dir) + "!");
  }
  // An archive that holds data and that the mailer has not taken up is filled further.
  return FindArchiveName(platform_, log_, link, names.Stem,
                         [this](const std::string& path, const tFileInfo& info) {
                           return !info.IsDir && info.Size != 0 && !Pending(path);
                         });
}

void tFDOutbound::PurgeSent() { PurgeEmptiedArchives(platform_, log_, ticOut_, "tFDOutbound: "); }

}  // namespace kv

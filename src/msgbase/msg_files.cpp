#include "msgbase/msg_files.h"

#include "platform/dos_path.h"

namespace kv {

int16_t OpenRetried(tPlatform& platform, std::string_view name, tOpenMode mode,
                    std::unique_ptr<tFile>& file) {
  // Starting from the retry code lets the loop make its first attempt.
  int16_t rc = kErrAccessDenied;
  for (int i = 0; i < kMsgRetries && rc == kErrAccessDenied; ++i) {
    rc = platform.Open(name, mode, file);
  }
  return rc;
}

int16_t ReadRetried(tFile& file, char* buf, size_t count, size_t& got) {
  got = 0;
  int16_t rc = kErrAccessDenied;
  for (int i = 0; i < kMsgRetries && rc == kErrAccessDenied; ++i) {
    rc = file.Read(buf, count, got);
  }
  // A failed read reports no bytes, so a partial count cannot pass for data.
  if (rc != 0) got = 0;
  return rc;
}

int16_t WriteRetried(tFile& file, std::string_view data) {
  int16_t rc = kErrAccessDenied;
  for (int i = 0; i < kMsgRetries && rc == kErrAccessDenied; ++i) rc = file.Write(data);
  return rc;
}

int16_t ReadUpToAt(tFile& file, uint64_t pos, size_t max, std::string& out) {
  out.assign(max, '\0');
  size_t got = 0;
  int16_t rc = file.Seek(pos);
  if (rc == 0) rc = ReadRetried(file, out.data(), max, got);
  out.resize(rc == 0 ? got : 0);
  return rc;
}

int16_t ReadRecordAt(tFile& file, uint64_t pos, size_t size, std::string& out) {
  int16_t rc = ReadUpToAt(file, pos, size, out);
  if (rc == 0 && out.size() < size) rc = kErrDiskRead;
  if (rc != 0) out.clear();
  return rc;
}

int16_t WriteAt(tFile& file, uint64_t pos, std::string_view data) {
  int16_t rc = file.Seek(pos);
  if (rc == 0) rc = WriteRetried(file, data);
  return rc;
}

int16_t LockRegion(tPlatform& platform, tFile& file, uint32_t offset, uint32_t length) {
  int16_t rc = 0;
  for (int i = 0; i < kMsgRetries; ++i) {
    rc = file.Lock(offset, length);
    if (rc == kErrInvalidFunction) return 0;
    if (rc != kErrLockViolation) return rc;
    // With 150 attempts of 100 ms each, a lock that stays taken delays the caller about 15
    // seconds.
    platform.SleepMs(kLockPauseMs);
  }
  return rc;
}

int16_t UnlockRegion(tFile& file, uint32_t offset, uint32_t length) {
  int16_t rc = file.Unlock(offset, length);
  return rc == kErrInvalidFunction ? int16_t{0} : rc;
}

tRegionLock::tRegionLock(tPlatform& platform, tFile& file, uint32_t offset, uint32_t length)
    : file_(file),
      offset_(offset),
      length_(length),
      code_(LockRegion(platform, file, offset, length)) {}

// The file is held by reference, so it must outlive this object.
tRegionLock::~tRegionLock() {
  if (Held()) (void)UnlockRegion(file_, offset_, length_);
}

int16_t WriteBlockAt(tPlatform& platform, std::string_view name, std::string_view data,
                     uint32_t position) {
  std::unique_ptr<tFile> file;
  int16_t rc = OpenRetried(platform, name, omOpenOrCreate, file);
  if (rc != 0) return rc;
  rc = file->Seek(position);
  if (rc == 0 && !data.empty()) rc = WriteRetried(*file, data);
  // Closed even after a failed seek or write; the close code counts only when those succeeded.
  int16_t closeRc = file->Close();
  return rc != 0 ? rc : closeRc;
}

bool MakePath(tPlatform& platform, std::string_view dir) {
  std::string path = AddBackslash(dir);
  if (DirectoryExists(platform, path)) return true;
  // Every prefix that ends before a separator, except a drive root ("C:\")
  // and the empty prefix of an absolute path.
  for (size_t i = 1; i < path.size(); ++i) {
    // The closing separator makes the full directory the last prefix: "C:\A\B\" tries "C:\A", then
    // "C:\A\B".
    if (!IsPathSep(path[i]) || path[i - 1] == ':' || IsPathSep(path[i - 1])) continue;
    std::string_view prefix(path.data(), i);
    if (!DirectoryExists(platform, prefix)) (void)platform.MakeDir(prefix);
  }
  return DirectoryExists(platform, path);
}

std::string TempFileName(tPlatform& platform, std::string_view dir) {
  std::string name;
  if (platform.CreateUnique(AddBackslash(dir), name) != 0) return {};
  // The file was created only to find a free name; if it cannot be removed, the name is still
  // taken and is not returned.
  if (platform.Remove(name) != 0) return {};
  return name;
}

}  // namespace kv

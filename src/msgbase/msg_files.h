// File operations of the message bases. Message base files are shared with
// mail tossers and BBS programs, so opening, reading and writing are retried
// while another program holds the file, and byte-range locks wait for a
// holder to let go. The existence tests are those of util/files.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "util/files.h"

namespace kv {

constexpr int kMsgRetries = 150;        // attempts of every retried operation
constexpr uint32_t kLockPauseMs = 100;  // pause after a refused lock

// Open in the given mode, retried at once while the result is access denied
// (another program holds the file for a moment). 0 or the last code.
[[nodiscard]] int16_t OpenRetried(tPlatform& platform, std::string_view name, tOpenMode mode,
                                  std::unique_ptr<tFile>& file);
// Read and write, retried the same way. 0 or the last code.
[[nodiscard]] int16_t ReadRetried(tFile& file, char* buf, size_t count, size_t& got);
[[nodiscard]] int16_t WriteRetried(tFile& file, std::string_view data);

// Reads and writes at an offset, retried as above. ReadRecordAt wants the
// whole record: a read that ends early is kErrDiskRead. ReadUpToAt takes what
// there is (a window of an index or a text near the end of the file): `out`
// holds the bytes read. After a failure `out` is empty.
[[nodiscard]] int16_t ReadRecordAt(tFile& file, uint64_t pos, size_t size, std::string& out);
[[nodiscard]] int16_t ReadUpToAt(tFile& file, uint64_t pos, size_t max, std::string& out);
[[nodiscard]] int16_t WriteAt(tFile& file, uint64_t pos, std::string_view data);

// Byte-range lock, retried with a pause while another holder has it; "no
// locking support" counts as success. 0 or the last code.
[[nodiscard]] int16_t LockRegion(tPlatform& platform, tFile& file, uint32_t offset,
                                 uint32_t length);
// Once; "no locking support" counts as success.
[[nodiscard]] int16_t UnlockRegion(tFile& file, uint32_t offset, uint32_t length);

// Holds a region lock for its lifetime.
class tRegionLock {
 public:
  tRegionLock(tPlatform& platform, tFile& file, uint32_t offset, uint32_t length);
  ~tRegionLock();
  tRegionLock(const tRegionLock&) = delete;
  tRegionLock& operator=(const tRegionLock&) = delete;
  [[nodiscard]] bool Held() const { return code_ == 0; }
  [[nodiscard]] int16_t Code() const { return code_; }

 private:
  tFile& file_;
  uint32_t offset_;
  uint32_t length_;
  int16_t code_;
};

// Writes data at position into the file, creating it when missing (data may
// be empty: then only the creation). 0 or the first failing code.
[[nodiscard]] int16_t WriteBlockAt(tPlatform& platform, std::string_view name,
                                   std::string_view data, uint32_t position);

// Creates the directory and every missing parent, ignoring failures on the
// way; true when the directory exists afterwards.
[[nodiscard]] bool MakePath(tPlatform& platform, std::string_view dir);

// A full name in dir that no file had a moment ago, joined in dir's style;
// no file is left behind. Empty when no name could be made.
[[nodiscard]] std::string TempFileName(tPlatform& platform, std::string_view dir);

}  // namespace kv

// The dupe base: a record of every file the toss accepted, so that a second
// copy is recognised. Records are 80 bytes, appended, never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"
#include "tic/tic_file.h"

namespace kv {

constexpr size_t kDupeRecSize = 80;

struct tDupeRecord {
  std::string Area;  // up to 40
  std::string File;  // up to 30
  uint32_t Crc = 0;
  int32_t Time = 0;  // seconds since 1970 on the local clock
};

void EncodeDupeRecord(const tDupeRecord& rec, std::string& out);  // appends kDupeRecSize bytes
[[nodiscard]] bool DecodeDupeRecord(std::string_view in, tDupeRecord& rec);

// The index of the dupe base: for each record, the high half of the 64-bit
// hash of its key (the tag) with the record's number in the file, 8 bytes a
// slot in an open addressing table kept at most three quarters full, so 11
// to 21 bytes a record. The tag also chooses the entry's first slot, so the
// table can grow without the keys. A matching tag only names a candidate;
// the record itself, read back from the file, decides.
class tDupeIndex {
 public:
  // The largest record number an entry can hold.
  static constexpr uint32_t kMaxRecord = 0xFFFFFFFE;
  // Room for `records` entries without growing.
  void Reserve(size_t records);
  void Insert(uint64_t hash, uint32_t record);
  // The same for many entries at once (as fast as the memory allows).
  void InsertMany(std::span<const uint64_t> hashes, std::span<const uint32_t> records);
  // Calls `match(record)` for every entry whose tag is that of `hash` until
  // it returns true; true then.
  template <typename Match>
  [[nodiscard]] bool Find(uint64_t hash, Match&& match) const;
  [[nodiscard]] size_t Size() const { return used_; }
  // What the table takes in memory.
  [[nodiscard]] size_t Bytes() const { return slots_.capacity() * sizeof(uint64_t); }

 private:
  static constexpr uint64_t kTagMask = ~uint64_t{0xFFFFFFFF};
  static uint64_t Slot(uint64_t hash, uint32_t record) {
    return (hash & kTagMask) | (uint64_t{record} + 1);
  }
  static size_t Home(uint64_t slotOrHash) { return static_cast<size_t>(slotOrHash >> 32); }
  void Rehash(size_t capacity);
  void Place(uint64_t slot);

  std::vector<uint64_t> slots_;  // 0 = free; tag in the high half, record + 1 low
  size_t used_ = 0;
};

template <typename Match>
bool tDupeIndex::Find(uint64_t hash, Match&& match) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash & kTagMask;
  for (size_t at = Home(hash) & mask;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) return false;
    if ((slot & kTagMask) == tag && match(static_cast<uint32_t>((slot & 0xFFFFFFFF) - 1))) {
      return true;
    }
  }
}

// The dupe base of one run. The file is opened at the first question or the
// first record, whichever comes first, and stays open until the end of the
// run; it is read at most once, at the first question. Records added during
// the run are remembered with it, so the answers are those of a full read of
// the file for every TIC.
class tDupeBase {
 public:
  tDupeBase(tPlatform& platform, tLog& log, const tConfig& config)
      : platform_(platform), log_(log), config_(config) {}
  ~tDupeBase();
  tDupeBase(const tDupeBase&) = delete;
  tDupeBase& operator=(const tDupeBase&) = delete;

  // False also when the base could not be read: Unreadable() tells.
  [[nodiscard]] bool IsDupe(const tTic& tic);
  // The base is there but could not be read whole (or a record of it read
  // back), so no answer of this run can be trusted.
  [[nodiscard]] bool Unreadable() const { return unreadable_; }
  // kErrOk, or why the record could not be written (logged); a record
  // written in part is cut back.
  [[nodiscard]] int16_t AddDupe(const tTic& tic);
  // What the index of the records takes in memory.
  [[nodiscard]] size_t IndexBytes() const { return index_.Bytes(); }

 private:
  void Load();
  void IndexRecords(tFile& file);
  [[nodiscard]] bool OpenExisting();
  [[nodiscard]] int16_t OpenForAppending();
  [[nodiscard]] int16_t Append(std::string_view bytes);
  [[nodiscard]] bool RecordHasKey(uint32_t record, std::string_view key);
  void CloseFile();
  static void AppendKey(std::string& key, std::string_view area, std::string_view file,
                        uint32_t crc);
  static uint64_t HashKey(std::string_view area, std::string_view file, uint32_t crc);

  tPlatform& platform_;
  tLog& log_;
  const tConfig& config_;
  bool loaded_ = false;
  bool unreadable_ = false;
  tDupeIndex index_;
  std::unique_ptr<tFile> file_;
  bool writable_ = false;
  // Where the next record goes: after the last whole record. Known once the
  // file was read to its end or looked at for appending.
  uint64_t end_ = 0;
  bool endKnown_ = false;
  bool atEnd_ = false;  // the file's position is end_
  std::string key_;     // scratch for the key of a record read back
};

// The maintenance purge: records older than MAXDUPEAGE days are dropped, the
// rest kept in order. Problems are logged; the old base stays whole unless
// the new one is complete.
void PurgeDupes(tPlatform& platform, tLog& log, const tConfig& config);

}  // namespace kv

#include "tic/dupe_base.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <utility>

#include "outbound/arc_list.h"
#include "util/address.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/le.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kDupeAreaMax = 40;
constexpr size_t kDupeFileMax = 30;
// Records per read: the base is read once per run, in few large calls.
constexpr size_t kRecordsPerRead = 8192;

std::string_view FirstWord(std::string_view line) { return line.substr(0, line.find(' ')); }

// The file name as a record keeps it: a name of up to 30 characters itself,
// a longer one cut with the CRC of its whole text, so that two long names
// that share their first 30 characters are two keys.
std::string DupeFileName(std::string_view file) { return FitName(file, kDupeFileMax); }

// A Path line that names one of our own addresses (with a zone) shows that
// the file has passed through this system before.
bool PathShowsLoop(const tTic& tic, const tConfig& config) {
  for (const std::string& line : tic.Path) {
    tAddress addr = ParseAddress(FirstWord(line));
    if (addr.Zone == 0) continue;
    for (const tAddress& own : config.Addresses) {
      if (AddressMatches(addr, own)) return true;
    }
  }
  return false;
}

}  // namespace

void EncodeDupeRecord(const tDupeRecord& rec, std::string& out) {
  [[maybe_unused]] const size_t start = out.size();
  PutPStr(out, rec.Area, kDupeAreaMax);
  PutPStr(out, rec.File, kDupeFileMax);
  PutU32(out, rec.Crc);
  PutI32(out, rec.Time);
  assert(out.size() - start == kDupeRecSize);
}

bool DecodeDupeRecord(std::string_view in, tDupeRecord& rec) {
  tLeReader reader(in);
  rec.Area = reader.GetPStr(kDupeAreaMax);
  rec.File = reader.GetPStr(kDupeFileMax);
  rec.Crc = reader.GetU32();
  rec.Time = reader.GetI32();
  return reader.Ok();
}

void tDupeIndex::Reserve(size_t records) {
  size_t capacity = 16;
  while (capacity / 4 * 3 < records) capacity *= 2;
  if (capacity > slots_.size()) Rehash(capacity);
}

void tDupeIndex::Insert(uint64_t hash, uint32_t record) {
  if (used_ + 1 > slots_.size() / 4 * 3) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
  Place(Slot(hash, record));
  ++used_;
}

// The first slots of a large table are far apart in memory: each is fetched
// a few entries ahead, so that the waits for them overlap.
void tDupeIndex::InsertMany(std::span<const uint64_t> hashes, std::span<const uint32_t> records) {
  size_t capacity = std::max<size_t>(slots_.size(), 16);
  while (capacity / 4 * 3 < used_ + hashes.size()) capacity *= 2;
  if (capacity > slots_.size()) Rehash(capacity);
  constexpr size_t kAhead = 8;
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < hashes.size(); ++i) {
#if defined(__GNUC__)
    if (i + kAhead < hashes.size()) __builtin_prefetch(&slots_[Home(hashes[i + kAhead]) & mask], 1);
#endif
    Place(Slot(hashes[i], records[i]));
  }
  used_ += hashes.size();
}

void tDupeIndex::Place(uint64_t slot) {
  const size_t mask = slots_.size() - 1;
  size_t at = Home(slot) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = slot;
}

void tDupeIndex::Rehash(size_t capacity) {
  std::vector<uint64_t> old = std::exchange(slots_, std::vector<uint64_t>(capacity, 0));
  for (uint64_t slot : old) {
    if (slot != 0) Place(slot);
  }
}

namespace {

// Upper case as UpperCase makes it, a character at a time.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsNotFound(int16_t rc) { return rc == kErrFileNotFound || rc == kErrPathNotFound; }

// The fields of a record that make its key, without copying them; fails as
// DecodeDupeRecord does.
bool DecodeKeyFields(std::string_view in, std::string_view& area, std::string_view& file,
                     uint32_t& crc) {
  if (in.size() < kDupeRecSize) return false;
  auto text = [&](size_t at, size_t maxLen) {
    return in.substr(at + 1, std::min<size_t>(static_cast<uint8_t>(in[at]), maxLen));
  };
  area = text(0, kDupeAreaMax);
  file = text(kDupeAreaMax + 1, kDupeFileMax);
  tLeReader reader(in.substr(kDupeAreaMax + kDupeFileMax + 2));
  crc = reader.GetU32();
  return reader.Ok();
}

}  // namespace

// Upper-case area, a zero, upper-case file, a zero, the CRC: two records are
// the same file exactly when these bytes are equal.
void tDupeBase::AppendKey(std::string& key, std::string_view area, std::string_view file,
                          uint32_t crc) {
  for (char c : area) key += AsciiUpper(c);
  key += '\0';
  for (char c : file) key += AsciiUpper(c);
  key += '\0';
  PutU32(key, crc);
}

// 64 bits on every host, all of them depending on every byte of the key:
// the index takes its tag and the entry's first slot from the high half. The
// key is hashed as AppendKey would make it, without making it.
uint64_t tDupeBase::HashKey(std::string_view area, std::string_view file, uint32_t crc) {
  auto mix = [](uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
    return x ^ (x >> 31);
  };
  uint64_t h = 0x9E3779B97F4A7C15;
  uint64_t word = 0;
  size_t count = 0;
  auto add = [&](char c) {
    word = word << 8 | static_cast<uint8_t>(c);
    if (++count % 8 == 0) {
      h = mix(h ^ word);
      word = 0;
    }
  };
  for (char c : area) add(AsciiUpper(c));
  add('\0');
  for (char c : file) add(AsciiUpper(c));
  add('\0');
  for (int shift = 0; shift < 32; shift += 8) add(static_cast<char>(crc >> shift));
  return mix(h ^ word ^ count);
}

tDupeBase::~tDupeBase() { CloseFile(); }

void tDupeBase::CloseFile() {
  if (file_ != nullptr && file_->Close() != kErrOk) {
    log_.Write(1, "Couldn't close " + Quoted(config_.DupeFile) + "!");
  }
  file_.reset();
}

bool tDupeBase::IsDupe(const tTic& tic) {
  if (PathShowsLoop(tic, config_)) return true;
  if (!loaded_) Load();
  std::string key;
  const std::string file = DupeFileName(tic.File);
  AppendKey(key, tic.Area, file, tic.Crc);
  return index_.Find(HashKey(tic.Area, file, tic.Crc),
                     [&](uint32_t record) { return RecordHasKey(record, key); });
}

// A candidate of the index is a dupe only when its record, read back, has
// the key. A record that cannot be read proves nothing.
bool tDupeBase::RecordHasKey(uint32_t record, std::string_view key) {
  if (file_ == nullptr) return false;
  char buf[kDupeRecSize];
  size_t got = 0;
  atEnd_ = false;
  if (file_->Seek(uint64_t{record} * kDupeRecSize) != kErrOk ||
      file_->Read(buf, sizeof buf, got) != kErrOk) {
    log_.Write(1, "Error reading " + Quoted(config_.DupeFile) + "!");
    unreadable_ = true;
    return false;
  }
  std::string_view area, file;
  uint32_t crc = 0;
  if (!DecodeKeyFields(std::string_view(buf, got), area, file, crc)) return false;
  key_.clear();
  AppendKey(key_, area, file, crc);
  return key_ == key;
}

// Opens the base for the whole run, for reading and appending; a base that
// may only be read is read all the same. No base yet: nothing is created.
bool tDupeBase::OpenExisting() {
  const std::string& name = config_.DupeFile;
  int16_t rc = platform_.Open(name, omReadWrite, file_);
  writable_ = rc == kErrOk;
  if (rc != kErrOk && !IsNotFound(rc)) rc = platform_.Open(name, omRead, file_);
  if (rc == kErrOk) return true;
  file_.reset();
  // No base: nothing was received yet. One that is there but cannot be
  // opened may hold anything.
  if (!IsNotFound(rc)) {
    unreadable_ = true;
    log_.Write(1, "Couldn't open " + Quoted(name) + "!");
    log_.Write(1, "  " + ErrorWithText(rc));
  }
  return false;
}

// Reads every record once; the index then answers each TIC in constant
// time, so a toss of many TICs does not read the base again and again.
void tDupeBase::Load() {
  loaded_ = true;
  if (file_ == nullptr) {
    // No base yet (or none readable): nothing counts as received.
    if (!OpenExisting()) return;
  } else if (file_->Seek(0) != kErrOk) {  // records were added before
    log_.Write(1, "Error reading " + Quoted(config_.DupeFile) + "!");
    unreadable_ = true;
    atEnd_ = false;
    return;
  }
  atEnd_ = false;
  uint64_t size = 0;
  if (file_->Size(size) == kErrOk) index_.Reserve(static_cast<size_t>(size / kDupeRecSize));
  IndexRecords(*file_);
}

void tDupeBase::IndexRecords(tFile& file) {
  const std::string& name = config_.DupeFile;
  std::string buf(kRecordsPerRead * kDupeRecSize, '\0');
  std::vector<uint64_t> hashes;  // of the records of one read, and their numbers
  std::vector<uint32_t> records;
  hashes.reserve(kRecordsPerRead);
  records.reserve(kRecordsPerRead);
  uint64_t offset = 0;  // of the front of buf in the file
  size_t kept = 0;      // bytes of an incomplete record at the front of buf
  for (;;) {
    size_t want = buf.size() - kept;
    size_t got = 0;
    if (const int16_t rc = file.Read(buf.data() + kept, want, got); rc != kErrOk) {
      log_.Write(1, "Error reading " + Quoted(name) + "!");
      log_.Write(1, "  " + ErrorWithText(rc));
      unreadable_ = true;
      return;  // the end stays unknown
    }
    size_t have = kept + got;
    size_t whole = have - have % kDupeRecSize;
    hashes.clear();
    records.clear();
    std::string_view area, fileName;
    uint32_t crc = 0;
    for (size_t at = 0; at < whole; at += kDupeRecSize) {
      uint64_t record = (offset + at) / kDupeRecSize;
      if (record > tDupeIndex::kMaxRecord) break;
      if (DecodeKeyFields(std::string_view(buf).substr(at, kDupeRecSize), area, fileName, crc)) {
        hashes.push_back(HashKey(area, fileName, crc));
        records.push_back(static_cast<uint32_t>(record));
      }
    }
    index_.InsertMany(hashes, records);
    offset += whole;
    kept = have - whole;
    if (kept > 0 && whole > 0) std::copy(buf.begin() + whole, buf.begin() + have, buf.begin());
    if (got < want) break;  // end of the file
  }
  // A run that was killed while appending leaves part of a record.
  if (kept > 0) log_.Write(2, "Incomplete record at the end of " + Quoted(name) + " ignored");
  end_ = offset;
  endKnown_ = true;
  atEnd_ = kept == 0;
}

// Opens (or creates) the base for appending, unless it is open for that.
int16_t tDupeBase::OpenForAppending() {
  if (file_ != nullptr && writable_ && endKnown_) return kErrOk;
  if (file_ == nullptr || !writable_) {
    std::unique_ptr<tFile> opened;
    // Opening an existing base never truncates it.
    const int16_t rc = platform_.Open(config_.DupeFile, omOpenOrCreate, opened);
    if (rc != kErrOk) return rc;
    CloseFile();
    file_ = std::move(opened);
    writable_ = true;
    endKnown_ = false;
  }
  // The size, not the position: a position that could not be told would
  // put the record over the first one.
  uint64_t size = 0;
  if (const int16_t rc = file_->Size(size); rc != kErrOk) return rc;
  // After an incomplete last record the next one takes its place, so the
  // records stay on their 80-byte boundaries.
  end_ = size - size % kDupeRecSize;
  endKnown_ = true;
  atEnd_ = false;
  return kErrOk;
}

// One write at the end of the last whole record. A write that fails part
// way (a full disk) is cut back, so that no partial record is left.
int16_t tDupeBase::Append(std::string_view bytes) {
  if (!atEnd_) {
    if (const int16_t rc = file_->Seek(end_); rc != kErrOk) return rc;
  }
  atEnd_ = true;
  const int16_t rc = file_->Write(bytes);
  if (rc == kErrOk) {
    end_ += bytes.size();
    return kErrOk;
  }
  atEnd_ = file_->Seek(end_) == kErrOk;
  if (atEnd_) (void)file_->Truncate();
  return rc;
}

int16_t tDupeBase::AddDupe(const tTic& tic) {
  tDupeRecord rec;
  rec.Area = Cut(tic.Area, kDupeAreaMax);
  rec.File = DupeFileName(tic.File);
  rec.Crc = tic.Crc;
  rec.Time = static_cast<int32_t>(DateTimeToUnix(GetDateTime(platform_)));
  std::string bytes;
  EncodeDupeRecord(rec, bytes);

  const std::string& name = config_.DupeFile;
  if (const int16_t rc = OpenForAppending(); rc != kErrOk) {
    log_.Write(1, "Couldn't open " + Quoted(name) + "!");
    return rc;
  }
  const uint64_t record = end_ / kDupeRecSize;
  if (const int16_t rc = Append(bytes); rc != kErrOk) {
    log_.Write(1, "Error writing to " + Quoted(name) + "!");
    return rc;
  }
  // Before the first question the record is left to the reading of the base.
  if (loaded_ && record <= tDupeIndex::kMaxRecord) {
    index_.Insert(HashKey(rec.Area, rec.File, rec.Crc), static_cast<uint32_t>(record));
  }
  return kErrOk;
}

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The purge's temporary file: the base's name with its last character
// replaced by "$", unless that would name the base itself.
std::string PurgeTempName(std::string_view base) {
  std::string temp(base);
  if (!temp.empty()) temp.back() = '$';
  if (temp.empty() || EqualsNoCase(temp, base)) temp = std::string(base) + "$";
  return temp;
}

// Copies the records at or after `limit` from `in` to `out`; without `out`
// it only counts. False on a read or write error (logged); `dropped` counts
// what was left out, an incomplete last record included.
bool CopyRecentRecords(tFile& in, tFile* out, int64_t limit, tLog& log, std::string_view name,
                       std::string_view temp, size_t& dropped) {
  std::string buf(kRecordsPerRead * kDupeRecSize, '\0');
  size_t kept = 0;  // bytes of an incomplete record at the front of buf
  for (;;) {
    size_t want = buf.size() - kept;
    size_t got = 0;
    if (in.Read(buf.data() + kept, want, got) != kErrOk) {
      log.Write(1, "Error reading " + Quoted(name) + "!");
      return false;
    }
    size_t have = kept + got;
    size_t whole = have - have % kDupeRecSize;
    std::string keep;
    keep.reserve(whole);
    tDupeRecord rec;
    for (size_t at = 0; at < whole; at += kDupeRecSize) {
      std::string_view bytes = std::string_view(buf).substr(at, kDupeRecSize);
      if (DecodeDupeRecord(bytes, rec) && rec.Time >= limit) {
        keep.append(bytes);
      } else {
        ++dropped;
      }
    }
    if (out != nullptr && !keep.empty() && out->Write(keep) != kErrOk) {
      log.Write(1, "Error writing to " + Quoted(temp) + "!");
      return false;
    }
    kept = have - whole;
    if (kept > 0 && whole > 0) std::copy(buf.begin() + whole, buf.begin() + have, buf.begin());
    if (got < want) break;  // end of the file
  }
  // The tail of a record whose append was cut short carries no record.
  if (kept > 0) ++dropped;
  return true;
}

}  // namespace

void PurgeDupes(tPlatform& platform, tLog& log, const tConfig& config) {
  const std::string& name = config.DupeFile;
  const std::string temp = PurgeTempName(name);
  // The age counts back from now: a record older than MAXDUPEAGE days is
  // dropped. Counting forward instead would drop only records dated in the
  // future and let the base grow without end.
  const int64_t limit =
      DateTimeToUnix(GetDateTime(platform)) - int64_t{config.MaxDupeAge} * kSecondsPerDay;
  std::unique_ptr<tFile> in;
  if (platform.Open(name, omRead, in) != kErrOk) return;
  // Counted first: a base that loses nothing is left as it is (its file, its
  // time), not copied onto itself.
  size_t dropped = 0;
  bool purge = CopyRecentRecords(*in, nullptr, limit, log, name, temp, dropped) && dropped > 0;
  if (purge && in->Seek(0) != kErrOk) {
    log.Write(1, "Error reading " + Quoted(name) + "!");
    purge = false;
  }
  if (!purge) {
    if (in->Close() != kErrOk) log.Write(1, "Couldn't close " + Quoted(name) + "!");
    return;
  }
  std::unique_ptr<tFile> out;
  if (platform.Open(temp, omCreate, out) != kErrOk) {
    log.Write(1, "Error opening " + Quoted(temp) + "!");
    (void)in->Close();
    return;
  }
  dropped = 0;
  bool complete = CopyRecentRecords(*in, out.get(), limit, log, name, temp, dropped);
  if (complete && dropped > 0) log.Write(3, "Purged DupeBase");
  // The new base must be on disk before it takes the old one's place.
  if (complete && out->Sync() != kErrOk) {
    log.Write(1, "Error writing to " + Quoted(temp) + "!");
    complete = false;
  }
  if (in->Close() != kErrOk) log.Write(1, "Couldn't close " + Quoted(name) + "!");
  if (out->Close() != kErrOk) {
    log.Write(1, "Couldn't close " + Quoted(temp) + "!");
    complete = false;
  }
  if (!complete) {
    // A base that was not copied whole is kept as it is.
    (void)platform.Remove(temp);
    return;
  }
  // One atomic step in place of delete and rename, so a crash between them
  // cannot leave the system without a dupe base.
  if (ReplaceKeepingAccess(platform, temp, name) != kErrOk) {
    log.Write(1, "Couldn't rename " + Quoted(temp) + " to " + Quoted(name) + "!");
    (void)platform.Remove(temp);
  }
}

}  // namespace kv

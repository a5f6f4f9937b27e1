#include "tic/dupe_base.h"

#include <algorithm>
#include <cassert>
#include <memory>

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

std::string tDupeBase::Key(std::string_view area, std::string_view file, uint32_t crc) {
  std::string key = UpperCase(area);
  key += '\0';
  key += UpperCase(file);
  key += '\0';
  PutU32(key, crc);
  return key;
}

bool tDupeBase::IsDupe(const tTic& tic) {
  if (PathShowsLoop(tic, config_)) return true;
  if (!loaded_) Load();
  return keys_.contains(Key(tic.Area, tic.File, tic.Crc));
}

// Reads every record once; the set then answers each TIC in constant time,
// so a toss of many TICs does not read the base again and again.
void tDupeBase::Load() {
  loaded_ = true;
  const std::string& name = config_.DupeFile;
  std::unique_ptr<tFile> file;
  // No base yet (or none readable): nothing counts as received.
  if (platform_.Open(name, omRead, file) != kErrOk) return;
  uint64_t size = 0;
  if (file->Size(size) == kErrOk) keys_.reserve(static_cast<size_t>(size / kDupeRecSize));

  std::string buf(kRecordsPerRead * kDupeRecSize, '\0');
  size_t kept = 0;  // bytes of an incomplete record at the front of buf
  for (;;) {
    size_t want = buf.size() - kept;
    size_t got = 0;
    if (file->Read(buf.data() + kept, want, got) != kErrOk) {
      log_.Write(1, "Error reading " + Quoted(name) + "!");
      kept = 0;
      break;
    }
    size_t have = kept + got;
    size_t whole = have - have % kDupeRecSize;
    tDupeRecord rec;
    for (size_t at = 0; at < whole; at += kDupeRecSize) {
      if (DecodeDupeRecord(std::string_view(buf).substr(at, kDupeRecSize), rec)) {
        keys_.insert(Key(rec.Area, rec.File, rec.Crc));
      }
    }
    kept = have - whole;
    if (kept > 0 && whole > 0) std::copy(buf.begin() + whole, buf.begin() + have, buf.begin());
    if (got < want) break;  // end of the file
  }
  // A run that was killed while appending leaves part of a record.
  if (kept > 0) log_.Write(2, "Incomplete record at the end of " + Quoted(name) + " ignored");
  if (file->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(name) + "!");
}

void tDupeBase::AddDupe(const tTic& tic) {
  tDupeRecord rec;
  rec.Area = Cut(tic.Area, kDupeAreaMax);
  rec.File = Cut(tic.File, kDupeFileMax);
  rec.Crc = tic.Crc;
  rec.Time = static_cast<int32_t>(DateTimeToUnix(GetDateTime(platform_)));
  std::string bytes;
  EncodeDupeRecord(rec, bytes);

  const std::string& name = config_.DupeFile;
  std::unique_ptr<tFile> file;
  if (OpenForAppend(platform_, name, file) != kErrOk) {
    log_.Write(1, "Couldn't open " + Quoted(name) + "!");
    return;
  }
  // After an incomplete last record the new one takes its place, so the
  // records stay on their 80-byte boundaries.
  uint64_t end = file->Tell();
  bool written = end % kDupeRecSize == 0 || file->Seek(end - end % kDupeRecSize) == kErrOk;
  written = written && file->Write(bytes) == kErrOk;
  if (!written) log_.Write(1, "Error writing to " + Quoted(name) + "!");
  if (file->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(name) + "!");
  if (written && loaded_) keys_.insert(Key(rec.Area, rec.File, rec.Crc));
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

// Copies the records at or after `limit` from `in` to `out`. False on a read
// or write error (logged); `dropped` counts what was left out, an incomplete
// last record included.
bool CopyRecentRecords(tFile& in, tFile& out, int64_t limit, tLog& log, std::string_view name,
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
    if (!keep.empty() && out.Write(keep) != kErrOk) {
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
  std::unique_ptr<tFile> in;
  if (platform.Open(name, omRead, in) != kErrOk) return;
  std::unique_ptr<tFile> out;
  if (platform.Open(temp, omCreate, out) != kErrOk) {
    log.Write(1, "Error opening " + Quoted(temp) + "!");
    (void)in->Close();
    return;
  }
  // The age counts back from now: a record older than MAXDUPEAGE days is
  // dropped. Counting forward instead would drop only records dated in the
  // future and let the base grow without end.
  const int64_t limit =
      DateTimeToUnix(GetDateTime(platform)) - int64_t{config.MaxDupeAge} * kSecondsPerDay;
  size_t dropped = 0;
  bool complete = CopyRecentRecords(*in, *out, limit, log, name, temp, dropped);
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

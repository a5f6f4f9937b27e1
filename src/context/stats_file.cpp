/*
 * Turns statistics records into fixed-size bytes and back, adds a run's figures to the records of
 * its day, and folds old days into months. WriteRunStats chains load, merge and save, and stops
 * when the load fails, so that a file it can't decode isn't replaced by the figures of one run.
 * FoldStats changes only the vector it is given; saving the result is up to its caller. Merging
 * and folding both find their target record through AddTo and leave the vector sorted.
 */
#include "context/stats_file.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "util/dates.h"
#include "util/files.h"
#include "util/le.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr std::string_view kStatsMagic = "KVST";

void PutFigure(std::string& out, uint32_t files, uint64_t bytes) {
  PutU32(out, files);
  PutU64(out, bytes);
}

// The order and widths here must match DecodeRecord and add up to kStatsRecordSize: 6 bytes up to
// the day, 41 for the name, 5 figures of 12 and 10 reasons of 4 make 147. A changed field needs a
// change in both functions, in the size and in the version.
void EncodeRecord(const tStatsRecord& rec, std::string& out) {
  PutU8(out, rec.Period);
  PutU8(out, rec.Kind);
  PutU16(out, rec.Year);
  PutU8(out, rec.Month);
  PutU8(out, rec.Day);
  PutPStr(out, rec.Name, kStatsNameMax);
  const tStatsCounts& c = rec.Counts;
  PutFigure(out, c.ReceivedFiles, c.ReceivedBytes);
  PutFigure(out, c.PlacedFiles, c.PlacedBytes);
  PutFigure(out, c.ForwardedFiles, c.ForwardedBytes);
  PutFigure(out, c.HatchedFiles, c.HatchedBytes);
  PutFigure(out, c.PackedFiles, c.PackedBytes);
  for (uint32_t count : c.Rejected) PutU32(out, count);
}

void GetFigure(tLeReader& in, uint32_t& files, uint64_t& bytes) {
  files = in.GetU32();
  bytes = in.GetU64();
}

tStatsRecord DecodeRecord(tLeReader& in) {
  tStatsRecord rec;
  rec.Period = in.GetU8();
  rec.Kind = in.GetU8();
  rec.Year = in.GetU16();
  rec.Month = in.GetU8();
  rec.Day = in.GetU8();
  rec.Name = in.GetPStr(kStatsNameMax);
  tStatsCounts& c = rec.Counts;
  GetFigure(in, c.ReceivedFiles, c.ReceivedBytes);
  GetFigure(in, c.PlacedFiles, c.PlacedBytes);
  GetFigure(in, c.ForwardedFiles, c.ForwardedBytes);
  GetFigure(in, c.HatchedFiles, c.HatchedBytes);
  GetFigure(in, c.PackedFiles, c.PackedBytes);
  for (uint32_t& count : c.Rejected) count = in.GetU32();
  return rec;
}

// The order of the file: by date, months before the days of the month, then
// areas before links, then by name.
auto OrderKey(const tStatsRecord& rec) {
  // The tuple holds references into the record, so comparing copies no names, but the key must not
  // outlive the record. A month has day 0 and so sorts before day 1 of the same month.
  return std::tie(rec.Year, rec.Month, rec.Day, rec.Kind, rec.Name);
}

void SortRecords(std::vector<tStatsRecord>& records) {
  std::sort(records.begin(), records.end(),
            [](const tStatsRecord& a, const tStatsRecord& b) { return OrderKey(a) < OrderKey(b); });
}

// Adds `counts` to the record of that period and key, made when missing.
void AddTo(std::vector<tStatsRecord>& records, const tStatsRecord& like,
           const tStatsCounts& counts) {
  // Period is part of the match, so a day's figures are added to a month only when the caller has
  // already turned `like` into a month record.
  for (tStatsRecord& rec : records) {
    if (rec.Period == like.Period && rec.Year == like.Year && rec.Month == like.Month &&
        rec.Day == like.Day && rec.Kind == like.Kind && rec.Name == like.Name) {
      rec.Counts.Add(counts);
      return;
    }
  }
  tStatsRecord rec = like;
  rec.Counts = counts;
  records.push_back(std::move(rec));
}

// Numbers months without a gap at the new year, so that a difference is an age in months: December
// 2023 gives 24287 and January 2024 gives 24288.
int32_t MonthIndex(int32_t year, int32_t month) { return year * 12 + month - 1; }

}  // namespace

std::string EncodeStatsFile(const std::vector<tStatsRecord>& records) {
  std::string out(kStatsMagic);
  PutU16(out, kStatsVersion);
  PutU16(out, static_cast<uint16_t>(kStatsRecordSize));
  out.reserve(kStatsHeaderSize + records.size() * kStatsRecordSize);
  for (const tStatsRecord& rec : records) EncodeRecord(rec, out);
  return out;
}

bool DecodeStatsFile(std::string_view data, std::vector<tStatsRecord>& records) {
  records.clear();
  if (data.size() < kStatsHeaderSize || data.substr(0, kStatsMagic.size()) != kStatsMagic) {
    return false;
  }
  tLeReader header(data.substr(kStatsMagic.size(), 4));
  // The two reads take consecutive fields, version first and record size second, so their order in
  // the condition matters.
  if (header.GetU16() != kStatsVersion || header.GetU16() != kStatsRecordSize) return false;
  std::string_view body = data.substr(kStatsHeaderSize);
  // A body cut off inside a record is refused as a whole. An empty body passes and gives no
  // records.
  if (body.size() % kStatsRecordSize != 0) return false;
  tLeReader in(body);
  while (in.Remaining() >= kStatsRecordSize) records.push_back(DecodeRecord(in));
  return in.Ok();
}

bool LoadStatsFile(tPlatform& platform, tLog& log, const std::string& path,
                   std::vector<tStatsRecord>& records) {
  records.clear();
  // A missing file counts as success with no records, which lets the first run create it.
  if (!FileExists(platform, path)) return true;
  std::string data;
  if (const int16_t rc = ReadWholeFile(platform, path, data); rc != kErrOk) {
    log.Write(1, "Couldn't read the statistics file " + Quoted(path) + ": " + ErrorWithText(rc));
    return false;
  }
  if (!DecodeStatsFile(data, records)) {
    log.Write(1, Quoted(path) + " is not a statistics file of version " + IntToStr(kStatsVersion) +
                     " (STATSFILE in [GENERAL]): it is left alone");
    return false;
  }
  return true;
}

bool SaveStatsFile(tPlatform& platform, tLog& log, const std::string& path,
                   const std::vector<tStatsRecord>& records) {
  tReplacementFile file(platform, path);
  bool written = file.Create();
  if (written) {
    file.Append(EncodeStatsFile(records));
    written = file.Commit();
  }
  if (!written) log.Write(1, "Couldn't write the statistics file " + Quoted(path) + "!");
  return written;
}

// Each key of the run becomes a day record of `date`. A second run on the same day adds to what
// the first one stored: 3 received files in the file and 2 in the run give 5.
void MergeRunStats(std::vector<tStatsRecord>& records, const tRunStats& run,
                   const tDateTime& date) {
  for (const auto& [key, counts] : run.Counts()) {
    tStatsRecord like;
    like.Period = spDay;
    like.Kind = key.Kind;
    like.Year = date.Year;
    like.Month = static_cast<uint8_t>(date.Month);
    like.Day = static_cast<uint8_t>(date.Day);
    // Cut before AddTo compares names: the file keeps no more than 40 characters, so a longer name
    // would not match its own record read back and would be added a second time.
    like.Name = Cut(key.Name, kStatsNameMax);
    AddTo(records, like, counts);
  }
  SortRecords(records);
}

int32_t StatsDayNumber(const tStatsRecord& record) {
  // A month record stores day 0, which is no calendar day, so its first day stands in.
  return DateToJulian(record.Year, record.Month, record.Period == spMonth ? 1 : record.Day);
}

tStatsFolded FoldStats(std::vector<tStatsRecord>& records, const tDateTime& today,
                       uint32_t keepDays, uint32_t keepMonths) {
  tStatsFolded folded;
  const int32_t todayNumber = DateToJulian(today.Year, today.Month, today.Day);
  const int32_t thisMonth = MonthIndex(today.Year, today.Month);
  std::vector<tStatsRecord> kept;
  std::vector<tStatsRecord> months;
  for (tStatsRecord& rec : records) {
    // The bound itself is kept: with keepDays 30, a record 30 days old stays and one 31 days old
    // is folded. The signed 64-bit cast matters for a record dated after today, whose negative age
    // would turn into a huge unsigned number and be folded.
    if (rec.Period == spDay && todayNumber - StatsDayNumber(rec) > static_cast<int64_t>(keepDays)) {
      tStatsRecord month = rec;
      month.Period = spMonth;
      month.Day = 0;
      AddTo(months, month, rec.Counts);
      ++folded.Days;
    } else {
      kept.push_back(std::move(rec));
    }
  }
  // The folded months are merged only now, when `kept` holds the month records from earlier folds
  // too, so the new days are added to those instead of forming a second record for the same month.
  for (const tStatsRecord& month : months) AddTo(kept, month, month.Counts);
  records.clear();
  for (tStatsRecord& rec : kept) {
    // Months made just above are tested as well, so a very old day can be counted in Days and its
    // month in Months by the same call. With keepMonths 12 and today in March 2024, March 2023
    // stays and February 2023 is dropped.
    if (rec.Period == spMonth &&
        thisMonth - MonthIndex(rec.Year, rec.Month) > static_cast<int64_t>(keepMonths)) {
      ++folded.Months;
      continue;
    }
    records.push_back(std::move(rec));
  }
  SortRecords(records);
  return folded;
}

bool WriteRunStats(tPlatform& platform, tLog& log, const std::string& path, const tRunStats& run) {
  if (path.empty()) return true;
  // Also the case when collecting was off. The statistics file itself is then neither read nor
  // rewritten.
  if (run.Counts().empty()) {
    // A run killed while it wrote the file left the file beside it.
    const std::string left = ReplacementName(path);
    if (FileExists(platform, left) && DeleteFile(platform, left)) {
      log.Write(2, "Removed " + Quoted(left) + ", left by a killed run");
    }
    return true;
  }
  std::vector<tStatsRecord> records;
  if (!LoadStatsFile(platform, log, path, records)) return false;
  MergeRunStats(records, run, platform.Now());
  return SaveStatsFile(platform, log, path, records);
}

}  // namespace kv

/*
 * Mirrors a list of unwritten announcements in an append-only record file. Load replays the file
 * into items_ and moves nextId_ past the ids it reads, so it has to run before anything is added.
 * After that Keep, KeepBatch, Attempt and Done change the list and append a matching record, and
 * Save drops what is written and rewrites or deletes the file. The changed_ flag tells Save
 * whether there is anything to do, and unreadable_ keeps it away from a file Load could not read.
 */
#include "announce/pending.h"

#include <algorithm>
#include <utility>

#include "util/files.h"
#include "util/le.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr char kKept = 'P';
constexpr char kAttempt = 'W';
constexpr char kDone = 'D';
constexpr char kBatch = 'B';
constexpr char kBatchEnd = 'E';
constexpr size_t kRecordHead = 5;            // type, length
constexpr uint32_t kRecordMax = 16'000'000;  // longer: damage, not a record
constexpr int kControlLinesMax = 40;         // read of each message when looking for a MSGID

void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

// A length that runs past the end gives an empty string and a failed reader, which DecodeKept and
// Load test once after the last field. With 4 bytes left and a length of 10, Skip(5) asks for one
// byte too many.
std::string GetText(tLeReader& in) {
  const uint32_t size = in.GetU32();
  if (size > in.Remaining()) {
    in.Skip(in.Remaining() + 1);  // marks the reader as failed
    return {};
  }
  return in.GetBytes(size);
}

void PutAddress(std::string& out, const tAddress& addr) {
  PutU16(out, addr.Zone);
  PutU16(out, addr.Net);
  PutU16(out, addr.Node);
  PutU16(out, addr.Point);
  PutText(out, addr.Domain);
}

tAddress GetAddress(tLeReader& in) {
  tAddress addr;
  addr.Zone = in.GetU16();
  addr.Net = in.GetU16();
  addr.Node = in.GetU16();
  addr.Point = in.GetU16();
  addr.Domain = GetText(in);
  return addr;
}

// The length counts the fields without the head: a done record holds a 4-byte id, so it is 5 + 4 =
// 9 bytes long.
std::string Record(char type, const std::string& fields) {
  std::string out;
  PutU8(out, static_cast<uint8_t>(type));
  PutU32(out, static_cast<uint32_t>(fields.size()));
  return out + fields;
}

// DecodeKept must read the fields in this same order. The attempt has a record of its own, and
// ThisRun is left out, so an item that comes back through Load has it false.
std::string KeptRecord(const tPendingAnnounce& item) {
  std::string out;
  PutU32(out, item.Id);
  PutU8(out, item.Group);
  PutAddress(out, item.Link);
  PutText(out, item.Area.Area);
  PutU32(out, static_cast<uint32_t>(item.Area.Files.size()));
  for (const tNewFile& file : item.Area.Files) {
    PutText(out, file.Name);
    PutText(out, file.Desc);
    PutU64(out, file.Size);
    for (uint16_t part : {file.Date.Year, file.Date.Month, file.Date.Day, file.Date.Hour,
                          file.Date.Min, file.Date.Sec}) {
      PutU16(out, part);
    }
    PutAddress(out, file.Sender);
  }
  return Record(kKept, out);
}

bool DecodeKept(std::string_view fields, tPendingAnnounce& item) {
  tLeReader in(fields);
  item.Id = in.GetU32();
  item.Group = in.GetU8();
  item.Link = GetAddress(in);
  item.Area.Area = GetText(in);
  const uint32_t count = in.GetU32();
  // The reader's state ends the loop early, so a damaged count cannot make the list grow far
  // beyond the bytes there are.
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    tNewFile& file = item.Area.Files.emplace_back();
    file.Name = GetText(in);
    file.Desc = GetText(in);
    file.Size = in.GetU64();
    for (uint16_t* part : {&file.Date.Year, &file.Date.Month, &file.Date.Day, &file.Date.Hour,
                           &file.Date.Min, &file.Date.Sec}) {
      *part = in.GetU16();
    }
    file.Sender = GetAddress(in);
  }
  return in.Ok();
}

std::string AttemptRecord(const tPendingAnnounce& item) {
  std::string out;
  PutU32(out, item.Id);
  PutI32(out, item.Highest);
  PutText(out, item.MsgId);
  return Record(kAttempt, out);
}

std::string DoneRecord(const tPendingAnnounce& item) {
  std::string out;
  PutU32(out, item.Id);
  return Record(kDone, out);
}

}  // namespace

tPendingAnnounces::tPendingAnnounces(tPlatform& platform, tLog& log, std::string path)
    : platform_(platform), log_(log), path_(std::move(path)) {}

void tPendingAnnounces::Load() {
  items_.clear();
  std::string content;
  if (!FileExists(platform_, path_)) return;
  if (int16_t rc = ReadWholeFile(platform_, path_, content); rc != kErrOk) {
    log_.Write(1, "Couldn't read the kept announcements " + Quoted(path_) + ": Error " +
                      IntToStr(rc) + "!");
    // What it holds must not be replaced by this run's records alone.
    unreadable_ = true;
    return;
  }
  auto find = [this](uint32_t id) -> tPendingAnnounce* {
    for (tPendingAnnounce& item : items_) {
      if (item.Id == id) return &item;
    }
    return nullptr;
  };
  size_t at = 0;
  std::string batch;  // the token of a batch begun and not ended yet
  size_t batchStart = 0;
  while (at + kRecordHead <= content.size()) {
    tLeReader head(std::string_view(content).substr(at, kRecordHead));
    const char type = static_cast<char>(head.GetU8());
    const uint32_t size = head.GetU32();
    // The loop condition keeps the subtraction from wrapping below zero. With 20 bytes and a
    // record starting at 9, 6 remain for fields, so a size of 7 is a torn tail and ends the
    // reading.
    if (size > kRecordMax || size > content.size() - at - kRecordHead) break;
    const std::string_view fields = std::string_view(content).substr(at + kRecordHead, size);
    at += kRecordHead + size;
    if (type == kBatch) {
      batch = fields;
      // Kept items are appended, so this index is enough to undo the batch: with 3 items here and
      // 2 more read before the file ends, the resize below goes back to 3.
      batchStart = items_.size();
      continue;
    }
    if (type == kBatchEnd) {
      if (fields == batch) held_.insert(batch);
      batch.clear();
      continue;
    }
    tLeReader in(fields);
    const uint32_t id = in.GetU32();
    // Ids of attempt, done and dropped batch records count too. A new item that reused an id still
    // in the file would be ignored by the next Load, which keeps the first record of an id.
    if (id >= nextId_) nextId_ = id + 1;
    if (type == kKept) {
      tPendingAnnounce item;
      if (DecodeKept(fields, item) && find(id) == nullptr) items_.push_back(std::move(item));
    } else if (tPendingAnnounce* item = find(id); item != nullptr && type == kAttempt) {
      item->Highest = in.GetI32();
      item->MsgId = GetText(in);
      item->Attempted = in.Ok();
    } else if (item != nullptr && type == kDone) {
      item->Written = true;
    }
  }
  if (!batch.empty()) {
    // Cut short by a kill: the toss that kept them left them in its journal.
    items_.resize(batchStart);
    changed_ = true;
  }
  // A file that holds nothing to write any more (a run killed before it
  // removed it) goes with this run's Save.
  if (std::erase_if(items_, [](const tPendingAnnounce& item) { return item.Written; }) != 0 ||
      items_.empty()) {
    changed_ = true;
  }
}

// Nothing enters items_ or held_ until the whole batch is appended, so a failure leaves the list
// as it was and merely uses up ids.
bool tPendingAnnounces::KeepBatch(std::vector<tPendingAnnounce> items, std::string_view token) {
  std::string content = Record(kBatch, std::string(token));
  for (tPendingAnnounce& item : items) {
    item.Id = nextId_++;
    item.Attempted = false;
    item.Written = false;
    item.ThisRun = true;
    content += KeptRecord(item);
  }
  content += Record(kBatchEnd, std::string(token));
  if (!Append(content)) return false;
  changed_ = true;
  held_.insert(std::string(token));
  for (tPendingAnnounce& item : items) items_.push_back(std::move(item));
  return true;
}

bool tPendingAnnounces::Append(const std::string& record) {
  std::unique_ptr<tFile> file;
  int16_t rc = OpenForAppend(platform_, path_, file);
  if (rc == kErrOk) rc = AppendWhole(*file, record);
  if (file) {
    // Closing can fail too, and then the record may not be on disk, so its error counts unless an
    // earlier one is already held.
    const int16_t closeRc = file->Close();
    if (rc == kErrOk) rc = closeRc;
  }
  if (rc != kErrOk) {
    log_.Write(1, "Couldn't write " + Quoted(path_) + ": Error " + IntToStr(rc) + "!");
  }
  return rc == kErrOk;
}

bool tPendingAnnounces::Keep(tPendingAnnounce item) {
  item.Id = nextId_++;
  item.Attempted = false;
  item.Written = false;
  changed_ = true;
  if (!Append(KeptRecord(item))) return false;
  // Growing the vector can move its elements, so a reference or pointer taken from Items() must
  // not be used after this.
  items_.push_back(std::move(item));
  return true;
}

bool tPendingAnnounces::Attempt(tPendingAnnounce& item, int32_t highest, std::string msgId) {
  item.Highest = highest;
  item.MsgId = std::move(msgId);
  item.Attempted = true;
  changed_ = true;
  return Append(AttemptRecord(item));
}

void tPendingAnnounces::Done(tPendingAnnounce& item) {
  item.Written = true;
  changed_ = true;
  // Without it the next run finds the message by its MSGID.
  (void)Append(DoneRecord(item));
}

size_t tPendingAnnounces::Save() {
  std::erase_if(items_, [](const tPendingAnnounce& item) { return item.Written; });
  // A file that could not be read still holds what it held.
  if (unreadable_) return std::max<size_t>(items_.size(), 1);
  if (!changed_) return items_.size();
  if (items_.empty()) {
    if (FileExists(platform_, path_) && !DeleteFile(platform_, path_)) {
      log_.Write(1, "Couldn't delete " + Quoted(path_) + "!");
    }
    return 0;
  }
  std::string content;
  for (const tPendingAnnounce& item : items_) {
    content += KeptRecord(item);
    // Goes after the item's own record, as Load applies an attempt to an id it already knows.
    if (item.Attempted) content += AttemptRecord(item);
  }
  // When it cannot be rewritten, the records appended stand for the same.
  (void)ReplaceFileContent(platform_, path_, content);
  return items_.size();
}

bool HasMessageWithMsgId(tMsgBase& base, int32_t highest, std::string_view msgId) {
  // Messages up to `highest` were there before the attempt: with 120, the search begins at 121.
  for (base.SeekFirst(highest + 1); base.SeekFound(); base.SeekNext()) {
    base.ReadHeader();
    base.RewindText();
    for (int i = 0; i < kControlLinesMax && !base.EndOfText(); ++i) {
      const std::string line = base.ReadLine();
      if (line == msgId) return true;
      // The first line with text that does not start with Ctrl-A ends the control lines; empty
      // lines are passed over.
      if (!line.empty() && line.front() != kCtrlA) break;
    }
  }
  return false;
}

}  // namespace kv

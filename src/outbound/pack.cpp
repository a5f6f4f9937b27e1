#include "outbound/pack.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "context/run_context.h"
#include "outbound/arc_list.h"
#include "outbound/archiver.h"
#include "util/address.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr std::string_view kPackListName = "files.lst";
// The TICs that went into archives, written before the ArcList is rewritten
// without them and deleted once they are: a run killed in between leaves
// them to the next one, which deletes those the ArcList no longer names.
constexpr std::string_view kPackedTicsName = "packed.lst";

struct tQueued {
  tArcListRec Rec;
  std::string Key;  // the address text with domain: what the list is sorted by
  bool Packed = false;
};

class tPacking {
 public:
  tPacking(tPlatform& platform, tLog& log, const tConfig& config, tOutbound& outbound,
           tRunStats& stats)
      : platform_(platform),
        log_(log),
        cfg_(config),
        outbound_(outbound),
        stats_(stats),
        listPath_(cfg_.HomeDir + std::string(kPackListName)),
        packedPath_(cfg_.HomeDir + std::string(kPackedTicsName)) {}

  int Run();

 private:
  [[nodiscard]] bool ReadArcList();
  // The end of the run of records from `begin` whose address matches `addr`.
  [[nodiscard]] size_t GroupEnd(size_t begin, const tAddress& addr) const;
  // Packs the records [begin, end) for the link; false when the command must end.
  [[nodiscard]] bool PackGroup(size_t begin, size_t end, const tUser& link);
  [[nodiscard]] bool WriteArcList();
  // The files of [begin, end) that went into the link's archive, for STATSFILE.
  void CountPacked(size_t begin, size_t end, const tUser& link);
  void DeletePackedTics();
  void DeleteTicsOfKilledRun();
  void ReadPtList();

  tPlatform& platform_;
  tLog& log_;
  const tConfig& cfg_;
  tOutbound& outbound_;
  tRunStats& stats_;
  const std::string listPath_;
  const std::string packedPath_;
  std::unique_ptr<tFile> ptList_;
  std::vector<tQueued> queue_;
  // The PTList's records when the run began, upper case: a killed run may
  // have written those of an archive already.
  std::set<std::pair<std::string, std::string>> ptRecords_;
  bool unqueued_ = false;  // an archive could not be queued: its records wait
  [[nodiscard]] bool KeptForMailer(const tUser& link, std::string_view why);
};

int tPacking::Run() {
  log_.Write(3, "Pack");
  if (OpenForAppend(platform_, cfg_.PtLst, ptList_) != kErrOk) {
    log_.Write(1, "Couldn't open " + Quoted(cfg_.PtLst) + "!");
    return kExitPtList;
  }
  int exitCode = kExitOk;
  const bool queued = ReadArcList();
  if (FileExists(platform_, packedPath_)) DeleteTicsOfKilledRun();
  if (queued) {
    ReadPtList();
    std::stable_sort(queue_.begin(), queue_.end(),
                     [](const tQueued& a, const tQueued& b) { return a.Key < b.Key; });
    size_t begin = 0;
    int64_t archives = 0;
    while (begin < queue_.size()) {
      // Stopped between two archives, the list below still loses exactly
      // the records that went into an archive.
      if (platform_.Interrupted()) {
        exitCode = StopForSignal(platform_, log_, "after " + IntToStr(archives) + " archives");
        break;
      }
      const tAddress& addr = queue_[begin].Rec.Addr;
      const tUser* link = FindUser(cfg_, addr);
      if (link == nullptr) {
        log_.Write(1, "User " + queue_[begin].Key + " in ArcList but not found in Config!");
        begin = GroupEnd(begin, addr);
        continue;
      }
      size_t end = GroupEnd(begin, link->Addr);
      if (!PackGroup(begin, end, *link)) break;
      ++archives;
      begin = end;
    }
    // The list is rewritten before any TIC is deleted: a crash in between
    // leaves a TIC that nobody needs, never a queued name whose file is gone.
    if (WriteArcList()) DeletePackedTics();
  }
  // Also one that a killed run left.
  if (FileExists(platform_, listPath_) && !DeleteFile(platform_, listPath_)) {
    log_.Write(1, "Couldn't delete " + Quoted(listPath_) + "!");
  }
  if (ptList_->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(cfg_.PtLst) + "!");
  // Records kept for a busy link are no failure: the mailer is in a session
  // with it, and the next PACK packs them.
  if (unqueued_ && exitCode == kExitOk) exitCode = kExitUnfinished;
  return exitCode;
}

// False when there is nothing to pack (no ArcList, or no whole record in it).
bool tPacking::ReadArcList() {
  tRecordFile file = ReadRecordFile(platform_, cfg_.ArcLst);
  if (!file.Opened) return false;
  if (!file.CloseOk) log_.Write(1, "Couldn't close ArcList!");
  // Rewriting a list that was read only in part would lose its tail.
  if (!file.ReadOk) {
    log_.Write(1, "Error reading " + Quoted(cfg_.ArcLst) + "!");
    return false;
  }
  // An incomplete last record (an append cut short) names no file; it is
  // dropped when the list is rewritten.
  std::vector<tArcListRec> records = DecodeArcListFile(file.Content);
  queue_.reserve(records.size());
  for (tArcListRec& rec : records) {
    std::string key = FormatAddress(rec.Addr);
    queue_.push_back({std::move(rec), std::move(key)});
  }
  return !queue_.empty();
}

size_t tPacking::GroupEnd(size_t begin, const tAddress& addr) const {
  size_t end = begin + 1;
  while (end < queue_.size() && AddressMatches(queue_[end].Rec.Addr, addr)) ++end;
  return end;
}

// Whether the mailer marks the link busy now (logged at level 2, with why
// that keeps the records): it may be sending the link's archive, and would
// then cut off what is added to it.
bool tPacking::KeptForMailer(const tUser& link, std::string_view why) {
  const std::string mark = outbound_.MailerMark(link, mlNow);
  if (mark.empty()) return false;
  log_.Write(2, "\"" + link.Name + "\" (" + FormatAddress(link.Addr) + ") is busy" +
                    std::string(why) + ": " + Quoted(mark) + " is there, its files stay in " +
                    Quoted(cfg_.ArcLst) + " for the next PACK");
  return true;
}

bool tPacking::PackGroup(size_t begin, size_t end, const tUser& link) {
  if (KeptForMailer(link, "")) return true;
  const std::string archive = outbound_.GetArchiveName(link);
  if (archive.empty()) return true;  // no free name: the records wait for the next run
  const bool existed = FileExists(platform_, archive);
  log_.Write(4, "Processing " + archive);
  tReplacementFile list(platform_, listPath_);
  if (!list.Create()) {
    log_.Write(1, "Couldn't create " + Quoted(listPath_) + "!");
    return false;
  }
  std::string ptRecords;
  for (size_t i = begin; i < end; ++i) {
    const tArcListRec& rec = queue_[i].Rec;
    log_.Write(4, "adding " + rec.Path);
    // The archiver runs on the host and reads these names itself.
    list.Append(platform_.HostPath(rec.Path));
    list.Append("\r\n");
    if (!rec.PtName.empty() && ptRecords_.count({UpperCase(archive), UpperCase(rec.PtName)}) == 0) {
      log_.Write(4, "adding " + rec.PtName + " to pt.lst");
      EncodePtList({archive, rec.PtName}, ptRecords);
    }
  }
  if (!ptRecords.empty() && AppendRecord(*ptList_, ptRecords) != kErrOk) {
    log_.Write(1, "Error writing " + Quoted(cfg_.PtLst) + "!");
  }
  // A list that is not in place may still name another link's files: such a
  // group is not packed.
  bool listReady = list.Commit();
  if (!listReady) log_.Write(1, "Couldn't close " + Quoted(listPath_) + "!");
  if (listReady && Pack(platform_, log_, cfg_, link.Packer, archive, listPath_)) {
    // A session that began while the archiver ran may be sending the
    // archive as it was, or may have sent it and cut it to nothing: the
    // records stay, and a later PACK packs them again (into this archive
    // when it still holds them, into the next when it was emptied), so a
    // file may reach the link twice but is never lost. The archive is not
    // queued meanwhile.
    if (KeptForMailer(link, " since " + Quoted(archive) + " was begun")) return true;
    if (existed && FileSizeOf(platform_, archive) == 0) {
      log_.Write(2, Quoted(archive) + " was sent and emptied while it was built: the files of \"" +
                        link.Name + "\" (" + FormatAddress(link.Addr) + ") stay in " +
                        Quoted(cfg_.ArcLst) + " for the next PACK");
      return true;
    }
    for (size_t i = begin; i < end; ++i) queue_[i].Packed = true;
  } else {
    log_.Write(2, "skipping user \"" + link.Name + "\" (" + FormatAddress(link.Addr) + ")");
  }
  // Queued once: an archive still waiting in the outbound only grows. One
  // that a killed run built but did not queue yet is queued now.
  if (!existed || outbound_.IsSent(link, archive)) {
    log_.Write(4, "sending " + archive);
    if (!outbound_.SendFile(link, archive, skTruncate)) {
      // The records stay, and with them their TICs: the next PACK fills the
      // same archive again and queues it.
      for (size_t i = begin; i < end; ++i) queue_[i].Packed = false;
      log_.Write(1, "Couldn't queue " + Quoted(archive) + " for \"" + link.Name + "\" (" +
                        FormatAddress(link.Addr) + "): its files stay in " + Quoted(cfg_.ArcLst) +
                        " for the next PACK");
      unqueued_ = true;
    }
  }
  if (stats_.On()) CountPacked(begin, end, link);
  return true;
}

void tPacking::CountPacked(size_t begin, size_t end, const tUser& link) {
  uint32_t files = 0;
  uint64_t bytes = 0;
  for (size_t i = begin; i < end; ++i) {
    if (!queue_[i].Packed || queue_[i].Rec.Kind != akFile) continue;
    ++files;
    bytes += FileSizeOf(platform_, queue_[i].Rec.Path);
  }
  stats_.Packed(link.Addr, files, bytes);
}

bool tPacking::WriteArcList() {
  // What the archives now refer to must be on disk before the records that
  // led to them go.
  (void)ptList_->Sync();
  std::string packedTics;
  for (const tQueued& item : queue_) {
    if (item.Packed && item.Rec.Kind == akTic) packedTics += item.Rec.Path + "\r\n";
  }
  if (!packedTics.empty() && ReplaceFileContent(platform_, packedPath_, packedTics) != kErrOk) {
    // The TICs stay: a TIC that nobody needs rather than one a link misses.
    log_.Write(1, "Couldn't write " + Quoted(packedPath_) + "!");
  }
  tReplacementFile file(platform_, cfg_.ArcLst);
  if (!file.Create()) {
    log_.Write(1, "Couldn't open " + Quoted(cfg_.ArcLst) + "!");
    return false;
  }
  std::string bytes;
  for (const tQueued& item : queue_) {
    if (!item.Packed) EncodeArcList(item.Rec, bytes);
  }
  file.Append(bytes);
  if (!file.Commit()) {
    log_.Write(1, "Couldn't close " + Quoted(cfg_.ArcLst) + "!");
    return false;
  }
  return true;
}

void tPacking::DeletePackedTics() {
  for (const tQueued& item : queue_) {
    if (!item.Packed || item.Rec.Kind != akTic) continue;
    log_.Write(4, "deleting " + item.Rec.Path);
    (void)DeleteFile(platform_, item.Rec.Path);
  }
  if (FileExists(platform_, packedPath_) && !DeleteFile(platform_, packedPath_)) {
    log_.Write(1, "Couldn't delete " + Quoted(packedPath_) + "!");
  }
}

// A killed run packed these TICs. Those that the ArcList still names were
// not yet taken out of it and are packed again by this run; the others are
// in an archive and go.
void tPacking::DeleteTicsOfKilledRun() {
  std::string content;
  if (ReadWholeFile(platform_, packedPath_, content) != kErrOk) return;
  std::set<std::string> queued;
  for (const tQueued& item : queue_) {
    if (item.Rec.Kind == akTic) queued.insert(UpperCase(item.Rec.Path));
  }
  for (const std::string& path : SplitTextLines(content)) {
    if (path.empty() || queued.count(UpperCase(path)) != 0 || !FileExists(platform_, path)) {
      continue;
    }
    log_.Write(2, "Deleting " + Quoted(path) + ", packed by an interrupted run");
    (void)DeleteFile(platform_, path);
  }
  if (!DeleteFile(platform_, packedPath_)) {
    log_.Write(1, "Couldn't delete " + Quoted(packedPath_) + "!");
  }
}

void tPacking::ReadPtList() {
  tRecordFile file = ReadRecordFile(platform_, cfg_.PtLst);
  for (const tPtListRec& rec : DecodePtListFile(file.Content)) {
    ptRecords_.insert({UpperCase(rec.WaitFor), UpperCase(rec.Name)});
  }
}

}  // namespace

int PackCommand(tPlatform& platform, tLog& log, const tConfig& config, tOutbound& outbound,
                tRunStats& stats) {
  return tPacking(platform, log, config, outbound, stats).Run();
}

}  // namespace kv

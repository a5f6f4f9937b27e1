// The toss's checks of a TIC, in the order Check makes them: for us, the
// area (created when unknown and allowed), the sender's connection and
// password, the names, the file in the inbound, its CRC, the dupe check.
// Each sets the TIC's reject reason, or holds the TIC for a later toss.
#include "tic/area_store.h"
#include "tic/auto_create.h"
#include "tic/toss_internal.h"
#include "util/crc32.h"
#include "util/sha256.h"
#include "util/strings.h"

namespace kv {
namespace {

// A tag goes into the configuration file as a value; one holding a ";" (a
// comment there), a "," (the end of the tag in a link's Area line) or a
// control character would come back as another tag.
bool IsStorableTag(std::string_view tag) {
  for (unsigned char c : tag) {
    if (c == ';' || c == ',' || c < 0x20) return false;
  }
  return Trim(tag).size() == tag.size();
}

}  // namespace

tFileArea* tToss::FindArea() {
  // A TIC may name a template, but no file is ever tossed into one.
  if (IsAutoCreateTemplate(tic_.Area)) return nullptr;
  // The TIC's tag is upper case already.
  for (tFileArea& area : cfg_.FileAreas) {
    if (EqualsNoCase(area.Area, tic_.Area)) return &area;
  }
  return nullptr;
}

bool tToss::FromUs() const {
  for (const tAddress& own : cfg_.Addresses) {
    if (AddressMatches(tic_.From, own)) return true;
  }
  return false;
}

// An unknown area: the sender must be a link (or we), its password right,
// and it must be allowed to create areas.
bool tToss::CheckArea() {
  area_ = FindArea();
  if (area_ != nullptr) return true;
  tUser* sender = nullptr;
  for (tUser& user : cfg_.Users) {
    sender = &user;
    if (AddressMatches(user.Addr, tic_.From) && (user.Addr.Zone != 0 || user.Addr.Net != 0)) break;
  }
  bool listed = sender != nullptr && AddressMatches(sender->Addr, tic_.From);
  if (!listed && !fromUs_) {
    log_.Write(2, "Unlisted sender: " + FormatAddress(tic_.From));
    tic_.Reason = rrUnlistedSender;
    return false;
  }
  if (!CheckPassword(fromUs_ ? cfg_.LocalPwd : (sender ? sender->Pwd : ""))) return false;
  // Our own TICs name no link whose settings could decide: they never create.
  bool mayCreate = listed && (sender->Flags & kUserAutoCreate) != 0 && !tic_.Area.empty() &&
                   !IsAutoCreateTemplate(tic_.Area);
  if (mayCreate && !IsStorableTag(tic_.Area)) {
    log_.Write(1, "Area tag " + Quoted(tic_.Area) + " holds characters the configuration " +
                      "cannot keep, not created");
    mayCreate = false;
  }
  if (mayCreate) {
    journal_.NewArea(tic_.Area);
    AutoCreateArea(run_, tic_, *sender, lists_);
  } else {
    log_.Write(2, "Unknown area: " + Quoted(tic_.Area));
    tic_.Reason = rrUnknownArea;
  }
  if (tic_.Reason != rrNone) return false;
  area_ = FindArea();
  return area_ != nullptr;
}

void tToss::CheckConnection() {
  link_ = nullptr;
  for (const tAreaLink& link : area_->Links) {
    link_ = &link;
    if (AddressMatches(link.User->Addr, tic_.From)) break;
  }
  if (fromUs_) return;
  if (link_ == nullptr || !AddressMatches(link_->User->Addr, tic_.From)) {
    log_.Write(2, FormatAddress(tic_.From) + " not connected to Area " + tic_.Area);
    tic_.Reason = rrNotConnected;
  } else if (!link_->Send) {
    log_.Write(2, FormatAddress(link_->User->Addr) + " not SEND-connected to " + area_->Area);
    tic_.Reason = rrNotSendConnected;
  }
}

bool tToss::CheckPassword(const std::string& expected) {
  // The TIC's password was folded to upper case as it was read.
  if (EqualsNoCase(tic_.Pw, expected)) return true;
  log_.Write(2, "Wrong password!");
  tic_.Reason = rrPassword;
  return false;
}

void tToss::CheckCrc() {
  bool crcArea = (area_->Flags & kAreaCrc) != 0;
  uint32_t computed = 0;
  int16_t rc = kErrOk;
  if (tic_.Crc != 0 && crcArea) {
    Console("Checking CRC...");
    if (renamedCrc_) {
      computed = *renamedCrc_;
    } else if (inboundOpen_ && CrossesFileSystems() && CopyBeside(computed)) {
      // Read once: the copy that Place renames into place took the CRC.
    } else {
      rc = inboundOpen_ ? FileCrc32(*inboundOpen_, computed)
                        : FileCrc32(run_.Platform, InboundFile(), computed);
    }
  }
  inboundOpen_.reset();
  // The copy is of the file this TIC does not describe.
  if (computed != tic_.Crc) DropCopy();
  bool missing = rc == kErrFileNotFound || rc == kErrPathNotFound || rc == kErrSharing;
  if (rc != kErrOk && !missing) {
    // The file is there but did not read to its end: it is no wrong file,
    // and BAD would take it from its links for good.
    Console("\n");
    LeaveUnreadable(InboundFile(), "for its CRC", rc);
    return;
  }
  if ((missing || computed != tic_.Crc) && crcArea &&
      TakeRenamed(missing ? "cannot be read" : "has another CRC")) {
    missing = false;
    computed = *renamedCrc_;
  }
  if (missing) {
    Console("\n");
    log_.Write(2, "File " + Quoted(InboundFile()) + " locked or not in InBound");
    tic_.Reason = rrNotInInbound;
  } else if (computed != tic_.Crc && crcArea) {
    Console("\n");
    log_.Write(2, "Incorrect CRC! File: " + HexLong(computed) + ", TIC: " + HexLong(tic_.Crc));
    tic_.Reason = rrCrc;
  } else if (tic_.Crc != 0 && crcArea) {
    Console(" OK\n");
  }
}

// A second read of the file, made only for a TIC with a Sha256 line in an
// area that checks CRCs, or when this system writes its own Sha256 lines:
// the copy beside its place when one was made, else the file of the inbound.
// A value that is no digest (not 64 hexadecimal digits) is not checked, as a
// damaged CRC is not.
void tToss::CheckSha256() {
  const bool check = !tic_.Sha256.empty() && (area_->Flags & kAreaCrc) != 0;
  if (!check && !cfg_.TicSha256) return;
  const std::optional<tSha256Digest> given = ParseSha256Hex(tic_.Sha256);
  if (check && !given) {
    log_.Write(2, "Sha256 " + Quoted(tic_.Sha256) + " is no SHA-256, not checked");
    if (!cfg_.TicSha256) return;
  }
  const std::string path = copy_.empty() ? InboundFile() : copy_;
  tSha256Digest computed{};
  if (const int16_t rc = FileSha256(run_.Platform, path, computed); rc != kErrOk) {
    DropCopy();
    LeaveUnreadable(path, "for its SHA-256", rc);
    return;
  }
  if (check && given && computed != *given) {
    DropCopy();
    log_.Write(2, "Incorrect SHA-256! File: " + Sha256Hex(computed) + ", TIC: " + tic_.Sha256);
    tic_.Reason = rrCrc;
    return;
  }
  if (cfg_.TicSha256) tic_.OwnSha256 = computed;
}

bool tToss::CrossesFileSystems() {
  auto device = [this](const std::string& dir) -> uint64_t {
    auto known = devices_.find(dir);
    if (known != devices_.end()) return known->second;
    const std::optional<tFileInfo> info = run_.Platform.Stat(dir);
    // A directory not made yet is asked about again.
    if (!info || info->Device == 0) return 0;
    devices_.emplace(dir, info->Device);
    return info->Device;
  };
  const uint64_t from = device(cfg_.Inbound);
  const uint64_t to = device(Passthrough() ? cfg_.Passthrough : area_->Path);
  return from != 0 && to != 0 && from != to;
}

// Across file systems the move copies the file anyway: the copy is made
// beside its place (under a hidden name, which no TIC's file has and no
// listing of the area shows) while the CRC is taken on the way, and renamed
// into place once the CRC and the checks after it passed. The journal names
// it first, so that a run killed meanwhile leaves nothing behind.
std::string tToss::StartCopy() {
  // Within the longest name a TIC's file may have; one TIC is placed at a
  // time, so a name cut short is still the copy of this TIC alone.
  const std::string name = "." + tic_.File.substr(0, kTicFileMax - 2) + "$";
  std::string copy = JoinPath(Passthrough() ? cfg_.Passthrough : area_->Path, name);
  journal_.Copying(copy);
  (void)run_.Platform.Remove(copy);  // one a killed run left
  return copy;
}

bool tToss::CopyBeside(uint32_t& crc) {
  const std::string copy = StartCopy();
  const int16_t rc = CopyOpenWithCrc(run_.Platform, *inboundOpen_, copy, omCreateNew,
                                     inboundStamp_ ? inboundStamp_->MTime : 0, crc);
  if (rc == kErrOk) {
    copy_ = copy;
    return true;
  }
  // As without the copy: a file that cannot be read is told by the CRC
  // check, a target that cannot be written by the move.
  if (inboundOpen_->Seek(0) != kErrOk) inboundOpen_.reset();
  return false;
}

// A name no link may send, checked before anything is read: a hidden name
// is a mailer's file still being received, and a file named like one of the
// area's lists would overwrite it or be swallowed by its next rewrite. The
// file stays where it is.
// A TIC of the inbound is no file to toss either: it would carry the other
// TIC (with its sender's password) into the area and to every link, and its
// own file would stay behind. The 8.3 name beside a long one is looked at
// too, as the file may be taken under it.
bool tToss::CheckInboundName() {
  std::string_view why;
  const std::string* name = &tic_.File;
  if (tic_.File.front() == '.') {
    why = "is a hidden name";
  } else if (IsAreaListName(tic_.File)) {
    why = "is the name of an area list";
  } else if (EndsWithNoCase(tic_.File, ".tic")) {
    why = "is the name of a TIC";
  } else if (EndsWithNoCase(tic_.InboundAlias, ".tic")) {
    why = "is the name of a TIC";
    name = &tic_.InboundAlias;
  } else {
    return true;
  }
  log_.Write(1, "File " + Quoted(*name) + " " + std::string(why) + ", TIC refused");
  tic_.Reason = rrNotInInbound;
  LeaveInInbound();
  return false;
}

// Only a regular file is tossed, as the inbound holds it (a link is not
// followed): a FIFO would block the reading, a link would carry a file from
// elsewhere into the area and to the links. Anything else stays where it
// is. A file of another size than the TIC gives is not the file described:
// a shorter one may still be arriving, a longer one is a wrong one.
void tToss::CheckInboundFile() {
  tDirEntry entry;
  const int16_t rc = run_.Platform.OpenEntry(InboundFile(), inboundOpen_, entry);
  // A missing file is refused here, in an area without CRC checks too,
  // unless a renamed copy stands in for it or its TIC is held; the CRC is
  // read from the file checked here, and one that is there but cannot be
  // read is told by the CRC check.
  if (rc == kErrFileNotFound || rc == kErrPathNotFound) {
    if (TakeRenamed("is not in the inbound") || HoldLate()) return;
    log_.Write(2, "File " + Quoted(InboundFile()) + " locked or not in InBound");
    tic_.Reason = rrNotInInbound;
    return;
  }
  if (!IsRegular(entry, InboundFile())) {
    tic_.Reason = rrNotInInbound;
    LeaveInInbound();
    return;
  }
  // The move keeps both, so the announcement need not look at the file again.
  inboundStamp_ = tFileInfo{false, entry.Size, entry.MTime};
  // A size of 0 or less is none.
  if (tic_.Size <= 0 || entry.Size == static_cast<uint64_t>(tic_.Size)) return;
  const std::string size = IntToStr(static_cast<int64_t>(entry.Size));
  if (TakeRenamed("has " + size + " bytes")) return;
  log_.Write(2, "File " + Quoted(InboundFile()) + " has " + size + " bytes, the TIC says " +
                    IntToStr(tic_.Size));
  const bool shorter = entry.Size < static_cast<uint64_t>(tic_.Size);
  // A shorter file may still be arriving.
  if (shorter && HoldLate()) {
    inboundOpen_.reset();
    return;
  }
  tic_.Reason = shorter ? rrNotInInbound : rrCrc;
}

// A long name is one a link gives as well: plain, and of at most
// kTicFileMax bytes. With Lfile or Fullname beside an 8.3 File, the file is
// looked for under the long name first, then under the 8.3 one; it is
// stored under the long name.
bool tToss::CheckLongName() {
  if (tic_.File.size() > kTicFileMax) {
    log_.Write(1, "File name of more than " + IntToStr(static_cast<int64_t>(kTicFileMax)) +
                      " characters, TIC refused");
    tic_.Reason = rrNotInInbound;
    return false;
  }
  const std::string& alias = tic_.InboundAlias;
  if (alias.empty()) return true;
  if (!IsInboundName(alias)) {
    log_.Write(1, "File " + Quoted(alias) + " is no plain file name, TIC refused");
    tic_.Reason = rrNotInInbound;
    return false;
  }
  return true;
}

// Whether the entry found in the inbound is a regular file of one name;
// anything else is logged and left where it is. A file with a second name
// (a hard link) may be one from outside the inbound, like a symbolic link:
// tossing it would carry that file into the area and to the links, and
// appending to it or moving it would change it there.
bool tToss::IsRegular(const tDirEntry& entry, const std::string& path) {
  if (entry.Kind == ekFile && entry.HardLinks <= 1) return true;
  const std::string what =
      entry.Kind == ekDir    ? "is a directory"
      : entry.Kind == ekLink ? "is a symbolic link"
      : entry.Kind == ekFile
          ? "has " + IntToStr(static_cast<int64_t>(entry.HardLinks)) + " names (hard links)"
          : "is no regular file";
  log_.Write(1, Quoted(path) + " " + what + ", left where it is");
  return false;
}

void tToss::Check() {
  bool forUs = tic_.Dest.Empty() || !cfg_.CheckDest;
  for (const tAddress& own : cfg_.Addresses) forUs = forUs || AddressMatches(tic_.Dest, own);
  if (!forUs) {
    log_.Write(2, "Tic is not for us but for " + FormatAddress(tic_.Dest));
    tic_.Reason = rrNotForUs;
    return;
  }
  fromUs_ = FromUs();
  if (!CheckArea()) return;
  CheckConnection();
  if (tic_.Reason != rrNone) return;
  if (!CheckPassword(fromUs_ ? cfg_.LocalPwd : (link_ ? link_->User->Pwd : ""))) return;
  if (!CheckLongName()) return;
  // The name comes from a link: anything but a plain name could reach
  // outside the inbound, and a wildcard would make it a mask of the area.
  if (!IsInboundName(tic_.File)) {
    log_.Write(1, "File " + Quoted(tic_.File) + " is no plain file name, TIC refused");
    tic_.Reason = rrNotInInbound;
    return;
  }
  if (!CheckInboundName()) return;
  // A killed run placed the file already, after these checks.
  if (resuming_ != nullptr) return;
  CheckInboundFile();
  if (tic_.Reason != rrNone || held_) return;
  CheckCrc();
  if (tic_.Reason != rrNone || held_) return;
  CheckSha256();
  if (tic_.Reason != rrNone || held_) return;
  if ((area_->Flags & kAreaDupe) != 0 && run_.Options.DupeCheck) {
    if (dupes_.IsDupe(tic_)) {
      log_.Write(2, "Dupe!");
      tic_.Reason = rrDupe;
      return;
    }
    // A base that cannot be read proves nothing: the file may be one
    // received before, and forwarding it again cannot be taken back.
    if (dupes_.Unreadable()) {
      LeaveForDupeBase();
      return;
    }
  }
  Place();
}

}  // namespace kv

// The name a TIC's file has in the inbound: the 8.3 name beside a long one,
// a copy the mailer stored under a numbered name (renamed), or none yet (a
// file still to come, held for TICWAIT hours).
#include <algorithm>

#include "tic/toss_internal.h"
#include "util/crc32.h"
#include "util/strings.h"

namespace kv {
namespace {

// A mailer that finds a file of the name in the inbound already stores the
// new one under the name with a number appended: binkd takes FOO.ZIP.1,
// then FOO.ZIP.2 and so on. The number: 1 to 9999, without leading zeros.
std::optional<unsigned> RenamedNumber(std::string_view name, std::string_view base) {
  if (name.size() < base.size() + 2 || name.size() > base.size() + 5) return std::nullopt;
  if (!EqualsNoCase(name.substr(0, base.size()), base) || name[base.size()] != '.') {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(base.size() + 1);
  if (digits.front() == '0') return std::nullopt;
  unsigned n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

}  // namespace

// When the inbound's file of the TIC's name is missing or not the one
// described, a copy that the mailer stored under a numbered name may be:
// the first of them (by number) whose size and CRC are the TIC's is taken
// instead. Only regular files that the toss's listing of the inbound holds
// are looked at, so no name leads outside it. Looked for once per TIC, and
// only for a TIC with a CRC.
bool tToss::TakeRenamed(std::string_view why) {
  if (renamedTried_ || tic_.Crc == 0) return false;
  renamedTried_ = true;
  const std::string base = InboundName();
  std::vector<std::pair<unsigned, std::string>> copies;
  for (const tDirEntry& entry : inbound_) {
    if (entry.Kind != ekFile) continue;
    if (std::optional<unsigned> n = RenamedNumber(entry.Name, base)) {
      copies.emplace_back(*n, entry.Name);
    }
  }
  std::sort(copies.begin(), copies.end());
  for (const auto& [n, name] : copies) {
    const std::string path = JoinPath(cfg_.Inbound, name);
    std::unique_ptr<tFile> file;
    tDirEntry entry;
    if (run_.Platform.OpenEntry(path, file, entry) != kErrOk || entry.Kind != ekFile ||
        entry.HardLinks > 1) {
      continue;
    }
    if (tic_.Size > 0 && entry.Size != static_cast<uint64_t>(tic_.Size)) continue;
    uint32_t crc = 0;
    const int16_t rc = FileCrc32(*file, crc);
    (void)file->Close();
    if (rc != kErrOk || crc != tic_.Crc) continue;
    log_.Write(2, "Taking " + Quoted(name) + " for " + Quoted(base) + " of " + ticPath_ + ": " +
                      Quoted(base) + " " + std::string(why) + ", " + Quoted(name) +
                      " has the TIC's CRC");
    inboundOpen_.reset();
    inboundName_ = name;
    inboundStamp_ = tFileInfo{false, entry.Size, entry.MTime};
    renamedCrc_ = crc;
    return true;
  }
  return false;
}

// A TIC whose file has not arrived whole (the mailer delivered the TIC
// first) is held for TICWAIT hours from the TIC's own file time: it stays
// in the inbound untouched, and a later toss looks at it again. After that
// it goes the way it would have gone at once.
bool tToss::HoldLate() {
  if (cfg_.TicWait == 0) return false;
  std::optional<int64_t> ticTime = ticTime_;
  if (!ticTime) {
    const std::optional<tFileInfo> tic = run_.Platform.Stat(ticPath_);
    if (tic) ticTime = tic->MTime;
  }
  if (!ticTime) return false;
  const int64_t since = std::max<int64_t>(0, run_.Platform.UnixNow() - *ticTime);
  const std::string wait = IntToStr(static_cast<int64_t>(cfg_.TicWait));
  if (since >= static_cast<int64_t>(cfg_.TicWait) * 3600) {
    log_.Write(2, "Waited TICWAIT " + wait + " h for " + Quoted(InboundName()) + " of " + ticPath_ +
                      ", no longer");
    return false;
  }
  log_.Write(2, "Waiting for " + Quoted(InboundName()) + " of " + ticPath_ + " (since " +
                    IntToStr(since / 60) + " min, TICWAIT " + wait + " h)");
  held_ = true;
  return true;
}

// A rejected TIC takes its File along to BAD; without a name it goes alone.
void tToss::LeaveInInbound() {
  tic_.File.clear();
  inboundName_.clear();
}

// Chosen when the TIC is read, so that a reject takes the file along to BAD
// under the name it has.
void tToss::ChooseInboundName() {
  const std::string& alias = tic_.InboundAlias;
  // A hidden name is a mailer's file still being received.
  if (alias.empty() || !IsInboundName(alias) || alias.front() == '.') return;
  if (IsInboundName(tic_.File) && run_.Platform.Stat(JoinPath(cfg_.Inbound, tic_.File))) return;
  if (!run_.Platform.Stat(JoinPath(cfg_.Inbound, alias))) return;
  inboundName_ = alias;
  log_.Write(3, "File " + Quoted(tic_.File) + " is in the inbound as " + Quoted(alias));
}

}  // namespace kv

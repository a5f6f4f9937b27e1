/*
 * Models a mailer's queue in memory for the tests of its callers. Two records carry it: a log of
 * sends that only grows, and a set of queued keys from which the queue questions are answered.
 * SendFile writes to both, while MarkSent takes a key out of the set alone, so the log still shows
 * the file afterwards. Archive names come from a table first and are searched for on the platform
 * only when the table has none for the link.
 */
#include "fakes/fake_outbound.h"

#include <string>

namespace kv {

namespace {

// The fakes are linked into the tests of every layer, so nothing from
// src/util may be used here.
std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// All five address parts go into the key, so a node and its points are separate links. Zone 2, net
// 240, node 1, point 0 and no domain give "2:240/1.0@".
std::string AddrKey(const tAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node) + "." +
         std::to_string(a.Point) + "@" + AsciiUpper(a.Domain);
}

// The archive extensions in the order they are taken.
constexpr std::string_view kArchiveExts[] = {".c00", ".c01", ".c02", ".c03", ".c04", ".c05", ".c06",
                                             ".c07", ".c08", ".c09", ".c19", ".c29", ".c39", ".c49",
                                             ".c59", ".c69", ".c79", ".c89", ".c99"};

// The name must be longer than the extension, so a bare ".c00" does not count. Case matters here:
// "X.C00" is no match.
bool HasArchiveExt(std::string_view name) {
  for (std::string_view ext : kArchiveExts) {
    if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return true;
  }
  return false;
}

}  // namespace

tFakeOutbound::tKey tFakeOutbound::Key(const tAddress& link, std::string_view path) {
  return {AddrKey(link), AsciiUpper(path)};
}

bool tFakeOutbound::IsBusy(const tUser& link) { return busy_.count(AddrKey(link.Addr)) != 0; }

void tFakeOutbound::SetBusy(const tUser& link) { busy_.insert(AddrKey(link.Addr)); }

void tFakeOutbound::ClearBusy(const tUser& link) { busy_.erase(AddrKey(link.Addr)); }

std::string tFakeOutbound::MailerMark(const tUser& link, tMarkLook) {
  return IsBusy(link) ? FormatAddress(link.Addr) + ".bsy" : std::string();
}

bool tFakeOutbound::SendFile(const tUser& link, std::string_view path, tSendKind kind) {
  // A refused send leaves no trace, neither in the log nor in the queue.
  if (refuse_) return false;
  sent_.push_back({link.Addr, std::string(path), kind});
  queued_.insert(Key(link.Addr, path));
  return true;
}

// Also true for a path that was never queued, because only its absence from the set is checked.
bool tFakeOutbound::IsSent(const tUser& link, std::string_view path) {
  return queued_.count(Key(link.Addr, path)) == 0;
}

// The paths come back upper-cased, since the keys hold them in no other form.
tQueuedFiles tFakeOutbound::QueuedFiles(const tUser& link) {
  tQueuedFiles queued(pcIgnoreCase);
  const std::string addr = AddrKey(link.Addr);
  for (const tKey& key : queued_) {
    if (key.first == addr) queued.Add(key.second);
  }
  return queued;
}

tQueueListing tFakeOutbound::ListQueued(const tUser& link) {
  tQueueListing listing;
  // The files sent, in their order and with their kind; then those a test
  // set queued, under their upper-cased paths.
  std::set<tKey> listed;
  for (const tSent& sent : sent_) {
    const tKey key = Key(sent.Link, sent.Path);
    if (key.first != AddrKey(link.Addr) || queued_.count(key) == 0) continue;
    // A file sent twice is in the log twice but is listed once, with the path and kind of its
    // first send.
    if (listed.insert(key).second) listing.Entries.push_back({sent.Path, sent.Kind, 0});
  }
  for (const tKey& key : queued_) {
    if (key.first == AddrKey(link.Addr) && listed.count(key) == 0) {
      listing.Entries.push_back({key.second, skPlain, 0});
    }
  }
  return listing;
}

std::string tFakeOutbound::ArchiveName(const tAddress& link, std::string_view ext) const {
  return archiveDir_ + "/" + std::to_string(link.Zone) + "-" + std::to_string(link.Net) + "-" +
         std::to_string(link.Node) + "-" + std::to_string(link.Point) + std::string(ext);
}

std::string tFakeOutbound::GetArchiveName(const tUser& link) {
  auto it = archiveNames_.find(AddrKey(link.Addr));
  if (it != archiveNames_.end()) return it->second;
  if (platform_ == nullptr) return {};
  for (std::string_view ext : kArchiveExts) {
    std::string name = ArchiveName(link.Addr, ext);
    std::optional<tFileInfo> info = platform_->Stat(name);
    // An existing empty file blocks its name until PurgeSent deletes it. With an empty .c00 and no
    // .c01, the answer is the .c01 name.
    if (!info || info->Size != 0) return name;
  }
  return {};
}

void tFakeOutbound::PurgeSent() {
  // Counted before the platform check, so a fake without a platform still reports its calls.
  ++purgeCalls_;
  if (platform_ == nullptr) return;
  for (const tDirEntry& entry : platform_->FindFiles(archiveDir_ + "/*.*", saFiles)) {
    if (entry.Size == 0 && HasArchiveExt(entry.Name)) {
      (void)platform_->Remove(archiveDir_ + "/" + entry.Name);
    }
  }
}

void tFakeOutbound::SetQueued(const tAddress& link, std::string_view path) {
  queued_.insert(Key(link, path));
}

void tFakeOutbound::MarkSent(const tAddress& link, std::string_view path) {
  queued_.erase(Key(link, path));
}

void tFakeOutbound::SetArchiveName(const tAddress& link, std::string_view name) {
  archiveNames_[AddrKey(link)] = std::string(name);
}

}  // namespace kv

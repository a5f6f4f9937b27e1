// Finding a name in a directory without regard to letter case.
//
// A name that does not exist as written costs a scan of its directory. A
// toss that creates thousands of new files in a directory of thousands would
// rescan it for every one of them, so the listings of large directories are
// kept, checked against the directory's identity and change time on each use
// and brought up to date when the system itself adds an entry. A kept listing
// is never older than a second: a name that another program adds in another
// letter case within the same clock tick as a scan is seen at the latest then.
// A kept name is checked on disk before it is used.
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <unordered_map>

#include "platform/host_internal.h"

namespace kv {

namespace {

constexpr size_t kKeepMinEntries = 16;
constexpr size_t kKeepMaxDirs = 64;
constexpr auto kKeepMaxAge = std::chrono::seconds(1);

using tClock = std::chrono::steady_clock;

struct tListing {
  dev_t Dev = 0;
  ino_t Ino = 0;
  struct timespec MTime {};
  tClock::time_point ScanTime;
  std::unordered_map<std::string, std::string> Names;  // upper case -> first as stored
  bool CaseTwins = false;  // some name exists in more than one letter case
};

std::unordered_map<std::string, tListing>& Listings() {
  static std::unordered_map<std::string, tListing> listings;
  return listings;
}

std::string UpperKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

bool SameDir(const struct stat& st, const tListing& l) {
  return st.st_dev == l.Dev && st.st_ino == l.Ino && st.st_mtim.tv_sec == l.MTime.tv_sec &&
         st.st_mtim.tv_nsec == l.MTime.tv_nsec;
}

std::string Child(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void Keep(const std::string& dir, tListing listing) {
  auto& listings = Listings();
  if (listings.size() >= kKeepMaxDirs && listings.find(dir) == listings.end()) {
    auto oldest = listings.begin();
    for (auto it = listings.begin(); it != listings.end(); ++it) {
      if (it->second.ScanTime < oldest->second.ScanTime) oldest = it;
    }
    listings.erase(oldest);
  }
  listings[dir] = std::move(listing);
}

// Reads the whole directory; its stamp is taken before the scan so that a
// change during the scan shows on the next use.
std::optional<std::string> Scan(const std::string& dir, const struct stat& st,
                                std::string_view name) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  tListing listing;
  listing.Dev = st.st_dev;
  listing.Ino = st.st_ino;
  listing.MTime = st.st_mtim;
  listing.ScanTime = tClock::now();
  while (dirent* e = readdir(d)) {
    if (!listing.Names.emplace(UpperKey(e->d_name), e->d_name).second) listing.CaseTwins = true;
  }
  closedir(d);
  std::optional<std::string> found;
  if (auto it = listing.Names.find(UpperKey(name)); it != listing.Names.end()) found = it->second;
  if (listing.Names.size() >= kKeepMinEntries) {
    Keep(dir, std::move(listing));
  } else {
    Listings().erase(dir);
  }
  return found;
}

}  // namespace

std::optional<std::string> FindIgnoringCase(const std::string& dirIn, std::string_view name,
                                            bool* dirMissing) {
  std::string dir = dirIn.empty() ? std::string(".") : dirIn;
  struct stat st;
  bool missing = stat(dir.c_str(), &st) != 0;
  if (dirMissing != nullptr) *dirMissing = missing;
  if (missing) return std::nullopt;
  auto& listings = Listings();
  if (auto it = listings.find(dir); it != listings.end()) {
    const tListing& l = it->second;
    if (SameDir(st, l) && tClock::now() - l.ScanTime < kKeepMaxAge) {
      auto n = l.Names.find(UpperKey(name));
      if (n == l.Names.end()) return std::nullopt;
      struct stat entry;
      if (lstat(Child(dir, n->second).c_str(), &entry) == 0) return n->second;
    }
  }
  return Scan(dir, st, name);
}

namespace {

// Brings a kept listing up to date after the system itself changed an entry
// of its directory; `add` tells whether the entry was made or removed.
void NoteEntryChanged(const std::string& hostPath, bool add) {
  size_t slash = hostPath.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".")
                    : slash == 0               ? std::string("/")
                                               : hostPath.substr(0, slash);
  auto& listings = Listings();
  auto it = listings.find(dir);
  if (it == listings.end()) return;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || st.st_dev != it->second.Dev || st.st_ino != it->second.Ino) {
    listings.erase(it);
    return;
  }
  std::string name = hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
  tListing& listing = it->second;
  if (add) {
    if (!listing.Names.emplace(UpperKey(name), name).second) listing.CaseTwins = true;
  } else if (listing.CaseTwins) {
    // A twin in other letter case may remain: read the directory again.
    listings.erase(it);
    return;
  } else {
    listing.Names.erase(UpperKey(name));
  }
  listing.MTime = st.st_mtim;
}

}  // namespace

void NoteEntryAdded(const std::string& hostPath) { NoteEntryChanged(hostPath, true); }

void NoteEntryRemoved(const std::string& hostPath) { NoteEntryChanged(hostPath, false); }

}  // namespace kv

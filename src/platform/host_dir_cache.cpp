// Finding a name in a directory without regard to letter case.
//
// Each directory the run looks into is read once and kept as a compact table
// of its names, which answers every question of the run without a system
// call: whether a name is there as written, in another letter case (and
// under which), or not at all. Creating thousands of files in a directory of
// thousands thus costs nothing per file, and a configuration that names
// directories in another letter case than the disk costs nothing either.
// The table is brought up to date when the system itself adds or removes an
// entry, and the kernel reports the names other programs add (inotify): its
// reports are read at most every 100 ms, so a name another program adds is
// seen within that time. Without the reports (another kernel, or no watch
// left), an answer of "no such name" from a table older than a second reads
// the directory again. A stale answer never does harm beyond that: a name
// used as written is handed to the system call, which finds out for itself
// whether it is there.
#include <dirent.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host_internal.h"

namespace kv {

namespace {

constexpr auto kKeepMaxAge = std::chrono::seconds(1);
constexpr auto kReportInterval = std::chrono::milliseconds(100);
// Names kept in all tables together; beyond that the oldest table goes.
constexpr size_t kKeepMaxNames = size_t{1} << 20;

using tClock = std::chrono::steady_clock;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Hashes of a name in 32 bits, never 0 (which marks an empty slot): of the
// name folded to ASCII upper case and of the name as stored. Eight bytes at a
// time, letters folded in place: names are looked up several times per TIC.
struct tNameHashes {
  uint32_t Upper;
  uint32_t Exact;
};

tNameHashes NameHashes(std::string_view name) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  auto mix = [](uint64_t h, uint64_t word) {
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  };
  uint64_t upper = 0xcbf29ce484222325ull ^ name.size();
  uint64_t exact = upper;
  for (size_t at = 0; at < name.size(); at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, name.data() + at, std::min<size_t>(8, name.size() - at));
    exact = mix(exact, word);
    // A byte's high bit in `lower` marks an ASCII lower-case letter: its low
    // seven bits are at least 'a' and at most 'z', and its own high bit is 0.
    const uint64_t seven = word & ~kHigh;
    const uint64_t atLeastA = seven + kOnes * (0x80 - 'a');
    const uint64_t aboveZ = seven + kOnes * (0x80 - 'z' - 1);
    const uint64_t lower = atLeastA & ~aboveZ & ~word & kHigh;
    upper = mix(upper, word ^ (lower >> 2));  // 0x80 >> 2 is the case bit 0x20
  }
  auto fold = [](uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)) | 1u; };
  return {fold(upper), fold(exact)};
}

// The names of one directory. The names themselves are kept one after the
// other in one string, each behind its length, in the order they came (so
// in directory order first); a table with open addressing and linear
// probing finds them by the hash of the name folded to upper case, and also
// keeps the hash of the name as stored, so that most questions are answered
// without comparing text. A slot costs 12 bytes and the table is at most
// three quarters full.
class tNameTable {
 public:
  // Adds the name unless it is there as written; whether it was added.
  bool Add(std::string_view name) {
    if (name.size() > kMaxName) return false;
    const auto [upper, exact] = NameHashes(name);
    if (Locate(name, upper, exact) != kNone) return false;
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    const auto at = static_cast<uint32_t>(names_.size());
    names_ += static_cast<char>(name.size());
    names_ += name;
    InsertSlot({upper, exact, at});
    ++count_;
    return true;
  }

  // Removes the name as written; whether it was there.
  bool Remove(std::string_view name) {
    const auto [upper, exact] = NameHashes(name);
    const size_t i = Locate(name, upper, exact);
    if (i == kNone) return false;
    unused_ += 1 + name.size();
    Erase(i);
    --count_;
    if (unused_ > 4096 && unused_ * 2 > names_.size()) Compact();
    return true;
  }

  enum tFound : uint8_t { fNone, fExact, fOtherCase };

  // Whether the name is there as written, or else in another letter case;
  // `stored` receives the first such name in the order the names came.
  tFound Find(std::string_view name, std::string_view* stored = nullptr) const {
    if (slots_.empty()) return fNone;
    const auto [upper, exact] = NameHashes(name);
    uint32_t first = UINT32_MAX;
    for (size_t i = Home(upper); slots_[i].Upper != 0; i = Next(i)) {
      const tSlot& slot = slots_[i];
      if (slot.Upper != upper) continue;
      const std::string_view text = NameAt(slot.At);
      if (slot.Exact == exact && text == name) return fExact;
      if (slot.At < first && SameNameIgnoringCase(text, name)) first = slot.At;
    }
    if (first == UINT32_MAX) return fNone;
    if (stored != nullptr) *stored = NameAt(first);
    return fOtherCase;
  }

  size_t Count() const { return count_; }

 private:
  static constexpr size_t kMaxName = 255;
  static constexpr size_t kNone = SIZE_MAX;

  struct tSlot {
    uint32_t Upper = 0;
    uint32_t Exact = 0;
    uint32_t At = 0;  // where the name is in names_
  };

  std::string_view NameAt(uint32_t at) const {
    const auto size = static_cast<unsigned char>(names_[at]);
    return std::string_view(names_).substr(at + 1, size);
  }

  size_t Locate(std::string_view name, uint32_t upper, uint32_t exact) const {
    if (slots_.empty()) return kNone;
    for (size_t i = Home(upper); slots_[i].Upper != 0; i = Next(i)) {
      if (slots_[i].Upper == upper && slots_[i].Exact == exact && NameAt(slots_[i].At) == name) {
        return i;
      }
    }
    return kNone;
  }

  size_t Home(uint32_t h) const { return static_cast<size_t>(h >> 1) & (slots_.size() - 1); }
  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void InsertSlot(const tSlot& slot) {
    size_t i = Home(slot.Upper);
    while (slots_[i].Upper != 0) i = Next(i);
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<tSlot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, tSlot{});
    for (const tSlot& slot : old) {
      if (slot.Upper != 0) InsertSlot(slot);
    }
  }

  // Drops the text of removed names, keeping the order of the others.
  void Compact() {
    std::vector<tSlot*> live;
    live.reserve(count_);
    for (tSlot& slot : slots_) {
      if (slot.Upper != 0) live.push_back(&slot);
    }
    std::sort(live.begin(), live.end(),
              [](const tSlot* a, const tSlot* b) { return a->At < b->At; });
    std::string names;
    names.reserve(names_.size() - unused_);
    for (tSlot* slot : live) {
      const std::string_view text = NameAt(slot->At);
      slot->At = static_cast<uint32_t>(names.size());
      names += static_cast<char>(text.size());
      names += text;
    }
    names_ = std::move(names);
    unused_ = 0;
  }

  // Backward-shift deletion keeps every probe chain unbroken.
  void Erase(size_t hole) {
    slots_[hole] = tSlot{};
    for (size_t i = Next(hole); slots_[i].Upper != 0; i = Next(i)) {
      const size_t home = Home(slots_[i].Upper);
      // The entry may move into the hole when its home is not between the
      // hole and its present slot (cyclically).
      const bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (stays) continue;
      slots_[hole] = slots_[i];
      slots_[i] = tSlot{};
      hole = i;
    }
  }

  std::vector<tSlot> slots_;
  std::string names_;
  size_t count_ = 0;
  size_t unused_ = 0;  // bytes of removed names in names_
};

struct tListing {
  tClock::time_point ScanTime;
  tNameTable Names;
  int Watch = -1;  // the kernel reports changes of the directory
};

// Lets the tables be looked up by a view of the directory's path.
struct tPathHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using tListings = std::unordered_map<std::string, tListing, tPathHash, std::equal_to<>>;

// A table looked up lately, by its directory's path: a TIC's host calls
// name the same four or five directories again and again, and comparing a
// path is cheaper than hashing it. Valid while Generation is the kept one.
struct tRecent {
  std::string Dir;
  tListing* Listing = nullptr;
  uint64_t Generation = 0;
};

struct tKept {
  tListings Listings;
  // Counts the tables forgotten: a recent entry from before points nowhere.
  uint64_t Generation = 1;
  std::array<tRecent, 4> Recent;
  size_t NextRecent = 0;
  // Watch -> its directory's entry in Listings (entries never move).
  std::unordered_map<int, tListings::value_type*> Watched;
  size_t Names = 0;
  int Reports = -2;  // the inotify descriptor; -1 without, -2 not yet asked
  tClock::time_point LastRead;
};

tKept& Kept() {
  static tKept kept;
  return kept;
}

void Forget(tKept& kept, tListings::iterator it) {
  ++kept.Generation;
  kept.Names -= it->second.Names.Count();
#ifdef __linux__
  if (it->second.Watch >= 0) {
    (void)inotify_rm_watch(kept.Reports, it->second.Watch);
    kept.Watched.erase(it->second.Watch);
  }
#endif
  kept.Listings.erase(it);
}

// The kept table of the directory, or null.
tListing* FindListing(tKept& kept, std::string_view dir) {
  for (const tRecent& recent : kept.Recent) {
    if (recent.Generation == kept.Generation && recent.Dir == dir) return recent.Listing;
  }
  auto it = kept.Listings.find(dir);
  if (it == kept.Listings.end()) return nullptr;
  tRecent& slot = kept.Recent[kept.NextRecent++ % kept.Recent.size()];
  slot.Dir.assign(dir);
  slot.Listing = &it->second;
  slot.Generation = kept.Generation;
  return slot.Listing;
}

void ForgetAll(tKept& kept) {
  while (!kept.Listings.empty()) Forget(kept, kept.Listings.begin());
}

// Asks the kernel to report the directory's changes from now on; -1 when it
// cannot.
int WatchDirectory(tKept& kept, const std::string& dir) {
#ifdef __linux__
  if (kept.Reports == -2) kept.Reports = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (kept.Reports < 0) return -1;
  // Only names that come are reported: a name another program removes
  // stays in the table, which does no harm (it is handed to the system call
  // as written, or, in another letter case, gives a new file that case), and
  // the run's own removals, a few per TIC, cost no reports.
  return inotify_add_watch(kept.Reports, dir.c_str(),
                           IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
#else
  (void)kept;
  (void)dir;
  return -1;
#endif
}

void ApplyChange(tKept& kept, tListing& listing, std::string_view name, bool add);

// Applies what the kernel reported since the last look, at most every 10 ms.
void ReadReports(tKept& kept) {
#ifdef __linux__
  if (kept.Reports < 0 || kept.Watched.empty()) return;
  const tClock::time_point now = tClock::now();
  if (now - kept.LastRead < kReportInterval) return;
  kept.LastRead = now;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    ssize_t got = read(kept.Reports, buf, sizeof buf);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if ((ev->mask & IN_Q_OVERFLOW) != 0) {
        // Reports were lost: nothing kept can be trusted.
        ForgetAll(kept);
        return;
      }
      auto watched = kept.Watched.find(ev->wd);
      if (watched == kept.Watched.end()) continue;
      tListings::value_type& entry = *watched->second;
      if ((ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
        Forget(kept, kept.Listings.find(entry.first));
        continue;
      }
      if (ev->len == 0) continue;
      const bool add = (ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      ApplyChange(kept, entry.second, ev->name, add);
    }
  }
#else
  (void)kept;
#endif
}

// Whether an answer of "no such name" from the listing holds.
bool AbsenceHolds(const tListing& listing) {
  return listing.Watch >= 0 || tClock::now() - listing.ScanTime < kKeepMaxAge;
}

void MakeRoom(tKept& kept, size_t names) {
  while (!kept.Listings.empty() && kept.Names + names > kKeepMaxNames) {
    auto oldest = kept.Listings.begin();
    for (auto it = kept.Listings.begin(); it != kept.Listings.end(); ++it) {
      if (it->second.ScanTime < oldest->second.ScanTime) oldest = it;
    }
    Forget(kept, oldest);
  }
}

// Reads the whole directory into a new table; also tells the first entry (in
// directory order) that equals `name` ignoring case. False when the
// directory cannot be read.
bool Scan(std::string_view dirView, std::string_view name, std::optional<std::string>& twin) {
  const std::string dir(dirView);
  tKept& kept = Kept();
  if (auto old = kept.Listings.find(dir); old != kept.Listings.end()) Forget(kept, old);
  // Watched before it is read: a change during the reading is reported and
  // applies to the table again, which changes nothing when it was read.
  tListing listing;
  listing.Watch = WatchDirectory(kept, dir);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
#ifdef __linux__
    if (listing.Watch >= 0) (void)inotify_rm_watch(kept.Reports, listing.Watch);
#endif
    return false;
  }
  listing.ScanTime = tClock::now();
  while (dirent* e = readdir(d)) {
    const char* entry = e->d_name;
    if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
    (void)listing.Names.Add(entry);
    if (!twin && SameNameIgnoringCase(entry, name)) twin = entry;
  }
  closedir(d);
  MakeRoom(kept, listing.Names.Count());
  kept.Names += listing.Names.Count();
  const int watch = listing.Watch;
  auto [entry, added] = kept.Listings.insert_or_assign(dir, std::move(listing));
  if (watch >= 0) kept.Watched[watch] = &*entry;
  return true;
}

}  // namespace

std::optional<std::string> FindIgnoringCase(std::string_view dirIn, std::string_view name,
                                            bool* dirMissing, bool* absent) {
  const std::string_view dir = dirIn.empty() ? std::string_view(".") : dirIn;
  if (dirMissing != nullptr) *dirMissing = false;
  if (absent != nullptr) *absent = false;
  tKept& kept = Kept();
  ReadReports(kept);
  if (tListing* listing = FindListing(kept, dir)) {
    std::string_view stored;
    switch (listing->Names.Find(name, &stored)) {
      case tNameTable::fExact:
        return std::nullopt;
      case tNameTable::fOtherCase:
        return std::string(stored);
      case tNameTable::fNone:
        if (AbsenceHolds(*listing)) {
          if (absent != nullptr) *absent = true;
          return std::nullopt;
        }
        break;
    }
  }
  std::optional<std::string> found;
  if (!Scan(dir, name, found)) {
    if (dirMissing != nullptr) *dirMissing = true;
    if (absent != nullptr) *absent = true;
    return std::nullopt;
  }
  if (absent != nullptr) *absent = !found;
  if (found && *found == name) return std::nullopt;
  return found;
}

namespace {

void ApplyChange(tKept& kept, tListing& listing, std::string_view name, bool add) {
  if (add ? listing.Names.Add(name) : listing.Names.Remove(name)) {
    if (add) {
      ++kept.Names;
    } else {
      --kept.Names;
    }
  }
}

// Brings a kept table up to date after the system itself changed an entry
// of its directory; `add` tells whether the entry was made or removed.
void NoteEntryChanged(std::string_view hostPath, bool add) {
  size_t slash = hostPath.find_last_of('/');
  std::string_view dir = slash == std::string::npos ? std::string_view(".")
                         : slash == 0               ? std::string_view("/")
                                                    : hostPath.substr(0, slash);
  tKept& kept = Kept();
  tListing* listing = FindListing(kept, dir);
  if (listing == nullptr) return;
  ApplyChange(kept, *listing, hostPath.substr(slash == std::string::npos ? 0 : slash + 1), add);
}

}  // namespace

void NoteEntryAdded(const std::string& hostPath) {
  NoteEntryChanged(hostPath, true);
  NoteChanged(hostPath);
}

void NoteEntryRemoved(const std::string& hostPath) {
  NoteEntryChanged(hostPath, false);
  NoteChanged(hostPath);
}

void ForgetDirectories() { ForgetAll(Kept()); }

}  // namespace kv

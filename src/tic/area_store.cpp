#include "tic/area_store.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/dos_path.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kDlCountDigitsMax = 10;
constexpr size_t kDescIndentMax = 86;

// The description's lines; a line end at the very end does not start
// another (empty) line.
std::vector<std::string_view> DescPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (size_t pos = 0;;) {
    size_t at = text.find(kLineEnd, pos);
    if (at == std::string_view::npos) {
      std::string_view tail = text.substr(pos);
      if (!tail.empty() || pieces.empty()) pieces.push_back(tail);
      return pieces;
    }
    pieces.push_back(text.substr(pos, at - pos));
    pos = at + kLineEnd.size();
  }
}

// The lines of a "files.bbs" entry, each ended by CR LF.
std::string FormatEntry(const tConfig& config, std::string_view name, std::string_view descText) {
  std::string_view text = descText.substr(0, descText.find('\0'));
  std::string out(name);
  out += ' ';
  if (config.AddDlCount) {
    out += '[';
    out.append(std::min<size_t>(config.DlCountDigits, kDlCountDigitsMax), '0');
    out += ']';
  }
  if (text.empty()) {
    out += "<no description available>";
    out += kLineEnd;
    return out;
  }
  std::string lead(1, config.LDescChar);
  if (config.DescPos > 2) lead.append(std::min<size_t>(config.DescPos - 1, kDescIndentMax), ' ');
  std::vector<std::string_view> pieces = DescPieces(text);
  out += pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (config.SingleDescLine) {
      out += ' ';
    } else {
      out += kLineEnd;
      out += lead;
    }
    out += pieces[i];
  }
  out += kLineEnd;
  return out;
}

// Whether the line is the first line of an entry of one of the files
// (upper-case names): the name, then a blank, a tab or the line's end.
bool NamesOneOf(std::string_view line, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [line](const std::string& name) {
    if (!StartsWithNoCase(line, name)) return false;
    return line.size() == name.size() || line[name.size()] == ' ' || line[name.size()] == '\t';
  });
}

void AppendLines(std::string& out, const std::vector<std::string>& lines, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    out += lines[i];
    out += kLineEnd;
  }
}

// True when the bytes are exactly their lines, each ended by CR LF: then
// rewriting them line by line would give the same bytes again.
bool IsCanonical(std::string_view bytes, const std::vector<std::string>& lines) {
  std::string again;
  again.reserve(bytes.size());
  AppendLines(again, lines, 0, lines.size());
  return again == bytes;
}

}  // namespace

// What this run knows of one "files.bbs": its lines as a reader sees them
// and an index of their first words. Replacing an entry rewrites the list
// (through a temporary file, so a kill never leaves it cut short); a new
// entry is appended, which gives the same bytes as a rewrite as long as the
// file is in the form a rewrite produces. So a toss of N files into an area
// of F entries reads the list once and costs O(N + F), not O(N * F).
struct tAreaStore::tListCache {
  explicit tListCache(char ldescChar) : ldescChar_(ldescChar) {}

  // Lines that another process (or a Replaces mask matching "files.bbs")
  // changed since our last look are read again.
  bool Fresh(const std::optional<tFileInfo>& now) const {
    if (!loaded_) return false;
    if (!now) return !exists_;
    // The time of our own last write is our clock's, which may be a tick
    // off the file system's.
    const int64_t slack = mtimeOfOwnWrite_ ? 1 : 0;
    return exists_ && now->Size == size_ && now->MTime >= mtime_ - slack &&
           now->MTime <= mtime_ + slack;
  }

  [[nodiscard]] bool Load(tPlatform& platform, tLog& log, const std::string& bbsPath);
  [[nodiscard]] bool Loaded() const { return loaded_; }
  [[nodiscard]] int64_t CheckedAt() const { return checkedAt_; }
  void SetCheckedAt(int64_t at) { checkedAt_ = at; }
  // Puts the entry (none when empty) in place of the old entry of key, and
  // drops the entries of the gone files (upper-case names).
  void Put(tPlatform& platform, tLog& log, std::string_view dir, std::string_view key,
           std::string_view entry, const std::vector<std::string>& gone);

 private:
  [[nodiscard]] size_t Find(std::string_view key) const;
  [[nodiscard]] size_t EntryEnd(size_t at) const;
  [[nodiscard]] std::vector<bool> KeptLines(size_t at, const std::vector<std::string>& gone) const;
  void Index(size_t from);
  void Remember(const std::optional<tFileInfo>& info);
  [[nodiscard]] bool Append(tPlatform& platform, const std::string& bbsPath,
                            std::string_view entry);
  void Rewrite(tPlatform& platform, tLog& log, std::string_view dir, const std::string& bbsPath,
               size_t at, std::string_view entry, const std::vector<bool>& kept);
  void Splice(size_t from, size_t to, std::string_view entry);

  char ldescChar_;
  std::vector<std::string> lines_;
  // Upper-cased first word of a line (the text before its first blank) ->
  // the first line that starts with that word.
  std::map<std::string, size_t, std::less<>> firstByWord_;
  bool canonical_ = true;  // the file holds exactly lines_, each ended by CR LF
  bool loaded_ = false;
  bool exists_ = false;
  uint64_t size_ = 0;
  int64_t mtime_ = 0;
  int64_t checkedAt_ = -1;  // the clock second of the last look at the file
  bool mtimeOfOwnWrite_ = false;
};

bool tAreaStore::tListCache::Load(tPlatform& platform, tLog& log, const std::string& bbsPath) {
  loaded_ = false;
  lines_.clear();
  firstByWord_.clear();
  std::optional<tFileInfo> info = platform.Stat(bbsPath);
  std::string content;
  // A list that exists but cannot be read is left alone rather than
  // replaced by one that lacks its entries.
  if (info && ReadWholeFile(platform, bbsPath, content) != kErrOk) {
    log.Write(1, "Error reading " + Quoted(bbsPath) + "!");
    return false;
  }
  lines_ = SplitTextLines(content);
  canonical_ = IsCanonical(content, lines_);
  Index(0);
  Remember(info);
  return true;
}

// The first line, in file order, whose upper-case text starts with key;
// lines_.size() when there is none.
size_t tAreaStore::tListCache::Find(std::string_view key) const {
  size_t none = lines_.size();
  if (key.find(' ') != std::string_view::npos) {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (StartsWithNoCase(lines_[i], key)) return i;
    }
    return none;
  }
  // Without a blank, a line starts with key exactly when its first word does.
  size_t best = none;
  for (auto it = firstByWord_.lower_bound(key);
       it != firstByWord_.end() && it->first.starts_with(key); ++it) {
    best = std::min(best, it->second);
  }
  return best;
}

void tAreaStore::tListCache::Index(size_t from) {
  for (size_t i = from; i < lines_.size(); ++i) {
    std::string_view line = lines_[i];
    firstByWord_.try_emplace(UpperCase(line.substr(0, line.find(' '))), i);
  }
}

void tAreaStore::tListCache::Remember(const std::optional<tFileInfo>& info) {
  loaded_ = true;
  mtimeOfOwnWrite_ = false;
  exists_ = info.has_value();
  size_ = info ? info->Size : 0;
  mtime_ = info ? info->MTime : 0;
}

// The line after the entry that starts at `at`: its first line and the
// continuation lines behind it.
size_t tAreaStore::tListCache::EntryEnd(size_t at) const {
  if (at >= lines_.size()) return at;
  size_t after = at + 1;
  while (after < lines_.size() && IsContinuationLine(lines_[after], ldescChar_)) ++after;
  return after;
}

// Which lines a rewrite keeps: not those of the old entry at `at`, nor
// those of every entry of a gone file. Empty when no entry but the old one
// is a gone file's.
std::vector<bool> tAreaStore::tListCache::KeptLines(size_t at,
                                                    const std::vector<std::string>& gone) const {
  std::vector<bool> kept(lines_.size(), true);
  std::fill(kept.begin() + static_cast<ptrdiff_t>(at),
            kept.begin() + static_cast<ptrdiff_t>(EntryEnd(at)), false);
  bool dropsGone = false;
  for (size_t i = 0; i < lines_.size();) {
    if (!NamesOneOf(lines_[i], gone)) {
      ++i;
      continue;
    }
    for (size_t end = EntryEnd(i); i < end; ++i) {
      dropsGone = dropsGone || kept[i];
      kept[i] = false;
    }
  }
  if (!dropsGone) kept.clear();
  return kept;
}

void tAreaStore::tListCache::Put(tPlatform& platform, tLog& log, std::string_view dir,
                                 std::string_view key, std::string_view entry,
                                 const std::vector<std::string>& gone) {
  std::string bbsPath = JoinPath(dir, "files.bbs");
  size_t at = entry.empty() ? lines_.size() : Find(key);
  std::vector<bool> kept;  // empty: all but the old entry stay
  if (!gone.empty()) kept = KeptLines(at, gone);
  if (kept.empty()) {
    if (entry.empty()) return;
    if (at == lines_.size() && canonical_ && Append(platform, bbsPath, entry)) return;
  }
  // A rewrite puts the kept lines in place of the file: they must be what
  // the file holds now, whatever another program changed this second.
  if (!Fresh(platform.Stat(bbsPath))) {
    if (!Load(platform, log, bbsPath)) return;
    at = entry.empty() ? lines_.size() : Find(key);
    kept.clear();
    if (!gone.empty()) kept = KeptLines(at, gone);
    if (kept.empty()) {
      if (entry.empty()) return;
      if (at == lines_.size() && canonical_ && Append(platform, bbsPath, entry)) return;
    }
  }
  Rewrite(platform, log, dir, bbsPath, at, entry, kept);
}

bool tAreaStore::tListCache::Append(tPlatform& platform, const std::string& bbsPath,
                                    std::string_view entry) {
  std::unique_ptr<tFile> file;
  if (platform.Open(bbsPath, omAppend, file) != kErrOk) return false;
  // The entry goes to the end as the file is then. The cache's length was
  // true at its last look, at most a second ago.
  const uint64_t end = size_;
  if (file->Write(entry) != kErrOk) {
    // Take back what part of the entry got written, unless the file holds
    // more than that (another program's lines); the rewrite that follows
    // reads the list again and reports the failure.
    uint64_t now = 0;
    if (file->Size(now) == kErrOk && now >= end && now <= end + entry.size() &&
        file->Seek(end) == kErrOk) {
      (void)file->Truncate();
    }
    (void)file->Close();
    loaded_ = false;
    return false;
  }
  (void)file->Close();
  size_t first = lines_.size();
  Splice(first, first, entry);
  Index(first);
  // The file is as the cache has it now, written this second.
  exists_ = true;
  size_ = end + entry.size();
  mtime_ = platform.UnixNow();
  mtimeOfOwnWrite_ = true;
  return true;
}

// The new entry goes where the old one was (or at the end); every line
// that is not kept leaves, in the one write of the temporary file.
void tAreaStore::tListCache::Rewrite(tPlatform& platform, tLog& log, std::string_view dir,
                                     const std::string& bbsPath, size_t at,
                                     std::string_view entry, const std::vector<bool>& kept) {
  std::string content;
  if (kept.empty()) {
    AppendLines(content, lines_, 0, at);
    content += entry;
    AppendLines(content, lines_, EntryEnd(at), lines_.size());
  } else {
    for (size_t i = 0; i <= lines_.size(); ++i) {
      if (i == at) content += entry;
      if (i < lines_.size() && kept[i]) AppendLines(content, lines_, i, i + 1);
    }
  }

  // Until the list is known to be on disk, the next entry reads it again.
  loaded_ = false;
  std::string tmpPath = JoinPath(dir, "files.tmp");
  std::unique_ptr<tFile> file;
  if (platform.Open(tmpPath, omCreate, file) != kErrOk) {
    log.Write(1, "Could not open " + Quoted(tmpPath) + " for writing!");
    return;
  }
  int16_t rc = file->Write(content);
  if (rc == kErrOk) rc = file->Sync();
  if (int16_t closeRc = file->Close(); rc == kErrOk) rc = closeRc;
  if (rc != kErrOk) {
    // An incomplete list must never take the place of the old one.
    (void)platform.Remove(tmpPath);
    log.Write(1, "Couldn't replace " + Quoted(bbsPath) + "!");
    return;
  }
  // The BBS and other programs may read the list only under its mode and owner.
  if (ReplaceKeepingAccess(platform, tmpPath, bbsPath) != kErrOk) {
    log.Write(1, "Couldn't replace " + Quoted(bbsPath) + "!");
    return;
  }
  // The lines a reader of the new list sees.
  lines_ = SplitTextLines(content);
  canonical_ = IsCanonical(content, lines_);
  firstByWord_.clear();
  Index(0);
  Remember(platform.Stat(bbsPath));
}

// Lines [from, to) give way to the lines of the entry. The lines around it
// came from splitting, so the file is in rewrite form exactly when the entry
// is (it is not with a bare LF or an overlong line in the description).
void tAreaStore::tListCache::Splice(size_t from, size_t to, std::string_view entry) {
  std::vector<std::string> entryLines = SplitTextLines(entry);
  canonical_ = IsCanonical(entry, entryLines);
  lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(from),
               lines_.begin() + static_cast<ptrdiff_t>(to));
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(from),
                std::make_move_iterator(entryLines.begin()),
                std::make_move_iterator(entryLines.end()));
}

tAreaStore::tAreaStore(tPlatform& platform, tLog& log, const tConfig& config)
    : platform_(platform), log_(log), config_(config) {}

tAreaStore::~tAreaStore() = default;

// What the store knows of the directory's "files.bbs", brought up to date;
// null when the list cannot be read.
tAreaStore::tListCache* tAreaStore::FreshList(std::string_view dir) {
  // One cache per directory, however the path spells it.
  std::unique_ptr<tListCache>& list = lists_[platform_.HostPath(dir)];
  if (!list) list = std::make_unique<tListCache>(config_.LDescChar);
  std::string bbsPath = JoinPath(dir, "files.bbs");
  // Looked at once a second: a change another program makes to the list
  // meanwhile can only cost a second entry for a file, never lost lines,
  // since appending goes to the end as the file is then and a rewrite looks
  // again first.
  const int64_t now = platform_.UnixNow();
  if (list->CheckedAt() == now && list->Loaded()) return list.get();
  if (!list->Fresh(platform_.Stat(bbsPath)) && !list->Load(platform_, log_, bbsPath)) {
    return nullptr;
  }
  list->SetCheckedAt(now);
  return list.get();
}

void tAreaStore::AddFileEntry(std::string_view filePath, std::string_view descText,
                              const std::vector<std::string>& replaced) {
  std::string_view dir = DirPart(filePath);
  std::string key = UpperCase(NamePart(filePath));
  std::string entry = FormatEntry(config_, key, descText);
  // A file sent again under its own name keeps its entry and its long name.
  std::vector<std::string> gone;
  for (const std::string& name : replaced) {
    if (std::string upper = UpperCase(name); upper != key) gone.push_back(std::move(upper));
  }
  if (tListCache* list = FreshList(dir)) list->Put(platform_, log_, dir, key, entry, gone);
  if (!gone.empty()) DropLongNames(dir, gone);
}

void tAreaStore::DropFileEntries(std::string_view dir, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::vector<std::string> gone;
  for (const std::string& name : names) gone.push_back(UpperCase(name));
  if (tListCache* list = FreshList(dir)) list->Put(platform_, log_, dir, "", "", gone);
  DropLongNames(dir, gone);
}

bool IsContinuationLine(std::string_view line, char ldescChar) {
  // The lead alone is the empty line of a description (DESCPOS 0 to 2).
  if (line.size() == 1) return line[0] == ldescChar;
  if (line.size() < 2) return false;
  return line[1] == ' ' || line[0] == ' ' || line[0] == ldescChar;
}

}  // namespace kv

#include "tic/area_store.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dos_path.h"
#include "tic/tic_file.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kDlCountDigitsMax = 10;
constexpr size_t kDescIndentMax = 86;

// The lines of a "files.bbs" entry, each ended by CR LF. The description's
// lines are its CR LF separated pieces; a line end at the very end does not
// start another (empty) line.
std::string FormatEntry(const tConfig& config, std::string_view name, std::string_view descText) {
  std::string_view text = descText.substr(0, descText.find('\0'));
  const size_t digits =
      config.AddDlCount ? std::min<size_t>(config.DlCountDigits, kDlCountDigitsMax) : 0;
  const size_t indent =
      config.DescPos > 2 ? std::min<size_t>(config.DescPos - 1, kDescIndentMax) : 0;
  std::string out;
  out.reserve(name.size() + digits + text.size() + 32);
  out += name;
  out += ' ';
  if (config.AddDlCount) {
    out += '[';
    out.append(digits, '0');
    out += ']';
  }
  if (text.empty()) {
    out += "<no description available>";
    out += kLineEnd;
    return out;
  }
  for (size_t pos = 0;;) {
    const size_t at = text.find(kLineEnd, pos);
    std::string_view piece = text.substr(pos, at == std::string_view::npos ? at : at - pos);
    if (pos > 0) {
      if (at == std::string_view::npos && piece.empty()) break;
      if (config.SingleDescLine) {
        out += ' ';
      } else {
        out += kLineEnd;
        out += config.LDescChar;
        out.append(indent, ' ');
      }
    }
    out += piece;
    if (at == std::string_view::npos) break;
    pos = at + kLineEnd.size();
  }
  out += kLineEnd;
  return out;
}

constexpr uint32_t kNoLine = UINT32_MAX;

std::string_view FirstWord(std::string_view line) { return EntryName(line); }

// A key that is one name of an entry's line, which the index of first words
// finds; a key holding more is looked for line by line.
bool IsOneWord(std::string_view key) { return EntryName(key).size() == key.size(); }

// A long name's entry is found by its whole name; an 8.3 name's by its start,
// as ever (FOO finds FOO.ZIP).
bool IsExactKey(std::string_view key) { return !IsShortName(key); }

// Calls onLine(line, exact) for every line of the text as SplitTextLines
// gives it; `exact` tells whether the text holds exactly that line and CR LF
// there, so that writing the line back gives the same bytes.
template <typename tOnLine>
void ForEachLine(std::string_view text, tOnLine&& onLine) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const bool ended = end != std::string_view::npos;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(ended ? end + 1 : text.size());
    const bool hasCr = !line.empty() && line.back() == '\r';
    if (hasCr) line.remove_suffix(1);
    onLine(line.substr(0, kTextLineMax), ended && hasCr && line.size() <= kTextLineMax);
  }
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&lines](std::string_view line, bool) { lines.push_back(line); });
  return lines;
}

// Whether the line is the first line of an entry of one of the files
// (upper-case names): the name, then a blank, a tab or the line's end.
bool NamesOneOf(std::string_view line, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [line](const std::string& name) {
    if (!StartsWithNoCase(line, name)) return false;
    return line.size() == name.size() || line[name.size()] == ' ' || line[name.size()] == '\t';
  });
}

void AppendLines(std::string& out, const std::vector<std::string_view>& lines, size_t from,
                 size_t to) {
  for (size_t i = from; i < to; ++i) {
    out += lines[i];
    out += kLineEnd;
  }
}

// The line after the entry that starts at `at`: its first line and the
// continuation lines behind it.
size_t EntryEnd(const std::vector<std::string_view>& lines, size_t at, char ldescChar) {
  if (at >= lines.size()) return at;
  size_t after = at + 1;
  while (after < lines.size() && IsContinuationLine(lines[after], ldescChar)) ++after;
  return after;
}

// Which lines a rewrite keeps: not those of the old entry at `at`, nor
// those of every entry of a gone file. Empty when no entry but the old one
// is a gone file's.
std::vector<bool> KeptLines(const std::vector<std::string_view>& lines, size_t at,
                            const std::vector<std::string>& gone, char ldescChar) {
  std::vector<bool> kept(lines.size(), true);
  std::fill(kept.begin() + static_cast<ptrdiff_t>(at),
            kept.begin() + static_cast<ptrdiff_t>(EntryEnd(lines, at, ldescChar)), false);
  bool dropsGone = false;
  for (size_t i = 0; i < lines.size();) {
    if (!NamesOneOf(lines[i], gone)) {
      ++i;
      continue;
    }
    for (size_t end = EntryEnd(lines, i, ldescChar); i < end; ++i) {
      dropsGone = dropsGone || kept[i];
      kept[i] = false;
    }
  }
  if (!dropsGone) kept.clear();
  return kept;
}

// The upper-cased first words of a list's lines (EntryName: the text before
// the first blank or tab, or a name between double quotes), with the first
// line that starts with each: about the words' own bytes and 8 more each.
// Most words sit in a sorted run, each once, their characters back to back;
// new words go to a short sorted tail that joins the run once it outgrows a
// few times the square root of the run, so adding a word costs O(sqrt(n))
// amortized and a look-up O(log(n)).
class tWordIndex {
 public:
  void Clear() {
    run_ = {};
    runChars_ = {};
    tail_.clear();
    tailChars_.clear();
  }

  // Adds the first word of the line, which is the line `at`, later than
  // every line added before. A word already known stays in the tail until
  // it joins the run, where only its first line is kept.
  void Add(std::string_view line, uint32_t at) {
    const std::string_view raw = FirstWord(line);
    const size_t begin = tailChars_.size();
    tailChars_.resize(begin + raw.size());
    for (size_t i = 0; i < raw.size(); ++i) tailChars_[begin + i] = UpperChar(raw[i]);
    const std::string_view word = std::string_view(tailChars_).substr(begin);
    // Behind the same words: the first line of a word comes first.
    const auto after = std::upper_bound(
        tail_.begin(), tail_.end(), word,
        [this](std::string_view w, const tTailSlot& slot) { return w < TailWord(slot); });
    tail_.insert(after, tTailSlot{static_cast<uint32_t>(begin),
                                  static_cast<uint32_t>(tailChars_.size()), at});
    if (tail_.size() > kTailMin && tail_.size() > kTailFactor * std::sqrt(run_.size())) Merge();
  }

  // The first line whose first word starts with the key (upper case); a
  // key without blank starts a line exactly then. kNoLine when none does.
  // With `exact`, only a word that is the key counts.
  [[nodiscard]] uint32_t First(std::string_view key, bool exact = false) const {
    uint32_t best = kNoLine;
    for (size_t i = RunLowerBound(key); i < run_.size() && RunWord(i).starts_with(key); ++i) {
      if (!exact || RunWord(i).size() == key.size()) best = std::min(best, run_[i].line);
    }
    for (auto it = TailLowerBound(key); it != tail_.end() && TailWord(*it).starts_with(key); ++it) {
      if (!exact || TailWord(*it).size() == key.size()) best = std::min(best, it->line);
    }
    return best;
  }

 private:
  static constexpr size_t kTailMin = 128;
  static constexpr double kTailFactor = 8;
  struct tRunSlot {
    uint32_t end;  // the word's characters end here, and the next word's start
    uint32_t line;
  };
  struct tTailSlot {
    uint32_t begin, end, line;
  };

  [[nodiscard]] std::string_view RunWord(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : run_[i - 1].end;
    return {runChars_.data() + begin, run_[i].end - begin};
  }
  [[nodiscard]] std::string_view TailWord(const tTailSlot& slot) const {
    return {tailChars_.data() + slot.begin, slot.end - slot.begin};
  }
  [[nodiscard]] size_t RunLowerBound(std::string_view word) const {
    size_t lo = 0;
    size_t hi = run_.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (RunWord(mid) < word) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
  [[nodiscard]] std::vector<tTailSlot>::const_iterator TailLowerBound(std::string_view word) const {
    return std::lower_bound(
        tail_.begin(), tail_.end(), word,
        [this](const tTailSlot& slot, std::string_view w) { return TailWord(slot) < w; });
  }

  // The first word of the run from `from` on that comes after the word:
  // looked for in steps that double, since the tail's words spread over the
  // run.
  [[nodiscard]] size_t RunUpperBound(std::string_view word, size_t from) const {
    size_t lo = from;
    size_t hi = from;
    for (size_t step = 1; hi < run_.size() && RunWord(hi) <= word; step *= 2) {
      lo = hi + 1;
      hi = lo + step;
    }
    hi = std::min(hi, run_.size());
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (RunWord(mid) <= word) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // The tail joins the run, each word once with its first line: the run's
  // lines come before the tail's. The run's words between two of the tail's
  // move in one piece.
  void Merge() {
    std::vector<tRunSlot> run;
    std::string chars;
    run.reserve(run_.size() + tail_.size());
    chars.reserve(runChars_.size() + tailChars_.size());
    auto moveRun = [this, &run, &chars](size_t from, size_t to) {
      if (from == to) return;
      const uint32_t begin = from == 0 ? 0 : run_[from - 1].end;
      const uint32_t shift = static_cast<uint32_t>(chars.size()) - begin;
      chars.append(runChars_, begin, run_[to - 1].end - begin);
      for (size_t i = from; i < to; ++i) run.push_back({run_[i].end + shift, run_[i].line});
    };
    size_t r = 0;
    for (const tTailSlot& slot : tail_) {
      const std::string_view word = TailWord(slot);
      const size_t upto = RunUpperBound(word, r);
      moveRun(r, upto);
      r = upto;
      const uint32_t lastBegin = run.size() < 2 ? 0 : run[run.size() - 2].end;
      if (!run.empty() &&
          std::string_view(chars.data() + lastBegin, run.back().end - lastBegin) == word) {
        continue;  // a word known from an earlier line
      }
      chars += word;
      run.push_back({static_cast<uint32_t>(chars.size()), slot.line});
    }
    moveRun(r, run_.size());
    run_ = std::move(run);
    runChars_ = std::move(chars);
    tail_.clear();
    tailChars_.clear();
  }

  std::vector<tRunSlot> run_;
  std::string runChars_;
  std::vector<tTailSlot> tail_;
  std::string tailChars_;
};

}  // namespace

// What this run knows of one "files.bbs": how many lines a reader sees in
// it, the index of their first words, and whether the file holds exactly
// those lines each ended by CR LF; no line itself. A new entry is appended,
// which gives the same bytes as a rewrite as long as the file is in the form
// a rewrite produces. Replacing an entry (rare: a file sent again, or
// Replaces) reads the list back from the file, the one source of its lines,
// and rewrites it through a temporary file, so a kill never leaves it cut
// short. So a toss of N files into an area of F entries reads the list once
// and costs O(N * sqrt(F) + F) and O(F) bytes of words, not O(N * F).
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

  // Reads the list and what it knows of it anew; `content` gets the bytes.
  // 0 or the code of the read.
  [[nodiscard]] int16_t Load(tPlatform& platform, tLog& log, std::string& content);
  [[nodiscard]] bool Loaded() const { return loaded_; }
  [[nodiscard]] int64_t CheckedAt() const { return checkedAt_; }
  void SetCheckedAt(int64_t at) { checkedAt_ = at; }
  // The path of the list, spelt as the caller last spelt its directory.
  [[nodiscard]] const std::string& Path() const { return bbsPath_; }
  void SetPath(std::string path) { bbsPath_ = std::move(path); }
  // Puts the entry (none when empty) in place of the old entry of key, and
  // drops the entries of the gone files (upper-case names). 0, or the code
  // of the step that failed: the list is then as it was.
  [[nodiscard]] int16_t Put(tPlatform& platform, tLog& log, std::string_view dir,
                            std::string_view key, std::string_view entry,
                            const std::vector<std::string>& gone);

 private:
  [[nodiscard]] size_t FindLine(const std::vector<std::string_view>& lines,
                                std::string_view key) const;
  [[nodiscard]] bool MayList(const std::vector<std::string>& names) const;
  [[nodiscard]] bool IndexLines(std::string_view text);
  void Remember(const std::optional<tFileInfo>& info);
  [[nodiscard]] bool Append(tPlatform& platform, std::string_view entry);
  [[nodiscard]] int16_t Rewrite(tPlatform& platform, tLog& log, std::string_view dir,
                                const std::vector<std::string_view>& lines, size_t at,
                                std::string_view entry, const std::vector<bool>& kept);

  char ldescChar_;
  std::string bbsPath_;
  tWordIndex words_;
  uint32_t lineCount_ = 0;
  bool canonical_ = true;  // the file holds exactly its lines, each ended by CR LF
  bool loaded_ = false;
  bool exists_ = false;
  uint64_t size_ = 0;
  int64_t mtime_ = 0;
  int64_t checkedAt_ = -1;  // the clock second of the last look at the file
  bool mtimeOfOwnWrite_ = false;
};

int16_t tAreaStore::tListCache::Load(tPlatform& platform, tLog& log, std::string& content) {
  loaded_ = false;
  words_.Clear();
  lineCount_ = 0;
  content.clear();
  std::optional<tFileInfo> info = platform.Stat(bbsPath_);
  // A list that exists but cannot be read is left alone rather than
  // replaced by one that lacks its entries.
  if (int16_t rc = info ? ReadWholeFile(platform, bbsPath_, content) : kErrOk; rc != kErrOk) {
    log.Write(1, "Error reading " + Quoted(bbsPath_) + "!");
    return rc;
  }
  canonical_ = IndexLines(content);
  Remember(info);
  return kErrOk;
}

// Indexes the lines of the text as the lines after those indexed so far;
// whether the text is exactly its lines, each ended by CR LF.
bool tAreaStore::tListCache::IndexLines(std::string_view text) {
  bool exact = true;
  ForEachLine(text, [this, &exact](std::string_view line, bool lineExact) {
    words_.Add(line, lineCount_++);
    exact = exact && lineExact;
  });
  return exact;
}

// The first line, in file order, whose upper-case text starts with key;
// lines.size() when there is none. The index is that of the lines.
size_t tAreaStore::tListCache::FindLine(const std::vector<std::string_view>& lines,
                                        std::string_view key) const {
  if (!IsOneWord(key)) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (StartsWithNoCase(lines[i], key)) return i;
    }
    return lines.size();
  }
  const uint32_t at = words_.First(key, IsExactKey(key));
  return at == kNoLine ? lines.size() : at;
}

// Whether a line may start an entry of one of the files (upper-case names):
// a name followed by a blank, a tab or the line's end starts the line's
// first word.
bool tAreaStore::tListCache::MayList(const std::vector<std::string>& names) const {
  return std::any_of(names.begin(), names.end(), [this](const std::string& name) {
    return !IsOneWord(name) || words_.First(name) != kNoLine;
  });
}

void tAreaStore::tListCache::Remember(const std::optional<tFileInfo>& info) {
  loaded_ = true;
  mtimeOfOwnWrite_ = false;
  exists_ = info.has_value();
  size_ = info ? info->Size : 0;
  mtime_ = info ? info->MTime : 0;
}

int16_t tAreaStore::tListCache::Put(tPlatform& platform, tLog& log, std::string_view dir,
                                    std::string_view key, std::string_view entry,
                                    const std::vector<std::string>& gone) {
  // Most entries are new ones, appended on what the index says.
  const bool keyScan = !entry.empty() && !IsOneWord(key);
  bool appendTried = false;
  if (!keyScan && !MayList(gone)) {
    if (entry.empty()) return kErrOk;
    if (words_.First(key, IsExactKey(key)) == kNoLine && canonical_) {
      appendTried = true;
      if (Append(platform, entry)) return kErrOk;
    }
  }
  // The rest needs the lines, which the file holds: read it again, which a
  // rewrite must anyway, since another program may have changed it this
  // second.
  const bool fresh = Fresh(platform.Stat(bbsPath_));
  std::string content;
  if (int16_t rc = Load(platform, log, content); rc != kErrOk) return rc;
  const std::vector<std::string_view> lines = SplitLines(content);
  const size_t at = entry.empty() ? lines.size() : FindLine(lines, key);
  std::vector<bool> kept;  // empty: all but the old entry stay
  if (!gone.empty()) kept = KeptLines(lines, at, gone, ldescChar_);
  if (kept.empty()) {
    if (entry.empty()) return kErrOk;
    // An append that failed on a list still as known is not tried again.
    if (at == lines.size() && canonical_ && !(appendTried && fresh) && Append(platform, entry)) {
      return kErrOk;
    }
  }
  return Rewrite(platform, log, dir, lines, at, entry, kept);
}

bool tAreaStore::tListCache::Append(tPlatform& platform, std::string_view entry) {
  std::unique_ptr<tFile> file;
  if (platform.Open(bbsPath_, omAppend, file) != kErrOk) return false;
  // The entry goes to the end as the file is then. The cache's length was
  // true at its last look, at most a second ago: what part of a failed
  // entry got written is taken back unless the file holds more than that
  // (another program's lines). The rewrite that follows reads the list
  // again and reports the failure.
  const uint64_t end = size_;
  if (AppendWhole(*file, entry, end) != kErrOk) {
    (void)file->Close();
    loaded_ = false;
    return false;
  }
  (void)file->Close();
  // The lines around the entry came from splitting, so the file is in
  // rewrite form exactly when the entry is (it is not with a bare LF or an
  // overlong line in the description).
  canonical_ = IndexLines(entry);
  // The file is as the cache has it now, written this second.
  exists_ = true;
  size_ = end + entry.size();
  mtime_ = platform.UnixNow();
  mtimeOfOwnWrite_ = true;
  return true;
}

// The new entry goes where the old one was (or at the end); every line
// that is not kept leaves, in the one write of the temporary file.
int16_t tAreaStore::tListCache::Rewrite(tPlatform& platform, tLog& log, std::string_view dir,
                                        const std::vector<std::string_view>& lines, size_t at,
                                        std::string_view entry, const std::vector<bool>& kept) {
  std::string content;
  if (kept.empty()) {
    AppendLines(content, lines, 0, at);
    content += entry;
    AppendLines(content, lines, EntryEnd(lines, at, ldescChar_), lines.size());
  } else {
    for (size_t i = 0; i <= lines.size(); ++i) {
      if (i == at) content += entry;
      if (i < lines.size() && kept[i]) AppendLines(content, lines, i, i + 1);
    }
  }

  // Until the list is known to be on disk, the next entry reads it again.
  loaded_ = false;
  std::string tmpPath = JoinPath(dir, "files.tmp");
  std::unique_ptr<tFile> file;
  if (int16_t rc = platform.Open(tmpPath, omCreate, file); rc != kErrOk) {
    log.Write(1, "Could not open " + Quoted(tmpPath) + " for writing!");
    return rc;
  }
  int16_t rc = file->Write(content);
  if (rc == kErrOk) rc = file->Sync();
  if (int16_t closeRc = file->Close(); rc == kErrOk) rc = closeRc;
  if (rc != kErrOk) {
    // An incomplete list must never take the place of the old one.
    (void)platform.Remove(tmpPath);
    log.Write(1, "Couldn't replace " + Quoted(bbsPath_) + "!");
    return rc;
  }
  // The BBS and other programs may read the list only under its mode and owner.
  if (rc = ReplaceKeepingAccess(platform, tmpPath, bbsPath_); rc != kErrOk) {
    // The old list stays whole; the next rewrite writes the copy again.
    (void)platform.Remove(tmpPath);
    log.Write(1, "Couldn't replace " + Quoted(bbsPath_) + "!");
    return rc;
  }
  // The lines a reader of the new list sees.
  words_.Clear();
  lineCount_ = 0;
  canonical_ = IndexLines(content);
  Remember(platform.Stat(bbsPath_));
  return kErrOk;
}

tAreaStore::tAreaStore(tPlatform& platform, tLog& log, const tConfig& config)
    : platform_(platform), log_(log), config_(config) {}

tAreaStore::~tAreaStore() = default;

// What the store knows of the directory's "files.bbs", brought up to date;
// null when the list cannot be read (`rc` then gets the code).
tAreaStore::tListCache* tAreaStore::FreshList(std::string_view dir, int16_t& rc) {
  rc = kErrOk;
  if (lastList_ == nullptr || dir != lastDir_) {
    // One cache per directory, however the path spells it.
    std::unique_ptr<tListCache>& list = lists_[platform_.HostPath(dir)];
    if (!list) list = std::make_unique<tListCache>(config_.LDescChar);
    list->SetPath(JoinPath(dir, "files.bbs"));
    lastDir_.assign(dir);
    lastList_ = list.get();
  }
  tListCache* list = lastList_;
  // Looked at once a second: a change another program makes to the list
  // meanwhile can only cost a second entry for a file, never lost lines,
  // since appending goes to the end as the file is then and a rewrite looks
  // again first.
  const int64_t now = platform_.UnixNow();
  if (list->CheckedAt() == now && list->Loaded()) return list;
  if (!list->Fresh(platform_.Stat(list->Path()))) {
    std::string content;
    if (rc = list->Load(platform_, log_, content); rc != kErrOk) return nullptr;
  }
  list->SetCheckedAt(now);
  return list;
}

int16_t tAreaStore::AddFileEntry(std::string_view filePath, std::string_view descText,
                                 const std::vector<std::string>& replaced) {
  std::string_view dir = DirPart(filePath);
  const std::string_view fileName = NamePart(filePath);
  const std::string listed = FilesBbsName(fileName);
  std::string key = UpperCase(listed);
  std::string entry = FormatEntry(config_, listed, descText);
  // A file sent again under its own name keeps its entry and its long name.
  std::vector<std::string> gone;
  for (const std::string& name : replaced) {
    if (!EqualsNoCase(name, fileName)) gone.push_back(UpperCase(FilesBbsName(name)));
  }
  int16_t rc = kErrOk;
  if (tListCache* list = FreshList(dir, rc)) rc = list->Put(platform_, log_, dir, key, entry, gone);
  // The long names of the gone files stay with their entries.
  if (rc == kErrOk && !gone.empty()) DropLongNames(dir, gone);
  return rc;
}

int16_t tAreaStore::DropFileEntries(std::string_view dir, const std::vector<std::string>& names) {
  if (names.empty()) return kErrOk;
  std::vector<std::string> gone;
  gone.reserve(names.size());
  for (const std::string& name : names) gone.push_back(UpperCase(FilesBbsName(name)));
  int16_t rc = kErrOk;
  if (tListCache* list = FreshList(dir, rc)) rc = list->Put(platform_, log_, dir, "", "", gone);
  if (rc == kErrOk) DropLongNames(dir, gone);
  return rc;
}

std::string FilesBbsName(std::string_view fileName) {
  if (IsShortName(fileName)) return UpperCase(fileName);
  if (fileName.find(' ') == std::string_view::npos) return std::string(fileName);
  return Concat({"\"", fileName, "\""});
}

std::string_view EntryName(std::string_view line) {
  if (line.size() > 1 && line.front() == '"') {
    const size_t close = line.find('"', 1);
    if (close != std::string_view::npos) return line.substr(0, close + 1);
  }
  return line.substr(0, line.find_first_of(" \t"));
}

namespace {

// A character that may begin the name of a file: one of a DOS name, a byte
// beyond ASCII, or the quote of a long name with a blank.
bool CanBeginName(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    return true;
  }
  return std::string_view("!#$%&'()-@^_`{}~\"").find(c) != std::string_view::npos;
}

}  // namespace

bool IsContinuationLine(std::string_view line, char ldescChar) {
  // The lead alone is the empty line of a description (DESCPOS 0 to 2).
  if (line.size() == 1) return line[0] == ldescChar;
  if (line.size() < 2) return false;
  if (line[0] == ' ' || line[0] == ldescChar) return true;
  // Other programs lead with a mark and a blank ("| more", "+ more"); a name
  // of one character and its description ("A text") is an entry.
  return line[1] == ' ' && !CanBeginName(line[0]);
}

}  // namespace kv

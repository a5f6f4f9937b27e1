// Replaced files, "files.lng", the long-name list and reading an entry of
// "files.bbs" back.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos_path.h"
#include "tic/area_store.h"
#include "tic/file_errors.h"
#include "tic/tic_file.h"
#include "util/charset.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kAreaDirMax = 150;
constexpr size_t kLongNameFileMax = 12;
constexpr size_t kLongNameMax = 40;
constexpr size_t kReadChunk = 64 * 1024;
// Copies of one name an archive keeps; the next one is not kept.
constexpr uint32_t kArchiveNumberMax = 9999;

std::string_view FirstWord(std::string_view line) { return line.substr(0, line.find(' ')); }

// Everything the open file holds from its position on; a failing read ends
// the text where it is.
std::string ReadRest(tFile& file) {
  std::string content;
  std::string buf(kReadChunk, '\0');
  for (;;) {
    size_t got = 0;
    if (file.Read(buf.data(), buf.size(), got) != kErrOk) break;
    content.append(buf.data(), got);
    if (got < buf.size()) break;
  }
  return content;
}

// "files.lng" of the area with the long name set for the file: its line
// replaced, or a new line at the end. The new list takes the place of the
// old one whole, so a full disk or a kill leaves the old list or the new
// one. 0 or the code of the failure.
int16_t UpdateLongNameFile(tPlatform& platform, tLog& log, std::string_view areaDir,
                           std::string_view file, std::string_view longName) {
  const std::string lngPath = JoinPath(areaDir, "files.lng");
  const std::string upperFile = UpperCase(file);
  const std::string newLine = upperFile + " " + std::string(longName);
  std::string old;
  if (FileExists(platform, lngPath)) {
    if (int16_t rc = ReadWholeFile(platform, lngPath, old); rc != kErrOk) {
      log.Write(1, "Error reading " + Quoted(lngPath) + "!");
      return rc;
    }
  }
  std::string content;
  bool replaced = false;
  for (const std::string& line : SplitTextLines(old)) {
    bool same = UpperCase(FirstWord(line)) == upperFile;
    content += same ? newLine : line;
    content += kLineEnd;
    replaced = replaced || same;
  }
  if (!replaced) {
    content += newLine;
    content += kLineEnd;
  }
  const int16_t rc = ReplaceFileContent(platform, lngPath, content);
  if (rc != kErrOk) log.Write(1, "Couldn't replace " + Quoted(lngPath) + "!");
  return rc;
}

void AppendLongNameList(tPlatform& platform, tLog& log, const std::string& listPath,
                        std::string_view line) {
  std::unique_ptr<tFile> file;
  if (OpenForAppend(platform, listPath, file) != kErrOk) {
    log.Write(1, "Couldn't open " + Quoted(listPath) + "!");
    return;
  }
  // Part of a line would run into the next one appended.
  if (AppendWhole(*file, std::string(line) + std::string(kLineEnd)) != kErrOk) {
    log.Write(1, "Error writing to " + Quoted(listPath) + "!");
  }
  if (file->Close() != kErrOk) log.Write(1, "Couldn't close " + Quoted(listPath) + "!");
}

// The description part of an entry's first line: after the name, without
// the download counter.
std::string_view FirstDescLine(std::string_view line, size_t nameLength) {
  std::string_view text = Trim(line.substr(nameLength));
  if (text.size() >= 2 && text[0] == '[' && text[1] >= '0' && text[1] <= '9') {
    // A counter without its "]" is left as it stands.
    size_t close = text.find(']');
    if (close != std::string_view::npos) text = Trim(text.substr(close + 1));
  }
  return text;
}

}  // namespace

bool IsAreaListName(std::string_view name) {
  // "files.tmp" is the new "files.bbs" or "files.lng" being written, and
  // "files.lng$" the new "files.lng" without the lines of replaced files.
  for (std::string_view list : {"files.bbs", "files.tmp", "files.lng", "files.lng$"}) {
    if (EqualsNoCase(name, list)) return true;
  }
  return false;
}

std::vector<std::string> tAreaStore::OldFiles(std::string_view maskPath) {
  int16_t rc = kErrOk;
  return OldFiles(maskPath, rc);
}

std::vector<std::string> tAreaStore::OldFiles(std::string_view maskPath, int16_t& rc) {
  // Only the name decides: a dot in a directory name (".fido") must not
  // keep a name without extension from matching its other extensions.
  std::string withExt;
  if (NamePart(maskPath).find('.') == std::string_view::npos) {
    withExt.reserve(maskPath.size() + 2);
    withExt += maskPath;
    withExt += ".*";
  }
  std::string_view mask = withExt.empty() ? maskPath : std::string_view(withExt);
  std::vector<std::string> names;
  std::vector<tDirEntry> entries;
  rc = platform_.FindFilesCode(mask, saFiles | saHidden, entries);
  for (const tDirEntry& found : entries) {
    if (found.IsDir || IsAreaListName(found.Name)) continue;
    names.push_back(found.Name);
  }
  return names;
}

std::vector<std::string> tAreaStore::ReplaceOldFiles(const tFileArea& area,
                                                     std::string_view maskPath) {
  return ReplaceFiles(area, DirPart(maskPath), OldFiles(maskPath));
}

std::vector<std::string> tAreaStore::ReplaceFiles(const tFileArea& area, std::string_view dirPath,
                                                  const std::vector<std::string>& names) {
  std::vector<std::string> replaced;
  if (names.empty()) return replaced;
  const std::string dir(dirPath);
  for (const std::string& name : names) {
    if (IsAreaListName(name)) continue;
    std::string source = dir + name;
    if (area.MoveTo.empty()) {
      if (!DeleteFile(platform_, source)) {
        log_.Write(1, "Couldn't delete " + Quoted(source) + "!");
        continue;
      }
      log_.Write(2, "Replaced " + Quoted(source) + " (deleted)");
      replaced.push_back(name);
      continue;
    }
    if (!area.ArchiveDir.empty()) {
      if (std::optional<std::string> kept = KeepInArchive(area, source, name)) {
        log_.Write(2, "Replaced " + Quoted(source) + " (kept as " + Quoted(*kept) + ")");
        replaced.push_back(name);
      }
      continue;
    }
    std::string target = JoinPath(area.MoveTo, name);
    if (FileExists(platform_, target)) (void)DeleteFile(platform_, target);
    if (int16_t rc = MoveFileCode(platform_, source, target, mvKeepTarget); rc != kErrOk) {
      LogMoveFailure(platform_, log_, source, target, rc,
                     "MOVETO of " + area.Area + " in [FILEAREAS]");
      continue;
    }
    log_.Write(2, "Replaced " + Quoted(source) + " (moved to " + Quoted(target) + ")");
    replaced.push_back(name);
  }
  return replaced;
}

// The file moves into the archive under its name, or under the name and
// the first number not taken there ("FOO.ZIP.1"): no file kept before is
// ever overwritten. The path it is kept under; none when the move failed
// (logged).
std::optional<std::string> tAreaStore::KeepInArchive(const tFileArea& area,
                                                     const std::string& source,
                                                     const std::string& name) {
  std::string target = JoinPath(area.ArchiveDir, name);
  int16_t rc = kErrOk;
  for (uint32_t number = 1; number <= kArchiveNumberMax; ++number) {
    rc = MoveFileCode(platform_, source, target, mvKeepTarget);
    if (rc != kErrFileExists) break;
    target = JoinPath(area.ArchiveDir, name + "." + IntToStr(number));
  }
  if (rc == kErrOk) return target;
  LogMoveFailure(platform_, log_, source, target, rc,
                 "ARCHIVEDIR of " + area.Area + " in [FILEAREAS]");
  return std::nullopt;
}

// "files.lng" of the area without the lines of the gone files (upper-case
// names), put in place whole: a kill leaves the old list or the new one.
void tAreaStore::DropLongNames(std::string_view dir, const std::vector<std::string>& upperNames) {
  const std::string lngPath = JoinPath(dir, "files.lng");
  std::string old;
  if (!FileExists(platform_, lngPath) || ReadWholeFile(platform_, lngPath, old) != kErrOk) return;
  std::string content;
  bool dropped = false;
  for (const std::string& line : SplitTextLines(old)) {
    const std::string name = UpperCase(FirstWord(line));
    if (std::find(upperNames.begin(), upperNames.end(), name) != upperNames.end()) {
      dropped = true;
      continue;
    }
    content += line;
    content += kLineEnd;
  }
  if (!dropped) return;
  tReplacementFile file(platform_, lngPath);
  if (!file.Create()) {
    log_.Write(1, "Couldn't replace " + Quoted(lngPath) + "!");
    return;
  }
  file.Append(content);
  if (!file.Commit()) log_.Write(1, "Couldn't replace " + Quoted(lngPath) + "!");
}

int16_t tAreaStore::SetLongName(std::string_view areaDir, std::string_view fileName,
                                std::string_view longName) {
  const std::string area = Cut(areaDir, kAreaDirMax);
  // A UTF-8 long name (DESCCHARSET) keeps its characters whole.
  const std::string name =
      config_.DescUtf8 ? CutUtf8(longName, kLongNameMax) : Cut(longName, kLongNameMax);
  log_.Write(4, "Longname: " + name);
  // "files.lng" pairs 8.3 names with long ones; a name longer than its 12
  // characters would be cut into another file's.
  const bool shortName = IsShortName(fileName);
  const std::string file = shortName ? Cut(fileName, kLongNameFileMax) : std::string(fileName);
  if (shortName) {
    // The list line follows "files.lng": a toss that writes both again
    // after a failure then adds it once.
    if (int16_t rc = UpdateLongNameFile(platform_, log_, area, file, name); rc != kErrOk) return rc;
  }
  AppendLongNameList(platform_, log_, config_.LongNameLst, area + "," + file + "," + name);
  return kErrOk;
}

void tAreaStore::RecordShortName(std::string_view areaDir, std::string_view shortName,
                                 std::string_view longName) {
  const std::string area = Cut(areaDir, kAreaDirMax);
  log_.Write(4, Concat({"Longname: ", longName}));
  AppendLongNameList(platform_, log_, config_.LongNameLst,
                     Concat({area, ",", shortName, ",", longName}));
}

std::string ReadFileEntry(tPlatform& platform, tLog& log, std::string_view filePath,
                          char ldescChar) {
  return tFileEntries(platform, log, DirPart(filePath), ldescChar).Find(NamePart(filePath));
}

tFileEntries::tFileEntries(tPlatform& platform, tLog& log, std::string_view dir, char ldescChar)
    : ldescChar_(ldescChar) {
  const std::string bbsPath = JoinPath(dir, "files.bbs");
  std::unique_ptr<tFile> file;
  if (platform.Open(bbsPath, omRead, file) != kErrOk) return;
  lines_ = SplitTextLines(ReadRest(*file));
  if (file->Close() != kErrOk) log.Write(1, "Couldn't close " + Quoted(bbsPath) + "!");
  for (size_t at = 0; at < lines_.size(); ++at) {
    const std::string_view line = lines_[at];
    byName_.try_emplace(UpperCase(EntryName(line)), at);
    byWord_.try_emplace(UpperCase(line.substr(0, line.find_first_of(" \t"))), at);
  }
}

size_t tFileEntries::EntryLine(std::string_view fileName) const {
  const std::string key = UpperCase(FilesBbsName(fileName));
  // An 8.3 name finds the first entry that starts with it, a long name only
  // its own. A line starts with an 8.3 name (which holds no blank) when its
  // leading word does.
  size_t at = lines_.size();
  if (!IsShortName(key)) {
    if (auto found = byName_.find(key); found != byName_.end()) at = found->second;
  } else {
    for (auto it = byWord_.lower_bound(key); it != byWord_.end() && it->first.starts_with(key);
         ++it) {
      at = std::min(at, it->second);
    }
  }
  return at == lines_.size() ? kNoEntry : at;
}

std::string tFileEntries::Find(std::string_view fileName) const {
  size_t at = EntryLine(fileName);
  if (at == kNoEntry) return {};
  std::string out(FirstDescLine(lines_[at], FilesBbsName(fileName).size()));
  out += kLineEnd;
  for (++at; at < lines_.size() && IsContinuationLine(lines_[at], ldescChar_); ++at) {
    // The lead character belongs to the layout, not to the description.
    std::string_view text = lines_[at];
    if (ldescChar_ != ' ' && text.front() == ldescChar_) text.remove_prefix(1);
    out += TrimLeft(text);
    out += kLineEnd;
  }
  return out;
}

}  // namespace kv

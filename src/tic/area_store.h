// The files of the file areas: moving replaced files away, the "files.bbs"
// description lists, "files.lng" and the long-name list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"

namespace kv {

// Per run: keeps what it learnt about each area's "files.bbs" so that placing
// a file costs the same however long the list is.
class tAreaStore {
 public:
  tAreaStore(tPlatform& platform, tLog& log, const tConfig& config);
  ~tAreaStore();

  // Moves the files matching the path (a name or a mask in the area's
  // directory) to the area's archive (numbered beside a name kept there
  // already) or MoveTo directory, or deletes them; the area's own lists are
  // never among them. The names of the files that went.
  std::vector<std::string> ReplaceOldFiles(const tFileArea& area, std::string_view maskPath);
  // The same in two steps, so that the names can be recorded before any file
  // goes: the names of the files matching the path, and the replacing of
  // the named files (names in `dir`, a directory with its trailing separator).
  [[nodiscard]] std::vector<std::string> OldFiles(std::string_view maskPath);
  // The same with the code of a directory that could not be listed in `rc`
  // (the names are then none): Replaces must not pass over files unseen.
  [[nodiscard]] std::vector<std::string> OldFiles(std::string_view maskPath, int16_t& rc);
  std::vector<std::string> ReplaceFiles(const tFileArea& area, std::string_view dir,
                                        const std::vector<std::string>& names);
  // Writes the file's entry into the "files.bbs" of its directory. The
  // description's lines are separated by CR LF. The entries of the replaced
  // files (names in that directory; the file itself keeps its entry's place)
  // leave the list in the same rewrite, and their lines leave "files.lng".
  // 0, or the code of the step that failed (logged): the list is then as it
  // was, without the entry.
  int16_t AddFileEntry(std::string_view filePath, std::string_view descText,
                       const std::vector<std::string>& replaced = {});
  // The entries of the named files leave "files.bbs" and "files.lng" of the
  // directory: for files that went without a new one taking their place.
  // 0, or the code of the failure to rewrite "files.bbs" (logged), which
  // leaves both lists as they were.
  int16_t DropFileEntries(std::string_view dir, const std::vector<std::string>& names);
  // Records the long name in "files.lng" of the area and in LONGNAMELST. A
  // file stored under a long name already has no line in "files.lng" (its
  // name there is one of 8.3 characters), only the line of LONGNAMELST.
  // 0, or the code of the failure to write "files.lng" (logged), which
  // leaves it as it was and LONGNAMELST without the line.
  int16_t SetLongName(std::string_view areaDir, std::string_view fileName,
                      std::string_view longName);
  // Records in LONGNAMELST the 8.3 name that a file stored under its long
  // name was announced with (Lfile or Fullname beside File).
  void RecordShortName(std::string_view areaDir, std::string_view shortName,
                       std::string_view longName);

 private:
  struct tListCache;
  [[nodiscard]] tListCache* FreshList(std::string_view dir, int16_t& rc);
  void DropLongNames(std::string_view dir, const std::vector<std::string>& upperNames);
  [[nodiscard]] std::optional<std::string> KeepInArchive(const tFileArea& area,
                                                         const std::string& source,
                                                         const std::string& name);
  tPlatform& platform_;
  tLog& log_;
  const tConfig& config_;
  std::map<std::string, std::unique_ptr<tListCache>> lists_;  // by host directory
  // The directory of the last entry as it was spelt, and its list: most
  // entries go where the one before went.
  std::string lastDir_;
  tListCache* lastList_ = nullptr;
};

// Whether the name is that of a list the area store writes into an area's
// directory ("files.bbs", "files.lng" and the files that replace them).
[[nodiscard]] bool IsAreaListName(std::string_view name);

// The file's name as its "files.bbs" entry starts: an 8.3 name in upper
// case; a long name as given, between double quotes when it holds a blank,
// as the BBS programs that read long names expect.
[[nodiscard]] std::string FilesBbsName(std::string_view fileName);
// The name an entry's line starts with: a name between double quotes with
// its quotes, else the text before the first blank or tab.
[[nodiscard]] std::string_view EntryName(std::string_view line);

// The description of the file from "files.bbs", lines ended by CR LF; empty
// when there is none. `ldescChar` is the lead character of continuation lines.
[[nodiscard]] std::string ReadFileEntry(tPlatform& platform, tLog& log, std::string_view filePath,
                                        char ldescChar = ' ');

// The "files.bbs" of one directory read once, for the descriptions of many
// of its files (NEWFILESHATCH): each lookup answers as ReadFileEntry does,
// without reading the list again.
class tFileEntries {
 public:
  tFileEntries(tPlatform& platform, tLog& log, std::string_view dir, char ldescChar = ' ');
  // The description of the named file of the directory, as ReadFileEntry.
  [[nodiscard]] std::string Find(std::string_view fileName) const;
  // The line of "files.bbs" that the file's entry begins on, found as Find
  // finds it; kNoEntry when the list has none: the order of the list.
  static constexpr size_t kNoEntry = SIZE_MAX;
  [[nodiscard]] size_t EntryLine(std::string_view fileName) const;

 private:
  std::vector<std::string> lines_;
  // The first line of each name as an entry gives it, in upper case.
  std::unordered_map<std::string, size_t> byName_;
  // The first line of each leading word (up to a blank or tab), in upper
  // case and in order, for an 8.3 name that finds the first line it begins.
  std::map<std::string, size_t> byWord_;
  char ldescChar_;
};

// Whether a "files.bbs" line continues the entry above it: it starts with
// the lead character of continuation lines (a blank or LDESCCHAR), as the
// entries written here do whatever DESCPOS is, or with a mark that no file
// name begins with and a blank ("| more"); the lead alone is an empty line
// of the description. A name of one character with its description ("A
// text") is the first line of an entry.
[[nodiscard]] bool IsContinuationLine(std::string_view line, char ldescChar);

}  // namespace kv

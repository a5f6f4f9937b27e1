// The files of the file areas: moving replaced files away, the "files.bbs"
// description lists, "files.lng" and the long-name list.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/platform.h"
#include "run/log.h"

namespace kv {

// Per run: keeps what it learnt about each area's "files.bbs" so that placing
// a file costs the same however long the list is.
class tAreaStore {
 public:
  tAreaStore(tPlatform& platform, tLog& log, const tConfig& config);
  ~tAreaStore();

  // Moves the files matching the path (a name or a mask in the area's
  // directory) to the area's MoveTo directory, or deletes them.
  void ReplaceOldFiles(const tFileArea& area, std::string_view maskPath);
  // Writes the file's entry into the "files.bbs" of its directory. The
  // description's lines are separated by CR LF.
  void AddFileEntry(std::string_view filePath, std::string_view descText);
  // Records the long name in "files.lng" of the area and in LONGNAMELST.
  void SetLongName(std::string_view areaDir, std::string_view fileName, std::string_view longName);

 private:
  struct tListCache;
  tPlatform& platform_;
  tLog& log_;
  const tConfig& config_;
  std::map<std::string, std::unique_ptr<tListCache>> lists_;  // by host directory
};

// The description of the file from "files.bbs", lines ended by CR LF; empty
// when there is none. `ldescChar` is the lead character of continuation lines.
[[nodiscard]] std::string ReadFileEntry(tPlatform& platform, tLog& log, std::string_view filePath,
                                        char ldescChar = ' ');

// Whether a "files.bbs" line continues the entry above it: its second
// character is a blank, or it starts with the lead character of continuation
// lines (a blank or LDESCCHAR), as the entries written here do when DESCPOS
// puts the text right behind the lead; the lead alone is an empty line of
// the description.
[[nodiscard]] bool IsContinuationLine(std::string_view line, char ldescChar);

}  // namespace kv

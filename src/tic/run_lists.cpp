#include "tic/run_lists.h"

#include <memory>
#include <optional>

#include "platform/dos_path.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kListNameMax = 40;
// A file is announced under its whole name, long names too.
constexpr size_t kFileNameMax = 255;

// Size and date of a file as the announcements show them; 0 and an all-zero
// date when it is not there.
void StampOf(tPlatform& platform, std::string_view path, const std::optional<tFileInfo>& placed,
             tNewFile& file) {
  std::optional<tFileInfo> info = placed ? placed : platform.Stat(path);
  if (!info || info->IsDir) return;
  file.Size = info->Size;
  file.Date = platform.ToLocal(info->MTime);
  // File stamps have a two-second resolution.
  file.Date.Sec = static_cast<uint16_t>(file.Date.Sec & ~1u);
  file.Date.Sec100 = 0;
  file.Date.DayOfWeek = 0;
}

// Opens a list file at its end, or creates it when it cannot be opened. An
// existing file is never truncated, so the create attempt must find it absent.
int16_t OpenListFile(tPlatform& platform, std::string_view name, std::unique_ptr<tFile>& file,
                     int16_t& createRc) {
  int16_t openRc = platform.Open(name, omReadWrite, file);
  if (openRc == kErrOk) {
    openRc = file->SeekEnd();
    if (openRc == kErrOk) return kErrOk;
    (void)file->Close();
    file.reset();
  }
  createRc = platform.Open(name, omCreateNew, file);
  return openRc;
}

// Appends the lines to the list file; a file that cannot be opened is
// reported with both attempts' codes when `detailed`, else by name only.
// False when the lines are not all in the file.
bool AppendList(tPlatform& platform, tLog& log, std::string_view name,
                const std::vector<std::string>& lines, bool detailed,
                const tBeforeListAppend& beforeAppend) {
  std::unique_ptr<tFile> file;
  int16_t createRc = kErrOk;
  const int16_t openRc = OpenListFile(platform, name, file, createRc);
  if (openRc != kErrOk && createRc != kErrOk) {
    const std::string shown(name);
    if (detailed) {
      log.Write(1, "Couldn't open " + shown + ": Error " + IntToStr(openRc) + ", " +
                       IntToStr(createRc) + "!");
    } else {
      log.Write(1, "Couldn't open \"" + shown + "\"!");
    }
    return false;
  }
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  uint64_t size = 0;
  if (beforeAppend && file->Size(size) == kErrOk) beforeAppend(std::string(name), size);
  bool written = file->Write(text) == kErrOk;
  if (!written) log.Write(1, "Error writing " + std::string(name) + "!");
  if (file->Close() != kErrOk) {
    log.Write(1, "Couldn't close " + std::string(name) + "!");
    written = false;
  }
  return written;
}

}  // namespace

void tRunLists::AddNewFile(tPlatform& platform, const tFileArea& area, std::string_view tag,
                           std::string_view name, std::string_view desc, const tAddress& sender,
                           const std::optional<tFileInfo>& placed) {
  const std::string key = Cut(UpperCase(tag), kListNameMax);
  auto [it, added] = newFileIndex_.try_emplace(key, newFiles_.size());
  if (added) {
    tNewFileArea entry;
    entry.Area = key;
    entry.Announce = area.Announce;
    newFiles_.push_back(std::move(entry));
  }
  tNewFile file;
  file.Name = Cut(name, kFileNameMax);
  file.Desc = std::string(desc);
  file.Sender = sender;
  // A passthrough file lies in PASSTHROUGH, so this usually finds nothing.
  StampOf(platform, JoinPath(area.Path, name), placed, file);
  newFiles_[it->second].Files.push_back(std::move(file));
}

void tRunLists::AddTossedArea(std::string_view name, std::string_view bbsArea) {
  std::string kept = Cut(name, kListNameMax);
  if (!tossedNames_.insert(kept).second) return;
  tossed_.push_back({std::move(kept), Cut(bbsArea, kListNameMax)});
}

void tRunLists::AddNewArea(std::string_view name) {
  std::string kept = Cut(name, kListNameMax);
  for (const std::string& known : newAreas_) {
    if (known == kept) return;
  }
  newAreas_.push_back(std::move(kept));
}

bool tRunLists::WriteRunLists(tPlatform& platform, tLog& log, const tConfig& config,
                              const tBeforeListAppend& beforeAppend) {
  bool written = true;
  if (!tossed_.empty()) {
    std::vector<std::string> names;
    std::vector<std::string> bbsNames;
    for (const tTossedArea& area : tossed_) {
      names.push_back(area.Area);
      bbsNames.push_back(area.BBSArea.empty() ? area.Area : area.BBSArea);
    }
    written = AppendList(platform, log, config.AreasLog, names, true, beforeAppend) && written;
    written = AppendList(platform, log, config.BBSAreaLog, bbsNames, true, beforeAppend) && written;
  }
  if (!newAreas_.empty()) {
    platform.ConsoleWrite("writing newareas.kv\n");
    written =
        AppendList(platform, log, config.NewAreasLst, newAreas_, false, beforeAppend) && written;
  }
  return written;
}

}  // namespace kv

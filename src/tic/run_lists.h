// What a toss collects while it runs: the received files per area (for the
// announcements), the areas that received files and the areas it created.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

struct tNewFile {
  std::string Name;   // up to 40
  std::string Desc;   // lines separated by CR LF; empty = none
  uint64_t Size = 0;  // bytes; files of 2 GiB and more are common
  tDateTime Date;     // all 0 when the file could not be opened
  tAddress Sender;
};

struct tNewFileArea {
  std::string Area;  // up to 40, upper case
  tGroupSet Announce;
  std::vector<tNewFile> Files;
};

struct tTossedArea {
  std::string Area;
  std::string BBSArea;
};

// Hears of each list file before lines are appended to it, with its size.
using tBeforeListAppend = std::function<void(const std::string& path, uint64_t size)>;

class tRunLists;

// Where the toss's announcements are kept before its journal goes, so that a
// run killed while it writes them leaves them either in the journal (as its
// accepted files) or kept here, never in neither and never in both.
class tAnnouncementKeeper {
 public:
  virtual ~tAnnouncementKeeper() = default;
  // Whether the announcements a run kept under `token` are all kept.
  [[nodiscard]] virtual bool Holds(std::string_view token) = 0;
  // Keeps the announcements of the lists' new files under `token`, all of
  // them or none; false for none.
  [[nodiscard]] virtual bool Keep(const tRunLists& lists, std::string_view token) = 0;
};

class tRunLists {
 public:
  // `area` is the area being processed: its announce groups and its Path.
  // `placed`, when given, is the size and time of the file as placed, which
  // spares looking at it again.
  void AddNewFile(tPlatform& platform, const tFileArea& area, std::string_view tag,
                  std::string_view name, std::string_view desc, const tAddress& sender,
                  const std::optional<tFileInfo>& placed = std::nullopt);
  void AddTossedArea(std::string_view name, std::string_view bbsArea);
  void AddNewArea(std::string_view name);
  // Appends the tossed areas to AREASLOG and BBSAREALOG and the new areas
  // to NEWAREASLST.
  // False when a list could not be written whole.
  [[nodiscard]] bool WriteRunLists(tPlatform& platform, tLog& log, const tConfig& config,
                                   const tBeforeListAppend& beforeAppend = {});

  // The toss that filled the lists came to its end (also one that a signal
  // stopped between two TICs), so what they hold may be announced.
  void SetComplete() { complete_ = true; }
  [[nodiscard]] bool Complete() const { return complete_; }

  // Without a keeper the new files are announced by whoever reads the lists.
  void SetKeeper(tAnnouncementKeeper* keeper) { keeper_ = keeper; }
  [[nodiscard]] tAnnouncementKeeper* Keeper() const { return keeper_; }

  [[nodiscard]] const std::vector<tNewFileArea>& NewFiles() const { return newFiles_; }
  [[nodiscard]] const std::vector<tTossedArea>& TossedAreas() const { return tossed_; }
  [[nodiscard]] const std::vector<std::string>& NewAreas() const { return newAreas_; }

 private:
  std::vector<tNewFileArea> newFiles_;
  std::map<std::string, size_t> newFileIndex_;  // upper-case tag -> index
  std::vector<tTossedArea> tossed_;
  std::set<std::string> tossedNames_;
  std::vector<std::string> newAreas_;
  bool complete_ = false;
  tAnnouncementKeeper* keeper_ = nullptr;
};

}  // namespace kv

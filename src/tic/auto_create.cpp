#include "tic/auto_create.h"

#include <vector>

#include "config/config_file.h"
#include "config/keywords.h"
#include "config/read_config.h"
#include "config/uplink_requests.h"
#include "platform/dos_path.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr size_t kDirLevelMax = 8;
constexpr std::string_view kTemplatePrefix = "AUTOCREATE:";

// The tag as directory levels, separated by `sep`, before shortening.
std::string TagLevels(std::string_view tag, char sep, bool splitDirs) {
  std::string dir = LowerCase(tag);
  for (char& c : dir) {
    if (splitDirs && (c == ' ' || c == '.' || c == '_' || c == '/' || c == '-')) {
      c = sep;
    } else if (!splitDirs && c == ' ') {
      c = '_';
    }
  }
  return dir;
}

// Cuts every level to eight characters: a longer run goes on in a new level.
std::string ShortLevels(std::string_view rest, char sep) {
  std::string dir;
  while (rest.size() > kDirLevelMax) {
    size_t at = rest.substr(0, kDirLevelMax).find_first_of("\\/");
    if (at != std::string_view::npos) {
      dir += rest.substr(0, at + 1);
      rest.remove_prefix(at + 1);
    } else {
      dir += rest.substr(0, kDirLevelMax);
      dir += sep;
      rest.remove_prefix(kDirLevelMax);
    }
  }
  dir += rest;
  return dir;
}

// A tag comes from a link: keep only levels that name a directory below the
// template's, whatever separators, dots or drive letters it holds.
std::string SafeLevels(std::string_view dir, char sep) {
  std::string safe;
  size_t start = 0;
  while (start <= dir.size()) {
    size_t end = dir.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = dir.size();
    std::string level(dir.substr(start, end - start));
    for (char& c : level) {
      if (c == ':' || c == '\0') c = '_';
    }
    if (!level.empty() && level.find_first_not_of('.') != std::string::npos) {
      if (!safe.empty()) safe += sep;
      safe += level;
    }
    start = end + 1;
  }
  return safe.empty() ? "_" : safe;
}

// An "Area" line after the link's ADDR line in the USER section.
void AddUserAreaLine(tConfigFile& file, const tAreaLink& link, const std::string& areaName) {
  if (!SeekLinkBlock(file, link.User->Addr)) return;
  std::string flags = std::string(link.Receive ? "R" : "") + (link.Send ? "S" : "");
  file.InsertCurrent(UserKeyword("AREA").Written, areaName + ", " + flags);
}

// The area's block at the end of FILEAREAS, as the keyword table writes it.
void AppendAreaLines(tConfigFile& file, const tFileArea& area) {
  file.FirstEntry("FILEAREAS");
  while (file.NextEntry()) {
  }
  for (const auto& [key, value] : AreaEntries(area)) file.AppendCurrent(key, value);
  file.AppendCurrent(";", "");
}

}  // namespace

bool IsAutoCreateTemplate(std::string_view name) { return StartsWithNoCase(name, kTemplatePrefix); }

std::string AutoAreaPath(std::string_view templatePath, std::string_view tag, bool splitDirs,
                         bool longDirNames) {
  char sep = PathSepFor(templatePath);
  std::string levels = TagLevels(tag, sep, splitDirs);
  if (!longDirNames) levels = ShortLevels(levels, sep);
  std::string dir = SafeLevels(levels, sep);
  return Cut(templatePath.empty() ? dir : JoinPath(templatePath, dir), 150);
}

void AutoCreateArea(tRun& run, tTic& tic, tUser& sender, tRunLists& lists) {
  tConfig& config = *run.Config;
  std::string templateName = std::string(kTemplatePrefix) + IntToStr(sender.AutoCreate);
  const tFileArea* tmpl = nullptr;
  for (const tFileArea& area : config.FileAreas) {
    if (UpperCase(area.Area) == templateName) {
      tmpl = &area;
      break;
    }
  }
  if (tmpl == nullptr) {
    run.Log.Write(1, "No AutoCreate defaults for group " + IntToStr(sender.AutoCreate) + " found!");
    tic.Reason = 3;
    return;
  }

  const std::string tag = Cut(tic.Area, 40);
  std::string path = AutoAreaPath(tmpl->Path, tag, config.SplitDirs, config.LongDirNames);
  // The configuration keeps a value of up to kCfgValueMax characters: a
  // longer path would come back cut on the next run, and the area's files
  // would go to another directory from then on.
  if (DirValue(path).size() > kCfgValueMax) {
    run.Log.Write(1, "Directory \"" + path + "\" of the new area " + tag + " is longer than " +
                         IntToStr(static_cast<int64_t>(kCfgValueMax)) +
                         " characters, which the configuration cannot keep: area not created");
    tic.Reason = 3;
    return;
  }
  tFileArea& area = config.FileAreas.emplace_back(*tmpl);
  area.Area = tag;
  if (!tic.AreaDesc.empty()) area.Desc = tic.AreaDesc;
  area.LastHatch = static_cast<uint32_t>(DateTimeToUnix(GetDateTime(run.Platform)));
  area.Path = std::move(path);
  // A directory that is there already (left by an area once removed, or
  // made by the sysop beforehand) serves the new area as it is.
  if (DirExists(run.Platform, area.Path)) {
    run.Log.Write(
        4, "Directory \"" + area.Path + "\" of the new area " + area.Area + " is there already");
  } else if (!MakeDirs(run.Platform, area.Path)) {
    run.Log.Write(1, "Couldn't create directory \"" + area.Path + "\"!");
  } else {
    run.Log.Write(3, "Created directory \"" + area.Path + "\"");
  }
  area.Links.push_back({&sender, sender.Receives, true});
  // Links that asked FileFix for the tag, which went on to an uplink.
  tUplinkRequests requests(run.Platform, UplinkRequestsFile(config));
  const bool requested = ConnectRequesters(requests, run.Log, config, area);

  for (const tAreaLink& link : area.Links) AddUserAreaLine(run.CfgFile, link, area.Area);
  AppendAreaLines(run.CfgFile, area);
  WriteBackConfig(run);
  // Only once the links' Area lines are in the file.
  if (requested) SaveUplinkRequests(requests, run.Log);
  run.Log.Write(2, "autocreated area \"" + area.Area + "\"");
  lists.AddNewArea(area.Area);
}

}  // namespace kv

// The FILEAREAS section: one file area per AREA block.
#include <optional>
#include <string>
#include <unordered_map>

#include "config/config_reader.h"
#include "util/strings.h"

namespace kv {
namespace {

const std::vector<tFlagWord> kAreaFlagWords = {
    {"PASSTHROUGH", kAreaPassthrough}, {"PT", kAreaPassthrough},
    {"DUPE", kAreaDupe},               {"DUPECHECK", kAreaDupe},
    {"CRC", kAreaCrc},                 {"TOUCH", kAreaTouch},
    {"MANDATORY", kAreaMandatory},     {"MAN", kAreaMandatory},
    {"NOPAUSE", kAreaNoPause},         {"NEWFILESHATCH", kAreaNewFilesHatch},
    {"NEW", kAreaNewFilesHatch},       {"HATCH", kAreaNewFilesHatch},
    {"COSTSHARING", kAreaCostSharing}, {"CS", kAreaCostSharing},
    {"HIDDEN", kAreaHidden},           {"HID", kAreaHidden},
    {"REMOTECHANGE", kAreaRemoteChange}, {"REMOTE", kAreaRemoteChange},
    {"REM", kAreaRemoteChange},
};

class tAreaReader {
 public:
  tAreaReader(tConfigReader& reader, tFileArea& area) : r_(reader), area_(area) {}
  void Handle(const std::string& key, const std::string& value);

 private:
  // A number setting; logs `what` and gives 0 when the value is no number,
  // or one beyond the setting's field.
  int64_t Number(const std::string& key, const std::string& value, std::string_view what) {
    return r_.EntryNumber(key, value, Illegal(what, value));
  }
  std::string Illegal(std::string_view what, std::string_view value) const {
    return "Illegal " + std::string(what) + " \"" + std::string(value) + "\" for Area \"" +
           area_.Area + "\"";
  }
  std::string ForArea() const { return "\" for area \"" + area_.Area + "\""; }
  void CheckPath(std::string_view path, std::string_view kind, std::string_view key);
  void AddAnnounce(const std::string& value);
  // [ANNOUNCEGROUPS] is read before the areas.
  bool HasAnnounceGroup(int64_t number) const {
    for (const tAnnounceGroup& group : r_.Config.AnnounceGroups) {
      if (group.Number == number) return true;
    }
    return false;
  }
  void AddFlags(const std::string& value);

  tConfigReader& r_;
  tFileArea& area_;
};

void tAreaReader::CheckPath(std::string_view path, std::string_view kind, std::string_view key) {
  std::string quoted = "\"" + std::string(path) + "\"";
  std::string area = " area \"" + area_.Area + "\"";
  r_.CheckDir(path, r_.File.EntryLine(),
              "created " + std::string(kind) + "directory " + quoted + " for" + area,
              std::string(kind) + "directory " + quoted + " of" + area + " does not exist!",
              std::string(key) + " of" + area + " in [FILEAREAS]");
}

void tAreaReader::AddAnnounce(const std::string& value) {
  for (const std::string& element : CommaList(value)) {
    std::optional<int64_t> group = StrToNum(element);
    if (!group) {
      r_.Error("Invalid Announcegroup \"" + element + ForArea(),
               "ANNOUNCE takes announce group numbers separated by commas");
      continue;
    }
    if (!r_.InRange("ANNOUNCE", element, *group, r_.File.EntryLine(), "the group is skipped")) {
      continue;
    }
    if (r_.Checking && !HasAnnounceGroup(*group)) {
      r_.Error("Announce group " + IntToStr(*group) + " of area \"" + area_.Area +
                   "\" does not exist!",
               "add GROUP=" + IntToStr(*group) +
                   ",<name> to [ANNOUNCEGROUPS] or correct the number; files of this area "
                   "are not announced there");
    }
    area_.Announce.set(static_cast<uint8_t>(*group));
  }
  r_.Echo("AnnounceGroups: " + GroupSetText(area_.Announce));
}

void tAreaReader::AddFlags(const std::string& value) {
  for (const std::string& element : CommaList(value)) {
    std::string word = ListWord(element);
    uint32_t bit = LookupFlag(kAreaFlagWords, word);
    if (bit == 0) {
      r_.Error("Invalid flag \"" + word + ForArea(),
               "the flags of an area are PASSTHROUGH, DUPE, CRC, TOUCH, MANDATORY, NOPAUSE, "
               "NEWFILESHATCH, COSTSHARING, HIDDEN, REMOTECHANGE");
      continue;
    }
    area_.Flags |= bit;
  }
}

void tAreaReader::Handle(const std::string& key, const std::string& value) {
  std::string upper = UpperCase(key);
  if (upper == "ADDR") {
    r_.CheckAddress(value);
    area_.Addr = ParseAddress(UpperCase(value));
    r_.Echo("Addr: " + FormatAddress(area_.Addr));
  } else if (upper == "LEVEL") {
    area_.Level = static_cast<int32_t>(Number(upper, value, "level"));
    r_.Echo("Level: " + IntToStr(area_.Level));
  } else if (upper == "GROUP") {
    area_.Group = static_cast<uint8_t>(Number(upper, value, "group"));
    r_.Echo("Group: " + IntToStr(area_.Group));
  } else if (upper == "COSTPERMB") {
    area_.CostPerMB = static_cast<int32_t>(Number(upper, value, "cost"));
    r_.Echo("CostPerMB: " + IntToStr(area_.CostPerMB));
  } else if (upper == "LASTHATCH") {
    std::optional<uint32_t> time = HexToNum(value);
    if (!time) {
      r_.Error(
          Illegal("LastHatch time", value),
          "LASTHATCH takes hexadecimal digits; NEWFILESHATCH keeps it, LASTHATCH=0 starts anew");
    }
    area_.LastHatch = time.value_or(0);
    r_.Echo("LastHatch: " + IntToStr(area_.LastHatch));
  } else if (upper == "DESC") {
    area_.Desc = Cut(value, 80);
    r_.Echo("Desc: " + area_.Desc);
  } else if (upper == "BBSAREA") {
    area_.BBSArea = Cut(value, 40);
    r_.Echo("BBSArea: " + area_.BBSArea);
  } else if (upper == "PATH") {
    area_.Path = Cut(r_.Expand(value), 150);
    if (!area_.Path.empty()) CheckPath(area_.Path, "", "PATH");
    r_.Echo("Path: " + area_.Path);
  } else if (upper == "MOVETO") {
    area_.MoveTo = Cut(r_.Expand(value), 150);
    if (!area_.MoveTo.empty()) CheckPath(area_.MoveTo, "oldfiles-", "MOVETO");
    r_.Echo("MoveTo: " + area_.MoveTo);
  } else if (upper == "REPLACEEXT") {
    area_.ReplaceExt = Cut(value, 10);
    r_.Echo("ReplaceExt: " + area_.ReplaceExt);
  } else if (upper == "EXEC") {
    // Raw: the command's own "%" placeholders are no environment references.
    area_.Exec = Cut(value, 80);
    r_.Echo("Exec: " + area_.Exec);
  } else if (upper == "ANNOUNCE") {
    AddAnnounce(value);
  } else if (upper == "FLAGS") {
    AddFlags(value);
  } else {
    r_.UnknownKeyword("FILEAREAS", key, value);
  }
}

}  // namespace

bool ReadFileAreas(tConfigReader& reader) {
  std::list<tFileArea>& areas = reader.Config.FileAreas;
  std::optional<tAreaReader> areaReader;
  // Upper-case tag -> the line of its first area; filled only while checking.
  std::unordered_map<std::string, size_t> tags;
  size_t count = WalkBlocks(
      reader, "FILEAREAS", "AREA",
      [&](const std::string& value) {
        tFileArea& area = areas.emplace_back();
        area.Area = Cut(value, 40);
        reader.Echo("Area \"" + area.Area + "\"");
        // A lookup by tag takes the first area that has it, so a second
        // area of the same tag never receives a file or a link.
        const size_t line = reader.File.EntryLine();
        if (reader.Checking) {
          auto [first, isNew] = tags.emplace(UpperCase(area.Area), line);
          if (!isNew) {
            reader.Report(2,
                          "Duplicate area tag " + Quoted(area.Area) + " (only the first is used)",
                          "the first area of this tag stands at line " +
                              IntToStr(static_cast<int64_t>(first->second)) +
                              ": rename or remove one of the two");
          }
        }
        areaReader.emplace(reader, area);
      },
      [&](const std::string& key, const std::string& value) { areaReader->Handle(key, value); });
  if (count == 0) {
    return FailNoBlocks(reader, "FILEAREAS", "AREA", "No FileAreas defined",
                        "an area (AREA=<tag> and its PATH=<directory>)");
  }
  reader.Pause();
  return true;
}

}  // namespace kv

// The block sections besides FILEAREAS and USER: ANNOUNCEGROUPS and UPLINKS.
#include "config/config_reader.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// "name,address" of FROM and TO; without a comma the name is empty.
void ReadNamedAddress(tConfigReader& reader, const std::string& value, std::string& name,
                      tAddress& addr) {
  auto [namePart, addrPart] = SplitPair(value);
  reader.CheckAddress(addrPart);
  name = Cut(namePart, 30);
  addr = ParseAddress(addrPart);
}

void HandleAnnounceKey(tConfigReader& reader, tAnnounceGroup& group, const std::string& key,
                       const std::string& value) {
  std::string upper = UpperCase(key);
  std::string expanded = reader.Expand(value);
  if (upper == "FROM") {
    ReadNamedAddress(reader, expanded, group.FromName, group.From);
    reader.Echo("From: " + group.FromName + " (" + FormatAddress(group.From) + ")");
  } else if (upper == "TO") {
    ReadNamedAddress(reader, expanded, group.ToName, group.To);
    reader.Echo("To: " + group.ToName + " (" + FormatAddress(group.To) + ")");
  } else if (upper == "AREA") {
    group.Area = Cut(expanded, 150);
    reader.Echo("Area: " + group.Area);
  } else if (upper == "SUBJ") {
    group.Subj = Cut(expanded, 72);
    reader.Echo("Subj: " + group.Subj);
  } else if (upper == "TYPE") {
    std::string type = UpperCase(expanded);
    if (type == "ECHOMAIL") {
      group.Type = atEchomail;
    } else if (type == "NETMAIL") {
      group.Type = atNetmail;
    } else {
      reader.Error("Invalid announcegroup-type: \"" + expanded + "\"!",
                   "TYPE takes ECHOMAIL or NETMAIL");
    }
    reader.Echo(std::string("Type: ") + (group.Type == atNetmail ? "NetMail" : "EchoMail"));
  } else {
    reader.UnknownKeyword("ANNOUNCEGROUPS", key, value);
  }
}

// FileFix finds the tags an uplink offers in its list: without the file no
// request goes to the uplink for a tag of it.
void CheckAreaList(tConfigReader& reader, const tUplink& uplink) {
  if (uplink.AreaList.empty() || FileExists(reader.Platform, uplink.AreaList)) return;
  const bool there = PathExists(reader.Platform, uplink.AreaList);
  reader.Error("AreaList " + Quoted(uplink.AreaList) + " of uplink " + Quoted(uplink.Name) +
                   (there ? " cannot be read!" : " does not exist!"),
               "AREALIST of this uplink in [UPLINKS] names it: put the uplink's list of areas "
               "there (a tag at the start of each line) or correct the path");
}

void HandleUplinkKey(tConfigReader& reader, tUplink& uplink, const std::string& key,
                     const std::string& value) {
  std::string upper = UpperCase(key);
  if (upper == "CONFMGR") {
    uplink.ConfMgr = Cut(value, 20);
    reader.Echo("ConfMgr: " + uplink.ConfMgr);
  } else if (upper == "GROUP") {
    std::optional<int64_t> group = StrToNum(value);
    if (!group) {
      reader.Error("Illegal Group: \"" + value + "\"", NumberAdvice("GROUP"));
    } else if (reader.InRange(key, value, *group, reader.File.EntryLine(),
                              "the group stays " + IntToStr(uplink.Group))) {
      uplink.Group = static_cast<uint8_t>(*group);
    }
    reader.Echo("Group: " + IntToStr(uplink.Group));
  } else if (upper == "LEVEL") {
    std::optional<int64_t> level = StrToNum(value);
    if (!level) {
      reader.Error("Illegal Level: \"" + value + "\"", NumberAdvice("LEVEL"));
    } else if (!reader.InRange(key, value, *level, reader.File.EntryLine(), "0 is taken")) {
      level = 0;
    }
    uplink.Level = static_cast<int32_t>(level.value_or(0));
    reader.Echo("Level: " + IntToStr(uplink.Level));
  } else if (upper == "ADDR") {
    reader.CheckAddress(value);
    uplink.Addr = ParseAddress(value);
    reader.Echo("Addr: " + FormatAddress(uplink.Addr));
  } else if (upper == "PWD") {
    uplink.Pwd = Cut(value, 20);
    reader.Echo("Pwd: " + MaskPassword(uplink.Pwd));
  } else if (upper == "AREALIST") {
    uplink.AreaList = Cut(reader.Expand(value), 150);
    if (reader.Checking) CheckAreaList(reader, uplink);
    reader.Echo("AreaList: " + uplink.AreaList);
  } else if (upper == "UNCONDITIONAL") {
    std::string on = UpperCase(value);
    uplink.Unconditional = on == "TRUE" || on == "ON" || on.find('Y') != std::string::npos;
    reader.Echo("Unconditional: " + std::string(BoolText(uplink.Unconditional)));
  } else {
    reader.Error("Unknown or out of sequence keyword: " + key, UnknownKeyAdvice("UPLINKS", key));
  }
}

}  // namespace

bool ReadAnnounceGroups(tConfigReader& reader) {
  std::list<tAnnounceGroup>& groups = reader.Config.AnnounceGroups;
  size_t count = WalkBlocks(
      reader, "ANNOUNCEGROUPS", "GROUP",
      [&](const std::string& value) {
        tAnnounceGroup& group = groups.emplace_back();
        auto [number, name] = SplitPair(reader.Expand(value));
        const int64_t n = NumOrZero(number);
        group.Number = reader.InRange("GROUP", number, n, reader.File.EntryLine(), "0 is taken")
                           ? static_cast<uint8_t>(n)
                           : 0;
        group.Name = Cut(name, 40);
        reader.Echo("AnnounceGroup " + IntToStr(group.Number) + "(" + group.Name + ")");
      },
      [&](const std::string& key, const std::string& value) {
        HandleAnnounceKey(reader, groups.back(), key, value);
      });
  if (count > 0) reader.Pause();
  return true;
}

bool ReadUplinks(tConfigReader& reader) {
  std::list<tUplink>& uplinks = reader.Config.Uplinks;
  size_t count = WalkBlocks(
      reader, "UPLINKS", "UPLINK",
      [&](const std::string& value) {
        uplinks.emplace_back().Name = Cut(value, 40);
        reader.Echo("UpLink \"" + uplinks.back().Name + "\"");
      },
      [&](const std::string& key, const std::string& value) {
        HandleUplinkKey(reader, uplinks.back(), key, value);
      });
  if (count > 0) reader.Pause();
  return true;
}

}  // namespace kv

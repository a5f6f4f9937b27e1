// The one-line table sections and the named lists: ADDRESSES, DOMAINS,
// PACKER, UNPACKER, GROUPS, ARCNAMES and MGRNAMES.
#include <functional>
#include <optional>

#include "config/config_reader.h"
#include "util/strings.h"

namespace kv {
namespace {

// Calls `handle` with key and value of every non-comment entry of the section;
// false when the section has none.
bool ForEachEntry(tConfigFile& file, std::string_view section,
                  const std::function<void(const std::string&, const std::string&)>& handle) {
  // The do-while below hands over an entry before it asks for the next one, so an empty section
  // has to be turned away first.
  if (file.CountEntries(section) == 0) return false;
  // The cursor of the file stays on the entry while its handler runs. InEntryRange reads key,
  // value and line from that cursor, so a handler must not move it.
  file.FirstEntry(section);
  do {
    handle(file.EntryKey(), file.EntryValue());
  } while (file.NextEntry());
  // This says only that entries were there, not that a handler accepted one: refused lines count
  // too.
  return true;
}

// True when the table has room; logs once when it is full.
template <typename T>
bool HasRoom(tConfigReader& reader, const std::vector<T>& table, size_t capacity,
             std::string_view section, bool& warned) {
  // The size is tested before the row is added, so a table holds at most `capacity` rows. The rows
  // read first stay, and later entries are passed over one by one while the walk goes on.
  if (table.size() < capacity) return true;
  // The flag belongs to the calling reader and starts false there, so each section gets its own
  // single message.
  if (!warned) {
    reader.Error("Too many entries in section " + std::string(section) + ", only " +
                     IntToStr(static_cast<int64_t>(capacity)) + " are used",
                 "this line and the ones after it are ignored: remove them");
    warned = true;
  }
  return false;
}

// Whether the number `number` of the entry under the cursor fits the
// range of the entries of `section`; logged about the whole entry when it
// does not.
bool InEntryRange(tConfigReader& reader, std::string_view section, std::string_view number,
                  std::string_view instead) {
  // The range comes from the section's line keyword, while the message is given the key, value and
  // line of the entire entry. The callers store NumOrZero of the same text afterwards, so the
  // number tested is the number kept and their cast to a byte follows a passed check.
  tConfigFile& file = reader.File;
  return reader.InRange(LineKeyword(section), file.EntryKey(), file.EntryValue(), NumOrZero(number),
                        file.EntryLine(), instead);
}

}  // namespace

// The key of an entry is not looked at, so the order of the lines alone sets the order of the
// table.
bool ReadAddresses(tConfigReader& reader) {
  auto& table = reader.Config.Addresses;
  bool warned = false;
  bool any = ForEachEntry(reader.File, "ADDRESSES", [&](const std::string&, const std::string& v) {
    if (!HasRoom(reader, table, kMaxAddresses, "ADDRESSES", warned)) return;
    // The result of the check does not decide anything here: the parsed address is added either
    // way, and the echo shows what was stored.
    reader.CheckAddress(v);
    table.push_back(ParseAddress(v));
    reader.Echo("Addr = " + FormatAddress(table.back()));
  });
  // A run cannot go on without an address. A header such as [ADDRESS] is the start of ADDRESSES,
  // so the failure then names that line instead of giving the general advice.
  if (!any) {
    return FailMissingSection(reader, "ADDRESSES", "No Addresses defined",
                              "add the system's address to [ADDRESSES], e.g. ADDRESS=2:240/500");
  }
  reader.Pause();
  return true;
}

// The section may be absent or empty: the result is true in every case, and a bad zone is logged
// without stopping the run.
bool ReadDomains(tConfigReader& reader) {
  auto& table = reader.Config.Domains;
  bool warned = false;
  bool any = ForEachEntry(reader.File, "DOMAINS", [&](const std::string&, const std::string& v) {
    if (!HasRoom(reader, table, kMaxDomains, "DOMAINS", warned)) return;
    // The split is made at the first comma only, so with DOMAIN=fsxnet,fsxnet,21 the second half
    // is still "fsxnet,21" and needs the second split below.
    auto [name, abbrev] = SplitPair(v);
    uint16_t zone = 0;
    // A third part names the zone of the domain's bare directory.
    if (abbrev.find(',') != std::string::npos) {
      auto [dir, zoneText] = SplitPair(abbrev);
      // The directory is taken over before the zone is judged. An illegal zone therefore costs
      // only the zone: the domain is still added, with zone 0, which is also what an entry of two
      // parts gets.
      abbrev = dir;
      std::optional<int64_t> number = StrToNum(zoneText);
      // The range is tested on the 64-bit number, before the cast to 16 bits could turn a larger
      // one into some other zone.
      if (number && LineKeyword("DOMAINS").Holds(*number)) {
        zone = static_cast<uint16_t>(*number);
      } else {
        reader.Error("Illegal Zone: \"" + zoneText + "\"",
                     "the third part of a DOMAINS entry is the zone whose files are in the "
                     "domain's directory itself, e.g. DOMAIN=fsxnet,fsxnet,21");
      }
    }
    table.push_back({Cut(name, 20), Cut(abbrev, 20), zone});
    reader.Echo("Domain=\"" + table.back().Name + "\" Abbrev=\"" + table.back().Abbrev + "\"" +
                (zone != 0 ? " Zone=" + IntToStr(zone) : std::string()));
  });
  if (any) reader.Pause();
  return true;
}

// Section and table come from the caller, so one function serves several sections of the same
// shape. The capacity and the message about it apply to each call separately.
bool ReadPackers(tConfigReader& reader, std::string_view section, std::vector<tPacker>& table) {
  bool warned = false;
  bool any = ForEachEntry(reader.File, section, [&](const std::string&, const std::string& v) {
    if (!HasRoom(reader, table, kMaxPackers, section, warned)) return;
    auto [number, rest] = SplitPair(v);
    // The second split also stops at its first comma, so commas in the command line stay part of
    // it.
    auto [extension, cmdLine] = SplitPair(rest);
    // One number beyond the field would stand for another archiver.
    if (!InEntryRange(reader, section, number, "the entry is ignored")) return;
    table.push_back({static_cast<uint8_t>(NumOrZero(number)), Cut(extension, 3), Cut(cmdLine, 80)});
  });
  if (any) reader.Pause();
  return true;
}

bool ReadGroups(tConfigReader& reader) {
  auto& table = reader.Config.GroupNames;
  bool warned = false;
  // An absent or empty section ends the run, unlike the optional tables. An entry refused for its
  // number is logged and skipped, and the rest are still read.
  bool any = ForEachEntry(reader.File, "GROUPS", [&](const std::string&, const std::string& v) {
    if (!HasRoom(reader, table, kMaxGroupNames, "GROUPS", warned)) return;
    auto [number, name] = SplitPair(v);
    if (!InEntryRange(reader, "GROUPS", number, "the entry is ignored")) return;
    table.push_back({static_cast<uint8_t>(NumOrZero(number)), Cut(name, 40)});
  });
  if (!any) {
    return FailMissingSection(reader, "GROUPS", "No Groups defined",
                              "add a group to [GROUPS], e.g. GROUP=1,Files");
  }
  reader.Pause();
  return true;
}

bool ReadArcNames(tConfigReader& reader) {
  auto& table = reader.Config.ArcNames;
  bool warned = false;
  bool any = ForEachEntry(reader.File, "ARCNAMES", [&](const std::string& k, const std::string& v) {
    // Lines with another key are passed over before the room check, so they neither use up a row
    // nor set off the message about a full table.
    if (UpperCase(k) != "ARCNAME") return;
    if (!HasRoom(reader, table, kMaxArcNames, "ARCNAMES", warned)) return;
    // Expansion comes before the split, so the mask and the number are both taken from the
    // expanded text.
    auto [mask, number] = SplitPair(reader.Expand(v));
    if (!InEntryRange(reader, "ARCNAMES", number, "the entry is ignored")) return;
    table.push_back({Cut(mask, 20), static_cast<uint8_t>(NumOrZero(number))});
    reader.Echo("ArcName: \"" + table.back().Mask + "," + IntToStr(table.back().Unpacker) + "\"");
  });
  if (any) reader.Pause();
  return true;
}

bool ReadMgrNames(tConfigReader& reader) {
  auto& table = reader.Config.MgrNames;
  bool warned = false;
  bool any = ForEachEntry(reader.File, "MGRNAMES", [&](const std::string& k, const std::string& v) {
    if (UpperCase(k) != "MGRNAME") return;
    if (!HasRoom(reader, table, kMaxMgrNames, "MGRNAMES", warned)) return;
    table.push_back(Cut(reader.Expand(v), 20));
    reader.Echo("MgrName: \"" + table.back() + "\"");
  });
  // The table is tested, not the walk's result, because a section may hold entries of which none
  // is an MGRNAME.
  if (table.empty()) {
    constexpr std::string_view kAdvice = "add MGRNAME=<name> to [MGRNAMES], e.g. MGRNAME=FileFix";
    // With entries present the section itself was found, so looking for a misspelt header would
    // mislead. Only a section without entries goes through FailMissingSection.
    if (any) return reader.Fail("No MgrNames defined", kAdvice);
    return FailMissingSection(reader, "MGRNAMES", "No MgrNames defined", kAdvice);
  }
  if (any) reader.Pause();
  return true;
}

}  // namespace kv

// The FILEAREAS section: one file area per AREA block.
#include <optional>
#include <string>
#include <unordered_map>

#include "config/config_reader.h"
#include "util/strings.h"

namespace kv {
namespace {

// Reads the entries of one area's block; each function reads one keyword.
class tAreaReader {
 public:
  // Both references must outlive the reader. The area needs its tag before the first entry is
  // handled, since the messages built here quote it.
  tAreaReader(tConfigReader& reader, tFileArea& area) : r_(reader), area_(area) {}
  void Handle(const std::string& key, const std::string& value);

  void Addr(const tKeyword&, const std::string& value) {
    // Checked on the text as written, before parsing: the check only reports, and ParseAddress
    // then takes what it can from a bad value.
    r_.CheckAddress(value);
    area_.Addr = ParseAddress(UpperCase(value));
    r_.Echo("Addr: " + FormatAddress(area_.Addr));
  }
  void Level(const tKeyword& word, const std::string& value) {
    // A value that is no number or lies outside the row's range arrives here as 0, with the error
    // already logged, so the cast never cuts a number short. That holds while the range in the
    // table matches the field's type.
    area_.Level = static_cast<int32_t>(Number(word, value, "level"));
    r_.Echo("Level: " + IntToStr(area_.Level));
  }
  void Group(const tKeyword& word, const std::string& value) {
    // The row allows 0 to 255, which is what a uint8_t holds: GROUP=300 is logged and stored as 0,
    // not wrapped to 44.
    area_.Group = static_cast<uint8_t>(Number(word, value, "group"));
    r_.Echo("Group: " + IntToStr(area_.Group));
  }
  void CostPerMB(const tKeyword& word, const std::string& value) {
    area_.CostPerMB = static_cast<int32_t>(Number(word, value, "cost"));
    r_.Echo("CostPerMB: " + IntToStr(area_.CostPerMB));
  }
  void LastHatch(const tKeyword& word, const std::string& value) {
    // The optional tells a bad value from a real zero: "0" is stored silently, while text that is
    // not hexadecimal logs an error and then also stores 0.
    std::optional<uint32_t> time = HexToNum(value);
    if (!time) r_.Error(Illegal("LastHatch time", value), word.Hint);
    area_.LastHatch = time.value_or(0);
    r_.Echo("LastHatch: " + IntToStr(area_.LastHatch));
  }
  void Desc(const tKeyword&, const std::string& value) {
    area_.Desc = Cut(value, 80);
    r_.Echo("Desc: " + area_.Desc);
  }
  void BBSArea(const tKeyword&, const std::string& value) {
    area_.BBSArea = Cut(value, 40);
    r_.Echo("BBSArea: " + area_.BBSArea);
  }
  void Path(const tKeyword&, const std::string& value) {
    // Expanded first and cut afterwards, so the limit of 150 applies to the resulting path and not
    // to the text in the file. An empty result skips the directory check.
    area_.Path = Cut(r_.Expand(value), 150);
    if (!area_.Path.empty()) CheckPath(area_.Path, "", "PATH");
    r_.Echo("Path: " + area_.Path);
  }
  void MoveTo(const tKeyword&, const std::string& value) {
    area_.MoveTo = Cut(r_.Expand(value), 150);
    if (!area_.MoveTo.empty()) CheckPath(area_.MoveTo, "oldfiles-", "MOVETO");
    r_.Echo("MoveTo: " + area_.MoveTo);
  }
  void ArchiveDir(const tKeyword&, const std::string& value) {
    // Handled as in Path; the word "archive-" only goes into the log texts, to tell this directory
    // from the area's other two.
    area_.ArchiveDir = Cut(r_.Expand(value), 150);
    if (!area_.ArchiveDir.empty()) CheckPath(area_.ArchiveDir, "archive-", "ARCHIVEDIR");
    r_.Echo("ArchiveDir: " + area_.ArchiveDir);
  }
  void PurgeDays(const tKeyword& word, const std::string& value) {
    area_.PurgeDays = static_cast<uint32_t>(Number(word, value, "number of days"));
    r_.Echo("PurgeDays: " + IntToStr(area_.PurgeDays));
  }
  void PurgeFiles(const tKeyword& word, const std::string& value) {
    area_.PurgeFiles = static_cast<uint32_t>(Number(word, value, "number of files"));
    r_.Echo("PurgeFiles: " + IntToStr(area_.PurgeFiles));
  }
  void PurgeMB(const tKeyword& word, const std::string& value) {
    // Megabytes are kept as bytes: PURGEMB=5 becomes 5 << 20 = 5242880. The cast to 64 bits must
    // come before the shift, because 2048 megabytes already make 2^31 bytes. The echo and the
    // writer shift back by the same 20 bits.
    area_.PurgeBytes = static_cast<uint64_t>(Number(word, value, "number of megabytes")) << 20;
    r_.Echo("PurgeMB: " + IntToStr(static_cast<int64_t>(area_.PurgeBytes >> 20)));
  }
  void ReplaceExt(const tKeyword&, const std::string& value) {
    area_.ReplaceExt = Cut(value, 10);
    r_.Echo("ReplaceExt: " + area_.ReplaceExt);
  }
  void Exec(const tKeyword&, const std::string& value) {
    // Raw: the command's own "%" placeholders are no environment references.
    area_.Exec = Cut(value, 80);
    r_.Echo("Exec: " + area_.Exec);
  }
  void Announce(const tKeyword& word, const std::string& value);
  void Flags(const tKeyword& word, const std::string& value) {
    // Bits are added to those already set, so a second FLAGS line in the same block extends the
    // first. Settings with a single value are overwritten by a later line instead.
    AddFlagWords(r_, word, value, "Invalid flag ", ForArea(), area_.Flags);
  }

 private:
  // A number setting; logs `what` and gives 0 when the value is no number,
  // or one beyond the setting's field.
  int64_t Number(const tKeyword& word, const std::string& value, std::string_view what) {
    // The error text is built on every call, even for a good value; EntryNumber logs it only when
    // the value is no number, and reports a number out of range with a text of its own.
    return r_.EntryNumber(word, word.Key, value, Illegal(what, value));
  }
  std::string Illegal(std::string_view what, std::string_view value) const {
    return "Illegal " + std::string(what) + " \"" + std::string(value) + "\" for Area \"" +
           area_.Area + "\"";
  }
  // Starts with a quote because the list readers put the opening one before the bad element:
  // "Invalid flag ", the element FOO and this text join to: Invalid flag "FOO" for area "TEST".
  std::string ForArea() const { return "\" for area \"" + area_.Area + "\""; }
  void CheckPath(std::string_view path, std::string_view kind, std::string_view key);
  // [ANNOUNCEGROUPS] is read before the areas.
  bool HasAnnounceGroup(int64_t number) const {
    // A linear scan; it runs only for the checks of the CHECK command, once for each group number
    // an area lists.
    for (const tAnnounceGroup& group : r_.Config.AnnounceGroups) {
      if (group.Number == number) return true;
    }
    return false;
  }

  tConfigReader& r_;
  tFileArea& area_;
};

// Builds the texts that CheckDir needs for any of the three directories. With kind "oldfiles-" and
// tag TEST the first reads: created oldfiles-directory "/old" for area "TEST". An empty kind
// leaves plain "directory". The line comes from the file's cursor, so this must run while the
// cursor is still on the entry being handled.
void tAreaReader::CheckPath(std::string_view path, std::string_view kind, std::string_view key) {
  std::string quoted = "\"" + std::string(path) + "\"";
  std::string area = " area \"" + area_.Area + "\"";
  r_.CheckDir(path, r_.File.EntryLine(),
              "created " + std::string(kind) + "directory " + quoted + " for" + area,
              std::string(kind) + "directory " + quoted + " of" + area + " does not exist!",
              std::string(key) + " of" + area + " in [FILEAREAS]");
}

void tAreaReader::Announce(const tKeyword& word, const std::string& value) {
  // ReadGroupList splits the list and drops what is no number or does not fit the row, so the
  // callback sees only numbers the row accepts.
  ReadGroupList(r_, word, value, "Invalid Announcegroup ", ForArea(), [this](uint8_t group) {
    if (r_.Checking && !HasAnnounceGroup(group)) {
      r_.Error(
          "Announce group " + IntToStr(group) + " of area \"" + area_.Area + "\" does not exist!",
          "add GROUP=" + IntToStr(group) +
              ",<name> to [ANNOUNCEGROUPS] or correct the number; files of this area "
              "are not announced there");
    }
    // Set even when the check above has reported the group as undefined: the error is only logged,
    // and the area keeps the number as configured.
    area_.Announce.set(group);
  });
  r_.Echo("AnnounceGroups: " + GroupSetText(area_.Announce));
}

// A keyword of [FILEAREAS]: how it is read, and what the writer of new areas
// writes (nothing for a setting the area lacks).
struct tAreaRow {
  // The key, its accepted range or words, its hint and its written spelling; reader and writer
  // share this one entry, so the two cannot drift apart.
  tKeyword Word;
  // Null for AREA, which opens a block and is read by ReadFileAreas itself.
  void (tAreaReader::*Read)(const tKeyword& word, const std::string& value);
  // An empty optional leaves the entry out of a new area's block; an empty string would still
  // write the key.
  std::optional<std::string> (*Write)(const tFileArea& area);
};

// For text settings, where empty means not set. Rows that must appear in every new area, such as
// PATH, return their value without it.
std::optional<std::string> Given(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// The written form of a group set, as ReadGroupList reads it back: groups 3 and 7 give "3,7", with
// no blanks and no trailing comma.
std::string GroupListText(const tGroupSet& groups) {
  std::string text;
  // The counter is an int on purpose: a uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int group = 1; group <= 255; ++group) {
    if (!groups.test(group)) continue;
    if (!text.empty()) text += ',';
    text += IntToStr(group);
  }
  return text;
}

constexpr std::string_view kAreas = "FILEAREAS";
constexpr int64_t kByteMax = UINT8_MAX;
// A purge bound: 0 is none; megabytes of this many stay within 64 bits.
constexpr int64_t kPurgeMax = INT32_MAX;
constexpr std::string_view kPurgeHint = "<number> (0: no bound)";
using tWrite = std::optional<std::string>;

// A purge bound as written: none when there is no bound.
tWrite Bound(uint64_t value) {
  // Zero stands for no bound, both in the field and in the file, so leaving the entry out reads
  // back as the same setting.
  return value != 0 ? tWrite(IntToStr(static_cast<int64_t>(value))) : std::nullopt;
}

// [FILEAREAS]: a block for each area, opened by AREA=<tag>; in the order the
// writer of new areas writes the entries.
const tAreaRow kAreaRows[] = {
    {TextKey(kAreas, "AREA").WrittenAs("Area"), nullptr,
     [](const tFileArea& a) -> tWrite { return a.Area; }},
    {TextKey(kAreas, "DESC").WrittenAs("Desc"), &tAreaReader::Desc,
     [](const tFileArea& a) { return Given(a.Desc); }},
    {TextKey(kAreas, "BBSAREA").WrittenAs("BBSArea"), &tAreaReader::BBSArea,
     [](const tFileArea& a) { return Given(a.BBSArea); }},
    {TextKey(kAreas, "PATH").WrittenAs("Path"), &tAreaReader::Path,
     [](const tFileArea& a) -> tWrite { return DirValue(a.Path); }},
    {TextKey(kAreas, "MOVETO").WrittenAs("MoveTo"), &tAreaReader::MoveTo,
     [](const tFileArea& a) { return Given(DirValue(a.MoveTo)); }},
    {TextKey(kAreas, "ARCHIVEDIR").WrittenAs("ArchiveDir"), &tAreaReader::ArchiveDir,
     [](const tFileArea& a) { return Given(DirValue(a.ArchiveDir)); }},
    {TextKey(kAreas, "REPLACEEXT").WrittenAs("ReplaceExt"), &tAreaReader::ReplaceExt,
     [](const tFileArea& a) { return Given(a.ReplaceExt); }},
    {NumberKey(kAreas, "GROUP", 0, kByteMax).WrittenAs("Group"), &tAreaReader::Group,
     [](const tFileArea& a) -> tWrite { return IntToStr(a.Group); }},
    {NumberKey(kAreas, "LEVEL", INT32_MIN, INT32_MAX).WrittenAs("Level"), &tAreaReader::Level,
     [](const tFileArea& a) -> tWrite { return IntToStr(a.Level); }},
    {TextKey(kAreas, "ADDR").WrittenAs("Addr"), &tAreaReader::Addr,
     [](const tFileArea& a) -> tWrite { return FormatAddress(a.Addr); }},
    {TextKey(kAreas, "LASTHATCH",
             "LASTHATCH takes hexadecimal digits; NEWFILESHATCH keeps it, LASTHATCH=0 starts "
             "anew")
         .WrittenAs("LastHatch"),
     &tAreaReader::LastHatch,
     [](const tFileArea& a) -> tWrite {
       // The 32-bit value goes out as two 16-bit halves, high half first, since HexWord takes one
       // word: 0x5F3A1B2C is passed as 0x5F3A and 0x1B2C. LastHatch reads the joined digits back
       // as one number. Zero is written too.
       return HexWord(a.LastHatch >> 16) + HexWord(a.LastHatch & 0xFFFF);
     }},
    {NumberKey(kAreas, "COSTPERMB", INT32_MIN, INT32_MAX).WrittenAs("CostPerMB"),
     &tAreaReader::CostPerMB,
     [](const tFileArea& a) {
       return a.CostPerMB != 0 ? tWrite(IntToStr(a.CostPerMB)) : std::nullopt;
     }},
    {NumberKey(kAreas, "ANNOUNCE", 0, kByteMax,
               "ANNOUNCE takes announce group numbers separated by commas")
         .WrittenAs("Announce"),
     &tAreaReader::Announce,
     [](const tFileArea& a) {
       return a.Announce.any() ? tWrite(GroupListText(a.Announce)) : std::nullopt;
     }},
    {WordsKey(kAreas, "FLAGS", AreaFlagWords(),
              "the flags of an area are PASSTHROUGH, DUPE, CRC, TOUCH, MANDATORY, NOPAUSE, "
              "NEWFILESHATCH, COSTSHARING, HIDDEN, REMOTECHANGE")
         .WrittenAs("Flags"),
     &tAreaReader::Flags,
     [](const tFileArea& a) {
       // No flags means no FLAGS entry, and the area then reads back with the same empty set of
       // bits.
       return a.Flags != 0 ? tWrite(AreaFlagText(a.Flags)) : std::nullopt;
     }},
    {TextKey(kAreas, "EXEC").WrittenAs("Exec"), &tAreaReader::Exec,
     [](const tFileArea& a) { return Given(a.Exec); }},
    {NumberKey(kAreas, "PURGEDAYS", 0, kPurgeMax, kPurgeHint).WrittenAs("PurgeDays"),
     &tAreaReader::PurgeDays, [](const tFileArea& a) { return Bound(a.PurgeDays); }},
    {NumberKey(kAreas, "PURGEFILES", 0, kPurgeMax, kPurgeHint).WrittenAs("PurgeFiles"),
     &tAreaReader::PurgeFiles, [](const tFileArea& a) { return Bound(a.PurgeFiles); }},
    {NumberKey(kAreas, "PURGEMB", 0, kPurgeMax, kPurgeHint).WrittenAs("PurgeMB"),
     &tAreaReader::PurgeMB, [](const tFileArea& a) { return Bound(a.PurgeBytes >> 20); }},
};

// Dispatches one entry of a block through the table, so a new keyword needs a row and a reading
// function but no change here.
void tAreaReader::Handle(const std::string& key, const std::string& value) {
  const tAreaRow* row = FindRow(kAreaRows, key);
  // The null check covers the AREA row, whose missing function must not be called; such a key is
  // reported like an unknown one.
  if (row == nullptr || row->Read == nullptr) return r_.UnknownKeyword(kAreas, key, value);
  (this->*row->Read)(row->Word, value);
}

}  // namespace

// Lets code that works on keywords of several sections use this table without seeing the row type,
// which is private to this file.
std::vector<const tKeyword*> AreaKeywords() { return RowWords(kAreaRows); }

// The entries of a new area's block as pairs of written key and value. They follow the table, so
// AREA comes first and opens the block; moving its row would put entries ahead of their opening
// line.
std::vector<std::pair<std::string_view, std::string>> AreaEntries(const tFileArea& area) {
  std::vector<std::pair<std::string_view, std::string>> entries;
  for (const tAreaRow& row : kAreaRows) {
    // Only a missing value skips the row; an empty one, such as an empty path, still yields an
    // entry.
    if (std::optional<std::string> value = row.Write(area)) {
      entries.emplace_back(row.Word.Written, std::move(*value));
    }
  }
  return entries;
}

// Writes a directory for a setting that is read through Expand: each "%" is doubled so that it
// does not start an environment reference, and "/files/100%" becomes "/files/100%%". EXEC is read
// raw and therefore must not go through here.
std::string DirValue(std::string_view dir) {
  std::string value;
  for (char c : dir) {
    value += c;
    if (c == '%') value += '%';
  }
  return value;
}

bool ReadFileAreas(tConfigReader& reader) {
  std::list<tFileArea>& areas = reader.Config.FileAreas;
  std::optional<tAreaReader> areaReader;
  // Upper-case tag -> the line of its first area; filled only while checking.
  std::unordered_map<std::string, size_t> tags;
  // The first callback runs at each AREA entry and the second for the entries below it. An entry
  // ahead of the first AREA ends the walk, so areaReader has a value whenever the second callback
  // uses it.
  size_t count = WalkBlocks(
      reader, "FILEAREAS", "AREA",
      [&](const std::string& value) {
        // The area joins the configuration before its entries are read, and later settings fill it
        // in place through the reference.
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
        // A new reader is built for each block; its reference members rule out assigning a new one
        // to the old. It comes after the tag is stored because its messages quote the tag.
        areaReader.emplace(reader, area);
      },
      [&](const std::string& key, const std::string& value) { areaReader->Handle(key, value); });
  // Reached both for a missing or empty section and for one whose first entry is not AREA;
  // FailNoBlocks tells these apart in the advice it gives.
  if (count == 0) {
    return FailNoBlocks(reader, "FILEAREAS", "AREA", "No FileAreas defined",
                        "an area (AREA=<tag> and its PATH=<directory>)");
  }
  reader.Pause();
  return true;
}

}  // namespace kv

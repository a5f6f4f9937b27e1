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
  // Nothing here depends on the outcome of the check: the address is parsed and stored either way.
  // For "Ann,2:280/1" the name is "Ann" and the rest is checked.
  reader.CheckAddress(addrPart);
  name = Cut(namePart, 30);
  addr = ParseAddress(addrPart);
}

constexpr int64_t kByteMax = UINT8_MAX;
constexpr std::string_view kAnnounce = "ANNOUNCEGROUPS";
constexpr std::string_view kUplinks = "UPLINKS";

// Type looks a value up in upper case, so the words here have to be upper case.
constexpr tFlagWord kAnnounceTypeWords[] = {{"ECHOMAIL", atEchomail}, {"NETMAIL", atNetmail}};

// Reads the entries of one announce group's block (values with environment
// references expanded); each function reads one keyword.
class tAnnounceReader {
 public:
  // An object is made for one entry and dropped, so anything that must last to the next entry
  // belongs in the group.
  tAnnounceReader(tConfigReader& reader, tAnnounceGroup& group) : r_(reader), group_(group) {}
  void Handle(const std::string& key, const std::string& value);

  void From(const tKeyword&, const std::string& value) {
    ReadNamedAddress(r_, r_.Expand(value), group_.FromName, group_.From);
    r_.Echo("From: " + group_.FromName + " (" + FormatAddress(group_.From) + ")");
  }
  void To(const tKeyword&, const std::string& value) {
    ReadNamedAddress(r_, r_.Expand(value), group_.ToName, group_.To);
    r_.Echo("To: " + group_.ToName + " (" + FormatAddress(group_.To) + ")");
  }
  void Area(const tKeyword&, const std::string& value) {
    group_.Area = Cut(r_.Expand(value), 150);
    r_.Echo("Area: " + group_.Area);
  }
  void Subj(const tKeyword&, const std::string& value) {
    group_.Subj = Cut(r_.Expand(value), 72);
    r_.Echo("Subj: " + group_.Subj);
  }
  // An unknown word is reported and leaves the type as it was, atEchomail unless an earlier TYPE
  // changed it; the echo then shows the type in force.
  void Type(const tKeyword& word, const std::string& value) {
    const std::string expanded = r_.Expand(value);
    if (const tFlagWord* type = FindWord(word.Words, UpperCase(expanded))) {
      group_.Type = static_cast<uint8_t>(type->Bit);
    } else {
      r_.Error("Invalid announcegroup-type: \"" + expanded + "\"!", word.Hint);
    }
    r_.Echo(std::string("Type: ") + (group_.Type == atNetmail ? "NetMail" : "EchoMail"));
  }

 private:
  tConfigReader& r_;
  tAnnounceGroup& group_;
};

// FileFix finds the tags an uplink offers in its list: without the file no
// request goes to the uplink for a tag of it.
void CheckAreaList(tConfigReader& reader, const tUplink& uplink) {
  if (uplink.AreaList.empty() || FileExists(reader.Platform, uplink.AreaList)) return;
  // Tells a path that exists but does not pass as a file from one that is missing, as the two need
  // different corrections.
  const bool there = PathExists(reader.Platform, uplink.AreaList);
  reader.Error("AreaList " + Quoted(uplink.AreaList) + " of uplink " + Quoted(uplink.Name) +
                   (there ? " cannot be read!" : " does not exist!"),
               "AREALIST of this uplink in [UPLINKS] names it: put the uplink's list of areas "
               "there (a tag at the start of each line) or correct the path");
}

// Reads the entries of one uplink's block; each function reads one keyword.
class tUplinkReader {
 public:
  tUplinkReader(tConfigReader& reader, tUplink& uplink) : r_(reader), uplink_(uplink) {}
  void Handle(const std::string& key, const std::string& value);

  void ConfMgr(const tKeyword&, const std::string& value) {
    uplink_.ConfMgr = Cut(value, 20);
    r_.Echo("ConfMgr: " + uplink_.ConfMgr);
  }
  // A bad value keeps the group set so far. The range test comes before the cast to uint8_t, which
  // would otherwise turn 300 into 44.
  void Group(const tKeyword& word, const std::string& value) {
    std::optional<int64_t> group = StrToNum(value);
    if (!group) {
      r_.Error("Illegal Group: \"" + value + "\"", NumberAdvice(word.Key));
    } else if (r_.InRange(word, r_.File.EntryKey(), value, *group, r_.File.EntryLine(),
                          "the group stays " + IntToStr(uplink_.Group))) {
      uplink_.Group = static_cast<uint8_t>(*group);
    }
    r_.Echo("Group: " + IntToStr(uplink_.Group));
  }
  // Unlike GROUP, a bad value does not keep the earlier one: text that is no number leaves `level`
  // empty and value_or gives 0, and a number out of range is replaced by 0.
  void Level(const tKeyword& word, const std::string& value) {
    std::optional<int64_t> level = StrToNum(value);
    if (!level) {
      r_.Error("Illegal Level: \"" + value + "\"", NumberAdvice(word.Key));
    } else if (!r_.InRange(word, r_.File.EntryKey(), value, *level, r_.File.EntryLine(),
                           "0 is taken")) {
      level = 0;
    }
    uplink_.Level = static_cast<int32_t>(level.value_or(0));
    r_.Echo("Level: " + IntToStr(uplink_.Level));
  }
  void Addr(const tKeyword&, const std::string& value) {
    r_.CheckAddress(value);
    uplink_.Addr = ParseAddress(value);
    r_.Echo("Addr: " + FormatAddress(uplink_.Addr));
  }
  void Pwd(const tKeyword&, const std::string& value) {
    // Environment references are not expanded in a password, and its case is kept; the echo goes
    // through MaskPassword instead of showing the field itself.
    uplink_.Pwd = Cut(value, 20);
    r_.Echo("Pwd: " + MaskPassword(uplink_.Pwd));
  }
  void AreaList(const tKeyword&, const std::string& value) {
    uplink_.AreaList = Cut(r_.Expand(value), 150);
    // Comes after the assignment because the check reads the path from the uplink, along with the
    // name that ReadUplinks set when the block was opened.
    if (r_.Checking) CheckAreaList(r_, uplink_);
    r_.Echo("AreaList: " + uplink_.AreaList);
  }
  void Unconditional(const tKeyword&, const std::string& value) {
    std::string on = UpperCase(value);
    // TRUE, ON and anything with a Y count as yes, in either case: "yes" becomes "YES" and matches
    // by its Y. Other values, such as "1", switch it off.
    uplink_.Unconditional = on == "TRUE" || on == "ON" || on.find('Y') != std::string::npos;
    r_.Echo("Unconditional: " + std::string(BoolText(uplink_.Unconditional)));
  }

 private:
  tConfigReader& r_;
  tUplink& uplink_;
};

using tAnnounceRow = tKeyRow<tAnnounceReader>;
using tUplinkRow = tKeyRow<tUplinkReader>;

// [ANNOUNCEGROUPS]: a block for each group, opened by GROUP=<number>,<name>.
const tAnnounceRow kAnnounceRows[] = {
    {NumberKey(kAnnounce, "GROUP", 0, kByteMax), nullptr},
    {TextKey(kAnnounce, "FROM"), &tAnnounceReader::From},
    {TextKey(kAnnounce, "TO"), &tAnnounceReader::To},
    {TextKey(kAnnounce, "AREA"), &tAnnounceReader::Area},
    {TextKey(kAnnounce, "SUBJ"), &tAnnounceReader::Subj},
    {WordsKey(kAnnounce, "TYPE", kAnnounceTypeWords, "TYPE takes ECHOMAIL or NETMAIL"),
     &tAnnounceReader::Type},
};

// [UPLINKS]: a block for each uplink, opened by UPLINK=<name>.
const tUplinkRow kUplinkRows[] = {
    {TextKey(kUplinks, "UPLINK"), nullptr},
    {TextKey(kUplinks, "CONFMGR"), &tUplinkReader::ConfMgr},
    {NumberKey(kUplinks, "GROUP", 0, kByteMax), &tUplinkReader::Group},
    {NumberKey(kUplinks, "LEVEL", INT32_MIN, INT32_MAX), &tUplinkReader::Level},
    {TextKey(kUplinks, "ADDR"), &tUplinkReader::Addr},
    {TextKey(kUplinks, "PWD"), &tUplinkReader::Pwd},
    {TextKey(kUplinks, "AREALIST"), &tUplinkReader::AreaList},
    {TextKey(kUplinks, "UNCONDITIONAL"), &tUplinkReader::Unconditional},
};

// Stands below the row table because it searches it. The GROUP row has no function, as
// ReadAnnounceGroups handles the opening of a block, so here that key is refused like an unknown
// one.
void tAnnounceReader::Handle(const std::string& key, const std::string& value) {
  const tAnnounceRow* row = FindRow(kAnnounceRows, key);
  if (row == nullptr || row->Read == nullptr) return r_.UnknownKeyword(kAnnounce, key, value);
  (this->*row->Read)(row->Word, value);
}

void tUplinkReader::Handle(const std::string& key, const std::string& value) {
  const tUplinkRow* row = FindRow(kUplinkRows, key);
  if (row == nullptr || row->Read == nullptr) {
    r_.Error("Unknown or out of sequence keyword: " + key, UnknownKeyAdvice(kUplinks, key));
    return;
  }
  (this->*row->Read)(row->Word, value);
}

}  // namespace

// Built from the rows the readers search, so a keyword added to a table is read and listed alike.
std::vector<const tKeyword*> AnnounceKeywords() { return RowWords(kAnnounceRows); }
std::vector<const tKeyword*> UplinkKeywords() { return RowWords(kUplinkRows); }

// Opening a block appends a group, and the entries after it go to the last one; back() needs that
// group to exist, so the opener has to be called before any entry. Returns true even after errors,
// which are reported through the reader.
bool ReadAnnounceGroups(tConfigReader& reader) {
  std::list<tAnnounceGroup>& groups = reader.Config.AnnounceGroups;
  size_t count = WalkBlocks(
      reader, "ANNOUNCEGROUPS", "GROUP",
      [&](const std::string& value) {
        // The group is added before its number is looked at, so a bad number still gives a group
        // and the block's entries have a place to go.
        tAnnounceGroup& group = groups.emplace_back();
        auto [number, name] = SplitPair(reader.Expand(value));
        const int64_t n = NumOrZero(number);
        // Uses the bounds of the table's first row, so GROUP has to stay first there.
        // GROUP=300,News is outside 0 to 255 and makes group 0 named "News".
        group.Number = reader.InRange(kAnnounceRows[0].Word, "GROUP", number, n,
                                      reader.File.EntryLine(), "0 is taken")
                           ? static_cast<uint8_t>(n)
                           : 0;
        group.Name = Cut(name, 40);
        reader.Echo("AnnounceGroup " + IntToStr(group.Number) + "(" + group.Name + ")");
      },
      [&](const std::string& key, const std::string& value) {
        tAnnounceReader(reader, groups.back()).Handle(key, value);
      });
  if (count > 0) reader.Pause();
  return true;
}

// Works as ReadAnnounceGroups does, with the same need for an opened block before the first entry.
bool ReadUplinks(tConfigReader& reader) {
  std::list<tUplink>& uplinks = reader.Config.Uplinks;
  size_t count = WalkBlocks(
      reader, "UPLINKS", "UPLINK",
      [&](const std::string& value) {
        uplinks.emplace_back().Name = Cut(value, 40);
        reader.Echo("UpLink \"" + uplinks.back().Name + "\"");
      },
      [&](const std::string& key, const std::string& value) {
        tUplinkReader(reader, uplinks.back()).Handle(key, value);
      });
  if (count > 0) reader.Pause();
  return true;
}

}  // namespace kv

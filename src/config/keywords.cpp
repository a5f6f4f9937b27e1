// The rows of [GENERAL] and of the one-line sections, the area flags, and
// what the whole table answers.
#include "config/keywords.h"

#include <array>

#include "config/config_reader.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr int64_t kByteMax = UINT8_MAX;
// A bound of commands and unpacking: 0 is none, and above this none is meant
// (bytes from megabytes stay within 64 bits).
constexpr int64_t kBoundMax = INT32_MAX;

constexpr std::string_view kGeneral = "GENERAL";

constexpr std::array kObTypeWords{
    tFlagWord{"BT", otBT},
    tFlagWord{"FD", otFD},
    tFlagWord{"TMAIL", otTMail},
};
constexpr std::array kDiskSyncWords{tFlagWord{"NONE", dsNone}, tFlagWord{"RUN", dsRun},
                                    tFlagWord{"TIC", dsTic}};
constexpr std::array kCharsetWords{tFlagWord{"CP437", 0}, tFlagWord{"UTF-8", 1}};

// Y for yes, J for ja.
constexpr std::array kSwitchWords{tFlagWord{"ON", 1}, tFlagWord{"Y", 1}, tFlagWord{"YES", 1},
                                  tFlagWord{"1", 1},  tFlagWord{"J", 1}, tFlagWord{"JA", 1}};
constexpr tKeyword Switch(std::string_view key) { return WordsKey(kGeneral, key, kSwitchWords); }

constexpr std::string_view kBoundHint = "<number> (0: no bound)";

// [GENERAL], whose reader looks the settings up by name. A hint is the form
// of the value: "set {Key}={Hint} in [GENERAL]".
const tKeyword kGeneralKeys[] = {
    TextKey(kGeneral, "LOG"),
    NumberKey(kGeneral, "DispLevel", 0, kByteMax),
    NumberKey(kGeneral, "LogLevel", 0, kByteMax),
    Switch("CREATEDIRS"),
    Switch("REMOVESTALEBSY"),
    TextKey(kGeneral, "FLAGDIR"),
    TextKey(kGeneral, "INBOUND"),
    WordsKey(kGeneral, "OBTYPE", kObTypeWords,
             "BT (BinkleyTerm-style outbound) or OBTYPE=FD (FrontDoor-style queue)"),
    TextKey(kGeneral, "OUTBOUND"),
    TextKey(kGeneral, "TICOUT"),
    TextKey(kGeneral, "NETMAIL"),
    TextKey(kGeneral, "BAD"),
    TextKey(kGeneral, "PASSTHROUGH"),
    // files.bbs layout.
    NumberKey(kGeneral, "DESCPOS", 0, kByteMax),
    TextKey(kGeneral, "LDESCCHAR"),
    Switch("ADDDLCOUNT"),
    Switch("SINGLEDESCLINE"),
    NumberKey(kGeneral, "DLCOUNTDIGITS", 0, kByteMax),
    // Days a dupe is kept; hours a TIC waits for its file.
    NumberKey(kGeneral, "MAXDUPEAGE", 1, UINT16_MAX, "<days> (a number above 0)"),
    NumberKey(kGeneral, "TICWAIT", 0, UINT32_MAX),
    Switch("CHECKDEST"),
    Switch("DELREQ"),
    Switch("DELRSP"),
    // One FileFix answer netmail per request, not one per result.
    Switch("ONERESPONSE"),
    TextKey(kGeneral, "LOCALPWD"),
    Switch("LONGDIRNAMES"),
    Switch("SPLITDIRS"),
    Switch("FILEIDDIZ"),
    // A Sha256 line in the TICs that HATCH and forwarding write.
    Switch("TICSHA256"),
    NumberKey(kGeneral, "COMMANDTIMEOUT", 0, kBoundMax, kBoundHint),
    NumberKey(kGeneral, "UNPACKMAXMB", 0, kBoundMax, kBoundHint),
    NumberKey(kGeneral, "UNPACKMAXFILES", 0, kBoundMax, kBoundHint),
    NumberKey(kGeneral, "UPLINKREQUESTDAYS", 0, kBoundMax, kBoundHint),
    // Days after which STATUS calls a link's queue old.
    NumberKey(kGeneral, "STATUSQUEUEDAYS", 0, kBoundMax, kBoundHint),
    // Files a FileFix request may have sent again.
    NumberKey(kGeneral, "RESCANMAX", 1, UINT16_MAX, "<files> (1 to 65535)"),
    // The areas a link may be connected to by FileFix, unless its MAXAREAS says.
    NumberKey(kGeneral, "MAXAREAS", 0, kBoundMax, kBoundHint),
    WordsKey(kGeneral, "DESCCHARSET", kCharsetWords, "CP437 or DESCCHARSET=UTF-8"),
    WordsKey(kGeneral, "DISKSYNC", kDiskSyncWords, "NONE, DISKSYNC=RUN or DISKSYNC=TIC"),
    TextKey(kGeneral, "AREASLOG"),
    TextKey(kGeneral, "BBSAREALOG"),
    TextKey(kGeneral, "LONGNAMELST"),
    TextKey(kGeneral, "NEWAREASLST"),
    TextKey(kGeneral, "ARCLST"),
    TextKey(kGeneral, "PTLST"),
    TextKey(kGeneral, "MSGIDFILE"),
    TextKey(kGeneral, "DUPEFILE"),
    // The statistics file and what MAINT keeps of it; STATS --prometheus's file.
    TextKey(kGeneral, "STATSFILE"),
    NumberKey(kGeneral, "STATSDAYS", 1, UINT16_MAX, "<days> (1 or more)"),
    NumberKey(kGeneral, "STATSMONTHS", 1, UINT16_MAX, "<months> (1 or more)"),
    TextKey(kGeneral, "STATSPROMFILE"),
    TextKey(kGeneral, "SYSOP"),
    TextKey(kGeneral, "BBS"),
};

// The one-line sections: each takes entries of any key; the row names the
// key the manual writes and the range of the entry's number (of a DOMAINS
// entry: the zone of its third part).
const tKeyword kLineKeys[] = {
    TextKey("ADDRESSES", "ADDRESS"),
    NumberKey("DOMAINS", "DOMAIN", 1, UINT16_MAX),
    NumberKey("PACKER", "PACKER", 0, kByteMax),
    NumberKey("UNPACKER", "UNPACKER", 0, kByteMax),
    NumberKey("GROUPS", "GROUP", 0, kByteMax),
    NumberKey("ARCNAMES", "ARCNAME", 0, kByteMax),
    TextKey("MGRNAMES", "MGRNAME"),
};

constexpr std::array<std::string_view, 12> kSectionNames = {
    "GENERAL",        "ADDRESSES", "DOMAINS", "PACKER",  "UNPACKER", "GROUPS",
    "ANNOUNCEGROUPS", "FILEAREAS", "USER",    "UPLINKS", "ARCNAMES", "MGRNAMES",
};

// The vocabulary of an area's FLAGS, in the order new areas are written.
constexpr tFlagWord kAreaFlagWords[] = {
    {"PASSTHROUGH", kAreaPassthrough},
    {"PT", kAreaPassthrough, "PT"},
    {"DUPE", kAreaDupe, "Dupe"},
    {"DUPECHECK", kAreaDupe},
    {"CRC", kAreaCrc, "CRC"},
    {"TOUCH", kAreaTouch, "Touch"},
    {"MANDATORY", kAreaMandatory},
    {"MAN", kAreaMandatory, "Man"},
    {"NOPAUSE", kAreaNoPause, "NoPause"},
    {"NEWFILESHATCH", kAreaNewFilesHatch},
    {"NEW", kAreaNewFilesHatch, "New"},
    {"HATCH", kAreaNewFilesHatch, "Hatch"},
    {"COSTSHARING", kAreaCostSharing},
    {"CS", kAreaCostSharing, "CS"},
    {"REMOTECHANGE", kAreaRemoteChange},
    {"REMOTE", kAreaRemoteChange},
    {"REM", kAreaRemoteChange, "Rem"},
    {"HIDDEN", kAreaHidden},
    {"HID", kAreaHidden, "Hid"},
};

}  // namespace

std::span<const tFlagWord> GeneralSwitchWords() { return kSwitchWords; }
std::span<const tFlagWord> AreaFlagWords() { return kAreaFlagWords; }

std::string tKeyword::RangeAdvice() const {
  return std::string(Key) + " takes " + IntToStr(Min) + " to " + IntToStr(Max);
}

std::span<const std::string_view> SectionNames() { return kSectionNames; }

std::vector<const tKeyword*> Keywords() {
  std::vector<const tKeyword*> words;
  for (const tKeyword& word : kGeneralKeys) words.push_back(&word);
  for (const tKeyword& word : kLineKeys) words.push_back(&word);
  for (auto section : {AreaKeywords, UserKeywords, UplinkKeywords, AnnounceKeywords}) {
    for (const tKeyword* word : section()) words.push_back(word);
  }
  return words;
}

const tKeyword* FindKeyword(std::string_view section, std::string_view key) {
  for (const tKeyword* word : Keywords()) {
    if (word->Section == section && EqualsNoCase(word->Key, key)) return word;
  }
  return nullptr;
}

const tKeyword& GeneralKeyword(std::string_view key) {
  for (const tKeyword& word : kGeneralKeys) {
    if (EqualsNoCase(word.Key, key)) return word;
  }
  // A setting without a row is read as text of any number.
  static const tKeyword kUnlisted = TextKey(kGeneral, "");
  return kUnlisted;
}

const tKeyword& UserKeyword(std::string_view key) {
  for (const tKeyword* word : UserKeywords()) {
    if (EqualsNoCase(word->Key, key)) return *word;
  }
  static const tKeyword kUnlisted = TextKey("USER", "");
  return kUnlisted;
}

const tKeyword& LineKeyword(std::string_view section) {
  for (const tKeyword& word : kLineKeys) {
    if (word.Section == section) return word;
  }
  static const tKeyword kUnlisted = TextKey("", "");
  return kUnlisted;
}

const tFlagWord* FindWord(std::span<const tFlagWord> words, std::string_view word) {
  for (const tFlagWord& entry : words) {
    if (entry.Word == word) return &entry;
  }
  return nullptr;
}

std::string AreaFlagText(uint32_t flags) {
  std::string text;
  uint32_t written = 0;
  for (const tFlagWord& word : kAreaFlagWords) {
    if (word.Written.empty() || (flags & word.Bit) == 0 || (written & word.Bit) != 0) continue;
    // A second spelling of the bit is for a list that it does not lead.
    const tFlagWord* next = &word + 1;
    const bool leads = text.empty();
    const bool hasSecond =
        next != std::end(kAreaFlagWords) && next->Bit == word.Bit && !next->Written.empty();
    if (!text.empty()) text += ", ";
    text += hasSecond && !leads ? next->Written : word.Written;
    written |= word.Bit;
  }
  return text;
}

bool SeekLinkBlock(tConfigFile& file, const tAddress& addr) {
  if (file.CountEntries("USER") == 0) return false;
  file.FirstEntry("USER");
  do {
    if (EqualsNoCase(file.EntryKey(), "ADDR") &&
        AddressMatches(ParseAddress(UpperCase(file.EntryValue())), addr)) {
      return true;
    }
  } while (file.NextEntry());
  return false;
}

}  // namespace kv

// The GENERAL section and the reading of the whole configuration.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "config/config_reader.h"
#include "config/read_config.h"
#include "platform/dos_path.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr size_t kPathMax = 150;
constexpr size_t kNameMax = 40;
constexpr size_t kLocalPwdMax = 20;
constexpr size_t kLogNameMax = 80;
// The log thresholds without LogLevel or DispLevel: every line.
constexpr int64_t kDefaultLevel = 5;

class tGeneralReader {
 public:
  explicit tGeneralReader(tConfigReader& reader) : r_(reader), cfg_(reader.Config) {}

  bool Read(std::string_view configFile);

 private:
  // Every setting of GENERAL is read through here; each has its row in the
  // keyword table (GeneralKeyword), which CHECK goes by. A setting read
  // without one is a fault of this build: CHECK would call it unknown.
  std::string Raw(std::string_view key) {
    if (GeneralKeyword(key).Key.empty()) {
      r_.Log.Write(1, "Keyword " + std::string(key) +
                          " of [GENERAL] is read without a row in the keyword table");
    }
    return r_.File.GetValue("GENERAL", key);
  }
  std::string Expanded(std::string_view key, size_t max = kPathMax) {
    return Cut(r_.Expand(Raw(key)), max);
  }
  bool Switch(std::string_view key, bool deflt) { return GeneralSwitch(Raw(key), deflt); }
  // The line of a GENERAL keyword; 0 when the section does not have it.
  size_t LineOf(std::string_view key) { return GeneralKeyLine(r_.File, key); }
  // A fatal error about a keyword: where it stands (or the file, when it is
  // missing) and "set {key}={form} in [GENERAL]".
  bool FailKey(std::string_view key, std::string_view message, std::string_view form) {
    return r_.Fail(message, "set " + std::string(key) + "=" + std::string(form) + " in [GENERAL]",
                   LineOf(key));
  }
  // A directory setting that must be given.
  bool RequiredDir(std::string_view key, std::string& field, std::string_view missing,
                   std::string_view kind) {
    field = Expanded(key);
    if (field.empty()) return FailKey(key, missing, "<directory>");
    CheckDir(field, kind, key);
    return true;
  }
  // The directory check of the keyword `key`, which names the directory.
  void CheckDir(std::string_view path, std::string_view kind, std::string_view key,
                std::string_view namedBy = {});
  std::string DefaultFile(std::string_view key, std::string_view name) {
    std::string value = Expanded(key);
    return value.empty() ? Cut(cfg_.HomeDir + std::string(name), kPathMax) : value;
  }
  // A number setting that its field holds: `deflt` without the keyword or
  // for a number beyond the field (an error at level 1), 0 for a text that is
  // no number.
  int64_t RangedNumber(std::string_view key, int64_t deflt) {
    const std::string text = Expanded(key);
    if (text.empty()) return deflt;
    const int64_t number = NumOrZero(text);
    return r_.InRange(GeneralKeyword(key), key, text, number, LineOf(key),
                      IntToStr(deflt) + " is taken")
               ? number
               : deflt;
  }
  // A bound: a number from 0 (no bound) up to its row's largest; without the
  // keyword, and for a value that is no such number (reported), the default.
  uint64_t Bound(std::string_view key, uint64_t deflt);
  bool ReadDirectories();
  bool ReadFileLists();
  bool ReadListFiles();
  void ReadDescCharset();
  void ReadDiskSync();
  void ReportUnusedKeys();

  tConfigReader& r_;
  tConfig& cfg_;
};

void tGeneralReader::CheckDir(std::string_view path, std::string_view kind, std::string_view key,
                              std::string_view namedBy) {
  std::string quoted = "\"" + std::string(path) + "\"";
  // `namedBy` changes only the wording; the line reported is still that of `key`. So a path
  // borrowed from another setting has to be passed with the keyword that supplied it.
  std::string by = namedBy.empty() ? std::string(key) + " in [GENERAL]" : std::string(namedBy);
  r_.CheckDir(path, LineOf(key), "created " + std::string(kind) + "-directory " + quoted,
              std::string(kind) + "-directory " + quoted + " does not exist!", by);
}

bool tGeneralReader::ReadDirectories() {
  if (!RequiredDir("FLAGDIR", cfg_.FlagDir, "No Semaphore directory defined!", "semaphore")) {
    return false;
  }
  if (!RequiredDir("INBOUND", cfg_.Inbound, "No InBound defined!", "inbound")) return false;

  const std::string obType = UpperCase(Raw("OBTYPE"));
  const tKeyword& obTypes = GeneralKeyword("OBTYPE");
  const tFlagWord* type = FindWord(obTypes.Words, obType);
  if (type == nullptr) {
    return FailKey("OBTYPE", "invalid outbound-type \"" + obType + "\"!", obTypes.Hint);
  }
  cfg_.ObType = static_cast<tObType>(type->Bit);

  cfg_.Outbound = Expanded("OUTBOUND");
  if (cfg_.Outbound.empty() && cfg_.ObType != otTMail) {
    return FailKey("OUTBOUND", "No OutBound defined!",
                   cfg_.ObType == otFD ? "<queue file>,<lock file>" : "<directory>");
  }
  if (cfg_.ObType == otBT) CheckDir(cfg_.Outbound, "outbound", "OUTBOUND");

  cfg_.TicOut = Expanded("TICOUT");
  if (cfg_.TicOut.empty()) {
    cfg_.TicOut = cfg_.Outbound;
    CheckDir(cfg_.TicOut, "tic", "OUTBOUND", "OUTBOUND in [GENERAL] (TICOUT is not set)");
  } else {
    CheckDir(cfg_.TicOut, "tic", "TICOUT");
  }

  cfg_.Netmail = Expanded("NETMAIL");
  if (cfg_.Netmail.empty()) {
    return r_.Fail(
        "No NetMail area defined!",
        "set NETMAIL=<format letter><path> in [GENERAL], e.g. NETMAIL=FC:\\FIDO\\NETMAIL "
        "for a directory of *.MSG files",
        LineOf("NETMAIL"));
  }
  if (!RequiredDir("BAD", cfg_.Bad, "No BadFiles directory defined!", "badfiles")) return false;
  return RequiredDir("PASSTHROUGH", cfg_.Passthrough, "No Passthrough directory defined!",
                     "passthrough");
}

bool tGeneralReader::ReadFileLists() {
  cfg_.DescPos = static_cast<uint8_t>(RangedNumber("DESCPOS", 0));
  std::string ldescChar = Raw("LDESCCHAR");
  cfg_.LDescChar = ldescChar.empty() ? ' ' : ldescChar[0];
  cfg_.AddDlCount = Switch("ADDDLCOUNT", false);
  cfg_.SingleDescLine = Switch("SINGLEDESCLINE", false);
  cfg_.DlCountDigits = static_cast<uint8_t>(RangedNumber("DLCOUNTDIGITS", 0));
  if (cfg_.AddDlCount && cfg_.DlCountDigits == 0) {
    return r_.Fail("Invalid DLCountDigits!",
                   "set DLCOUNTDIGITS=<digits> (1 or more) in [GENERAL], or ADDDLCOUNT=No",
                   LineOf("DLCOUNTDIGITS") != 0 ? LineOf("DLCOUNTDIGITS") : LineOf("ADDDLCOUNT"));
  }
  // No age, or one the field cannot hold, would keep dupes for a time the
  // sysop never meant.
  const tKeyword& ages = GeneralKeyword("MAXDUPEAGE");
  const int64_t maxDupeAge = NumOrZero(Expanded("MAXDUPEAGE"));
  if (maxDupeAge == 0) return FailKey("MAXDUPEAGE", "Invalid MaxDupeAge!", ages.Hint);
  if (!ages.Holds(maxDupeAge)) {
    return FailKey("MAXDUPEAGE", "Invalid MaxDupeAge!",
                   "<days> (" + IntToStr(ages.Min) + " to " + IntToStr(ages.Max) + ")");
  }
  cfg_.MaxDupeAge = static_cast<uint16_t>(maxDupeAge);
  cfg_.TicWait = static_cast<uint32_t>(RangedNumber("TICWAIT", 0));  // hours
  cfg_.CheckDest = Switch("CHECKDEST", true);
  cfg_.DelReq = Switch("DELREQ", false);
  cfg_.DelRsp = Switch("DELRSP", false);
  cfg_.OneResponse = Switch("ONERESPONSE", false);
  cfg_.LocalPwd = Cut(Raw("LOCALPWD"), kLocalPwdMax);
  if (cfg_.LocalPwd.empty()) return FailKey("LOCALPWD", "No LocalPwd defined!", "<password>");
  cfg_.LongDirNames = Switch("LONGDIRNAMES", false);
  cfg_.SplitDirs = Switch("SPLITDIRS", true);
  cfg_.FileIdDiz = Switch("FILEIDDIZ", false);
  cfg_.TicSha256 = Switch("TICSHA256", false);
  cfg_.CommandTimeout = static_cast<uint32_t>(Bound("COMMANDTIMEOUT", kDefaultCommandTimeout));
  cfg_.UnpackMaxBytes = Bound("UNPACKMAXMB", kDefaultUnpackMaxMb) << 20;
  cfg_.UnpackMaxFiles = Bound("UNPACKMAXFILES", kDefaultUnpackMaxFiles);
  cfg_.UplinkRequestDays =
      static_cast<uint32_t>(Bound("UPLINKREQUESTDAYS", kDefaultUplinkRequestDays));
  cfg_.StatusQueueDays = static_cast<uint32_t>(Bound("STATUSQUEUEDAYS", kDefaultStatusQueueDays));
  cfg_.RescanMax = static_cast<uint32_t>(RangedNumber("RESCANMAX", kDefaultRescanMax));
  cfg_.MaxAreas = static_cast<uint32_t>(Bound("MAXAREAS", 0));
  ReadDescCharset();
  return true;
}

uint64_t tGeneralReader::Bound(std::string_view key, uint64_t deflt) {
  const tKeyword& bound = GeneralKeyword(key);
  const std::string value(Trim(Expanded(key)));
  if (value.empty()) return deflt;
  const std::optional<int64_t> number = StrToNum(value);
  if (number && bound.Holds(*number)) return static_cast<uint64_t>(*number);
  r_.ReportAt(2, LineOf(key),
              "Invalid " + std::string(key) + " " + Quoted(value) + ", " +
                  IntToStr(static_cast<int64_t>(deflt)) + " is kept",
              "set " + std::string(key) + "=" + std::string(bound.Hint) + " in [GENERAL]");
  return deflt;
}

// The character set of the descriptions in files.bbs, files.lng and the
// announcements. A value not known keeps CP437, in which nothing is recoded.
void tGeneralReader::ReadDescCharset() {
  const std::string value = UpperCase(Trim(Expanded("DESCCHARSET")));
  const tKeyword& charsets = GeneralKeyword("DESCCHARSET");
  const tFlagWord* charset = FindWord(charsets.Words, value);
  cfg_.DescUtf8 = charset != nullptr && charset->Bit != 0;
  if (value.empty() || charset != nullptr) return;
  r_.ReportAt(2, LineOf("DESCCHARSET"), "Unknown DescCharset " + Quoted(value) + ", CP437 is kept",
              "set DESCCHARSET=" + std::string(charsets.Hint) + " in [GENERAL]");
}

// How often the run's changes are synced to the disk. A value not known is
// an error and keeps the default, which loses nothing once a run has ended.
void tGeneralReader::ReadDiskSync() {
  const std::string value = UpperCase(Trim(Expanded("DISKSYNC")));
  const tKeyword& levels = GeneralKeyword("DISKSYNC");
  const tFlagWord* level = FindWord(levels.Words, value);
  if (level != nullptr) cfg_.DiskSync = static_cast<tDiskSync>(level->Bit);
  if (value.empty() || level != nullptr) return;
  r_.ReportAt(1, LineOf("DISKSYNC"), "Unknown DiskSync " + Quoted(value) + ", RUN is kept",
              "set DISKSYNC=" + std::string(levels.Hint) + " in [GENERAL]");
}

bool tGeneralReader::ReadListFiles() {
  cfg_.AreasLog = DefaultFile("AREASLOG", "areas.log");
  cfg_.BBSAreaLog = DefaultFile("BBSAREALOG", "bbsarea.log");
  cfg_.LongNameLst = DefaultFile("LONGNAMELST", "longname.lst");
  cfg_.NewAreasLst = DefaultFile("NEWAREASLST", "newareas.kv");
  cfg_.ArcLst = DefaultFile("ARCLST", "arc.lst");
  cfg_.PtLst = DefaultFile("PTLST", "pt.lst");
  cfg_.MsgIdFile = Expanded("MSGIDFILE");
  if (cfg_.MsgIdFile.empty()) {
    std::string msgIdDir = r_.Platform.GetEnv("MSGID").value_or("");
    cfg_.MsgIdFile =
        msgIdDir.empty() ? cfg_.HomeDir + "msgid.dat" : AddBackslash(msgIdDir) + "msgid.dat";
    cfg_.MsgIdFile = Cut(cfg_.MsgIdFile, kPathMax);
  }
  cfg_.DupeFile = DefaultFile("DUPEFILE", "kelvane.dup");
  cfg_.StatsFile = Expanded("STATSFILE");
  cfg_.StatsDays = static_cast<uint32_t>(Bound("STATSDAYS", cfg_.StatsDays));
  cfg_.StatsMonths = static_cast<uint32_t>(Bound("STATSMONTHS", cfg_.StatsMonths));
  cfg_.StatsPromFile = Expanded("STATSPROMFILE");

  cfg_.Sysop = Expanded("SYSOP", kNameMax);
  if (cfg_.Sysop.empty()) return FailKey("SYSOP", "No SysOp name defined!", "<name>");
  cfg_.BBS = Expanded("BBS", kNameMax);
  if (cfg_.BBS.empty()) return FailKey("BBS", "No BBS name defined!", "<name>");
  return true;
}

bool tGeneralReader::Read(std::string_view configFile) {
  cfg_.HomeDir = Cut(DirPart(configFile), kPathMax);
  // The console threshold first, so that an error about LogLevel reaches the
  // console that DispLevel asks for.
  r_.Log.SetDispLevel(static_cast<uint8_t>(RangedNumber("DispLevel", kDefaultLevel)));
  r_.Log.SetLogLevel(static_cast<uint8_t>(RangedNumber("LogLevel", kDefaultLevel)));
  cfg_.CreateDirs = Switch("CREATEDIRS", false);
  cfg_.RemoveStaleBsy = Switch("REMOVESTALEBSY", false);
  ReadDiskSync();
  if (!ReadDirectories() || !ReadFileLists() || !ReadListFiles()) return false;
  if (r_.Checking) ReportUnusedKeys();
  return true;
}

// A misspelt keyword is no setting and would be ignored without a word.
// Walked right after the lookups, so it is the GENERAL section they used.
void tGeneralReader::ReportUnusedKeys() {
  tConfigFile& file = r_.File;
  if (file.CountEntries("GENERAL") == 0) return;
  std::set<std::string> reported;
  file.FirstEntry("GENERAL");
  do {
    const std::string key = file.EntryKey();
    const std::string upper = UpperCase(key);
    if (!GeneralKeyword(key).Key.empty() || !reported.insert(upper).second) continue;
    r_.Report(2, "Unknown keyword " + Quoted(key) + " in [GENERAL]",
              "correct its spelling or remove the line: [GENERAL] ignores it");
  } while (file.NextEntry());
}

// The other sections, in the order in which they depend on each other:
// FILEAREAS before USER, which attaches links to the areas.
bool ReadSections(tConfigReader& reader) {
  tConfig& cfg = reader.Config;
  // The chain stops at the first parser that fails, so the sections after it stay unread and
  // reader.Fatal keeps that parser's message.
  return ReadAddresses(reader) && ReadDomains(reader) &&
         ReadPackers(reader, "PACKER", cfg.Packers) &&
         ReadPackers(reader, "UNPACKER", cfg.Unpackers) && ReadGroups(reader) &&
         ReadAnnounceGroups(reader) && ReadFileAreas(reader) && ReadUsers(reader) &&
         ReadUplinks(reader) && ReadArcNames(reader) && ReadMgrNames(reader);
}

}  // namespace

bool ReadGeneral(tConfigReader& reader, std::string_view configFile) {
  return tGeneralReader(reader).Read(configFile);
}

int ReadConfiguration(tPlatform& platform, const tRunOptions& options, tLog& log, tConfigFile& file,
                      tConfig& config, std::string& fatal) {
  tConfigFatal details;
  int rc = ReadConfiguration(platform, options, log, file, config, details);
  fatal = details.Message;
  return rc;
}

size_t GeneralKeyLine(tConfigFile& file, std::string_view key) {
  if (file.CountEntries("GENERAL") == 0) return 0;
  (void)file.GetValue("GENERAL", key);
  // The cursor shows whether the lookup found anything: when it stands on an entry with another
  // key, the section lacks this one. Callers that walk the section must not rely on their position
  // afterwards.
  return EqualsNoCase(file.EntryKey(), key) ? file.EntryLine() : 0;
}

std::string GeneralKeyLocation(tConfigFile& file, std::string_view key) {
  return LocationText(file.FileName(), GeneralKeyLine(file, key));
}

int ReadConfiguration(tPlatform& platform, const tRunOptions& options, tLog& log, tConfigFile& file,
                      tConfig& config, tConfigFatal& fatal) {
  file.OpenConfig(options.ConfigFile);
  std::string logName = ExpandEnv(file.GetValue("GENERAL", "LOG"), platform);
  if (logName.empty()) {
    platform.ConsoleWrite("No Log defined!\n");
    return kExitLog;
  }
  std::string title = std::string(kProductName) + std::string(kVersion);
  if (!log.OpenLog(Cut(logName, kLogNameMax), "KELVANE", title)) {
    platform.ConsoleWrite("Couldn't open Log!\n");
    return kExitLog;
  }

  tConfigReader reader{platform, log, file, config, options.Debug, {}, {}};
  reader.Checking = options.Command == "CHECK";
  reader.ReadOnly = options.Command == "STATUS";
  const bool generalRead = ReadGeneral(reader, options.ConfigFile);
  // After GENERAL, which sets the levels of the log and the console.
  if (generalRead && reader.Checking) ReportUnknownSections(reader);
  if (!generalRead || !ReadSections(reader)) {
    fatal.Message = reader.Fatal;
    fatal.Details = reader.FatalDetails;
    return kExitBadConfig;
  }
  reader.Pause();
  return 0;
}

void WriteBackConfig(tPlatform& platform, tLog& log, tConfigFile& file,
                     std::string_view shownName) {
  // A run stopped during its write-back leaves the whole configuration,
  // passwords and all, in the file beside it. Only the run that holds the
  // busy semaphore writes back, so no other run is writing that file now.
  // Through a link, the copy is made beside the file the link leads to.
  const std::string& name = file.FileName();
  const std::string stale = ReplacementName(platform.FinalPath(name));
  if (!name.empty() && FileExists(platform, stale) && DeleteFile(platform, stale)) {
    log.Write(2, "Removed stale copy " + Quoted(stale) + " of the configuration");
  }
  if (int16_t rc = file.SaveConfig(); rc != kErrOk) {
    log.Write(1, "Couldn't write back " + Quoted(shownName) + ": Error " + IntToStr(rc) + "!");
  }
}

}  // namespace kv

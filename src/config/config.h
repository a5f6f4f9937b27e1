// The configuration record of a run: general settings, fixed tables and the
// ordered lists of file areas, links, announce groups and uplinks.
#pragma once

#include <bitset>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "util/address.h"

namespace kv {

enum tObType : uint8_t { otNone = 0, otBT = 1, otFD = 2, otTMail = 3 };
// DISKSYNC: when what a run wrote is synced to the disk, against a power cut.
enum tDiskSync : uint8_t {
  dsNone = 0,  // never by this setting (whole-file replacements still are)
  dsRun = 1,   // when the toss's TICs are done and at the end of every run
  dsTic = 2,   // as dsRun, and for every TIC before its file moves and before it is deleted
};

// File area flags.
constexpr uint32_t kAreaPassthrough = 1;
constexpr uint32_t kAreaDupe = 2;
constexpr uint32_t kAreaCrc = 4;
constexpr uint32_t kAreaTouch = 8;
constexpr uint32_t kAreaMandatory = 32;
constexpr uint32_t kAreaNoPause = 64;
constexpr uint32_t kAreaNewFilesHatch = 128;
constexpr uint32_t kAreaCostSharing = 256;
constexpr uint32_t kAreaHidden = 512;
constexpr uint32_t kAreaRemoteChange = 1024;

// Link options.
constexpr uint32_t kUserSendTic = 1;
constexpr uint32_t kUserNotify = 2;
constexpr uint32_t kUserAutoCreate = 4;
constexpr uint32_t kUserAdmin = 8;
constexpr uint32_t kUserNmAnnounce = 16;

// FileFix permissions.
constexpr uint32_t kMayConnect = 1;
constexpr uint32_t kMayDisconnect = 2;
constexpr uint32_t kMayPause = 4;
constexpr uint32_t kMayPassword = 8;
constexpr uint32_t kMayCompression = 16;
constexpr uint32_t kMayTic = 32;
constexpr uint32_t kMayNotify = 64;
constexpr uint32_t kMayRescan = 128;

enum tMailFlavour : uint8_t { mfNotSet = 0, mfNormal = 1, mfDirect = 2, mfHold = 3, mfCrash = 4 };
enum tAnnounceType : uint8_t { atEchomail = 0, atNetmail = 1 };

// Table capacities.
constexpr size_t kMaxAddresses = 100;
constexpr size_t kMaxDomains = 50;
constexpr size_t kMaxPackers = 50;
constexpr size_t kMaxGroupNames = 255;
constexpr size_t kMaxArcNames = 50;
constexpr size_t kMaxMgrNames = 20;

// Defaults of the bounds of commands and unpacking.
constexpr uint32_t kDefaultCommandTimeout = 600;
constexpr uint64_t kDefaultUnpackMaxMb = 2048;
constexpr uint64_t kDefaultUnpackMaxFiles = 10000;
constexpr uint32_t kDefaultUplinkRequestDays = 30;
constexpr uint32_t kDefaultStatusQueueDays = 7;
constexpr uint32_t kDefaultRescanMax = 50;

using tGroupSet = std::bitset<256>;

struct tUser {
  std::string Name;  // up to 40
  tAddress Addr;
  tAddress ArcAddr;
  tAddress OwnAddr;
  bool Active = false;
  int32_t Level = 0;
  tGroupSet Groups;
  std::string Pwd;  // up to 20, upper case
  uint8_t Mail = mfNotSet;
  bool Sends = false;
  bool Receives = false;
  uint32_t Flags = 0;
  uint8_t Packer = 0;
  bool PackTICs = false;
  bool PackFiles = false;
  uint32_t May = 0;
  uint8_t AutoCreate = 0;
  // MAXAREAS: the areas FileFix lets the link be connected to; 0 = no bound,
  // -1 = GENERAL's MAXAREAS.
  int64_t MaxAreas = -1;
};

struct tAreaLink {
  tUser* User = nullptr;  // owned by tConfig::Users
  bool Receive = false;
  bool Send = false;
  // The link paused this area alone (letter P of its Area line): it gets no
  // file of it, as when the whole link is paused.
  bool Paused = false;
};

struct tFileArea {
  std::string Area;     // up to 40, case kept
  std::string Desc;     // up to 80
  std::string BBSArea;  // up to 40
  std::string Path;     // up to 150
  std::string MoveTo;   // up to 150; empty = none
  // ARCHIVEDIR: where replaced files are kept, numbered beside a name kept
  // already, in place of MOVETO; empty = none (up to 150).
  std::string ArchiveDir;
  std::string ReplaceExt;  // up to 10
  uint8_t Group = 0;
  int32_t Level = 0;
  tAddress Addr;
  uint32_t Flags = 0;
  uint32_t LastHatch = 0;  // seconds since 1970
  int32_t CostPerMB = 0;
  tGroupSet Announce;
  // EXEC: a command run for each file placed into the area (area_hook.h);
  // empty = none.
  std::string Exec;  // up to 80
  // What MAINT keeps of the area's files (and of its ARCHIVEDIR): none older
  // than PurgeDays days, at most PurgeFiles files and PurgeBytes bytes, the
  // oldest going first; 0 = no bound.
  uint32_t PurgeDays = 0;
  uint32_t PurgeFiles = 0;
  uint64_t PurgeBytes = 0;
  std::list<tAreaLink> Links;
};

struct tPacker {
  uint8_t Number = 0;
  std::string Extension;  // up to 3
  std::string CmdLine;    // up to 80
};

struct tDomain {
  std::string Name;    // up to 20
  std::string Abbrev;  // up to 20
  // The zone whose files are in the domain's bare directory (a mailer's
  // default zone for the domain); 0: the zone of our first address in it.
  uint16_t Zone = 0;
};

struct tGroupName {
  uint8_t Number = 0;
  std::string Name;  // up to 40
};

struct tArcName {
  std::string Mask;  // up to 20
  uint8_t Unpacker = 0;
};

struct tAnnounceGroup {
  uint8_t Number = 1;
  std::string Name;      // up to 40
  std::string Area;      // up to 150: message area identifier
  std::string Subj;      // up to 72
  std::string FromName;  // up to 30
  tAddress From;
  std::string ToName;  // up to 30
  tAddress To;
  uint8_t Type = atEchomail;
};

struct tUplink {
  std::string Name;     // up to 40
  std::string ConfMgr;  // up to 20
  uint8_t Group = 0;
  int32_t Level = 0;
  tAddress Addr;
  std::string Pwd;       // up to 20, case kept
  std::string AreaList;  // up to 150
  bool Unconditional = false;
};

struct tConfig {
  std::string Sysop;  // up to 40
  std::string BBS;    // up to 40
  std::string FlagDir;
  std::string Inbound;
  uint8_t ObType = otNone;
  std::string Outbound;
  std::string TicOut;
  std::string Netmail;
  std::string Bad;
  std::string Passthrough;
  uint8_t DescPos = 0;
  char LDescChar = ' ';
  bool AddDlCount = false;
  uint8_t DlCountDigits = 0;
  bool SingleDescLine = false;
  bool CheckDest = true;
  bool DelReq = false;
  bool DelRsp = false;
  bool OneResponse = false;  // a FileFix request is answered in one netmail
  std::string LocalPwd;      // up to 20
  bool LongDirNames = false;
  bool SplitDirs = true;
  // TICSHA256: the TICs written here (HATCH, forwarding) carry a Sha256 line
  // with the digest of their file.
  bool TicSha256 = false;
  uint16_t MaxDupeAge = 0;
  // TICWAIT: hours a TIC whose file has not arrived whole is held in the
  // inbound, counted from the TIC's file time; 0 rejects it at once.
  uint32_t TicWait = 0;
  std::string HomeDir;  // up to 150, with its trailing separator
  std::string AreasLog;
  std::string BBSAreaLog;
  std::string MsgIdFile;
  std::string DupeFile;
  // STATSFILE: the statistics file; empty: none is written. MAINT folds its
  // days older than StatsDays into months and drops months older than
  // StatsMonths. STATSPROMFILE: where STATS --prometheus writes.
  std::string StatsFile;
  uint32_t StatsDays = 62;
  uint32_t StatsMonths = 24;
  std::string StatsPromFile;
  std::string LongNameLst;
  std::string NewAreasLst;
  std::string ArcLst;
  std::string PtLst;
  bool CreateDirs = false;
  // A busy semaphore that a run of this program on this host left behind
  // when its process died is removed instead of blocking the run.
  bool RemoveStaleBsy = false;
  uint8_t DiskSync = dsRun;
  // FILEIDDIZ: a file whose TIC has no description takes the one of its
  // archive's FILE_ID.DIZ (file_id.h).
  bool FileIdDiz = false;
  // COMMANDTIMEOUT: seconds an archiver or an area's EXEC may run before
  // it is stopped; 0 = no bound.
  uint32_t CommandTimeout = kDefaultCommandTimeout;
  // UNPACKMAXMB, UNPACKMAXFILES: what the unpacking of one archive may
  // write (bytes, and files and directories); 0 = no bound.
  uint64_t UnpackMaxBytes = kDefaultUnpackMaxMb << 20;
  uint64_t UnpackMaxFiles = kDefaultUnpackMaxFiles;
  // UPLINKREQUESTDAYS: days a request forwarded to an uplink waits for its
  // area before MAINT drops it and tells the links that asked; 0 = for ever.
  uint32_t UplinkRequestDays = kDefaultUplinkRequestDays;
  // MAXAREAS: the areas FileFix lets a link be connected to when its own
  // MAXAREAS does not say; 0 = no bound.
  uint32_t MaxAreas = 0;
  // STATUSQUEUEDAYS: a link's queue whose oldest file waits longer than
  // this many days needs a person (STATUS); 0 = never.
  uint32_t StatusQueueDays = kDefaultStatusQueueDays;
  // RESCANMAX: the files one FileFix request may have queued again by
  // %RESEND and %RESCAN together.
  uint32_t RescanMax = kDefaultRescanMax;
  // DESCCHARSET=UTF-8: descriptions go into files.bbs, files.lng and the
  // announcements recoded to UTF-8 from the TIC's Charset (util/charset.h).
  bool DescUtf8 = false;

  std::vector<tAddress> Addresses;  // the first is the main address
  std::vector<tDomain> Domains;
  std::vector<tPacker> Packers;
  std::vector<tPacker> Unpackers;
  std::vector<tGroupName> GroupNames;
  std::vector<tArcName> ArcNames;
  std::vector<std::string> MgrNames;  // up to 20 each

  // std::list keeps the addresses of elements stable: area links point at
  // users, and commands add and remove elements during a run.
  std::list<tFileArea> FileAreas;
  std::list<tUser> Users;
  std::list<tAnnounceGroup> AnnounceGroups;
  std::list<tUplink> Uplinks;
};

// The first link (in configuration order) whose ADDR matches the address;
// null when none does.
[[nodiscard]] const tUser* FindUser(const tConfig& config, const tAddress& addr);
[[nodiscard]] tUser* FindUser(tConfig& config, const tAddress& addr);
// "Name (address)": how log lines name a link.
[[nodiscard]] std::string LinkText(const tUser& link);
// The address the system uses in the area: its ADDR, or the main address
// when it names none; null when there is neither.
[[nodiscard]] const tAddress* AreaOwnAddress(const tConfig& config, const tFileArea& area);

}  // namespace kv

// TIC files: the record of one TIC, its reader and its writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"
#include "util/address.h"
#include "util/sha256.h"

namespace kv {

constexpr size_t kTicAreaMax = 30;
constexpr size_t kTicAreaDescMax = 80;
// A file name is at most this many bytes, as on the hosts that keep long
// names; a longer File is read one byte longer, so that it can be refused.
constexpr size_t kTicFileMax = 255;
// Replaces names the older files, long names among them.
constexpr size_t kTicReplacesMax = kTicFileMax;
constexpr size_t kTicDescMax = 255;
constexpr size_t kTicLDescLines = 100;
constexpr size_t kTicLDescMax = 80;
constexpr size_t kTicToNameMax = 40;
constexpr size_t kTicPwMax = 20;
constexpr size_t kTicCreatedMax = 255;
constexpr size_t kTicSeenByMax = 255;
constexpr size_t kTicAppLines = 20;
constexpr size_t kTicAppMax = 150;
constexpr size_t kTicPathLines = 20;
constexpr size_t kTicPathMax = 128;
// A TIC holds a few kilobytes: one that fills every list of the record with
// the longest lines takes about 27 KiB, and this limit leaves room for some
// 10,000 SeenBy or Path lines beyond what the record keeps. A larger one is
// refused unread, so that no link can make the toss take memory by a size it
// chooses.
constexpr size_t kTicBytesMax = 256 * 1024;

struct tTic {
  std::string Area;  // upper case
  std::string AreaDesc;
  int32_t Release = 0;
  std::string Replaces;  // lower case; may hold wildcards
  // The name the file is stored and sent under: lower case when it is a
  // DOS name (8.3), as given otherwise; the long name of Lfile or Fullname
  // when the TIC has one.
  std::string File;
  // With a long name from Lfile or Fullname, the TIC's 8.3 File (lower
  // case): a mailer may have delivered the file under either name.
  std::string InboundAlias;
  std::string Desc;
  std::vector<std::string> LDesc;
  int64_t Size = 0;  // 0 or less: none given
  int32_t Date = 0;
  uint32_t Crc = 0;  // 0 = none
  // The value of the TIC's Sha256 line as written, without blanks at either
  // end; empty when there is none. The line itself is kept in App and goes
  // on as it came.
  std::string Sha256;
  // The digest of the file taken here, for a Sha256 line of this system's:
  // the TIC is then written with it, in place of a Sha256 line it came with.
  std::optional<tSha256Digest> OwnSha256;
  tAddress Origin;
  tAddress From;
  tAddress Dest;
  std::string ToName;
  std::string Pw;  // upper case
  std::string Created;
  std::vector<tAddress> SeenBy;
  std::vector<std::string> App;  // lines with other keywords, kept whole
  std::vector<std::string> Path;
  uint8_t Reason = 0;  // reject reason of the toss; 0 = acceptable

  void Clear() { *this = tTic(); }
  // Add an entry unless the list is full; false when it is.
  bool AddPath(std::string entry);
  bool AddSeenBy(const tAddress& addr);
  // Add an entry of this system's, or of a link it sends to: a full list makes
  // room by dropping its oldest entry as long as `received` (the entries that
  // came with the TIC, at the front of the list) is not 0, and counts it down.
  // The entry dropped, or empty when none was; false when the list is full of
  // entries added here.
  bool AddPathDropping(std::string entry, size_t& received, std::string& dropped);
  bool AddSeenByDropping(const tAddress& addr, size_t& received, std::optional<tAddress>& dropped);
};

// The text of the TIC file into `content`, unless the file holds more than
// kTicBytesMax bytes: then `content` stays empty and `size` receives the
// file's length (it is 0 otherwise), and no more than one block beyond the
// limit is read. 0 or the code of the failed open or read.
[[nodiscard]] int16_t ReadTicText(tPlatform& platform, std::string_view path, std::string& content,
                                  uint64_t& size);

// Fills the record from the text of a TIC file. Every common line end is
// one: CR LF, LF, CR alone and LF CR. Problems are logged; the
// reader never fails. `ticPath` names the TIC in log lines.
void ReadTic(std::string_view content, tTic& tic, tLog& log, std::string_view ticPath);
// The File name that ReadTic would store for the text, without reading the
// rest and without log lines; empty when there is none.
[[nodiscard]] std::string ReadTicFileName(std::string_view content);

// Both names under which the TIC's file may lie in the inbound, as ReadTic
// would store them: File first, then InboundAlias when there is one.
[[nodiscard]] std::vector<std::string> ReadTicInboundNames(std::string_view content);

// Writes a new TIC for the link into TICOUT; false when it could not be
// created or its first line not written. `ticPath` receives its path.
// `beforeCreate`, when given, hears each name before a file of that name is
// created, so that a journal can record it first.
// `ticPath`, when not empty on the way in, is the name to try first.
[[nodiscard]] bool WriteTic(tPlatform& platform, tLog& log, const tConfig& config,
                            const tUser& link, const tTic& tic, const tFileArea& area,
                            std::string& ticPath,
                            const std::function<void(const std::string&)>& beforeCreate = {});
// Writes the link's TIC at `ticPath`, created or truncated: a TIC that an
// interrupted run had named, to be made whole.
[[nodiscard]] bool RewriteTic(tPlatform& platform, tLog& log, const tUser& link, const tTic& tic,
                              const tFileArea& area, const std::string& ticPath);

// A new TIC name in dir: "kv", six lower-case hexadecimal digits of two
// pseudo-random numbers, ".tic". Whether it is free is the caller's test.
[[nodiscard]] std::string RandomTicName(tPlatform& platform, std::string_view dir);

// A name that stays inside the directory it is joined to: not empty, not
// "." or "..", no separator of either style, no drive colon, no control
// character, no blank at either end, at most kTicFileMax bytes.
[[nodiscard]] bool IsPlainFileName(std::string_view name);
// A TIC's File: one file of the inbound, never a path or a mask, and a name
// that "files.bbs" can hold (no double quote).
[[nodiscard]] bool IsInboundName(std::string_view name);
// A DOS name: one to eight characters, optionally a dot and up to three
// more, no blank; the empty name counts as one. Such names keep today's handling (lower case in the
// area, upper case in "files.bbs"); every other name is a long name and
// keeps its letter case.
[[nodiscard]] bool IsShortName(std::string_view name);

}  // namespace kv

// What the section parsers share while the configuration is read: the file
// model, the record being filled, the log, and the debug echo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"
#include "config/keywords.h"
#include "context/log.h"
#include "platform/platform.h"

namespace kv {

struct tConfigReader {
  tPlatform& Platform;
  tLog& Log;
  tConfigFile& File;
  tConfig& Config;
  bool Debug = false;
  // Set by a parser that meets a fatal configuration error: the message,
  // and the lines that follow it (where it stands, what to do).
  std::string Fatal;
  std::vector<std::string> FatalDetails;
  // The CHECK command reads the configuration: the checks that only CHECK
  // makes run (unknown GENERAL keywords, addresses, duplicate tags, message
  // area directories).
  bool Checking = false;
  // STATUS reads the configuration beside other runs and changes nothing:
  // CREATEDIRS makes no directory then.
  bool ReadOnly = false;

  // Records a fatal error about the line `line` of the file (0: about no
  // line, such as a missing keyword) with what the sysop should do; the
  // parser then returns false.
  bool Fail(std::string_view message, std::string_view advice, size_t line = 0);
  // Where a message stands: "  at {file}, line {n}", or "  in {file}" for
  // line 0.
  [[nodiscard]] std::string Location(size_t line) const;
  // A message about the entry under the cursor, followed at the same level
  // by where it stands and, when there is one, by "  hint: {advice}".
  void Report(uint8_t level, std::string_view message, std::string_view advice = {});
  // The same about the line `line` (0: the file only).
  void ReportAt(uint8_t level, size_t line, std::string_view message, std::string_view advice = {});
  void Error(std::string_view message, std::string_view advice = {}) { Report(1, message, advice); }
  // "Unknown or out of sequence keyword" for an entry of a block of
  // `section`. A key that looks like a misspelt password key (PWD, PASSWORD)
  // shows its value as stars: the log must not hold a link's password.
  void UnknownKeyword(std::string_view section, std::string_view key, std::string_view value);
  // Whether `number`, which the text `text` of the number setting `key`
  // (line `line`) gives, fits the field of the keyword `word` that stores
  // it. If not: a level-1 error "Number out of range: \"{key}={text}\"" with
  // the range and `instead`, what is done with the line, and false.
  bool InRange(const tKeyword& word, std::string_view key, std::string_view text, int64_t number,
               size_t line, std::string_view instead);
  // The number setting `key` (keyword `word`) of the entry at hand, a value
  // of a block section: 0 when `value` is no number (the error `illegal`
  // logged) or one beyond the keyword's field (InRange).
  int64_t EntryNumber(const tKeyword& word, std::string_view key, std::string_view value,
                      std::string_view illegal);
  // While checking: an address value that does not read as one is an error
  // (the parser itself takes what it can and makes the rest 0).
  void CheckAddress(std::string_view text);
  // One line of the debug echo (only in debug mode).
  void Echo(std::string_view line);
  // The end of a section in debug mode: "<Return>" and one line of input.
  void Pause();
  // Environment references of a configured value expanded.
  [[nodiscard]] std::string Expand(std::string_view value);
  // A directory check of the path that the line `line` gives: creates the
  // directory with CREATEDIRS or reports it. `created` and `missing` are the
  // two log texts, `namedBy` says which setting names the directory (as
  // "INBOUND in [GENERAL]").
  void CheckDir(std::string_view path, size_t line, std::string_view created,
                std::string_view missing, std::string_view namedBy);
};

// "  at {file}, line {n}", or "  in {file}" for line 0.
[[nodiscard]] std::string LocationText(std::string_view fileName, size_t line);
// The line of a GENERAL keyword (the first section of that name); 0 when the
// section lacks it. Moves the file's cursor.
[[nodiscard]] size_t GeneralKeyLine(tConfigFile& file, std::string_view key);

// Value conventions shared by the sections.

// ON, Y, YES, 1, J, JA (any case) are true; an empty value keeps `deflt`.
[[nodiscard]] bool GeneralSwitch(std::string_view value, bool deflt);
// TRUE, ON, 1, or any value containing a Y, are true.
[[nodiscard]] bool UserSwitch(std::string_view value);
// The elements of a comma list, as written.
[[nodiscard]] std::vector<std::string> CommaList(std::string_view value);
// Text before and after the first comma; without a comma the first part is
// empty and the whole value is the second.
[[nodiscard]] std::pair<std::string, std::string> SplitPair(std::string_view value);
// A word of a flag list: upper case, leading blanks removed (trailing blanks
// stay and make the word unknown).
[[nodiscard]] std::string ListWord(std::string_view element);
// [zone:][net/]node[.point][@domain] with every number given and below
// 65536; an empty text (no address) passes.
[[nodiscard]] bool IsAddressText(std::string_view text);
// How an address is written, for the advice after a bad one.
constexpr std::string_view kAddressAdvice =
    "write an address as zone:net/node[.point][@domain], e.g. 2:240/500";
// The advice after an unknown keyword of a section.
[[nodiscard]] std::string UnknownKeyAdvice(std::string_view section, std::string_view key);
// The rows of the keyword table that the section files keep, and the row of
// a [GENERAL] keyword or of a one-line section's entries (a row of any
// number and no hint when the table lacks it).
[[nodiscard]] std::vector<const tKeyword*> AreaKeywords();
[[nodiscard]] std::vector<const tKeyword*> UserKeywords();
[[nodiscard]] std::vector<const tKeyword*> UplinkKeywords();
[[nodiscard]] std::vector<const tKeyword*> AnnounceKeywords();
[[nodiscard]] const tKeyword& GeneralKeyword(std::string_view key);
[[nodiscard]] const tKeyword& LineKeyword(std::string_view section);

// A comma list of group numbers (GROUPS of a link, ANNOUNCE of an area):
// `add` gets every number that the keyword `word` takes; an element that is
// no number is logged as "{invalid}\"{element}{owner}" with the row's hint.
void ReadGroupList(tConfigReader& reader, const tKeyword& word, std::string_view value,
                   std::string_view invalid, std::string_view owner,
                   const std::function<void(uint8_t group)>& add);

// The advice for a number setting: "{key} takes a number".
[[nodiscard]] std::string NumberAdvice(std::string_view key);

// Walks a section of blocks, each opened by an entry with the key `openKey`:
// `open` gets the opening value, `handle` every entry up to the next opening
// entry; an empty line of the debug echo follows each block. The walk ends
// with the section or at an entry that does not open a block where one is
// expected. The number of blocks read.
size_t WalkBlocks(
    tConfigReader& reader, std::string_view section, std::string_view openKey,
    const std::function<void(const std::string& value)>& open,
    const std::function<void(const std::string& key, const std::string& value)>& handle);

// The fatal error of a block section without a block: `message`, with the
// advice to add `example` to an empty section, or located at the first entry
// when the section has entries but that one opens no block.
bool FailNoBlocks(tConfigReader& reader, std::string_view section, std::string_view openKey,
                  std::string_view message, std::string_view example);

// While checking: every section whose name is none that the reader knows is
// an error at its header, with the name it was most likely meant to be.
void ReportUnknownSections(tConfigReader& reader);
// The fatal error of a section that must be there and is not: `message`,
// located at a header that misspells the section's name and saying so, or
// with `advice` when there is none.
bool FailMissingSection(tConfigReader& reader, std::string_view section, std::string_view message,
                        std::string_view advice);

// Adds the bits of the words of a comma list; an unknown word is logged as
// "{invalid}\"{word}{owner}" with the row's hint.
void AddFlagWords(tConfigReader& reader, const tKeyword& word, std::string_view value,
                  std::string_view invalid, std::string_view owner, uint32_t& bits);
// "n1 n2 ... " for every member 1..255 of the set, each followed by a blank.
[[nodiscard]] std::string GroupSetText(const tGroupSet& set);
// The password as asterisks of the same length, for the debug echo.
[[nodiscard]] std::string MaskPassword(std::string_view pwd);
[[nodiscard]] std::string_view BoolText(bool value);  // TRUE or FALSE

// The section parsers, in reading order; false after a fatal error (in Fatal).
[[nodiscard]] bool ReadGeneral(tConfigReader& reader, std::string_view configFile);
[[nodiscard]] bool ReadAddresses(tConfigReader& reader);
[[nodiscard]] bool ReadDomains(tConfigReader& reader);
[[nodiscard]] bool ReadPackers(tConfigReader& reader, std::string_view section,
                               std::vector<tPacker>& table);
[[nodiscard]] bool ReadGroups(tConfigReader& reader);
[[nodiscard]] bool ReadAnnounceGroups(tConfigReader& reader);
[[nodiscard]] bool ReadFileAreas(tConfigReader& reader);
[[nodiscard]] bool ReadUsers(tConfigReader& reader);
[[nodiscard]] bool ReadUplinks(tConfigReader& reader);
[[nodiscard]] bool ReadArcNames(tConfigReader& reader);
[[nodiscard]] bool ReadMgrNames(tConfigReader& reader);

}  // namespace kv

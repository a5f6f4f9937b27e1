#include <cstdint>
#include <optional>

#include "config/config_reader.h"
#include "platform/dos_path.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

void tConfigReader::Echo(std::string_view line) {
  if (!Debug) return;
  std::string text(line);
  text += '\n';
  Platform.ConsoleWrite(text);
}

// Holds the debug output until a line is entered; what was typed is ignored.
void tConfigReader::Pause() {
  if (!Debug) return;
  Platform.ConsoleWrite("<Return>\n");
  (void)Platform.ConsoleReadLine();
}

std::string tConfigReader::Expand(std::string_view value) { return ExpandEnv(value, Platform); }

// Only stores message and hint, logging nothing. The constant false lets a reader end with `return
// reader.Fail(...)`.
bool tConfigReader::Fail(std::string_view message, std::string_view advice, size_t line) {
  Fatal = message;
  FatalDetails = {Location(line), "  hint: " + std::string(advice)};
  return false;
}

std::string tConfigReader::Location(size_t line) const {
  return LocationText(File.FileName(), line);
}

std::string LocationText(std::string_view fileName, size_t line) {
  if (line == 0) return "  in " + std::string(fileName);
  return "  at " + std::string(fileName) + ", line " + IntToStr(static_cast<int64_t>(line));
}

void tConfigReader::Report(uint8_t level, std::string_view message, std::string_view advice) {
  ReportAt(level, File.EntryLine(), message, advice);
}

void tConfigReader::ReportAt(uint8_t level, size_t line, std::string_view message,
                             std::string_view advice) {
  // Message, place and hint are separate log lines of the same level, so a log threshold shows or
  // hides them together.
  Log.Write(level, message);
  Log.Write(level, Location(line));
  if (!advice.empty()) Log.Write(level, "  hint: " + std::string(advice));
}

void tConfigReader::CheckAddress(std::string_view text) {
  // Tests only while Checking is set, and only reports: callers go on to parse the text either
  // way.
  if (Checking && !IsAddressText(text)) Error("Invalid address " + Quoted(text), kAddressAdvice);
}

void tConfigReader::UnknownKeyword(std::string_view section, std::string_view key,
                                   std::string_view value) {
  std::string upper = UpperCase(key);
  bool secret = false;
  // Catches misspelled password keywords such as "PASWORD" or "PWDD", so that their value reaches
  // the log as asterisks only.
  for (std::string_view part : {"PW", "PAS", "PSW"}) {
    secret = secret || upper.find(part) != std::string::npos;
  }
  Error("Unknown or out of sequence keyword: \"" + std::string(key) + "=" +
            (secret ? std::string(value.size(), '*') : std::string(value)) + "\"",
        UnknownKeyAdvice(section, key));
}

void tConfigReader::CheckDir(std::string_view path, size_t line, std::string_view created,
                             std::string_view missing, std::string_view namedBy) {
  if (DirExists(Platform, path)) return;
  if (Config.CreateDirs && !ReadOnly) {
    // A directory that could not be made is not reported as made: the run
    // would otherwise fail later where the log no longer says why.
    if (MakeDirs(Platform, path) && DirExists(Platform, path)) {
      ReportAt(2, line, created);
    } else {
      ReportAt(1, line, std::string(missing),
               std::string(namedBy) +
                   " names it: CREATEDIRS could not make it (a part of the path is a file, or "
                   "may not be written): correct the path or make the directory yourself");
    }
  } else if (Config.CreateDirs) {
    ReportAt(2, line, missing,
             std::string(namedBy) + " names it: the next run of another command creates it");
  } else {
    ReportAt(2, line, missing,
             std::string(namedBy) +
                 " names it: create the directory, or set CREATEDIRS=Yes in [GENERAL] to "
                 "have it created");
  }
}

std::string UnknownKeyAdvice(std::string_view section, std::string_view key) {
  return std::string(key) + " is no keyword of [" + std::string(section) +
         "]: correct its spelling or remove the line";
}

std::string NumberAdvice(std::string_view key) { return std::string(key) + " takes a number"; }

bool tConfigReader::InRange(const tKeyword& word, std::string_view key, std::string_view text,
                            int64_t number, size_t line, std::string_view instead) {
  if (word.Holds(number)) return true;
  ReportAt(1, line, "Number out of range: \"" + std::string(key) + "=" + std::string(text) + "\"",
           word.RangeAdvice() + "; " + std::string(instead));
  return false;
}

int64_t tConfigReader::EntryNumber(const tKeyword& word, std::string_view key,
                                   std::string_view value, std::string_view illegal) {
  std::optional<int64_t> number = StrToNum(value);
  if (!number) {
    Error(std::string(illegal), NumberAdvice(key));
    return 0;
  }
  return InRange(word, key, value, *number, File.EntryLine(), "0 is taken") ? *number : 0;
}

void ReadGroupList(tConfigReader& reader, const tKeyword& word, std::string_view value,
                   std::string_view invalid, std::string_view owner,
                   const std::function<void(uint8_t group)>& add) {
  for (const std::string& element : CommaList(value)) {
    std::optional<int64_t> group = StrToNum(element);
    if (!group) {
      reader.Error(std::string(invalid) + "\"" + element + std::string(owner), word.Hint);
    } else if (reader.InRange(word, word.Key, element, *group, reader.File.EntryLine(),
                              "the group is skipped")) {
      add(static_cast<uint8_t>(*group));
    }
  }
}

void AddFlagWords(tConfigReader& reader, const tKeyword& word, std::string_view value,
                  std::string_view invalid, std::string_view owner, uint32_t& bits) {
  for (const std::string& element : CommaList(value)) {
    const std::string listWord = ListWord(element);
    const tFlagWord* known = FindWord(word.Words, listWord);
    if (known == nullptr) {
      reader.Error(std::string(invalid) + "\"" + listWord + std::string(owner), word.Hint);
      continue;
    }
    bits |= known->Bit;
  }
}

bool FailNoBlocks(tConfigReader& reader, std::string_view section, std::string_view openKey,
                  std::string_view message, std::string_view example) {
  tConfigFile& file = reader.File;
  const std::string name = "[" + std::string(section) + "]";
  if (file.CountEntries(section) == 0) {
    return FailMissingSection(reader, section, message,
                              "add " + std::string(example) + " to " + name);
  }
  // Entries stand in the section, but the first opens no block.
  file.FirstEntry(section);
  return reader.Fail(message,
                     name + " must start with a line " + std::string(openKey) +
                         "=; this line stands before the first one",
                     file.EntryLine());
}

size_t WalkBlocks(
    tConfigReader& reader, std::string_view section, std::string_view openKey,
    const std::function<void(const std::string& value)>& open,
    const std::function<void(const std::string& key, const std::string& value)>& handle) {
  tConfigFile& file = reader.File;
  if (file.CountEntries(section) == 0) return 0;
  file.FirstEntry(section);
  size_t blocks = 0;
  bool more = true;
  while (more && UpperCase(file.EntryKey()) == openKey) {
    open(file.EntryValue());
    ++blocks;
    while ((more = file.NextEntry()) && UpperCase(file.EntryKey()) != openKey) {
      handle(file.EntryKey(), file.EntryValue());
    }
    reader.Echo("");
  }
  return blocks;
}

bool GeneralSwitch(std::string_view value, bool deflt) {
  if (value.empty()) return deflt;
  return FindWord(GeneralSwitchWords(), UpperCase(value)) != nullptr;
}

bool UserSwitch(std::string_view value) {
  std::string upper = UpperCase(value);
  return upper == "TRUE" || upper == "ON" || upper == "1" || upper.find('Y') != std::string::npos;
}

// Empty elements between commas are kept, but a trailing comma adds none: "1,,2" gives "1", "" and
// "2", while "1," gives just "1". Blanks stay in the elements.
std::vector<std::string> CommaList(std::string_view value) {
  std::vector<std::string> elements;
  while (!value.empty()) {
    size_t comma = value.find(',');
    elements.emplace_back(value.substr(0, comma));
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  }
  return elements;
}

std::pair<std::string, std::string> SplitPair(std::string_view value) {
  size_t comma = value.find(',');
  // Without a comma the whole value is the second half, so callers see the leading field as empty.
  if (comma == std::string_view::npos) return {std::string(), std::string(value)};
  return {std::string(value.substr(0, comma)), std::string(value.substr(comma + 1))};
}

std::string ListWord(std::string_view element) { return UpperCase(TrimLeft(element)); }

namespace {

// A number part of an address: given, and within the 16 bits it is kept in.
bool IsAddressNumber(std::string_view text) {
  std::optional<int64_t> number = StrToNum(text);
  return number && *number >= 0 && *number <= 0xFFFF;
}

}  // namespace

// Checks the form only. In "2:240/500.1@net" the loop tests and removes 2 and 240, then 500 and 1
// are tested; what follows the "@" in the remainder is not looked at.
bool IsAddressText(std::string_view text) {
  // An empty text passes, so an address left blank is not reported.
  if (text.empty()) return true;
  std::string_view s = text;
  // Split as the address parser splits: zone before the first ":", net
  // before the first "/", point after the first "." ahead of any "@".
  for (char sep : {':', '/'}) {
    size_t pos = s.find(sep);
    // Zone and net may be missing: "500" alone goes straight to the last test.
    if (pos == std::string_view::npos) continue;
    if (!IsAddressNumber(s.substr(0, pos))) return false;
    s.remove_prefix(pos + 1);
  }
  std::string_view numbers = s.substr(0, s.find('@'));
  if (size_t dot = numbers.find('.'); dot != std::string_view::npos) {
    if (!IsAddressNumber(numbers.substr(0, dot))) return false;
    numbers.remove_prefix(dot + 1);
  }
  return IsAddressNumber(numbers);
}

std::string GroupSetText(const tGroupSet& set) {
  std::string text;
  // Group 0 is left out even if it is set. Each number is followed by a blank, so groups 1 and 7
  // give "1 7 ".
  for (int group = 1; group <= 255; ++group) {
    if (!set.test(group)) continue;
    text += IntToStr(group);
    text += ' ';
  }
  return text;
}

// One asterisk per character, so an empty password gives an empty text and shows that none is set.
std::string MaskPassword(std::string_view pwd) { return std::string(pwd.size(), '*'); }

std::string_view BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace kv

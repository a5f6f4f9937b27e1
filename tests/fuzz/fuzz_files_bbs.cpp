// Fuzz target: a "files.bbs" of any bytes, as a BBS, a sysop or another
// program may leave it. Entries are read back, a new entry is put in (in
// place of the first entry it matches, dropping a replaced file's entries)
// and read back as written, and dropped entries are gone from the list.
//
// Input: one byte of layout settings, then the list.
//   bit 0    ADDDLCOUNT (with 1 to 4 digits from bits 3-4)
//   bits 1-2 LDESCCHAR: blank, "|", "+", "!"
//   bits 3-4 DESCPOS: 0, 2, 3, 30
//   bit 5    SINGLEDESCLINE
//   bit 6    the new entry is for the first name of the list (else NEW.ZIP)
//   bit 7    the second name of the list is a replaced file
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "fakes/mem_platform.h"
#include "tic/area_store.h"
#include "util/files.h"
#include "util/strings.h"

namespace {

constexpr std::string_view kDir = "C:\\AREA\\";
constexpr size_t kNameMax = 12;
constexpr size_t kNamesMax = 8;

// First words of the list's first lines that make plain file names (at least
// two characters, so that their line is never read as a continuation).
std::vector<std::string> ListNames(std::string_view list) {
  std::vector<std::string> names;
  for (const std::string& line : kv::SplitTextLines(list)) {
    if (names.size() == kNamesMax) break;
    std::string_view word = std::string_view(line).substr(0, line.find_first_of(" \t"));
    bool plain = word.size() >= 2 && word.size() <= kNameMax;
    for (char c : word) {
      bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_' || c == '-';
      plain = plain && ok;
    }
    if (plain) names.emplace_back(word);
  }
  return names;
}

// Whether a line is the first line of the named file's entry.
bool Names(std::string_view line, std::string_view name) {
  return kv::StartsWithNoCase(line, name) &&
         (line.size() == name.size() || line[name.size()] == ' ' || line[name.size()] == '\t');
}

// Whether the list on disk still holds an entry of the named file.
bool ListHolds(kv::tMemPlatform& platform, std::string_view name) {
  std::string list = platform.ReadFile(std::string(kDir) + "files.bbs").value_or("");
  for (const std::string& line : kv::SplitTextLines(list)) {
    if (Names(line, name)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view list(reinterpret_cast<const char*>(data) + 1, size - 1);

  kv::tMemPlatform platform;
  (void)platform.MakeDirs("C:\\LOG");
  (void)platform.WriteFile(std::string(kDir) + "files.bbs", list);
  kv::tLog log(platform);
  (void)log.OpenLog("C:\\LOG\\KV.LOG", "KELVANE", "fuzz");
  kv::tConfig config;
  config.AddDlCount = (flags & 0x01) != 0;
  config.DlCountDigits = static_cast<uint8_t>(((flags >> 3) & 0x03) + 1);
  config.LDescChar = " |+!"[(flags >> 1) & 0x03];
  config.DescPos = std::array<uint8_t, 4>{0, 2, 3, 30}[(flags >> 3) & 0x03];
  config.SingleDescLine = (flags & 0x20) != 0;
  config.LongNameLst = "C:\\LOG\\LONGNAME.LST";

  std::vector<std::string> names = ListNames(list);
  for (const std::string& name : names) {
    std::string desc = kv::ReadFileEntry(platform, log, std::string(kDir) + name, config.LDescChar);
    if (!desc.empty() && !desc.ends_with("\r\n")) __builtin_trap();
  }

  const std::string key =
      (flags & 0x40) != 0 && !names.empty() ? kv::UpperCase(names[0]) : "NEW.ZIP";
  std::vector<std::string> replaced;
  if ((flags & 0x80) != 0 && names.size() > 1) replaced.push_back(names[1]);
  const std::string path = std::string(kDir) + key;
  kv::tAreaStore store(platform, log, config);
  store.AddFileEntry(path, "Fuzzed upload\r\nsecond line", replaced);
  const std::string want =
      config.SingleDescLine ? "Fuzzed upload second line\r\n" : "Fuzzed upload\r\nsecond line\r\n";
  if (kv::ReadFileEntry(platform, log, path, config.LDescChar) != want) __builtin_trap();
  for (const std::string& name : replaced) {
    if (!kv::EqualsNoCase(name, key) && ListHolds(platform, name)) __builtin_trap();
  }

  store.DropFileEntries(kDir, {key});
  if (ListHolds(platform, key)) __builtin_trap();
  return 0;
}

// The keyword table of the configuration: one row for every keyword, with
// the section it stands in, the numbers its field holds, the words it takes
// and the hint after a value it cannot take. The section readers, CHECK's
// report of unknown keywords, the writer of new areas, FileFix's editor of
// the links' blocks and the test of the manual page all go by these rows.
//
// A new keyword is one row: in kGeneralKeys (keywords.cpp) for [GENERAL],
// whose reader looks its settings up by name; in the section's row table
// (kAreaRows in file_areas.cpp, kUserRows in users.cpp, kUplinkRows and
// kAnnounceRows in block_sections.cpp) for a block section, where the row
// also names the function that reads the value into the record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"
#include "util/address.h"
#include "util/strings.h"

namespace kv {

// A word of a flag list or of a choice, and the bit or the value it stands
// for. `Written` is how the writer of new areas spells the bit; a bit with
// two written spellings takes the first when it leads the list.
struct tFlagWord {
  std::string_view Word;
  uint32_t Bit;
  std::string_view Written = {};
};

struct tKeyword {
  std::string_view Section;
  // As the manual spells it, and as the ranges and hints name it.
  std::string_view Key;
  // The numbers its field holds: a number beyond them is an error, never
  // cut to the field's bits.
  int64_t Min = INT64_MIN;
  int64_t Max = INT64_MAX;
  // What the keyword takes, after a value it cannot take.
  std::string_view Hint = {};
  // The words of a flag list or a choice.
  std::span<const tFlagWord> Words = {};
  // How the program spells the keyword when it writes an entry (new areas,
  // FileFix's changes to a link); empty for one it never writes.
  std::string_view Written = {};

  // The same row, written as `spelling`.
  [[nodiscard]] constexpr tKeyword WrittenAs(std::string_view spelling) const {
    tKeyword word = *this;
    word.Written = spelling;
    return word;
  }

  [[nodiscard]] bool Holds(int64_t number) const { return number >= Min && number <= Max; }
  // "{Key} takes {Min} to {Max}"
  [[nodiscard]] std::string RangeAdvice() const;
};

// Rows of a section: a keyword of text, a number keyword with the numbers
// its field holds, a keyword of a word list or a choice.
constexpr tKeyword TextKey(std::string_view section, std::string_view key,
                           std::string_view hint = {}) {
  return {section, key, INT64_MIN, INT64_MAX, hint, {}, {}};
}
constexpr tKeyword NumberKey(std::string_view section, std::string_view key, int64_t min,
                             int64_t max, std::string_view hint = {}) {
  return {section, key, min, max, hint, {}, {}};
}
constexpr tKeyword WordsKey(std::string_view section, std::string_view key,
                            std::span<const tFlagWord> words, std::string_view hint = {}) {
  return {section, key, INT64_MIN, INT64_MAX, hint, words, {}};
}

// A row of a block section: the keyword, and the function of the section's
// reader that reads its value into the record of the block.
template <typename Reader>
struct tKeyRow {
  tKeyword Word;
  void (Reader::*Read)(const tKeyword& word, const std::string& value);
};

// The row of `key` (any case) among `rows` (rows with a Word); nullptr when
// none has it.
template <typename Row, size_t N>
[[nodiscard]] const Row* FindRow(const Row (&rows)[N], std::string_view key) {
  for (const Row& row : rows) {
    if (EqualsNoCase(row.Word.Key, key)) return &row;
  }
  return nullptr;
}
// The keywords of a section's rows.
template <typename Row, size_t N>
[[nodiscard]] std::vector<const tKeyword*> RowWords(const Row (&rows)[N]) {
  std::vector<const tKeyword*> words;
  for (const Row& row : rows) words.push_back(&row.Word);
  return words;
}

// The words that switch a [GENERAL] setting on (any case).
[[nodiscard]] std::span<const tFlagWord> GeneralSwitchWords();
// The words of an area's FLAGS.
[[nodiscard]] std::span<const tFlagWord> AreaFlagWords();

// The names of the sections, in reading order.
[[nodiscard]] std::span<const std::string_view> SectionNames();
// Every keyword of every section.
[[nodiscard]] std::vector<const tKeyword*> Keywords();
// The row of `key` (any case) in `section`; nullptr when the section has no
// such keyword.
[[nodiscard]] const tKeyword* FindKeyword(std::string_view section, std::string_view key);
// The row of a [USER] keyword (any case), for the entries FileFix and the
// creation of areas write into a link's block.
[[nodiscard]] const tKeyword& UserKeyword(std::string_view key);
// The row of `word` (as written, upper case) among `words`; nullptr for none.
[[nodiscard]] const tFlagWord* FindWord(std::span<const tFlagWord> words, std::string_view word);

// The flags of an area as the writer of new areas spells them
// ("PT, Dupe, CRC").
[[nodiscard]] std::string AreaFlagText(uint32_t flags);
// The entries of a new area's block, in the order they are written: key and
// value of every setting the area has.
[[nodiscard]] std::vector<std::pair<std::string_view, std::string>> AreaEntries(
    const tFileArea& area);

// A directory as a configuration value: the reader expands %NAME% in it, so
// every "%" of the directory (a tag from a link may hold them) is written as
// "%%", which reads back as one.
[[nodiscard]] std::string DirValue(std::string_view dir);

// Puts the cursor on the ADDR line of the link `addr` in [USER]; false when
// no block has it.
[[nodiscard]] bool SeekLinkBlock(tConfigFile& file, const tAddress& addr);

}  // namespace kv

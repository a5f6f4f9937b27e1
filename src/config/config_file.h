// The configuration file as ordered sections and entries, with a cursor and
// editing operations, written back whole in a normalised form.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

constexpr size_t kCfgFileNameMax = 128;
constexpr size_t kCfgSectionMax = 20;
constexpr size_t kCfgKeyMax = 20;
constexpr size_t kCfgValueMax = 80;
constexpr size_t kCfgCommentMax = 100;

struct tConfigEntry {
  std::string Key;  // as written; ";" marks a comment line
  std::string Value;
  std::string Comment;
  // Line of the file the entry was read from, counting every line (blank and
  // comment lines too); 0 for an entry added since.
  size_t Line = 0;
  [[nodiscard]] bool IsComment() const { return Key == ";"; }
};

struct tConfigSection {
  std::string Name;  // upper case; empty for lines before the first header
  std::list<tConfigEntry> Entries;
  // Line of the file that holds the header; 0 for lines before the first
  // header and for a section added since.
  size_t Line = 0;
};

class tConfigFile {
 public:
  explicit tConfigFile(tPlatform& platform) : platform_(platform) {}
  tConfigFile(const tConfigFile&) = delete;
  tConfigFile& operator=(const tConfigFile&) = delete;

  // Loads the file; an unreadable file leaves the model empty.
  void OpenConfig(std::string_view fileName);
  // Loads from text (what OpenConfig does after reading the file).
  void LoadText(std::string_view content);
  // Writes the model back: 0, or the error code of the failed write, which
  // leaves the old file as it was. Nothing is written when the model holds
  // no section, or when the file already holds its normalised form (as last
  // read or written): a run that changed nothing leaves the file, its inode
  // and its time alone.
  [[nodiscard]] int16_t SaveConfig();
  void CloseConfig();
  // The normalised form of the model.
  [[nodiscard]] std::string Render() const;

  [[nodiscard]] std::string GetValue(std::string_view section, std::string_view key);

  // Non-comment entries; 0 for a missing section. The section becomes current.
  [[nodiscard]] size_t CountEntries(std::string_view section);
  // Cursor on the first non-comment entry (the last entry when there is none);
  // a missing section is first appended with one empty comment line.
  void FirstEntry(std::string_view section);
  // Skip comment entries; false at the end of the section, the cursor then on
  // its last (first) entry.
  [[nodiscard]] bool NextEntry();
  [[nodiscard]] bool PrevEntry();
  // Empty when there is no cursor entry.
  [[nodiscard]] std::string EntryKey() const;
  [[nodiscard]] std::string EntryValue() const;
  // The line the cursor entry was read from; 0 when there is none.
  [[nodiscard]] size_t EntryLine() const;

  // Replaces the value (and a non-empty comment) of the key, or appends the
  // entry, creating the section when needed; the cursor moves to the entry.
  void SetValue(std::string_view section, std::string_view key, std::string_view value,
                std::string_view comment);
  // SetValue in the current section; the cursor entry itself is changed when
  // it has the key, and the cursor does not move.
  void SetCurrent(std::string_view key, std::string_view value);
  // At the end of the current section; the cursor does not move.
  void AppendCurrent(std::string_view key, std::string_view value);
  // Right after the cursor entry, so NextEntry reaches it next.
  void InsertCurrent(std::string_view key, std::string_view value);
  // The cursor is gone afterwards; position it again with FirstEntry.
  void DeleteCurrent();

  [[nodiscard]] const std::list<tConfigSection>& Sections() const { return sections_; }
  [[nodiscard]] const std::string& FileName() const { return fileName_; }

 private:
  using tSectionIt = std::list<tConfigSection>::iterator;
  using tEntryIt = std::list<tConfigEntry>::iterator;

  // True when found; otherwise the last section is current.
  bool FindSection(std::string_view name);
  // Within the current section; true when found, otherwise the cursor moves
  // to the last entry.
  bool FindKey(std::string_view key);
  [[nodiscard]] bool HasCursor() const;
  void SetCursor(tSectionIt section, tEntryIt entry);
  void Reset();

  tPlatform& platform_;
  std::string fileName_;
  // What the file held when last read or written by this object.
  std::string onDisk_;
  std::list<tConfigSection> sections_;
  tSectionIt section_ = sections_.end();  // end() when there is no current section
  // The cursor entry and the section that holds it. Walking and editing at the
  // cursor work in that section, which need not be the current one (counting
  // or looking up another section moves only the current section).
  tSectionIt entrySection_ = sections_.end();
  tEntryIt entry_;  // valid only when entryValid_
  bool entryValid_ = false;
};

}  // namespace kv

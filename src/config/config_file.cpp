#include "config/config_file.h"

#include <iterator>

#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

tConfigEntry MakeEntry(std::string_view key, std::string_view value, std::string_view comment) {
  return tConfigEntry{Cut(key, kCfgKeyMax), Cut(value, kCfgValueMax), Cut(comment, kCfgCommentMax)};
}

// One trimmed, non-empty line that is neither a header nor a comment line.
// The first "=" ends the key and the first ";" starts the comment, so a value
// never holds a ";".
tConfigEntry ParseEntryLine(std::string_view line) {
  // For "A=b;c=d" the key is "A", the value "b" and the comment "c=d": later "=" signs have no
  // meaning of their own.
  const size_t eq = line.find('=');
  const size_t semi = line.find(';');
  std::string_view key = line;
  std::string_view value;
  std::string_view comment;
  if (eq != std::string_view::npos) {
    key = line.substr(0, eq);
    if (semi == std::string_view::npos) {
      value = line.substr(eq + 1);
    } else {
      if (semi > eq) value = line.substr(eq + 1, semi - eq - 1);
      comment = line.substr(semi + 1);
    }
  } else if (semi != std::string_view::npos) {
    // Without "=" the text before the ";" becomes a key with an empty value. Render writes "="
    // after every such key, so a bare "KEY" comes back as "KEY=".
    key = line.substr(0, semi);
    comment = line.substr(semi + 1);
  }
  return MakeEntry(Trim(key), Trim(value), Trim(comment));
}

// The line must start with "[". Text after "]" is dropped, and a missing "]" takes the rest of the
// line: "[ uplinks ] x" gives "UPLINKS". The upper case is what FindSection compares against.
std::string SectionName(std::string_view headerLine) {
  std::string_view name = headerLine.substr(1);
  if (size_t close = name.find(']'); close != std::string_view::npos) name = name.substr(0, close);
  return Cut(UpperCase(Trim(name)), kCfgSectionMax);
}

}  // namespace

void tConfigFile::Reset() {
  onDisk_.clear();
  sections_.clear();
  section_ = sections_.end();
  entryValid_ = false;
}

void tConfigFile::OpenConfig(std::string_view fileName) {
  Reset();
  // The name is stored before the read, so after a failed read, sections added later can still be
  // saved under it.
  fileName_ = Cut(fileName, kCfgFileNameMax);
  std::string content;
  if (ReadWholeFile(platform_, fileName_, content) != 0) return;
  LoadText(content);
}

void tConfigFile::LoadText(std::string_view content) {
  Reset();
  onDisk_ = content;
  tSectionIt filling = sections_.end();
  size_t lineNo = 0;
  for (const std::string& raw : SplitTextLines(content)) {
    ++lineNo;
    const std::string_view line = Trim(raw);
    if (line.empty()) continue;
    if (line.front() == '[') {
      sections_.push_back(tConfigSection{SectionName(line), {}, lineNo});
      filling = std::prev(sections_.end());
      continue;
    }
    if (filling == sections_.end()) {
      // Lines before the first header live in an unnamed section.
      sections_.push_back(tConfigSection{});
      filling = sections_.begin();
    }
    if (line.front() == ';') {
      filling->Entries.push_back(MakeEntry(";", "", line.substr(1)));
    } else {
      filling->Entries.push_back(ParseEntryLine(line));
    }
    filling->Entries.back().Line = lineNo;
    SetCursor(filling, std::prev(filling->Entries.end()));
  }
  section_ = sections_.empty() ? sections_.end() : std::prev(sections_.end());
}

// Blank lines and the spacing around keys and values are not kept: "Key = a ; b" becomes "Key=a
// ;b". Parsing trims the two blanks before the ";" again, so repeated saves do not widen the gap.
std::string tConfigFile::Render() const {
  std::string out;
  for (const tConfigSection& section : sections_) {
    if (!section.Name.empty()) out += "[" + section.Name + "]\r\n";
    for (const tConfigEntry& entry : section.Entries) {
      if (entry.IsComment()) {
        out += ";" + entry.Comment;
      } else {
        out += entry.Key + "=" + entry.Value;
        if (!entry.Comment.empty()) out += "  ;" + entry.Comment;
      }
      out += "\r\n";
    }
  }
  return out;
}

int16_t tConfigFile::SaveConfig() {
  // An empty model leaves the file as it is.
  if (sections_.empty() || fileName_.empty()) return kErrOk;
  std::string content = Render();
  // Unchanged, the file is not replaced: a sysop's editor that has it open
  // sees no change on disk, and hard links to it stay whole.
  if (content == onDisk_) return kErrOk;
  // The file is replaced as a whole, so a failed save leaves the old one. A
  // link to it stays a link: the file it leads to is the one replaced, in
  // its own directory, so that the sysop's edits there keep counting.
  const int16_t rc = ReplaceFileContent(platform_, platform_.FinalPath(fileName_), content);
  if (rc == kErrOk) onDisk_ = std::move(content);
  return rc;
}

// Saves even when nothing was edited, and drops the error code. A caller that must know about a
// failed write has to call SaveConfig itself before the model is cleared here.
void tConfigFile::CloseConfig() {
  (void)SaveConfig();
  Reset();
}

bool tConfigFile::FindSection(std::string_view name) {
  const std::string wanted = UpperCase(name);
  // The current section is tried first, so among sections of the same name it wins over an earlier
  // one. Only section_ moves in this method; the cursor stays where it is.
  if (section_ != sections_.end() && section_->Name == wanted) return true;
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->Name == wanted) {
      section_ = it;
      return true;
    }
  }
  // The last section stays current so that a new one follows it.
  section_ = sections_.empty() ? sections_.end() : std::prev(sections_.end());
  return false;
}

bool tConfigFile::FindKey(std::string_view key) {
  if (section_ == sections_.end()) return false;
  // The cursor entry has priority over the first match. With three entries of the same key and the
  // cursor on the second, the second is found, which SetCurrent relies on to change the entry
  // being walked.
  if (entryValid_ && entrySection_ == section_ && EqualsNoCase(entry_->Key, key)) return true;
  auto& entries = section_->Entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (EqualsNoCase(it->Key, key)) {
      SetCursor(section_, it);
      return true;
    }
  }
  // An empty section has no entry to rest on, so the cursor is invalidated.
  if (entries.empty()) {
    entryValid_ = false;
  } else {
    SetCursor(section_, std::prev(entries.end()));
  }
  return false;
}

// The entry must belong to the given section, since walking, inserting and erasing use
// entrySection_'s list together with entry_.
void tConfigFile::SetCursor(tSectionIt section, tEntryIt entry) {
  entrySection_ = section;
  entry_ = entry;
  entryValid_ = true;
}

bool tConfigFile::HasCursor() const { return entryValid_; }

// The result is empty both for a missing key and for an empty value. The lookup also moves the
// current section and, once the section is found, the cursor, so it disturbs a walk in progress.
std::string tConfigFile::GetValue(std::string_view section, std::string_view key) {
  if (!FindSection(section) || !FindKey(key)) return "";
  return entry_->Value;
}

// Leaves the cursor alone, so counting another section does not disturb a walk.
size_t tConfigFile::CountEntries(std::string_view section) {
  if (!FindSection(section)) return 0;
  size_t count = 0;
  for (const tConfigEntry& entry : section_->Entries) {
    if (!entry.IsComment()) ++count;
  }
  return count;
}

void tConfigFile::FirstEntry(std::string_view section) {
  if (!FindSection(section)) {
    // A missing section is added with one empty comment line, so that it
    // shows up in the file and the cursor has an entry to rest on.
    sections_.push_back(tConfigSection{Cut(UpperCase(section), kCfgSectionMax), {}, 0});
    section_ = std::prev(sections_.end());
    section_->Entries.push_back(MakeEntry(";", "", ""));
  }
  auto& entries = section_->Entries;
  if (entries.empty()) {
    entryValid_ = false;
    return;
  }
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!it->IsComment()) {
      SetCursor(section_, it);
      return;
    }
  }
  SetCursor(section_, std::prev(entries.end()));
}

bool tConfigFile::NextEntry() {
  if (!HasCursor()) return false;
  auto& entries = entrySection_->Entries;
  // With the entries A, a comment and B, the step from A lands on B. The next call returns false
  // and the cursor stays on B, so test the result before reading the key, or B is handled twice.
  for (auto it = std::next(entry_); it != entries.end(); ++it) {
    if (!it->IsComment()) {
      entry_ = it;
      return true;
    }
  }
  // The list holds at least entry_ itself, so end() has a predecessor.
  entry_ = std::prev(entries.end());
  return false;
}

bool tConfigFile::PrevEntry() {
  if (!HasCursor()) return false;
  auto& entries = entrySection_->Entries;
  // The test against begin() precedes each step back. If only comments lie before the cursor, it
  // ends on the first of them.
  while (entry_ != entries.begin()) {
    --entry_;
    if (!entry_->IsComment()) return true;
  }
  return false;
}

std::string tConfigFile::EntryKey() const { return HasCursor() ? entry_->Key : std::string(); }

std::string tConfigFile::EntryValue() const { return HasCursor() ? entry_->Value : std::string(); }

size_t tConfigFile::EntryLine() const { return HasCursor() ? entry_->Line : 0; }

void tConfigFile::SetValue(std::string_view section, std::string_view key, std::string_view value,
                           std::string_view comment) {
  if (!FindSection(section)) {
    sections_.push_back(tConfigSection{Cut(UpperCase(section), kCfgSectionMax), {}, 0});
    section_ = std::prev(sections_.end());
  }
  if (FindKey(key)) {
    entry_->Value = Cut(value, kCfgValueMax);
    if (!comment.empty()) entry_->Comment = Cut(comment, kCfgCommentMax);
    return;
  }
  section_->Entries.push_back(MakeEntry(key, value, comment));
  SetCursor(section_, std::prev(section_->Entries.end()));
}

// SetValue moves the cursor to the entry it touched, so the old position is saved and put back.
// The saved iterators remain valid because SetValue only changes entries or appends to the list.
void tConfigFile::SetCurrent(std::string_view key, std::string_view value) {
  if (section_ == sections_.end()) return;
  const bool hadCursor = entryValid_;
  const tSectionIt savedSection = entrySection_;
  const tEntryIt savedEntry = entry_;
  // Section names are stored in upper case, so FindSection matches the current section at once and
  // does not switch to another of the same name.
  SetValue(section_->Name, key, value, "");
  entryValid_ = hadCursor;
  entrySection_ = savedSection;
  entry_ = savedEntry;
}

void tConfigFile::AppendCurrent(std::string_view key, std::string_view value) {
  if (section_ == sections_.end()) return;
  section_->Entries.push_back(MakeEntry(key, value, ""));
}

void tConfigFile::InsertCurrent(std::string_view key, std::string_view value) {
  if (section_ == sections_.end()) return;
  if (!HasCursor()) {
    // Without an entry to follow, the new one ends the current section.
    section_->Entries.push_back(MakeEntry(key, value, ""));
    return;
  }
  // Inserts into the cursor's section, which may differ from the current one. Since the cursor
  // stays, inserting X and then Y after A gives the order A, Y, X.
  entrySection_->Entries.insert(std::next(entry_), MakeEntry(key, value, ""));
}

void tConfigFile::DeleteCurrent() {
  if (!HasCursor()) return;
  entrySection_->Entries.erase(entry_);
  // Erasing invalidates entry_, so the flag has to be cleared; otherwise the next cursor call
  // would use a dead iterator.
  entryValid_ = false;
}

}  // namespace kv

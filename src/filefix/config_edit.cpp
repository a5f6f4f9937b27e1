/*
 * Edits one link's block in the configuration model through the file's single cursor. Every change
 * first seeks the link's ADDR entry and then works from there, since an earlier call may have left
 * the cursor anywhere. The seeking functions leave it on the entry they found, and the changing
 * ones rely on that.
 */
#include "filefix/config_edit.h"

#include "config/keywords.h"
#include "util/address.h"
#include "util/strings.h"

namespace kv {
namespace {

bool KeyIs(const tConfigFile& file, const tKeyword& word) {
  return EqualsNoCase(file.EntryKey(), word.Key);
}

}  // namespace

std::optional<std::string> SeekAreaLine(tConfigFile& file, tLog& log, const tUser& link,
                                        std::string_view tag) {
  if (!SeekLinkAddr(file, log, link)) return std::nullopt;
  const tKeyword& area = UserKeyword("AREA");
  const tKeyword& user = UserKeyword("USER");
  // The next USER entry starts another link's block, so stopping there keeps a tag from being
  // found, and then deleted or changed, under the wrong link.
  while (file.NextEntry() && !KeyIs(file, user)) {
    if (!KeyIs(file, area)) continue;
    std::string value = file.EntryValue();
    // "TAG,RP" gives "TAG"; without a comma, find returns npos and the whole value is the tag.
    std::string lineTag = UpperCase(std::string_view(value).substr(0, value.find(',')));
    if (EqualsNoCase(lineTag, tag)) return lineTag;
  }
  return std::nullopt;
}

bool SeekLinkAddr(tConfigFile& file, tLog& log, const tUser& link) {
  if (SeekLinkBlock(file, link.Addr)) return true;
  log.Write(
      1, "User \"" + link.Name + "\" (" + FormatAddress(link.Addr) + ") not found in ConfigFile!");
  return false;
}

bool InsertAreaLine(tConfigFile& file, tLog& log, const tUser& link, std::string_view tag) {
  if (!SeekLinkAddr(file, log, link)) return false;
  file.InsertCurrent(UserKeyword("AREA").Written, tag);
  return true;
}

std::optional<std::string> RemoveAreaLine(tConfigFile& file, tLog& log, const tUser& link,
                                          std::string_view tag) {
  std::optional<std::string> lineTag = SeekAreaLine(file, log, link, tag);
  // Deletes the entry SeekAreaLine left the cursor on, so nothing may move the cursor in between.
  if (lineTag) file.DeleteCurrent();
  return lineTag;
}

bool WriteAreaPause(tConfigFile& file, tLog& log, const tUser& link, std::string_view tag,
                    bool paused) {
  if (!SeekAreaLine(file, log, link, tag)) return false;
  const std::string value = file.EntryValue();
  const size_t comma = value.find(',');
  // Without letters the line means R alone, which a paused line then spells out.
  std::string letters = comma == std::string::npos ? "R" : value.substr(comma + 1);
  // Dropping any P first keeps a line that is already paused from getting a second one. "TAG,RS"
  // becomes "TAG,RSP" when paused and "TAG,RS" again when resumed.
  std::erase_if(letters, [](char c) { return c == 'P' || c == 'p'; });
  if (paused) letters += 'P';
  std::string written = value.substr(0, comma);
  // Resumed, R alone is the line FileFix writes for a connect: the tag only.
  if (letters != "R" && letters != "r") written += "," + letters;
  file.SetCurrent(UserKeyword("AREA").Written, written);
  return true;
}

bool WriteLinkSetting(tConfigFile& file, tLog& log, const tUser& link, const tKeyword& word,
                      std::string_view value) {
  if (!SeekLinkAddr(file, log, link)) return false;
  const tKeyword& user = UserKeyword("USER");
  while (file.NextEntry()) {
    if (KeyIs(file, word)) {
      file.SetCurrent(word.Written, value);
      return true;
    }
    if (KeyIs(file, user)) {
      // The next link's block begins: the setting ends this one.
      (void)file.PrevEntry();
      // An insert goes after the current entry, so stepping back from the next USER entry puts the
      // setting at the end of this link's block and not inside the next one.
      file.InsertCurrent(word.Written, value);
      return true;
    }
  }
  // No further USER entry followed, so this link's block is the last and the setting is appended.
  file.AppendCurrent(word.Written, value);
  return true;
}

}  // namespace kv

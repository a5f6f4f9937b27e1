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
  if (!SeekLinkAddr(file, log, link)) return std::nullopt;
  const tKeyword& area = UserKeyword("AREA");
  const tKeyword& user = UserKeyword("USER");
  while (file.NextEntry() && !KeyIs(file, user)) {
    if (!KeyIs(file, area)) continue;
    std::string value = file.EntryValue();
    std::string lineTag = UpperCase(std::string_view(value).substr(0, value.find(',')));
    if (EqualsNoCase(lineTag, tag)) {
      file.DeleteCurrent();
      return lineTag;
    }
  }
  return std::nullopt;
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
      file.InsertCurrent(word.Written, value);
      return true;
    }
  }
  file.AppendCurrent(word.Written, value);
  return true;
}

}  // namespace kv

#include "filefix/config_edit.h"

#include "config/keywords.h"
#include "util/address.h"
#include "util/strings.h"

namespace kv {
namespace {

bool KeyIs(const tConfigFile& file, std::string_view key) {
  return UpperCase(file.EntryKey()) == key;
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
  file.InsertCurrent("Area", tag);
  return true;
}

std::optional<std::string> RemoveAreaLine(tConfigFile& file, tLog& log, const tUser& link,
                                          std::string_view tag) {
  if (!SeekLinkAddr(file, log, link)) return std::nullopt;
  while (file.NextEntry() && !KeyIs(file, "USER")) {
    if (!KeyIs(file, "AREA")) continue;
    std::string value = file.EntryValue();
    std::string lineTag = UpperCase(std::string_view(value).substr(0, value.find(',')));
    if (EqualsNoCase(lineTag, tag)) {
      file.DeleteCurrent();
      return lineTag;
    }
  }
  return std::nullopt;
}

bool WriteLinkSetting(tConfigFile& file, tLog& log, const tUser& link, std::string_view key,
                      std::string_view value) {
  if (!SeekLinkAddr(file, log, link)) return false;
  const std::string upperKey = UpperCase(key);
  while (file.NextEntry()) {
    if (KeyIs(file, upperKey)) {
      file.SetCurrent(key, value);
      return true;
    }
    if (KeyIs(file, "USER")) {
      // The next link's block begins: the setting ends this one.
      (void)file.PrevEntry();
      file.InsertCurrent(key, value);
      return true;
    }
  }
  file.AppendCurrent(key, value);
  return true;
}

}  // namespace kv

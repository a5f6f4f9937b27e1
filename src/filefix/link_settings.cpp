// %PAUSE, %RESUME, the compression commands and %PASSWORD: a link's settings
// changed in memory and in its block of the USER section.
#include <array>

#include "filefix/commands.h"
#include "filefix/config_edit.h"
#include "util/address.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr size_t kPasswordMax = 20;  // the PWD field of a link

constexpr std::array<std::string_view, 7> kAllWords = {"ON", "Y", "YES", "1", "J", "JA", "ALL"};
constexpr std::array<std::string_view, 6> kNoneWords = {"OFF", "N", "NO", "0", "NEIN", "NONE"};

template <size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view candidate : words) {
    if (word == candidate) return true;
  }
  return false;
}

std::string_view YesNo(bool on) { return on ? "Yes" : "No"; }

// One switch (PackFiles or PackTICs) that the parameter changed.
void WriteSwitch(tFileFix& fix, std::string_view key, bool on, tResponseCode code) {
  const tKeyword& word = UserKeyword(key);
  if (!WriteLinkSetting(fix.Run.CfgFile, fix.Run.Log, *fix.Link, word, YesNo(on))) return;
  fix.Run.Log.Write(3, "Set " + std::string(word.Written) + " for User " + LinkText(*fix.Link) +
                           " to " + std::string(YesNo(on)));
  Respond(fix, code, on ? "On" : "Off");
}

const tPacker* FindPacker(const tConfig& config, std::string_view extension) {
  for (const tPacker& packer : config.Packers) {
    if (packer.Extension == extension) return &packer;
  }
  return nullptr;
}

// What the USER section can keep as a PWD value and a TIC can carry: 1 to
// 20 printable characters, no blank and no ";" (a comment in the file).
bool IsValidPassword(std::string_view password) {
  if (password.empty() || password.size() > kPasswordMax) return false;
  for (unsigned char c : password) {
    if (c <= ' ' || c >= 0x7F || c == ';') return false;
  }
  return true;
}

}  // namespace

void ChangePassword(tFileFix& fix, std::string_view password) {
  tUser& link = *fix.Link;
  tLog& log = fix.Run.Log;
  if ((link.May & kMayPassword) == 0) {
    log.Write(2, "User isn't allowed to change the password");
    Respond(fix, frMayNotChangePassword, "");
    return;
  }
  if (!IsValidPassword(password)) {
    log.Write(2, "Password of User " + LinkText(link) + " not changed: invalid new password");
    Respond(fix, frInvalidPassword, "");
    return;
  }
  // Request lines are upper case already, as PWD values are once read. A PWD
  // line before the link's ADDR line is not found from there: the new entry
  // then ends the block, and being read last, it wins.
  link.Pwd = UpperCase(password);
  if (!WriteLinkSetting(fix.Run.CfgFile, log, link, UserKeyword("PWD"), link.Pwd)) return;
  log.Write(2, "Password of User " + LinkText(link) + " changed");
  Respond(fix, frPasswordChanged, "");
}

void SetActive(tFileFix& fix, bool on) {
  tUser& link = *fix.Link;
  link.Active = on;
  if (!WriteLinkSetting(fix.Run.CfgFile, fix.Run.Log, link, UserKeyword("ACTIVE"), YesNo(on))) {
    return;
  }
  fix.Run.Log.Write(2, "Set User " + LinkText(link) + " to " + (on ? "ACTIVE" : "PASSIVE"));
}

void SetCompression(tFileFix& fix, std::string_view parameter) {
  tUser& link = *fix.Link;
  parameter = TrimLeft(parameter);
  // One answer: an empty parameter names no packer either.
  if (parameter.empty()) {
    fix.Run.Log.Write(3, "set compression: parameter needed");
    Respond(fix, frParameterNeeded, "set compression");
    return;
  }
  const std::string word = UpperCase(parameter);
  bool packTics = link.PackTICs;
  bool packFiles = link.PackFiles;
  const tPacker* packer = nullptr;
  if (OneOf(word, kAllWords)) {
    packTics = packFiles = true;
  } else if (OneOf(word, kNoneWords)) {
    packTics = packFiles = false;
  } else if (word == "FILES") {
    packTics = false;
    packFiles = true;
  } else if (word == "TICS") {
    packTics = true;
    packFiles = false;
  } else {
    packer = FindPacker(*fix.Run.Config, word);
    if (packer == nullptr) {
      fix.Run.Log.Write(3, "Unknown Packer \"" + word + "\"");
      Respond(fix, frUnknownPacker, word);
    }
  }

  if (packFiles != link.PackFiles) {
    link.PackFiles = packFiles;
    WriteSwitch(fix, "PACKFILES", packFiles, frPackFiles);
  }
  if (packTics != link.PackTICs) {
    link.PackTICs = packTics;
    WriteSwitch(fix, "PACKTICS", packTics, frPackTics);
  }
  if (packer != nullptr) {
    link.Packer = packer->Number;
    if (!WriteLinkSetting(fix.Run.CfgFile, fix.Run.Log, link, UserKeyword("PACKER"),
                          IntToStr(packer->Number))) {
      return;
    }
    fix.Run.Log.Write(3, "Set Packer for User " + LinkText(link) + " to " +
                             IntToStr(packer->Number) + " (" + packer->Extension + ")");
    Respond(fix, frPacker, packer->Extension);
  }
}

}  // namespace kv

// The USER section: the links, their settings and their area connections.
#include <optional>

#include "config/config_reader.h"
#include "util/strings.h"

namespace kv {
namespace {

const std::vector<tFlagWord> kUserFlagWords = {
    {"SENDTIC", kUserSendTic},       {"TIC", kUserSendTic},         {"NOTIFY", kUserNotify},
    {"AUTOCREATE", kUserAutoCreate}, {"AC", kUserAutoCreate},       {"ADMIN", kUserAdmin},
    {"NMANNOUNCE", kUserNmAnnounce}, {"NMANN", kUserNmAnnounce},
};

const std::vector<tFlagWord> kMayWords = {
    {"CONNECT", kMayConnect},         {"CONN", kMayConnect},
    {"DISCONNECT", kMayDisconnect},   {"DISCONN", kMayDisconnect},
    {"PAUSE", kMayPause},             {"PASSWORD", kMayPassword},
    {"PWD", kMayPassword},            {"COMPRESSION", kMayCompression},
    {"COMP", kMayCompression},        {"TIC", kMayTic},
    {"NOTIFY", kMayNotify},           {"RESCAN", kMayRescan},
};

class tUserReader {
 public:
  tUserReader(tConfigReader& reader, tUser& user) : r_(reader), user_(user) {}
  void Handle(const std::string& key, const std::string& value);

 private:
  std::string ForUser() const {
    return "\" for user " + user_.Name + " (" + FormatAddress(user_.Addr) + ")";
  }
  // A number setting; logs `what` and gives 0 when the value is no number,
  // or one beyond the setting's field.
  int64_t Number(const std::string& key, const std::string& value, std::string_view what) {
    return r_.EntryNumber(key, value, "Illegal " + std::string(what) + ": \"" + value + "\"");
  }
  bool Switch(std::string_view label, const std::string& value) {
    bool on = UserSwitch(value);
    r_.Echo(std::string(label) + ": " + std::string(BoolText(on)));
    return on;
  }
  // Adds the bits of a word list; unknown words are logged as `what`, with
  // the advice `words` (the words the list takes).
  void AddWords(const std::string& value, const std::vector<tFlagWord>& table,
                std::string_view what, std::string_view words, uint32_t& bits);
  void AddGroups(const std::string& value);
  void SetMail(const std::string& value);
  void ConnectArea(const std::string& value);

  tConfigReader& r_;
  tUser& user_;
};

void tUserReader::AddWords(const std::string& value, const std::vector<tFlagWord>& table,
                           std::string_view what, std::string_view words, uint32_t& bits) {
  for (const std::string& element : CommaList(value)) {
    std::string word = ListWord(element);
    uint32_t bit = LookupFlag(table, word);
    if (bit == 0) {
      r_.Error("Invalid " + std::string(what) + " \"" + word + ForUser(), words);
      continue;
    }
    bits |= bit;
  }
}

void tUserReader::AddGroups(const std::string& value) {
  for (const std::string& element : CommaList(value)) {
    std::optional<int64_t> group = StrToNum(element);
    if (!group) {
      r_.Error("Invalid group \"" + element + ForUser(),
               "GROUPS takes group numbers separated by commas");
      continue;
    }
    if (!r_.InRange("GROUPS", element, *group, r_.File.EntryLine(), "the group is skipped")) {
      continue;
    }
    user_.Groups.set(static_cast<uint8_t>(*group));
  }
  r_.Echo("Groups: " + GroupSetText(user_.Groups));
}

void tUserReader::SetMail(const std::string& value) {
  std::string upper = UpperCase(value);
  if (upper == "NORMAL") {
    user_.Mail = mfNormal;
  } else if (upper == "DIRECT") {
    user_.Mail = mfDirect;
  } else if (upper == "HOLD") {
    user_.Mail = mfHold;
  } else if (upper == "CRASH") {
    user_.Mail = mfCrash;
  } else {
    r_.Error("Invalid mail status \"" + value + "\" for user " + user_.Name,
             "MAIL takes NORMAL, DIRECT, HOLD or CRASH");
  }
}

void tUserReader::ConnectArea(const std::string& value) {
  size_t comma = value.find(',');
  std::string tag = UpperCase(value.substr(0, comma));
  tFileArea* found = nullptr;
  for (tFileArea& area : r_.Config.FileAreas) {
    if (UpperCase(area.Area) == tag) {
      found = &area;
      break;
    }
  }
  if (found == nullptr) {
    r_.Error("Area " + tag + " for User " + user_.Name + " not found",
             "no AREA=" + tag +
                 " in [FILEAREAS]: correct the tag or add the area; "
                 "this line connects nothing");
    return;
  }
  tAreaLink link{&user_, true, false};
  if (comma != std::string::npos) {
    std::string letters = UpperCase(value.substr(comma + 1));
    link.Receive = letters.find('R') != std::string::npos;
    link.Send = letters.find('S') != std::string::npos;
  }
  found->Links.push_back(link);
  r_.Echo("Area " + found->Area + ": " + (link.Send ? "Send " : "") +
          (link.Receive ? "Receive " : ""));
}

void tUserReader::Handle(const std::string& key, const std::string& value) {
  std::string upper = UpperCase(key);
  if (upper == "ADDR") {
    r_.CheckAddress(value);
    user_.Addr = ParseAddress(UpperCase(value));
    user_.ArcAddr = user_.Addr;
    r_.Echo("Addr: " + FormatAddress(user_.Addr));
  } else if (upper == "ARCADDR") {
    r_.CheckAddress(value);
    user_.ArcAddr = ParseAddress(UpperCase(value));
    r_.Echo("ArcAddr: " + FormatAddress(user_.ArcAddr));
  } else if (upper == "OWNADDR") {
    r_.CheckAddress(value);
    user_.OwnAddr = ParseAddress(UpperCase(value));
    r_.Echo("OwnAddr: " + FormatAddress(user_.OwnAddr));
  } else if (upper == "ACTIVE") {
    user_.Active = Switch("Active", value);
  } else if (upper == "PWD") {
    user_.Pwd = Cut(UpperCase(value), 20);
    r_.Echo("Pwd: " + MaskPassword(user_.Pwd));
  } else if (upper == "LEVEL") {
    user_.Level = static_cast<int32_t>(Number(upper, value, "Level"));
    r_.Echo("Level: " + IntToStr(user_.Level));
  } else if (upper == "GROUPS") {
    AddGroups(value);
  } else if (upper == "MAIL") {
    SetMail(value);
  } else if (upper == "FLAGS") {
    AddWords(value, kUserFlagWords, "flag",
             "the flags of a link are SENDTIC, NOTIFY, AUTOCREATE, ADMIN, NMANNOUNCE", user_.Flags);
  } else if (upper == "MAY") {
    AddWords(value, kMayWords, "permission",
             "MAY takes CONNECT, DISCONNECT, PAUSE, PASSWORD, COMPRESSION, TIC, NOTIFY, RESCAN",
             user_.May);
  } else if (upper == "RECEIVES") {
    user_.Receives = Switch("Receives", value);
  } else if (upper == "SENDS") {
    user_.Sends = Switch("Sends", value);
  } else if (upper == "PACKTICS") {
    user_.PackTICs = Switch("PackTICs", value);
  } else if (upper == "PACKFILES") {
    user_.PackFiles = Switch("PackFiles", value);
  } else if (upper == "PACKER") {
    user_.Packer = static_cast<uint8_t>(Number(upper, value, "Packer"));
    r_.Echo("Packer: " + IntToStr(user_.Packer));
  } else if (upper == "AUTOCREATE") {
    user_.AutoCreate = static_cast<uint8_t>(Number(upper, value, "Group"));
    r_.Echo("AutoCreate: " + IntToStr(user_.AutoCreate));
  } else if (upper == "AREA") {
    ConnectArea(value);
  } else {
    r_.UnknownKeyword("USER", key, value);
  }
}

}  // namespace

bool ReadUsers(tConfigReader& reader) {
  std::list<tUser>& users = reader.Config.Users;
  std::optional<tUserReader> userReader;
  size_t count = WalkBlocks(
      reader, "USER", "USER",
      [&](const std::string& value) {
        tUser& user = users.emplace_back();
        user.Name = Cut(value, 40);
        reader.Echo("User \"" + user.Name + "\"");
        userReader.emplace(reader, user);
      },
      [&](const std::string& key, const std::string& value) { userReader->Handle(key, value); });
  if (count == 0) {
    return FailNoBlocks(reader, "USER", "USER", "No Users defined",
                        "a link (USER=<name> and its ADDR=<address>)");
  }
  reader.Pause();
  return true;
}

}  // namespace kv

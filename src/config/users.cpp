// The USER section: the links, their settings and their area connections.
#include <optional>

#include "config/config_reader.h"
#include "util/strings.h"

namespace kv {
namespace {

// Words that share a bit are synonyms: TIC sets the same flag as SENDTIC, and AC the same as
// AUTOCREATE. The hint in the FLAGS row of kUserRows lists the long forms by hand, so a new flag
// has to be added there as well.
constexpr tFlagWord kUserFlagWords[] = {
    {"SENDTIC", kUserSendTic},       {"TIC", kUserSendTic},      {"NOTIFY", kUserNotify},
    {"AUTOCREATE", kUserAutoCreate}, {"AC", kUserAutoCreate},    {"ADMIN", kUserAdmin},
    {"NMANNOUNCE", kUserNmAnnounce}, {"NMANN", kUserNmAnnounce},
};

// The short forms CONN, DISCONN, PWD and COMP share the bit of their long form. The hint of the
// MAY row names the long forms and needs the same care when a word is added.
constexpr tFlagWord kMayWords[] = {
    {"CONNECT", kMayConnect},       {"CONN", kMayConnect},
    {"DISCONNECT", kMayDisconnect}, {"DISCONN", kMayDisconnect},
    {"PAUSE", kMayPause},           {"PASSWORD", kMayPassword},
    {"PWD", kMayPassword},          {"COMPRESSION", kMayCompression},
    {"COMP", kMayCompression},      {"TIC", kMayTic},
    {"NOTIFY", kMayNotify},         {"RESCAN", kMayRescan},
};

// A choice, not a set: Mail stores the one value that was found, and a later MAIL line replaces
// it.
constexpr tFlagWord kMailWords[] = {
    {"NORMAL", mfNormal}, {"DIRECT", mfDirect}, {"HOLD", mfHold}, {"CRASH", mfCrash}};

// Reads the entries of one link's block; each function reads one keyword.
class tUserReader {
 public:
  // Both references are kept, not copied, so the configuration reader and the user's record must
  // outlive this object. ReadUsers makes a new one for each block.
  tUserReader(tConfigReader& reader, tUser& user) : r_(reader), user_(user) {}
  void Handle(const std::string& key, const std::string& value);

  // The functions from here to Area share one signature, so that a row of kUserRows can point to
  // any of them. Those that need neither the range nor the words of their row leave the first
  // parameter unnamed.
  void Addr(const tKeyword&, const std::string& value) {
    user_.Addr = Address(value);
    // ArcAddr follows ADDR unless an ARCADDR line says otherwise. Since ADDR sets both, ARCADDR
    // has to stand after it in the block to keep its own value.
    user_.ArcAddr = user_.Addr;
    r_.Echo("Addr: " + FormatAddress(user_.Addr));
  }
  void ArcAddr(const tKeyword&, const std::string& value) {
    user_.ArcAddr = Address(value);
    r_.Echo("ArcAddr: " + FormatAddress(user_.ArcAddr));
  }
  void OwnAddr(const tKeyword&, const std::string& value) {
    user_.OwnAddr = Address(value);
    r_.Echo("OwnAddr: " + FormatAddress(user_.OwnAddr));
  }
  void Active(const tKeyword&, const std::string& value) { user_.Active = Switch("Active", value); }
  void Receives(const tKeyword&, const std::string& value) {
    user_.Receives = Switch("Receives", value);
  }
  void Sends(const tKeyword&, const std::string& value) { user_.Sends = Switch("Sends", value); }
  void PackTics(const tKeyword&, const std::string& value) {
    user_.PackTICs = Switch("PackTICs", value);
  }
  void PackFiles(const tKeyword&, const std::string& value) {
    user_.PackFiles = Switch("PackFiles", value);
  }
  void Pwd(const tKeyword&, const std::string& value) {
    // The password is stored in upper case, so whatever compares it has to ignore case or raise
    // the other side too. The echo gets the masked form, never the text itself.
    user_.Pwd = Cut(UpperCase(value), 20);
    r_.Echo("Pwd: " + MaskPassword(user_.Pwd));
  }
  void Level(const tKeyword& word, const std::string& value) {
    // The LEVEL row spans exactly the 32-bit range, so the cast loses nothing from a number that
    // passed it.
    user_.Level = static_cast<int32_t>(Number(word, value, "Level"));
    r_.Echo("Level: " + IntToStr(user_.Level));
  }
  void Packer(const tKeyword& word, const std::string& value) {
    user_.Packer = static_cast<uint8_t>(Number(word, value, "Packer"));
    r_.Echo("Packer: " + IntToStr(user_.Packer));
  }
  void AutoCreate(const tKeyword& word, const std::string& value) {
    // This keyword takes a number, which the error message calls a group. It is separate from the
    // word AUTOCREATE in FLAGS, which sets a bit in another field.
    user_.AutoCreate = static_cast<uint8_t>(Number(word, value, "Group"));
    r_.Echo("AutoCreate: " + IntToStr(user_.AutoCreate));
  }
  void MaxAreas(const tKeyword& word, const std::string& value) {
    user_.MaxAreas = Number(word, value, "MaxAreas");
    r_.Echo("MaxAreas: " + IntToStr(user_.MaxAreas));
  }
  void Groups(const tKeyword& word, const std::string& value) {
    // The list reader calls back once for a group it accepts, and the callback only sets that
    // group's bit. The echo afterwards shows the whole set, not just the groups of this line.
    ReadGroupList(r_, word, value, "Invalid group ", ForUser(),
                  [this](uint8_t group) { user_.Groups.set(group); });
    r_.Echo("Groups: " + GroupSetText(user_.Groups));
  }
  void Mail(const tKeyword& word, const std::string& value) {
    // The value is raised first because FindWord compares with the upper-case words as written.
    const tFlagWord* mail = FindWord(word.Words, UpperCase(value));
    if (mail == nullptr) {
      r_.Error("Invalid mail status \"" + value + "\" for user " + user_.Name, word.Hint);
      // An unknown word leaves the earlier mail status in place.
      return;
    }
    user_.Mail = static_cast<uint8_t>(mail->Bit);
  }
  void Flags(const tKeyword& word, const std::string& value) {
    AddFlagWords(r_, word, value, "Invalid flag ", ForUser(), user_.Flags);
  }
  void May(const tKeyword& word, const std::string& value) {
    AddFlagWords(r_, word, value, "Invalid permission ", ForUser(), user_.May);
  }
  void Area(const tKeyword& word, const std::string& value);

 private:
  std::string ForUser() const {
    // The text starts with the quote that closes the refused word in the message. The address is
    // the one the record holds at that moment, so a line above ADDR is reported without the
    // block's own address.
    return "\" for user " + user_.Name + " (" + FormatAddress(user_.Addr) + ")";
  }
  tAddress Address(const std::string& value) {
    r_.CheckAddress(value);
    return ParseAddress(UpperCase(value));
  }
  // A number setting; logs `what` and gives 0 when the value is no number,
  // or one beyond the setting's field.
  int64_t Number(const tKeyword& word, const std::string& value, std::string_view what) {
    // The row's range has to be applied before the callers narrow the result: PACKER=300 cast
    // straight to a byte would become 44 and select another packer.
    return r_.EntryNumber(word, word.Key, value,
                          "Illegal " + std::string(what) + ": \"" + value + "\"");
  }
  bool Switch(std::string_view label, const std::string& value) {
    bool on = UserSwitch(value);
    r_.Echo(std::string(label) + ": " + std::string(BoolText(on)));
    return on;
  }

  tConfigReader& r_;
  tUser& user_;
};

// The areas are searched in the configuration built so far, so [FILEAREAS] must have been read
// before [USER]. The first area whose tag matches, in any case, takes the link.
void tUserReader::Area(const tKeyword&, const std::string& value) {
  size_t comma = value.find(',');
  // Without a comma, `comma` is npos and the whole value is the tag.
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
  // The link keeps a pointer to the user's record. That holds because the users live in a
  // std::list, whose elements do not move when others are added; a vector would leave these
  // pointers dangling.
  tAreaLink link{&user_, true, false};
  if (comma != std::string::npos) {
    // Letters after the comma replace the defaults rather than add to them. "TAG,S" sends and does
    // not receive, "TAG,RS" does both, and "TAG," does neither. Order and case do not matter.
    std::string letters = UpperCase(value.substr(comma + 1));
    link.Receive = letters.find('R') != std::string::npos;
    link.Send = letters.find('S') != std::string::npos;
    link.Paused = letters.find('P') != std::string::npos;
  }
  found->Links.push_back(link);
  r_.Echo("Area " + found->Area + ": " + (link.Send ? "Send " : "") +
          (link.Receive ? "Receive " : "") + (link.Paused ? "Paused" : ""));
}

constexpr std::string_view kUser = "USER";
// The bound for the keywords stored in a uint8_t. A row must not allow more than its field holds,
// since the functions above cast without a test of their own.
constexpr int64_t kByteMax = UINT8_MAX;
using tUserRow = tKeyRow<tUserReader>;

// [USER]: a block for each link, opened by USER=<name>.
const tUserRow kUserRows[] = {
    {TextKey(kUser, "USER").WrittenAs("USER"), nullptr},
    {TextKey(kUser, "ADDR"), &tUserReader::Addr},
    {TextKey(kUser, "ARCADDR"), &tUserReader::ArcAddr},
    {TextKey(kUser, "OWNADDR"), &tUserReader::OwnAddr},
    {TextKey(kUser, "ACTIVE").WrittenAs("Active"), &tUserReader::Active},
    {TextKey(kUser, "PWD").WrittenAs("Pwd"), &tUserReader::Pwd},
    {NumberKey(kUser, "LEVEL", INT32_MIN, INT32_MAX), &tUserReader::Level},
    {NumberKey(kUser, "GROUPS", 0, kByteMax, "GROUPS takes group numbers separated by commas"),
     &tUserReader::Groups},
    {WordsKey(kUser, "MAIL", kMailWords, "MAIL takes NORMAL, DIRECT, HOLD or CRASH"),
     &tUserReader::Mail},
    {WordsKey(kUser, "FLAGS", kUserFlagWords,
              "the flags of a link are SENDTIC, NOTIFY, AUTOCREATE, ADMIN, NMANNOUNCE"),
     &tUserReader::Flags},
    {WordsKey(kUser, "MAY", kMayWords,
              "MAY takes CONNECT, DISCONNECT, PAUSE, PASSWORD, COMPRESSION, TIC, NOTIFY, RESCAN"),
     &tUserReader::May},
    {TextKey(kUser, "RECEIVES"), &tUserReader::Receives},
    {TextKey(kUser, "SENDS"), &tUserReader::Sends},
    {TextKey(kUser, "PACKTICS").WrittenAs("PackTICs"), &tUserReader::PackTics},
    {TextKey(kUser, "PACKFILES").WrittenAs("PackFiles"), &tUserReader::PackFiles},
    {NumberKey(kUser, "PACKER", 0, kByteMax).WrittenAs("Packer"), &tUserReader::Packer},
    {NumberKey(kUser, "AUTOCREATE", 0, kByteMax), &tUserReader::AutoCreate},
    {NumberKey(kUser, "MAXAREAS", 0, INT32_MAX, "<number> (0: no bound)"), &tUserReader::MaxAreas},
    {TextKey(kUser, "AREA").WrittenAs("Area"), &tUserReader::Area},
};

void tUserReader::Handle(const std::string& key, const std::string& value) {
  // Key and function stand in the same row, so a new keyword needs a row and a function but no
  // change here. The USER row has no function because ReadUsers handles the opening line itself;
  // the null test keeps the call below from going through an empty pointer.
  const tUserRow* row = FindRow(kUserRows, key);
  if (row == nullptr || row->Read == nullptr) return r_.UnknownKeyword(kUser, key, value);
  (this->*row->Read)(row->Word, value);
}

}  // namespace

// The pointers lead into kUserRows, which lasts for the whole run, so a caller may keep them.
std::vector<const tKeyword*> UserKeywords() { return RowWords(kUserRows); }

bool ReadUsers(tConfigReader& reader) {
  std::list<tUser>& users = reader.Config.Users;
  // Empty until the first USER line. The opening callback fills it and the entry callback
  // dereferences it without a test, so WalkBlocks must open a block before it passes on any entry.
  std::optional<tUserReader> userReader;
  size_t count = WalkBlocks(
      reader, "USER", "USER",
      [&](const std::string& value) {
        // A new record for each USER line, with no search for an earlier one of the same name. The
        // reference stays valid while later users are added, which the reader and the area links
        // rely on.
        tUser& user = users.emplace_back();
        user.Name = Cut(value, 40);
        reader.Echo("User \"" + user.Name + "\"");
        // This replaces the reader of the previous block, so the entries that follow go to the new
        // user.
        userReader.emplace(reader, user);
      },
      [&](const std::string& key, const std::string& value) { userReader->Handle(key, value); });
  // A configuration without a single link is a failure; one block is enough to pass, even if some
  // of its lines were refused.
  if (count == 0) {
    return FailNoBlocks(reader, "USER", "USER", "No Users defined",
                        "a link (USER=<name> and its ADDR=<address>)");
  }
  reader.Pause();
  return true;
}

}  // namespace kv

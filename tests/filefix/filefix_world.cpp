/*
 * Drives FileFix from end to end on an in-memory host. ReadConfig turns a map of sections into a
 * configuration file and reads it into the run; it has to come first, as Scan and the lookups of
 * users and areas work on that run. PutRequest stores a netmail through EncodeMsg, Scan lets
 * FileFix answer it, and Message decodes what lies in the netmail directory through DecodeMsg.
 * Scan also notes how long the log was, so that Log shows the last scan alone.
 */
#include "filefix/filefix_world.h"

#include <algorithm>
#include <cctype>

#include "config/config_fixture.h"
#include "config/read_config.h"
#include "filefix/scan.h"
#include "util/address.h"
#include "util/le.h"
#include "util/strings.h"

namespace kv::test {

// A fresh map on each call, so a test can append lines to a section before ReadConfig. The texts
// end in a newline because ReadConfig sets the next header right behind them.
std::map<std::string, std::string> FileFixSections() {
  return {
      {"GENERAL", BaseSections().at("GENERAL")},
      {"ADDRESSES", "A=2:240/500\nA=3:33/1\n"},
      {"PACKER", "P=1,ZIP,zip %A %F\nP=2,ARJ,arj %A %F\n"},
      {"GROUPS", "G=1,Files\nG=2,Programs\n"},
      {"FILEAREAS",
       "AREA=AUTOCREATE:1\nGROUP=1\nFLAGS=REMOTE\nDESC=New area from the hub\n"
       "AREA=NEWS.A\nGROUP=1\nFLAGS=REMOTE\nDESC=News A\n"
       "AREA=NEWS.B\nGROUP=1\nFLAGS=REMOTE\nDESC=News B\n"
       "AREA=LOCKED\nGROUP=1\nDESC=No remote change\n"
       "AREA=MUST\nGROUP=1\nFLAGS=REMOTE,MANDATORY\n"
       "AREA=SECRET\nGROUP=1\nFLAGS=REMOTE,HIDDEN\n"
       "AREA=HIGH\nGROUP=1\nLEVEL=100\nFLAGS=REMOTE\n"
       "AREA=PROGS\nGROUP=2\nFLAGS=REMOTE\n"},
      {"USER",
       "USER=Harry Hub\nADDR=2:240/1\nPWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
       "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=NEWS.A,RS\n"
       "AREA=MUST\n"
       "USER=Nora Nobody\nADDR=2:240/2\nPWD=nora\nGROUPS=1\nAREA=NEWS.A\n"
       "USER=Otto Own\nADDR=3:33/7\nOWNADDR=3:33/1\nPWD=otto\nGROUPS=1\nMAY=CONNECT\n"},
      {"MGRNAMES", "MGRNAME=FileFix\nMGRNAME=FileMgr\n"},
  };
}

std::vector<std::string> tStoredMsg::Body() const {
  auto isMsgId = [](const std::string& line) { return line.rfind("\x01MSGID: ", 0) == 0; };
  auto first = std::find_if(Lines.begin(), Lines.end(), isMsgId);
  // Searched from the back, so an answer line that itself starts with "--- " does not end the body
  // early.
  auto tear = std::find_if(Lines.rbegin(), Lines.rend(),
                           [](const std::string& line) { return line.rfind("--- ", 0) == 0; });
  if (first == Lines.end() || tear == Lines.rend()) return {};
  // The other control lines that follow the MSGID line.
  while (first + 1 != Lines.end() && !first[1].empty() && first[1].front() == '\x01') ++first;
  // A reverse iterator's base() is one past the element it stands for, hence the step back.
  auto end = std::prev(tear.base());  // the tear line itself
  // Without this check a tear line before or right after the control lines would give a reversed
  // range. Example: INTL, MSGID, REPLY, PID, TZUTC, one text line, an empty line, the tear line:
  // first stops at 4, end is 7, and the range 5 to 6 holds the one text line.
  if (end - first < 2) return {};
  return std::vector<std::string>(first + 1, end - 1);
}

// The fixed fields take 36+36+72+20 bytes of text and 26 bytes of numbers, 190 in all, with the
// text behind them. DecodeMsg reads the same order, so a change here needs the same change there.
std::string EncodeMsg(const tRequest& request) {
  tAddress orig = ParseAddress(request.Orig);
  tAddress dest = ParseAddress(request.Dest);
  std::string bytes;
  PutFixedText(bytes, request.From, 36);
  PutFixedText(bytes, request.To, 36);
  PutFixedText(bytes, request.Subject, 72);
  PutFixedText(bytes, "01 Jan 24  10:00:00", 20);
  PutU16(bytes, 0);  // times read
  PutU16(bytes, dest.Node);
  PutU16(bytes, orig.Node);
  PutU16(bytes, 0);  // cost
  PutU16(bytes, orig.Net);
  PutU16(bytes, dest.Net);
  PutU32(bytes, 0);  // date written
  PutU32(bytes, 0);  // date arrived
  PutU16(bytes, 0);  // reply to
  PutU16(bytes, request.Attr);
  PutU16(bytes, 0);  // next reply
  // The header written above has nets and nodes but no zones; the INTL line gives them,
  // destination first. With Intl off the request has no zone at all.
  if (request.Intl) {
    bytes += "\x01INTL " + FormatAddress4D(dest) + " " + FormatAddress4D(orig) + "\r";
  }
  for (const std::string& line : request.Lines) bytes += line + "\r";
  bytes += '\0';
  return bytes;
}

tStoredMsg DecodeMsg(std::string_view bytes) {
  tLeReader in(bytes);
  tStoredMsg msg;
  msg.From = in.GetFixedText(36);
  msg.To = in.GetFixedText(36);
  msg.Subject = in.GetFixedText(72);
  // Passes over the date text and the times-read word; the later skips pass over the cost and the
  // two dates.
  in.Skip(20 + 2);
  msg.DestNode = in.GetU16();
  msg.OrigNode = in.GetU16();
  in.Skip(2);
  msg.OrigNet = in.GetU16();
  msg.DestNet = in.GetU16();
  in.Skip(8);
  msg.ReplyTo = in.GetU16();
  msg.Attr = in.GetU16();
  msg.NextReply = in.GetU16();
  std::string text = in.GetBytes(in.Remaining());
  text = text.substr(0, text.find('\0'));
  size_t pos = 0;
  // A CR ends a line, so one at the very end adds no empty line, while two in a row give one. Text
  // after the last CR is kept as a line.
  while (pos < text.size()) {
    size_t end = text.find('\r', pos);
    if (end == std::string::npos) end = text.size();
    msg.Lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return msg;
}

// GoogleTest takes letters, digits and underscores in a parameterized test's name. The cast is
// needed because isalnum is undefined for negative char values. Descriptions that differ in
// punctuation alone would get the same name.
std::string CaseName(std::string_view description) {
  std::string name;
  for (char ch : description) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

int tFileFixWorld::ReadConfig(const std::map<std::string, std::string>& sections) {
  // The map would give the sections alphabetically, FILEAREAS ahead of GENERAL and GROUPS; this
  // list sets the order in the file. A section whose name is not listed here is left out without a
  // word.
  static const char* const kOrder[] = {"GENERAL",  "ADDRESSES", "DOMAINS",        "PACKER",
                                       "UNPACKER", "GROUPS",    "ANNOUNCEGROUPS", "FILEAREAS",
                                       "USER",     "UPLINKS",   "ARCNAMES",       "MGRNAMES"};
  std::string text;
  for (const char* name : kOrder) {
    auto it = sections.find(name);
    if (it != sections.end()) text += "[" + it->first + "]\n" + it->second;
  }
  platform_.WriteFile("/fido/kelvane.cfg", text);
  platform_.MakeDirs("/fido/netmail");
  run_.Options.ConfigFile = "/fido/kelvane.cfg";
  run_.Options.Command = "SCAN";
  // A new model for each reading; references got earlier from User() or Area() are dead after
  // this.
  run_.Config = std::make_unique<tConfig>();
  std::string fatal;
  int rc = ReadConfiguration(platform_, run_.Options, run_.Log, run_.CfgFile, *run_.Config, fatal);
  run_.ConfigOpen = rc == 0;
  return rc;
}

void tFileFixWorld::PutRequest(int number, const tRequest& request) {
  platform_.WriteFile("/fido/netmail/" + std::to_string(number) + ".msg", EncodeMsg(request));
}

int tFileFixWorld::Scan() {
  platform_.ClearConsole();
  // No log yet counts as length 0, so the first scan's lines are all shown.
  logStart_ = platform_.ReadFile("/fido/kelvane.log").value_or("").size();
  // The qualifier is needed: a plain Scan would name this member function.
  return kv::Scan(run_);
}

std::vector<int> tFileFixWorld::Numbers() {
  std::vector<int> numbers;
  for (const tDirEntry& entry : platform_.FindFiles("/fido/netmail/*.msg", saFiles)) {
    numbers.push_back(static_cast<int>(NumOrZero(entry.Name.substr(0, entry.Name.find('.')))));
  }
  // Sorted as numbers, so that 10.msg comes after 9.msg and the answers keep their order.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

tStoredMsg tFileFixWorld::Message(int number) {
  return DecodeMsg(
      platform_.ReadFile("/fido/netmail/" + std::to_string(number) + ".msg").value_or(""));
}

std::vector<tStoredMsg> tFileFixWorld::MessagesAfter(int number) {
  std::vector<tStoredMsg> out;
  for (int n : Numbers()) {
    if (n > number) out.push_back(Message(n));
  }
  return out;
}

std::vector<std::string> tFileFixWorld::FirstLinesAfter(int number) {
  std::vector<std::string> firsts;
  for (const tStoredMsg& msg : MessagesAfter(number)) {
    std::vector<std::string> body = msg.Body();
    firsts.push_back(body.empty() ? "<no body>" : body.front());
  }
  return firsts;
}

std::vector<std::string> tFileFixWorld::Log() {
  // "+ 05 Jan 09:07:03 KELVANE text": the text starts at byte 26.
  constexpr size_t kTextAt = 26;
  // A mark's place in this string, plus one, is the level: "!" gives 1, "+" gives 2, the blank
  // gives 5. A character not found gives 0, as npos + 1 wraps round.
  const std::string marks = "!+:# ";
  std::vector<std::string> out;
  std::string text = platform_.ReadFile("/fido/kelvane.log").value_or("");
  for (size_t pos = logStart_; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Lines too short to hold a text, such as empty ones, are passed over.
    if (line.size() >= kTextAt) {
      out.push_back(std::to_string(marks.find(line[0]) + 1) + " " + line.substr(kTextAt));
    }
    pos = end + 2;
  }
  return out;
}

std::string tFileFixWorld::UserSection() const {
  std::string text = run_.CfgFile.Render();
  size_t begin = text.find("[USER]\r\n");
  if (begin == std::string::npos) return "";
  begin += 8;
  size_t end = text.find("\r\n[", begin);
  // The +2 keeps the line end of the section's last entry. When no section follows, npos as the
  // length takes the rest of the text.
  std::string section = text.substr(begin, end == std::string::npos ? end : end + 2 - begin);
  std::string out;
  for (char c : section) {
    if (c != '\r') out += c;
  }
  return out;
}

// A name that is not found gives the first user, so a misspelt one shows up as wrong data and not
// as an error. The list must not be empty. The reference is into the run's own model, so changes
// through it are seen by the next Scan.
tUser& tFileFixWorld::User(const std::string& name) {
  for (tUser& user : run_.Config->Users) {
    if (user.Name == name) return user;
  }
  return run_.Config->Users.front();
}

tFileArea& tFileFixWorld::Area(const std::string& tag) {
  for (tFileArea& area : run_.Config->FileAreas) {
    if (area.Area == tag) return area;
  }
  return run_.Config->FileAreas.front();
}

}  // namespace kv::test

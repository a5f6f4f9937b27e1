/*
 * Turns a map of section texts into a configuration file on the in-memory host, runs the reader
 * over it and hands back the exit code, the fatal error and the log split into texts. Read has to
 * come before Area and User, which search the config_ that the reader filled. The log is fetched
 * by a fixed path, so GENERAL must keep the LOG value of BaseSections.
 */
#include "config/config_fixture.h"

#include "config/read_config.h"

namespace kv::test {

std::map<std::string, std::string> BaseSections() {
  return {
      {"GENERAL",
       "LOG=/fido/kelvane.log\nDispLevel=0\nCREATEDIRS=Y\nFLAGDIR=/fido/flags\n"
       "INBOUND=/fido/in\nOBTYPE=BT\nOUTBOUND=/fido/out\nNETMAIL=F/fido/netmail\n"
       "BAD=/fido/bad\nPASSTHROUGH=/fido/pt\nMAXDUPEAGE=30\nLOCALPWD=LOCAL\n"
       "SYSOP=Sam\nBBS=Test BBS\n"},
      {"ADDRESSES", "ADDRESS=2:240/500\n"},
      {"GROUPS", "GROUP=1,Files\n"},
      {"FILEAREAS", "AREA=FILES.NEWS\nPATH=/fido/files/news\n"},
      {"USER", "USER=Harry\nADDR=2:240/1\nAREA=FILES.NEWS\n"},
      {"MGRNAMES", "MGRNAME=FileFix\n"},
  };
}

tReadOutcome tConfigWorld::Read(const std::map<std::string, std::string>& sections, bool debug,
                                const std::string& command) {
  // The order fixes the line numbers that tests expect in messages. A section whose name is not
  // listed here is left out without notice.
  static const char* const kOrder[] = {"GENERAL",  "ADDRESSES", "DOMAINS",        "PACKER",
                                       "UNPACKER", "GROUPS",    "ANNOUNCEGROUPS", "FILEAREAS",
                                       "USER",     "UPLINKS",   "ARCNAMES",       "MGRNAMES"};
  std::string text;
  for (const char* name : kOrder) {
    auto it = sections.find(name);
    if (it == sections.end()) continue;
    text += "[" + it->first + "]\n" + it->second;
  }
  platform_.WriteFile("/fido/kelvane.cfg", text);

  tRunOptions options;
  options.ConfigFile = "/fido/kelvane.cfg";
  options.Debug = debug;
  options.Command = command;
  tReadOutcome outcome;
  tConfigFatal fatal;
  outcome.ExitCode = ReadConfiguration(platform_, options, log_, file_, config_, fatal);
  outcome.Fatal = fatal.Message;
  outcome.FatalDetails = fatal.Details;
  std::string logText = platform_.ReadFile("/fido/kelvane.log").value_or("");
  // The whole file is split, so lines of an earlier Read on the same world come back too while the
  // file still holds them.
  size_t pos = 0;
  while (pos < logText.size()) {
    size_t end = logText.find("\r\n", pos);
    if (end == std::string::npos) end = logText.size();
    std::string line = logText.substr(pos, end - pos);
    // "+ 05 Jan 09:07:03 KELVANE text": the text starts at byte 26.
    if (line.size() > 26 && line.find("begin, ") != 26) {
      outcome.Log.push_back(line.substr(26));
      if (line[0] == '!' && line.compare(26, 2, "  ") != 0)
        outcome.Errors.push_back(line.substr(26));
    }
    // Without a final CR LF, end is the size of the text and this step ends the loop.
    pos = end + 2;
  }
  return outcome;
}

// Tags are compared with case, and the pointer leads into config_, not to a copy.
tFileArea* tConfigWorld::Area(const std::string& tag) {
  for (tFileArea& area : config_.FileAreas) {
    if (area.Area == tag) return &area;
  }
  return nullptr;
}

tUser* tConfigWorld::User(const std::string& name) {
  for (tUser& user : config_.Users) {
    if (user.Name == name) return &user;
  }
  return nullptr;
}

}  // namespace kv::test

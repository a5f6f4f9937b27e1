/*
 * Builds a configuration as text, stores it on the in-memory disk and has ReadConfiguration load
 * it, so a test starts from settings that went through the real parser. The constructor then marks
 * how long the log already is, and Log() leaves out that part. After a test has driven Run, the
 * other methods read the results back from Mem or from the configuration file held in Run.
 */
#include "hatch/hatch_world.h"

#include <algorithm>
#include <memory>

#include "config/read_config.h"

namespace kv::test {

tHatchWorld::tHatchWorld(std::string_view fileAreas) {
  Mem.SetNow(1700000000);
  std::string text =
      "[GENERAL]\nLOG=C:\\FIDO\\KELVANE.LOG\nDispLevel=0\nCREATEDIRS=Y\nFLAGDIR=C:\\FIDO\n"
      "INBOUND=C:\\FIDO\\INBOUND\nOBTYPE=BT\nOUTBOUND=C:\\FIDO\\OUT\nNETMAIL=FC:\\FIDO\\NETMAIL\n"
      "BAD=C:\\FIDO\\BAD\nPASSTHROUGH=C:\\FIDO\\PT\nMAXDUPEAGE=30\nLOCALPWD=LOCAL\n"
      "SYSOP=Sam\nBBS=Test BBS\n[ADDRESSES]\nA=2:240/500\nA=2:240/501\n"
      "[GROUPS]\nG=1,Files\n[FILEAREAS]\n";
  text += fileAreas;
  // The text given by the test must end in "\n", or "[USER]" would be glued to its last line.
  // FileAreasText() also relies on this section coming next.
  text += "[USER]\nUSER=Harry\nADDR=2:240/1\nPWD=HUB\n[MGRNAMES]\nMGRNAME=FileFix\n";
  (void)Mem.WriteFile("C:\\FIDO\\kelvane.cfg", text);
  Run.Options.ConfigFile = "C:\\FIDO\\kelvane.cfg";
  Run.Config = std::make_unique<tConfig>();
  std::string fatal;
  ready_ = ReadConfiguration(Mem, Run.Options, Run.Log, Run.CfgFile, *Run.Config, fatal) == 0;
  Run.ConfigOpen = ready_;
  // logStart_ is still 0 here, so Log() returns every line and its size is the number to skip
  // later.
  logStart_ = Log().size();
  Mem.ClearConsole();
}

std::vector<std::string> tHatchWorld::Log() {
  // "+ 05 Jan 09:07:03 KELVANE text": the text starts at byte 26.
  constexpr size_t kTextAt = 26;
  // The position plus one is the level: '!' gives 1, ':' gives 3. An unknown mark gives npos + 1,
  // which wraps to 0.
  const std::string marks = "!+:# ";
  std::vector<std::string> lines;
  std::string text = Mem.ReadFile("C:\\FIDO\\KELVANE.LOG").value_or("");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (line.size() >= kTextAt) {
      lines.push_back(std::to_string(marks.find(line[0]) + 1) + " " + line.substr(kTextAt));
    }
    pos = end + 2;
  }
  lines.erase(lines.begin(),
              lines.begin() + static_cast<std::ptrdiff_t>(std::min(logStart_, lines.size())));
  return lines;
}

std::vector<std::string> tHatchWorld::Tics() {
  std::vector<std::string> names;
  for (const tDirEntry& entry : Mem.FindFiles(std::string(kInbound) + "\\*.tic", saFiles)) {
    names.push_back(entry.Name);
  }
  return names;
}

std::string tHatchWorld::OnlyTic() {
  std::vector<std::string> names = Tics();
  if (names.size() != 1) return {};
  return Mem.ReadFile(std::string(kInbound) + "\\" + names[0]).value_or("");
}

std::string tHatchWorld::FileAreasText() const {
  std::string text = Run.CfgFile.Render();
  size_t begin = text.find("[FILEAREAS]\r\n");
  size_t end = text.find("[USER]");
  if (begin == std::string::npos || end == std::string::npos) return {};
  // Length of "[FILEAREAS]\r\n": 11 characters and the line end.
  begin += 13;
  return text.substr(begin, end - begin);
}

}  // namespace kv::test

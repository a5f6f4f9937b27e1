/*
 * Builds the FileFix configuration from the toss one and extracts one user's lines from a
 * configuration text.
 */
#include "e2e/scan_node.h"

namespace kv::test {

std::string ScanConfig() {
  std::string text = TossConfig();
  text = ReplaceLine(text, "AREA=PLAIN", "AREA=PLAIN\nGROUP=1\nFLAGS=REMOTE\nDESC=Plain files");
  text =
      ReplaceLine(text, "PWD=HUB", "PWD=HUB\nGROUPS=1\nMAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION");
  return text;
}

std::vector<std::string> UserBlock(const std::string& configText, const std::string& name) {
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& line : Lines(configText)) {
    // Only USER lines switch this, so the last user's block runs to the text's end.
    if (line.rfind("USER=", 0) == 0) inside = line == "USER=" + name;
    if (inside) block.push_back(line);
  }
  return block;
}

}  // namespace kv::test

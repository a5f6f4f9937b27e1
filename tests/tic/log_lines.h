// The lines a tLog wrote to a file of the in-memory host, for checking
// messages: "{level} {text}" for every line after the "begin" line, for a
// log opened with the program ID given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fakes/mem_platform.h"

namespace kv::test {

inline std::vector<std::string> LogLines(tMemPlatform& platform, std::string_view logPath,
                                         std::string_view programId = "KV") {
  // Mark, blank, "DD Mon HH:MM:SS", blank, the program ID, blank.
  const size_t kTextAt = 18 + programId.size() + 1;
  const std::string marks = "!+:# ";
  std::vector<std::string> out;
  std::string text = platform.ReadFile(logPath).value_or("");
  size_t pos = text.find("\r\n");
  for (pos = pos == std::string::npos ? text.size() : pos + 2; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    if (line.size() < kTextAt) continue;
    out.push_back(std::to_string(marks.find(line[0]) + 1) + " " + line.substr(kTextAt));
  }
  return out;
}

}  // namespace kv::test

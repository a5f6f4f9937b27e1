#include "e2e/node_snapshot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tic/dupe_base.h"
#include "util/strings.h"

namespace kv::test {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  // Binary mode keeps line ends and record bytes as stored; a file that cannot be opened reads as
  // empty.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `dir` must be given in lower case and needs a directory above it: "fido/TICOUT/a.tic" matches
// "ticout", "ticout/a.tic" does not.
bool InDir(const std::string& relative, std::string_view dir) {
  std::string lower = LowerCase(relative);
  return lower.find("/" + std::string(dir) + "/") != std::string::npos;
}

// A created TIC without the times of its Path lines.
std::string TimelessTic(const std::string& text) {
  std::string out;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("Path ", 0) == 0) {
      // Cuts at the second space: "Path 2:240/500 1700000000 x" becomes "Path 2:240/500". Without
      // a second space, `end` is npos and the line stays whole.
      size_t end = line.find(' ', 5);
      out += line.substr(0, end) + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

std::string TimelessDupes(const std::string& bytes) {
  std::string out;
  for (size_t at = 0; at + kDupeRecSize <= bytes.size(); at += kDupeRecSize) {
    tDupeRecord rec;
    if (!DecodeDupeRecord(std::string_view(bytes).substr(at, kDupeRecSize), rec)) continue;
    rec.Time = 0;
    EncodeDupeRecord(rec, out);
  }
  // The bytes after the last full record are kept, so a truncated base still differs: with 80-byte
  // records, 170 bytes leave a tail of 10.
  out.append(bytes.substr(bytes.size() - bytes.size() % kDupeRecSize));
  return out;
}

// An auto-created area notes the time it was made.
std::string TimelessConfig(const std::string& text) {
  std::string out;
  for (const std::string& line : Lines(text)) {
    // Only the value goes; the line itself stays, so an area that lacks it still shows as a
    // difference.
    out += StartsWithNoCase(line, "LastHatch=") ? std::string("LastHatch=") : line;
    out += "\n";
  }
  return out;
}

// A ZIP archive as its members' names and contents, sorted: the archive's
// own bytes hold the times of the files packed.
// TICs packed are named at random as those in TICOUT are: `tics` gets them
// (content, name).
std::string ZipMembers(const std::filesystem::path& archive,
                       std::vector<std::pair<std::string, std::string>>& tics) {
  const std::string quoted = "'" + archive.string() + "'";
  std::vector<std::pair<std::string, std::string>> members;  // content, name
  for (const std::string& name : Lines(CommandOutput("unzip -Z1 " + quoted + " 2>/dev/null"))) {
    if (name.empty()) continue;
    std::string content = CommandOutput("unzip -p " + quoted + " '" + name + "' 2>/dev/null");
    if (name.size() > 4 && LowerCase(name.substr(name.size() - 4)) == ".tic") {
      // Clear the times before the content is collected, or the rank would depend on when the TIC
      // was made.
      content = TimelessTic(content);
      tics.emplace_back(content, name);
    }
    members.emplace_back(content, name);
  }
  // In the order of their contents, as the names of TICs are replaced later.
  std::sort(members.begin(), members.end());
  std::string out = "zip:\n";
  for (const auto& [content, name] : members) out += "== " + name + "\n" + content;
  return out;
}

}  // namespace

tSnapshot NodeSnapshot(const tScratchNode& node) {
  tSnapshot raw;
  // Created TICs are named at random: each gets the rank of its content.
  std::vector<std::pair<std::string, std::string>> tics;  // content, name
  std::error_code ec;
  // A directory on another file system is a link to it (tScratchNode::OnTmpfs).
  for (auto it = std::filesystem::recursive_directory_iterator(
           node.Root(), std::filesystem::directory_options::follow_directory_symlink, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // Hidden names are the tests' own (.keep), but for the copies the toss
    // makes beside a file's place, of which none may be left.
    if (!it->is_regular_file() || (name[0] == '.' && name.back() != '$')) continue;
    std::string relative = std::filesystem::relative(it->path(), node.Root()).string();
    if (EqualsNoCase(it->path().filename().string(), "kelvane.log")) continue;
    std::string content = ReadAll(it->path());
    if (content.rfind("PK", 0) == 0) content = ZipMembers(it->path(), tics);
    raw[relative] = content;
  }

  for (auto& [relative, content] : raw) {
    if (!InDir(relative, "ticout")) continue;
    content = TimelessTic(content);
    tics.emplace_back(content, std::filesystem::path(relative).filename().string());
  }
  std::sort(tics.begin(), tics.end());
  tSnapshot snapshot;
  for (auto& [relative, content] : raw) {
    std::string key = relative;
    const std::string name = LowerCase(std::filesystem::path(relative).filename().string());
    if (name == "kelvane.dup") content = TimelessDupes(content);
    if (name == "kelvane.cfg") content = TimelessConfig(content);
    for (size_t rank = 0; rank < tics.size(); ++rank) {
      const std::string& tic = tics[rank].second;
      std::string placeholder = "created-" + std::to_string(rank) + ".tic";
      content = ReplaceAll(ReplaceAll(content, tic, placeholder), UpperCase(tic), placeholder);
      key = ReplaceAll(key, tic, placeholder);
    }
    snapshot[key] = content;
  }
  return snapshot;
}

std::string BaseIdentifierOf(const tScratchNode& node, const tBaseOfNode& base) {
  std::string identifier = base.Identifier;
  identifier.replace(identifier.find("{root}"), 6, node.Root().string());
  return identifier;
}

std::string SnapshotDiff(const tSnapshot& want, const tSnapshot& got) {
  auto show = [](const std::string& content) {
    std::string text = content.substr(0, 400);
    for (char& c : text) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative and turn into
      // dots. A carriage return does become a dot.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n') c = '.';
    }
    return text;
  };
  // Where two contents part, with a few lines of each from there.
  auto parting = [&](const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // Back up to the start of the line: for "A\nBC" and "A\nBD", `at` is 3, the newline is at 1
    // and both are shown from 2. Starting at `at - 1` passes over a newline that is itself the
    // difference.
    size_t from = a.rfind('\n', at == 0 ? 0 : at - 1);
    from = from == std::string::npos ? 0 : from + 1;
    return "--- want\n" + show(a.substr(from)) + "\n--- got\n" + show(b.substr(from)) + "\n";
  };
  std::string diff;
  for (const auto& [path, content] : want) {
    auto it = got.find(path);
    if (it == got.end()) {
      diff += "missing: " + path + "\n";
    } else if (it->second != content) {
      diff += "differs: " + path + "\n" + parting(content, it->second);
    }
  }
  // Paths in both snapshots were compared above, so this pass adds only those `want` lacks.
  for (const auto& [path, content] : got) {
    if (want.count(path) == 0) diff += "extra: " + path + "\n" + show(content) + "\n";
  }
  return diff;
}

}  // namespace kv::test

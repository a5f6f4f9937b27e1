#include "tic/file_id.h"

#include <memory>
#include <optional>

#include "outbound/archiver.h"
#include "platform/dos_path.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kDizName = "FILE_ID.DIZ";
// Tries for a fresh name of the directory an archive is unpacked into.
constexpr unsigned kScratchTries = 100;
// How deep the removal of that directory goes into what an archive made.
constexpr unsigned kScratchDepth = 32;

// One line of the text as a description line: control characters out,
// trailing blanks off, cut to the width.
std::string DizLine(std::string_view raw) {
  std::string line;
  for (char c : raw) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\t') {
      line += ' ';
    } else if (u >= 0x20 && u != 0x7F) {
      line += c;
    }
  }
  return std::string(TrimRight(Cut(line, kDizMaxWidth)));
}

// The format that the first bytes of an archive show; empty when unknown.
std::vector<std::string_view> FormatsOf(std::string_view head) {
  if (head.starts_with("PK\x03\x04")) return {"ZIP"};
  if (head.starts_with("Rar!\x1A\x07")) return {"RAR"};
  if (head.starts_with("7z\xBC\xAF\x27\x1C")) return {"7Z"};
  if (head.starts_with("\x60\xEA")) return {"ARJ"};
  if (head.size() >= 5 && head[0] != '\0' &&
      (head.substr(2, 3) == "-lh" || head.substr(2, 3) == "-lz")) {
    return {"LHA", "LZH"};
  }
  return {};
}

const tPacker* UnpackerNamed(const tConfig& config, std::string_view name) {
  if (name.empty()) return nullptr;
  for (const tPacker& entry : config.Unpackers) {
    if (EqualsNoCase(entry.Extension, name)) return &entry;
  }
  return nullptr;
}

// The first bytes of the file, read without following a link.
std::string HeadOf(tPlatform& platform, std::string_view path) {
  std::unique_ptr<tFile> file;
  tDirEntry entry;
  std::string head(8, '\0');
  size_t got = 0;
  if (platform.OpenEntry(path, file, entry) != kErrOk ||
      file->Read(head.data(), head.size(), got) != kErrOk) {
    got = 0;
  }
  if (file) (void)file->Close();
  head.resize(got);
  return head;
}

// Where the scratch directories go: the host's temporary directory when the
// environment names one, else the inbound.
std::string ScratchParent(tPlatform& platform, const tConfig& config) {
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    std::optional<std::string> dir = platform.GetEnv(name);
    if (dir && !dir->empty()) return *dir;
  }
  return config.Inbound;
}

// A new directory of a name nobody has: MakeDir refuses one that exists, also
// a link of that name, so what it makes is this run's own.
std::optional<std::string> MakeScratchDir(tPlatform& platform, const std::string& parent) {
  for (unsigned i = 0; i < kScratchTries; ++i) {
    std::string name = "kvdiz" + HexWord(static_cast<uint16_t>(platform.Random(65536))) +
                       HexWord(static_cast<uint16_t>(platform.Random(65536)));
    std::string path = JoinPath(parent, LowerCase(name));
    int16_t rc = platform.MakeDir(path);
    if (rc == kErrOk) return path;
    if (platform.Stat(path) == std::nullopt) return std::nullopt;  // not a taken name
  }
  return std::nullopt;
}

// Removes the directory and what the unpacker put into it. A link is removed
// itself, never followed; a name holding a backslash cannot be written as a
// path of this system and is left, with the directory.
bool RemoveScratch(tPlatform& platform, const std::string& dir, unsigned depth) {
  bool whole = true;
  for (const tDirEntry& entry :
       platform.FindFiles(JoinPath(dir, "*"), saFiles | saDirs | saHidden)) {
    if (entry.Name.find('\\') != std::string::npos) {
      whole = false;
      continue;
    }
    std::string path = JoinPath(dir, entry.Name);
    if (entry.Kind == ekDir) {
      whole = depth > 0 && RemoveScratch(platform, path, depth - 1) && whole;
    } else {
      whole = platform.Remove(path) == kErrOk && whole;
    }
  }
  return platform.RemoveDir(dir) == kErrOk && whole;
}

// The FILE_ID.DIZ in the directory, at most kDizMaxBytes of it; nullopt when
// there is none or it is no regular file (logged).
std::optional<std::string> ReadDiz(tPlatform& platform, tLog& log, const std::string& dir,
                                   std::string_view archive) {
  std::unique_ptr<tFile> file;
  tDirEntry entry;
  const int16_t rc = platform.OpenEntry(JoinPath(dir, kDizName), file, entry);
  if (rc == kErrFileNotFound || rc == kErrPathNotFound) {
    log.Write(3, "No FILE_ID.DIZ in " + Quoted(archive));
    return std::nullopt;
  }
  if (rc != kErrOk) {
    std::string_view what = entry.Kind == ekDir     ? "is a directory"
                            : entry.Kind == ekLink  ? "is a symbolic link"
                            : entry.Kind == ekOther ? "is no regular file"
                                                    : "cannot be read";
    log.Write(2, "FILE_ID.DIZ of " + Quoted(archive) + " " + std::string(what) + ", ignored");
    return std::nullopt;
  }
  std::string text(kDizMaxBytes, '\0');
  size_t got = 0;
  if (file->Read(text.data(), text.size(), got) != kErrOk) got = 0;
  (void)file->Close();
  text.resize(got);
  return text;
}

}  // namespace

std::vector<std::string> DizLines(std::string_view text) {
  text = text.substr(0, text.find(kCtrlZ));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size() && lines.size() < kDizMaxLines) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = DizLine(text.substr(pos, end - pos));
    if (!line.empty() || !lines.empty()) lines.push_back(std::move(line));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

const tPacker* DizUnpacker(const tConfig& config, std::string_view fileName,
                           std::string_view head) {
  for (std::string_view format : FormatsOf(head)) {
    if (const tPacker* entry = UnpackerNamed(config, format)) return entry;
  }
  std::string_view name = NamePart(fileName);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? nullptr : UnpackerNamed(config, name.substr(dot + 1));
}

std::vector<std::string> ReadFileIdDiz(tPlatform& platform, tLog& log, const tConfig& config,
                                       std::string_view archive) {
  const std::string head = HeadOf(platform, archive);
  const tPacker* unpacker = DizUnpacker(config, archive, head);
  if (unpacker == nullptr) {
    if (FormatsOf(head).empty()) {
      log.Write(4,
                "No FILE_ID.DIZ looked for in " + Quoted(archive) + ": no archive of an UNPACKER");
    } else {
      log.Write(2, "No FILE_ID.DIZ from " + Quoted(archive) + ": no UNPACKER named " +
                       std::string(FormatsOf(head).front()));
    }
    return {};
  }
  std::optional<std::string> dir = MakeScratchDir(platform, ScratchParent(platform, config));
  if (!dir) {
    log.Write(2, "No FILE_ID.DIZ from " + Quoted(archive) + ": couldn't make a directory in " +
                     Quoted(ScratchParent(platform, config)) + " to unpack it into");
    return {};
  }
  const std::string cmdLine = BuildCommandLine(platform, unpacker->CmdLine, archive, *dir, false);
  const int code = RunArchiver(platform, cmdLine);
  std::vector<std::string> lines;
  // Exit code 1 is a warning: what the unpacker wrote is good to read.
  if (code == 0 || code == 1) {
    if (std::optional<std::string> text = ReadDiz(platform, log, *dir, archive)) {
      lines = DizLines(*text);
    }
  } else {
    log.Write(2, "No FILE_ID.DIZ from " + Quoted(archive) + ": \"" + cmdLine + "\" " +
                     (code < 0 ? std::string("could not be run")
                               : "returned error (errorlevel " + IntToStr(code) + ")"));
  }
  if (!RemoveScratch(platform, *dir, kScratchDepth)) {
    log.Write(1, "Couldn't remove " + Quoted(*dir) + " and what it holds!");
  }
  return lines;
}

void DescribeFromFileIdDiz(tPlatform& platform, tLog& log, const tConfig& config,
                           std::string_view file, tTic& tic) {
  if (!config.FileIdDiz || !tic.Desc.empty() || !tic.LDesc.empty()) return;
  std::vector<std::string> lines = ReadFileIdDiz(platform, log, config, file);
  if (lines.empty()) return;
  log.Write(3, "Description of " + Quoted(file) + " from its FILE_ID.DIZ, " +
                   IntToStr(static_cast<int64_t>(lines.size())) + " lines");
  tic.Desc = lines.front();
  tic.LDesc.assign(lines.begin() + 1, lines.end());
}

std::string FileIdDizText(tPlatform& platform, tLog& log, const tConfig& config,
                          std::string_view file) {
  if (!config.FileIdDiz) return {};
  std::string text;
  for (const std::string& line : ReadFileIdDiz(platform, log, config, file)) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

}  // namespace kv

#include "tic/file_id.h"

#include <memory>
#include <optional>

#include "outbound/archiver.h"
#include "outbound/scratch_dir.h"
#include "platform/dos_path.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kDizName = "FILE_ID.DIZ";
constexpr std::string_view kScratchPrefix = "kvdiz";
// What an unpacker that is given the one member to unpack may write: a
// FILE_ID.DIZ is a few hundred bytes, and at most kDizMaxBytes are read.
constexpr tUnpackBounds kMemberBounds{
    .MaxBytes = 1 << 20, .MaxFiles = 16, .BytesKey = {}, .FilesKey = {}};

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
  const std::string parent = ScratchParent(platform, config);
  std::optional<std::string> dir = MakeScratchDir(platform, parent, kScratchPrefix);
  if (!dir) {
    log.Write(2, "No FILE_ID.DIZ from " + Quoted(archive) + ": couldn't make a directory in " +
                     Quoted(parent) + " to unpack it into");
    return {};
  }
  // An unpacker that can be given a member unpacks only FILE_ID.DIZ from the
  // archive's root; another unpacks all of it, within the bounds of any
  // unpacking.
  const bool oneMember = unpacker->CmdLine.find("%M") != std::string::npos;
  tUnpackBounds bounds = ConfiguredUnpackBounds(config);
  if (oneMember) {
    const tUnpackBounds all = bounds;
    bounds = kMemberBounds;
    if (all.MaxBytes != 0 && all.MaxBytes < bounds.MaxBytes) {
      bounds.MaxBytes = all.MaxBytes;
      bounds.BytesKey = all.BytesKey;
    }
    if (all.MaxFiles != 0 && all.MaxFiles < bounds.MaxFiles) {
      bounds.MaxFiles = all.MaxFiles;
      bounds.FilesKey = all.FilesKey;
    }
  }
  const tUnpackRun run = RunUnpacker(platform, log, config, *unpacker, archive, *dir, bounds,
                                     oneMember ? kDizName : std::string_view());
  std::vector<std::string> lines;
  const std::string called = "\"" + run.CmdLine + "\" ";
  // Exit code 1 is a warning: what the unpacker wrote is good to read.
  if (run.TooBig || run.Code == kCommandTimedOut) {
    // Logged, with the bound.
  } else if (run.Code == 0 || run.Code == 1) {
    if (std::optional<std::string> text = ReadDiz(platform, log, *dir, archive)) {
      lines = DizLines(*text);
    }
  } else if (run.Code < 0) {
    log.Write(2, "No FILE_ID.DIZ from " + Quoted(archive) + ": " + called + "could not be run");
  } else if (oneMember && MeasureDir(platform, *dir).Entries == 0) {
    // Asked for a member it does not hold, an unpacker fails.
    log.Write(3, "No FILE_ID.DIZ in " + Quoted(archive) + " (" + called + "returned errorlevel " +
                     IntToStr(run.Code) + ")");
  } else {
    log.Write(2, "No FILE_ID.DIZ from " + Quoted(archive) + ": " + called +
                     "returned error (errorlevel " + IntToStr(run.Code) + ")");
  }
  if (!RemoveScratchDir(platform, *dir)) {
    log.Write(1, "Couldn't remove " + Quoted(*dir) + " and what it holds!");
  }
  return lines;
}

void RemoveLeftDizDirs(tPlatform& platform, tLog& log, const tConfig& config) {
  RemoveLeftScratchDirs(platform, log, ScratchParent(platform, config), kScratchPrefix);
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
  RemoveLeftDizDirs(platform, log, config);
  std::string text;
  for (const std::string& line : ReadFileIdDiz(platform, log, config, file)) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

}  // namespace kv

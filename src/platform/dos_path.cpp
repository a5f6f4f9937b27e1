/*
 * Splits, joins, matches and maps path texts by their characters alone, without asking the file
 * system. DirPart and NamePart cut at the same place, so their results put together give the path
 * back. JoinPath and AddBackslash both take a needed separator from PathSepFor.
 */
#include "platform/dos_path.h"

namespace kv {

namespace {

// Folds ASCII only, so other letters match just when their bytes are equal.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]);
}

// Classic wildcard match with one backtracking point: on a mismatch after a
// '*', the star takes one more character and matching resumes.
bool MatchWild(std::string_view name, std::string_view mask) {
  size_t n = 0;
  size_t m = 0;
  size_t starMask = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    // The star is tested before equality, so a '*' in the name cannot use up the mask's star as a
    // plain character.
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || AsciiUpper(mask[m]) == AsciiUpper(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      // With mask "A*BC" and name "ABBC", the star first takes nothing and C fails against the
      // second B; it then takes one B and the rest matches.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

char PathSepFor(std::string_view dir) {
  bool slash = dir.find('/') != std::string_view::npos;
  bool backslash = dir.find('\\') != std::string_view::npos;
  return (slash && !backslash) ? '/' : '\\';
}

std::string AddBackslash(std::string_view dir) {
  if (dir.empty()) return "\\";
  std::string out(dir);
  // Unlike in JoinPath, a drive colon gets a separator here: "C:" becomes "C:\".
  if (!IsPathSep(out.back())) out += PathSepFor(dir);
  return out;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (dir.empty()) return std::string(name);
  // A separator after the colon would turn the drive-relative "C:FOO" into "C:\FOO", a path from
  // the root.
  if (!IsPathSep(dir.back()) && dir.back() != ':') out += PathSepFor(dir);
  out += name;
  return out;
}

// The result is a view into `path`, whose text must outlive it.
std::string_view DirPart(std::string_view path) {
  size_t cut = 0;
  if (HasDrive(path)) cut = 2;
  for (size_t i = path.size(); i > cut; --i) {
    if (IsPathSep(path[i - 1])) return path.substr(0, i);
  }
  return path.substr(0, cut);
}

std::string_view NamePart(std::string_view path) { return path.substr(DirPart(path).size()); }

bool MatchMask(std::string_view name, std::string_view mask) {
  if (MatchWild(name, mask)) return true;
  // "NAME.*" also finds "NAME": DOS treats a missing extension as an empty one.
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    // "*.*" is cut to "*" here and so finds every name without a dot.
    return MatchWild(name, mask.substr(0, mask.size() - 2));
  }
  return false;
}

std::string MapToHost(std::string_view path, const tEnvLookup& getEnv) {
  std::string rest(path);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  if (!HasDrive(path)) return rest;

  std::string drive = "/";
  std::string var = "KV_DRIVE_";
  // "c:" and "C:" both look up KV_DRIVE_C.
  var += AsciiUpper(path[0]);
  if (getEnv) {
    if (std::optional<std::string> value = getEnv(var); value && !value->empty()) drive = *value;
  }
  // The value may use backslashes or end in separators; "\srv\d\" becomes "/srv/d", and "D:\IN"
  // then maps to "/srv/d/IN".
  for (char& c : drive) {
    if (c == '\\') c = '/';
  }
  while (drive.size() > 1 && drive.back() == '/') drive.pop_back();

  rest.erase(0, 2);
  if (rest.empty()) return drive;
  // "C:\FOO" and the drive-relative "C:FOO" both name FOO in the drive's directory.
  if (rest.front() == '/') rest.erase(0, 1);
  // The root already ends in the separator; joined like other directories, "C:\FOO" would become
  // "//FOO".
  if (drive == "/") return drive + rest;
  return drive + "/" + rest;
}

}  // namespace kv

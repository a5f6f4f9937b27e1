// Path texts as the system writes them, in either style:
//   DOS style:   a drive letter and colon and/or backslashes (C:\FIDO\INBOUND)
//   POSIX style: slashes and no backslash (/srv/fido/inbound)
// Both separators count when a path is split; a directory is joined to a name
// with '/' when its text holds '/' and no '\', and with '\' otherwise.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

[[nodiscard]] inline bool IsPathSep(char c) { return c == '\\' || c == '/'; }

// The separator that joins names onto `dir`.
[[nodiscard]] char PathSepFor(std::string_view dir);

// Appends the separator of dir's style unless dir already ends with a
// separator; an empty text becomes a single backslash.
[[nodiscard]] std::string AddBackslash(std::string_view dir);

// dir + separator (unless dir ends in one or in a drive colon) + name.
[[nodiscard]] std::string JoinPath(std::string_view dir, std::string_view name);

// Everything up to and including the last separator or drive colon; empty if
// there is none.
[[nodiscard]] std::string_view DirPart(std::string_view path);

// Everything after the last separator or drive colon.
[[nodiscard]] std::string_view NamePart(std::string_view path);

// DOS wildcard match without regard to case: '*' any run, '?' one character;
// a mask ending in ".*" also matches names without a dot.
[[nodiscard]] bool MatchMask(std::string_view name, std::string_view mask);

// Maps a system path to the host: '\' becomes '/', a leading drive "X:" is
// replaced by the value of KV_DRIVE_X (looked up through getEnv) or by "/"
// when that is unset. No letter-case resolution is done here.
using tEnvLookup = std::function<std::optional<std::string>(std::string_view)>;
[[nodiscard]] std::string MapToHost(std::string_view path, const tEnvLookup& getEnv);

}  // namespace kv

// Descriptions from FILE_ID.DIZ: a file that arrives or is hatched without a
// description takes the one its archive carries (GENERAL FILEIDDIZ=Yes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"
#include "tic/tic_file.h"

namespace kv {

constexpr size_t kDizMaxLines = 10;
constexpr size_t kDizMaxWidth = 45;
// Of a FILE_ID.DIZ, at most this much is read: ten lines of 45 and their
// line ends, with room to spare for control characters.
constexpr size_t kDizMaxBytes = 4096;

// The description lines of a FILE_ID.DIZ text: the text ends at a Ctrl-Z;
// lines end at CR LF, CR or LF; a tab becomes a blank and the other control
// characters (below 32, and 127) go, bytes from 128 up (CP437) stay; each
// line loses its trailing blanks and is cut to 45 characters; blank lines at
// the start go; of the rest the first 10 lines are kept, without the blank
// lines at their end.
[[nodiscard]] std::vector<std::string> DizLines(std::string_view text);

// The UNPACKER entry for the archive: the first whose name is the format
// that the archive's first bytes (`head`) show (ZIP, RAR, ARJ, 7Z, LHA or
// LZH), else the first whose name is the file's extension (any letter case);
// null when none is.
[[nodiscard]] const tPacker* DizUnpacker(const tConfig& config, std::string_view fileName,
                                         std::string_view head);

// The description lines of the archive's FILE_ID.DIZ (empty when it has none
// or it cannot be had; logged). The archive is unpacked into a fresh
// directory "kvdiz{pid}.{hex}", which is removed afterwards whatever
// happened: only FILE_ID.DIZ when the unpacker's template names the member
// (%M), at most 1 MB of it; else the whole archive, within UNPACKMAXMB and
// UNPACKMAXFILES.
[[nodiscard]] std::vector<std::string> ReadFileIdDiz(tPlatform& platform, tLog& log,
                                                     const tConfig& config,
                                                     std::string_view archive);

// Removes the directories that ReadFileIdDiz made in runs that were killed.
void RemoveLeftDizDirs(tPlatform& platform, tLog& log, const tConfig& config);

// For a TIC without Desc and LDesc, with FILEIDDIZ on: the first line of
// the FILE_ID.DIZ of `file` becomes Desc, the others LDesc lines.
void DescribeFromFileIdDiz(tPlatform& platform, tLog& log, const tConfig& config,
                           std::string_view file, tTic& tic);

// The lines of the FILE_ID.DIZ of `file` as a description text (lines
// separated by CR LF), for a hatch without a description; empty with
// FILEIDDIZ off.
[[nodiscard]] std::string FileIdDizText(tPlatform& platform, tLog& log, const tConfig& config,
                                        std::string_view file);

}  // namespace kv

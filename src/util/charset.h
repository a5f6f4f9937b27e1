// Character sets of file descriptions: the names a TIC's Charset line gives
// them, and their recoding into UTF-8 for file lists and announcements that
// are kept in UTF-8 (DESCCHARSET=UTF-8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

enum tCharset : uint8_t {
  csCp437,   // the IBM PC's code page, what a TIC without Charset line holds
  csCp850,   // the Western European DOS code page
  csCp866,   // the Cyrillic DOS code page
  csLatin1,  // ISO-8859-1
  csUtf8,
};

// The character set that a Charset value names, in the form "{name} {level}"
// ("CP866 2", "LATIN-1 2", "UTF-8 4"; the level is not looked at) or as a
// bare name ("ISO-8859-1"), in any case; nullopt for a name not known here.
// IBMPC and ASCII count as CP437.
[[nodiscard]] std::optional<tCharset> ParseCharsetName(std::string_view value);
// The name and level that a Charset line gives the set, e.g. "UTF-8 4".
[[nodiscard]] std::string_view CharsetLineValue(tCharset charset);

// Whether every byte is below 0x80.
[[nodiscard]] bool IsAscii(std::string_view text);
// Whether the text is well-formed UTF-8: shortest forms only, no surrogates,
// nothing above U+10FFFF.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// The text in UTF-8, read in the character set `from`. ASCII bytes stay as
// they are (control characters included), so pure ASCII comes back byte for
// byte. A text that already is UTF-8 with at least one non-ASCII character
// is returned as it is, whatever `from` says, so nothing is recoded twice;
// an incomplete sequence right before a CR LF or at the end (a line that an
// 8-bit field cut short) is dropped then. A text said to be UTF-8 that is
// not is read as CP437, as a wrongly labelled one mostly is.
[[nodiscard]] std::string ToUtf8(std::string_view text, tCharset from);

// The first `max` characters of a UTF-8 text (code points, not bytes); a text
// that is not valid UTF-8 is cut to `max` bytes.
[[nodiscard]] std::string CutUtf8(std::string_view text, size_t max);

}  // namespace kv

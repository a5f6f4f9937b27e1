// Text helpers of the message bases. Texts are raw code page 437 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// a-z to A-Z, and the code page 437 umlauts: 132 to 142, 148 to 153, 129 to 154.
[[nodiscard]] std::string UpperText(std::string_view s);

// The character removed from the start, the end, or both ends (every repeat).
[[nodiscard]] std::string StripLeading(std::string_view s, char ch);
[[nodiscard]] std::string StripTrailing(std::string_view s, char ch);
[[nodiscard]] std::string TrimChar(std::string_view s, char ch);

// Fill characters in front up to width; a longer text keeps its first width.
[[nodiscard]] std::string PadLeft(std::string_view s, char fill, size_t width);

// s as part of one line of a message text: a CR in it would end the line (and
// a ^A after it start a control line that tossers act on), a NUL would end
// the text, so both become blanks. For texts that come from other systems.
[[nodiscard]] std::string AsTextLine(std::string_view s);

// A message text with its control lines taken out: every line that begins
// with ^A and ends with CR, in order, each kept with its ^A and without its
// CR, except those `staysInText` names (formats that keep some kludges in
// the text, such as PATH, say which). Text is what remains, byte for byte.
struct tControlSplit {
  std::vector<std::string> Lines;
  std::string Text;
};
[[nodiscard]] tControlSplit SplitControlLines(std::string_view text,
                                              bool (*staysInText)(std::string_view line) = nullptr);

// A point or zone number: decimal digits only, at most 65535.
[[nodiscard]] std::optional<uint16_t> SmallNumber(std::string_view text);

// The point lines of netmail, which carry the points the headers have no
// room for: "^AFMPT 7" (origin) and "^ATOPT 7" (destination). `name` is
// "FMPT" or "TOPT".
[[nodiscard]] std::string PointLine(std::string_view name, uint16_t point);
// The point of such a line given without its ^A: the name in any case, a
// blank or tab, then a number up to 65535 that ends the line or a word (at a
// blank, tab or semicolon); none when the line is another one or its number
// does not read.
[[nodiscard]] std::optional<uint16_t> PointOfLine(std::string_view line, std::string_view name);

// 1-based position of the last ch in s; 0 when there is none.
[[nodiscard]] size_t LastCharPos(char ch, std::string_view s);

}  // namespace kv

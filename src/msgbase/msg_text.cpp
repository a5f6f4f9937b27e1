/*
 * Byte-wise helpers that build a new string or report a position and leave their input unchanged.
 * They work on single code page 437 bytes, without any locale, so case conversion never changes a
 * text's length.
 */
#include "msgbase/msg_text.h"

namespace kv {

std::string UpperText(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Plain char may be signed, and 132 would then be negative and never match the umlaut tests.
    auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') {
      c = static_cast<char>(u - 'a' + 'A');
    } else if (u == 132) {
      c = static_cast<char>(142);
    } else if (u == 148) {
      c = static_cast<char>(153);
    } else if (u == 129) {
      c = static_cast<char>(154);
    }
  }
  return out;
}

std::string StripLeading(std::string_view s, char ch) {
  size_t first = s.find_first_not_of(ch);
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string StripTrailing(std::string_view s, char ch) {
  size_t last = s.find_last_not_of(ch);
  // A text made up of ch alone has no last other character and becomes empty.
  return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

std::string TrimChar(std::string_view s, char ch) { return StripTrailing(StripLeading(s, ch), ch); }

std::string PadLeft(std::string_view s, char fill, size_t width) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  return std::string(width - s.size(), fill) + std::string(s);
}

std::string AsTextLine(std::string_view s) {
  std::string line(s);
  for (char& c : line) {
    if (c == '\r' || c == '\0') c = ' ';
  }
  return line;
}

size_t LastCharPos(char ch, std::string_view s) {
  size_t at = s.rfind(ch);
  // One is added so that 0 stays free for "none": '.' in "A.B.C" gives 4.
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace kv

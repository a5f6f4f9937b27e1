#include "msgbase/msg_text.h"

#include <algorithm>

#include "util/strings.h"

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

tControlSplit SplitControlLines(std::string_view text, bool (*staysInText)(std::string_view line)) {
  tControlSplit split;
  split.Text.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    const bool control = line.front() == '\x01' && line.back() == '\r';
    const std::string_view bare = line.substr(0, line.size() - 1);
    if (control && (staysInText == nullptr || !staysInText(bare))) {
      split.Lines.emplace_back(bare);
    } else {
      split.Text += line;
    }
    start = end;
  }
  return split;
}

size_t LastCharPos(char ch, std::string_view s) {
  size_t at = s.rfind(ch);
  // One is added so that 0 stays free for "none": '.' in "A.B.C" gives 4.
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string PointLine(std::string_view name, uint16_t point) {
  return "\x01" + std::string(name) + " " + std::to_string(point);
}

std::optional<uint16_t> PointOfLine(std::string_view line, std::string_view name) {
  constexpr std::string_view kBlanks = " \t";
  if (!StartsWithNoCase(line, name) || line.size() <= name.size() ||
      kBlanks.find(line[name.size()]) == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view number = line.substr(name.size());
  number.remove_prefix(std::min(number.find_first_not_of(kBlanks), number.size()));
  return SmallNumber(number.substr(0, number.find_first_of(" \t;")));
}

std::optional<uint16_t> SmallNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace kv

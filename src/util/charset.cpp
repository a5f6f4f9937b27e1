#include "util/charset.h"

#include <array>

#include "util/strings.h"

namespace kv {
namespace {

// Code page CP437: the character of every byte 0x80 to 0xFF; the bytes below
// are ASCII in every code page here.
constexpr std::array<char16_t, 128> kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Code page CP850, the same way.
constexpr std::array<char16_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Code page CP866, the same way.
constexpr std::array<char16_t, 128> kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

// The character of a byte in the code page. Latin-1 is the first 256
// characters of Unicode itself.
char16_t CharOf(tCharset charset, uint8_t byte) {
  if (byte < 0x80 || charset == csLatin1) return byte;
  if (charset == csCp850) return kCp850[byte - 0x80];
  if (charset == csCp866) return kCp866[byte - 0x80];
  // CP437, also for text labelled UTF-8 that is not.
  return kCp437[byte - 0x80];
}

void AppendUtf8(std::string& out, char16_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

uint8_t Byte(std::string_view text, size_t at) { return static_cast<uint8_t>(text[at]); }

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed sequence at `at`; 0 when there is none.
size_t SequenceAt(std::string_view text, size_t at) {
  const uint8_t b = Byte(text, at);
  if (b < 0x80) return 1;
  size_t len = 0;
  uint8_t lo = 0x80;  // the range the second byte must lie in
  uint8_t hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (at + len > text.size()) return 0;
  if (Byte(text, at + 1) < lo || Byte(text, at + 1) > hi) return 0;
  for (size_t i = 2; i < len; ++i) {
    if (!IsContinuation(Byte(text, at + i))) return 0;
  }
  return len;
}

// How many bytes at the end of the line are the start of a sequence that the
// line's end cut short (a lead byte and fewer continuation bytes than it
// wants); 0 when there are none.
size_t CutTail(std::string_view line) {
  for (size_t back = 1; back <= 3 && back <= line.size(); ++back) {
    const uint8_t b = Byte(line, line.size() - back);
    if (IsContinuation(b)) continue;
    const size_t wants = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    return wants > back ? back : 0;
  }
  return 0;
}

// The text without the cut sequences at the ends of its CR LF separated lines.
std::string WithoutCutTails(std::string_view text) {
  constexpr std::string_view kPair = "\r\n";
  std::string out;
  out.reserve(text.size());
  while (true) {
    const size_t at = text.find(kPair);
    std::string_view line = text.substr(0, at);
    line.remove_suffix(CutTail(line));
    out += line;
    if (at == std::string_view::npos) break;
    out += kPair;
    text.remove_prefix(at + kPair.size());
  }
  return out;
}

// The text as it is, or without cut tails, when that is UTF-8 that holds a
// character beyond ASCII.
std::optional<std::string> AlreadyUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string cut = WithoutCutTails(text);
  if (cut.size() != text.size() && IsValidUtf8(cut) && !IsAscii(cut)) return cut;
  return std::nullopt;
}

struct tCharsetName {
  std::string_view Name;
  tCharset Charset;
};

constexpr std::array<tCharsetName, 13> kNames{{
    {"CP437", csCp437},
    {"IBMPC", csCp437},
    {"IBM437", csCp437},
    {"ASCII", csCp437},
    {"CP850", csCp850},
    {"IBM850", csCp850},
    {"CP866", csCp866},
    {"IBM866", csCp866},
    {"LATIN-1", csLatin1},
    {"LATIN1", csLatin1},
    {"ISO-8859-1", csLatin1},
    {"UTF-8", csUtf8},
    {"UTF8", csUtf8},
}};

}  // namespace

std::optional<tCharset> ParseCharsetName(std::string_view value) {
  const std::string_view words = Trim(value);
  const std::string name = UpperCase(words.substr(0, words.find_first_of(" \t")));
  for (const tCharsetName& known : kNames) {
    if (known.Name == name) return known.Charset;
  }
  return std::nullopt;
}

std::string_view CharsetLineValue(tCharset charset) {
  switch (charset) {
    case csCp850:
      return "CP850 2";
    case csCp866:
      return "CP866 2";
    case csLatin1:
      return "LATIN-1 2";
    case csUtf8:
      return "UTF-8 4";
    case csCp437:
      break;
  }
  return "CP437 2";
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t len = SequenceAt(text, at);
    if (len == 0) return false;
    at += len;
  }
  return true;
}

std::string ToUtf8(std::string_view text, tCharset from) {
  if (IsAscii(text)) return std::string(text);
  if (std::optional<std::string> kept = AlreadyUtf8(text)) return *kept;
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, CharOf(from, static_cast<uint8_t>(c)));
  return out;
}

std::string CutUtf8(std::string_view text, size_t max) {
  if (!IsValidUtf8(text)) return Cut(text, max);
  size_t chars = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (IsContinuation(Byte(text, at))) continue;
    if (chars == max) return std::string(text.substr(0, at));
    ++chars;
  }
  return std::string(text);
}

}  // namespace kv

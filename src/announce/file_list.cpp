#include "announce/file_list.h"

#include <string_view>

#include "context/run_options.h"
#include "msgbase/msg_text.h"

namespace kv {
namespace {

constexpr size_t kNameWidth = 12;
constexpr size_t kRulerWidth = 79;
// Name, blank, DD.MM.YY, blank, size column, blank: where descriptions start.
constexpr size_t kDescColumn = 34;

std::string TwoDigits(unsigned value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

std::string RightAligned(uint64_t number, size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// 11 characters; each limit itself still shows in the smaller unit.
std::string SizeField(uint64_t size) {
  if (size > 10'000'000) return RightAligned(size / 1'000'000, 9) + "mb";
  if (size > 100'000) return RightAligned(size / 1'000, 9) + "kb";
  return RightAligned(size, 10) + "b";
}

// Names and descriptions come from links' TICs.
std::string EntryStart(const tNewFile& file) {
  std::string text = AsTextLine(file.Name);
  if (text.size() < kNameWidth) text.resize(kNameWidth, ' ');
  text += ' ';
  text += TwoDigits(file.Date.Day) + "." + TwoDigits(file.Date.Month) + "." +
          TwoDigits(file.Date.Year % 100) + " ";
  text += SizeField(file.Size) + " ";
  return text;
}

// The first description line follows the size column; each further line
// starts in the same column. The separator after the last line ends it and
// starts no empty line.
void AddDescription(std::string& text, std::string_view desc) {
  constexpr std::string_view kSep = "\r\n";
  bool first = true;
  while (!desc.empty()) {
    const size_t at = desc.find(kSep);
    const std::string_view line = desc.substr(0, at);
    if (!first) text.append(kDescColumn, ' ');
    AddTextLine(text, AsTextLine(line));
    first = false;
    desc = at == std::string_view::npos ? std::string_view() : desc.substr(at + kSep.size());
  }
  if (first) AddTextLine(text, "");
}

}  // namespace

void AddFileList(std::string& text, const tNewFileArea& area) {
  AddTextLine(text, "Area: " + AsTextLine(area.Area));
  AddTextLine(text, std::string(kRulerWidth, '-'));
  for (const tNewFile& file : area.Files) {
    text += EntryStart(file);
    AddDescription(text, file.Desc);
  }
}

}  // namespace kv

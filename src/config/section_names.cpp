// The names of the sections the configuration is read from, and what the
// sysop is told about a header that names none of them.
#include <algorithm>
#include <string>
#include <vector>

#include "config/config_reader.h"
#include "util/strings.h"

namespace kv {
namespace {

bool IsSectionName(std::string_view name) {
  const std::span<const std::string_view> names = SectionNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The number of letters to insert, delete or change to turn one name into
// the other.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The section name that an unknown name was most likely meant to be: one or
// two letters apart ([UPLINK], [FILEAREA], [USERS]), or the start of it
// ([ANNOUNCE]); empty when no name is that near.
std::string_view MeantSection(std::string_view unknown) {
  std::string_view best;
  size_t bestDistance = 3;
  for (std::string_view name : SectionNames()) {
    const bool start = unknown.size() >= 4 && name.starts_with(unknown);
    const size_t distance = start ? 1 : EditDistance(unknown, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::string SectionList() {
  std::string list;
  for (std::string_view name : SectionNames()) {
    if (!list.empty()) list += ", ";
    list += "[" + std::string(name) + "]";
  }
  return list;
}

}  // namespace

void ReportUnknownSections(tConfigReader& reader) {
  for (const tConfigSection& section : reader.File.Sections()) {
    if (section.Name.empty() || IsSectionName(section.Name)) continue;
    const std::string header = "[" + section.Name + "]";
    const std::string_view meant = MeantSection(section.Name);
    const std::string what =
        meant.empty() ? "the sections are " + SectionList()
                      : header + " is no section name: write [" + std::string(meant) + "]";
    reader.ReportAt(1, section.Line, "Unknown section " + header,
                    what + ", or remove the section; nothing reads its lines");
  }
}

bool FailMissingSection(tConfigReader& reader, std::string_view section, std::string_view message,
                        std::string_view advice) {
  for (const tConfigSection& misspelt : reader.File.Sections()) {
    if (misspelt.Name.empty() || IsSectionName(misspelt.Name) ||
        MeantSection(misspelt.Name) != section) {
      continue;
    }
    return reader.Fail(
        message, "[" + misspelt.Name + "] is no section name: write [" + std::string(section) + "]",
        misspelt.Line);
  }
  return reader.Fail(message, advice);
}

}  // namespace kv

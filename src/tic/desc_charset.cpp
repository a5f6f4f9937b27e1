/*
 * Finds the character set in a TIC's App lines once, when a tListText is built, and applies it to
 * each text passed to that object.
 */
#include "tic/desc_charset.h"

#include "util/strings.h"

namespace kv {
namespace {

constexpr std::string_view kCharsetKey = "CHARSET";

// The value of a Charset line: the keyword, a blank or a colon, the value.
std::optional<std::string_view> CharsetValue(std::string_view line) {
  // A bare keyword is refused here, so the separator at index 7 exists.
  if (line.size() <= kCharsetKey.size() || !StartsWithNoCase(line, kCharsetKey)) return {};
  const char sep = line[kCharsetKey.size()];
  if (sep != ' ' && sep != ':') return {};
  return line.substr(kCharsetKey.size() + 1);
}

}  // namespace

tCharset TicCharset(const tTic& tic, tLog& log) {
  for (const std::string& line : tic.App) {
    const std::optional<std::string_view> value = CharsetValue(line);
    if (!value) continue;
    if (std::optional<tCharset> known = ParseCharsetName(*value)) return *known;
    // The first Charset line decides, even when unknown; later ones aren't tried.
    log.Write(3, "Unknown charset " + Quoted(Trim(*value)) + ", taken as CP437");
    return csCp437;
  }
  return csCp437;
}

// recode_ is declared before from_, so it is already set here; without recoding, no unknown
// charset gets logged.
tListText::tListText(const tConfig& config, const tTic& tic, tLog& log)
    : recode_(config.DescUtf8), from_(recode_ ? TicCharset(tic, log) : csCp437) {}

std::string tListText::operator()(std::string_view text) const {
  return recode_ ? ToUtf8(text, from_) : std::string(text);
}

}  // namespace kv

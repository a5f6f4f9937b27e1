// The character set of the descriptions that the lists of a file area and
// the announcements hold: the TIC's own, or UTF-8 with DESCCHARSET=UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "tic/tic_file.h"
#include "util/charset.h"

namespace kv {

// The character set a TIC names in its Charset line (which the reader keeps
// among the App lines, so that forwarded TICs carry it unchanged); CP437
// without one. An unknown one is logged at level 3 and taken as CP437.
[[nodiscard]] tCharset TicCharset(const tTic& tic, tLog& log);

// Recodes the descriptions of one TIC for files.bbs, files.lng and the
// announcements: to UTF-8 with DESCCHARSET=UTF-8, otherwise not at all. The
// TIC itself keeps its bytes.
class tListText {
 public:
  tListText(const tConfig& config, const tTic& tic, tLog& log);
  [[nodiscard]] std::string operator()(std::string_view text) const;

 private:
  bool recode_ = false;
  tCharset from_ = csCp437;
};

}  // namespace kv

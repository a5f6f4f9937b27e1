/*
 * Keeps a link's queued paths as keys in a set; adding and asking share one key function, so they
 * agree on case.
 */
#include "outbound/outbound.h"

#include "util/strings.h"

namespace kv {

void tQueuedFiles::Add(std::string_view path) { paths_.insert(Key(path)); }

bool tQueuedFiles::Holds(std::string_view path) const {
  return all_ || paths_.count(Key(path)) != 0;
}

std::string tQueuedFiles::Key(std::string_view path) const {
  return case_ == pcIgnoreCase ? UpperCase(path) : std::string(path);
}

}  // namespace kv

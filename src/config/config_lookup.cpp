/*
 * Lookups over a loaded configuration: they return pointers into it, or null when nothing fits,
 * and format a link for messages.
 */
#include "config/config.h"

#include <utility>

#include "util/address.h"

namespace kv {

const tUser* FindUser(const tConfig& config, const tAddress& addr) {
  for (const tUser& user : config.Users) {
    if (AddressMatches(user.Addr, addr)) return &user;
  }
  return nullptr;
}

tUser* FindUser(tConfig& config, const tAddress& addr) {
  // The as_const picks the const overload; without it this function would call itself without end.
  return const_cast<tUser*>(FindUser(std::as_const(config), addr));
}

std::string LinkText(const tUser& link) {
  return link.Name + " (" + FormatAddress(link.Addr) + ")";
}

const tAddress* AreaOwnAddress(const tConfig& config, const tFileArea& area) {
  if (!area.Addr.Empty()) return &area.Addr;
  if (!config.Addresses.empty()) return &config.Addresses.front();
  return nullptr;
}

}  // namespace kv

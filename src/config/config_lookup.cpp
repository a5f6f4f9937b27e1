#include "config/config.h"

namespace kv {

const tUser* FindUser(const tConfig& config, const tAddress& addr) {
  for (const tUser& user : config.Users) {
    if (AddressMatches(user.Addr, addr)) return &user;
  }
  return nullptr;
}

}  // namespace kv

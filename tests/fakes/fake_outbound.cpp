#include "fakes/fake_outbound.h"

#include <string>

namespace kv {

namespace {

// The fakes are linked into the tests of every layer, so nothing from
// src/util may be used here.
std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string AddrKey(const tAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node) +
         "." + std::to_string(a.Point) + "@" + AsciiUpper(a.Domain);
}

}  // namespace

tFakeOutbound::tKey tFakeOutbound::Key(const tAddress& link, std::string_view path) {
  return {AddrKey(link), AsciiUpper(path)};
}

bool tFakeOutbound::IsBusy(const tUser& link) {
  return busy_.count(AddrKey(link.Addr)) != 0;
}

void tFakeOutbound::SetBusy(const tUser& link) { busy_.insert(AddrKey(link.Addr)); }

void tFakeOutbound::ClearBusy(const tUser& link) { busy_.erase(AddrKey(link.Addr)); }

void tFakeOutbound::SendFile(const tUser& link, std::string_view path, tSendKind kind) {
  sent_.push_back({link.Addr, std::string(path), kind});
  queued_.insert(Key(link.Addr, path));
}

bool tFakeOutbound::IsSent(const tUser& link, std::string_view path) {
  return queued_.count(Key(link.Addr, path)) == 0;
}

std::string tFakeOutbound::GetArchiveName(const tUser& link) {
  auto it = archiveNames_.find(AddrKey(link.Addr));
  return it == archiveNames_.end() ? std::string() : it->second;
}

void tFakeOutbound::SetQueued(const tAddress& link, std::string_view path) {
  queued_.insert(Key(link, path));
}

void tFakeOutbound::MarkSent(const tAddress& link, std::string_view path) {
  queued_.erase(Key(link, path));
}

void tFakeOutbound::SetArchiveName(const tAddress& link, std::string_view name) {
  archiveNames_[AddrKey(link)] = std::string(name);
}

}  // namespace kv

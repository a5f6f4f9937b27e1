// The worlds the tMsgBase contract runs in: each one format of message base
// on one host (the in-memory platform, or the POSIX host in a scratch
// directory), with drive T: on the host's scratch root. A format joins the
// suite with a format record below and one line in tMsgWorlds per host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/ezycom_msg.h"
#include "msgbase/fido_msg.h"
#include "msgbase/hudson_msg.h"
#include "msgbase/jam_msg.h"
#include "msgbase/msg_base.h"
#include "msgbase/open_area.h"
#include "msgbase/squish_msg.h"
#include "platform/contract_worlds.h"

namespace kv {

// What a format keeps of the abstract message, as its documentation says.
struct tFidoFormat {
  using tBase = tFidoMsgBase;
  static constexpr char kLetter = 'F';
  static constexpr uint8_t kCode = kFmtFido;
  static constexpr const char* kName = "Msg";
  static constexpr const char* kAreaPath = "T:\\MAIL\\NET";
  static constexpr tMsgAttrs kKeptAttrs =
      maPrivate | maCrash | maReceived | maSent | maFileAttached | maKillSent | maLocal | maHold |
      maFileRequest | maReceiptRequest | maIsReceipt | maAuditRequest;
};

struct tJamFormat {
  static constexpr bool kHasLock = true;  // LockArea takes a lock that writers honour
  using tBase = tJamMsgBase;
  static constexpr char kLetter = 'J';
  static constexpr uint8_t kCode = kFmtJam;
  static constexpr const char* kName = "Jam";
  static constexpr const char* kAreaPath = "T:\\MAIL\\JAM\\NETMAIL";
  static constexpr tMsgAttrs kKeptAttrs = maPrivate | maCrash | maReceived | maSent |
                                          maFileAttached | maKillSent | maLocal | maHold |
                                          maFileRequest | maReceiptRequest | maAuditRequest;
  static constexpr bool kOpenCreates = true;  // OpenArea makes a missing base
};

struct tSquishFormat {
  static constexpr bool kHasLock = true;  // LockArea takes a lock that writers honour
  using tBase = tSquishMsgBase;
  static constexpr char kLetter = 'S';
  static constexpr uint8_t kCode = kFmtSquish;
  static constexpr const char* kName = "Squish";
  static constexpr const char* kAreaPath = "T:\\MAIL\\SQ\\NETMAIL";
  static constexpr tMsgAttrs kKeptAttrs =
      maPrivate | maCrash | maReceived | maSent | maFileAttached | maKillSent | maLocal | maHold |
      maFileRequest | maReceiptRequest | maIsReceipt | maAuditRequest;
  static constexpr bool kOpenCreates = true;  // OpenArea makes a missing base
};

struct tEzycomFormat {
  using tBase = tEzycomMsgBase;
  static constexpr char kLetter = 'E';
  static constexpr uint8_t kCode = kFmtEzycom;
  static constexpr const char* kName = "Ezycom";
  static constexpr const char* kAreaPath = "0012T:\\MAIL\\EZY";
  static constexpr tMsgAttrs kKeptAttrs = maPrivate | maCrash | maReceived | maSent |
                                          maFileAttached | maKillSent | maLocal | maFileRequest |
                                          maReceiptRequest | maIsReceipt;
};

struct tHudsonFormat {
  static constexpr bool kHasLock = true;  // LockArea takes a lock that writers honour
  using tBase = tHudsonMsgBase;
  static constexpr char kLetter = 'H';
  static constexpr uint8_t kCode = kFmtHudson;
  static constexpr const char* kName = "Hudson";
  static constexpr const char* kAreaPath = "012T:\\MAIL\\HUDSON";
  static constexpr tMsgAttrs kKeptAttrs = maPrivate | maCrash | maReceived | maSent |
                                          maFileAttached | maKillSent | maLocal | maFileRequest |
                                          maReceiptRequest | maIsReceipt | maAuditRequest;
  static constexpr bool kOpenCreates = true;  // OpenArea makes a missing base
};

// Whether the format has a write lock of its own.
template <class Format>
constexpr bool HasLock() {
  if constexpr (requires { Format::kHasLock; }) {
    return Format::kHasLock;
  } else {
    return false;
  }
}

// Whether the format's OpenArea creates a missing area instead of failing.
template <class Format>
constexpr bool OpenCreatesArea() {
  if constexpr (requires { Format::kOpenCreates; }) {
    return Format::kOpenCreates;
  } else {
    return false;
  }
}

template <class Format, class Host>
struct tMsgWorld {
  using tFormat = Format;
  static constexpr bool kIsHost = Host::kIsHost;
  Host HostWorld;
};

using tMsgWorlds =
    ::testing::Types<tMsgWorld<tFidoFormat, tMemWorld>, tMsgWorld<tFidoFormat, tHostWorld>,
                     tMsgWorld<tJamFormat, tMemWorld>, tMsgWorld<tJamFormat, tHostWorld>,
                     tMsgWorld<tSquishFormat, tMemWorld>, tMsgWorld<tSquishFormat, tHostWorld>,
                     tMsgWorld<tHudsonFormat, tMemWorld>, tMsgWorld<tHudsonFormat, tHostWorld>,
                     tMsgWorld<tEzycomFormat, tMemWorld>, tMsgWorld<tEzycomFormat, tHostWorld>>;

class tMsgWorldNames {
 public:
  template <class W>
  static std::string GetName(int) {
    return std::string(W::tFormat::kName) + (W::kIsHost ? "Host" : "Mem");
  }
};

[[nodiscard]] inline tMsgHeader DefaultHeader() {
  tMsgHeader h;
  h.Date = "03-05-01";
  h.Time = "09:07";
  return h;
}

// A message as callers write it, and as it reads back through the interface.
struct tModelMsg {
  tMsgHeader Header = DefaultHeader();  // NextReply and Cost unset: the format's own
  std::string MsgId;                    // the control line written first, when not empty
  std::vector<std::string> Kludges;     // the other control lines, in order, after the MSGID
  std::vector<std::string> Lines;       // the body: every line that is no control line
};

// Writes the message; the result of WriteMessage.
int16_t WriteModel(tMsgBase& base, const tModelMsg& msg);
// INTL, FMPT and TOPT: what a format writes and reads of the addresses, no
// kludge of the caller's.
bool IsAddressingLine(std::string_view line);
// The current message (its header loaded), attributes among `attrs`; its
// kludges without the addressing lines.
tModelMsg ReadModel(tMsgBase& base, tMsgAttrs attrs);
// One text of every field, so that a difference shows by name.
std::string Describe(const tModelMsg& msg);

template <class W>
class MsgBaseContract : public ::testing::Test {
 protected:
  using tFormat = typename W::tFormat;

  void SetUp() override { ASSERT_FALSE(world_.HostWorld.Root().empty()) << "no scratch root"; }

  // The world's format class: the callers' interface is tMsgBase, what only
  // the format's own users (its tests, MAINT) look at is the class's.
  using tBase = typename tFormat::tBase;

  tPlatform& P() { return world_.HostWorld.Platform(); }
  // An unopened object of the world's format on the platform, area path set.
  std::unique_ptr<tBase> Make(tPlatform& platform) {
    auto base = std::make_unique<tBase>(platform);
    base->SetAreaPath(tFormat::kAreaPath);
    return base;
  }
  // The area made when missing and opened, of the given kind.
  std::unique_ptr<tBase> Open(tPlatform& platform, tAreaKind kind = akNetmail) {
    std::unique_ptr<tBase> base = Make(platform);
    if (!base->AreaExists()) {
      EXPECT_EQ(base->CreateArea(0, 0), 0);
    }
    EXPECT_EQ(base->OpenArea(), 0);
    base->SetAreaKind(kind);
    return base;
  }
  std::unique_ptr<tBase> Open(tAreaKind kind = akNetmail) { return Open(P(), kind); }

  W world_;
};

}  // namespace kv

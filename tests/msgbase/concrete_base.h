// The concrete object of a format named by its letter, for tests that look
// at what only the format's class offers (message counts, last-read
// pointers) beside the interface, without a cast.
#pragma once

#include <gtest/gtest.h>

#include <cctype>

#include "msgbase/ezycom_msg.h"
#include "msgbase/fido_msg.h"
#include "msgbase/hudson_msg.h"
#include "msgbase/jam_msg.h"
#include "msgbase/squish_msg.h"

namespace kv::test {

// visit(base) with a new, unopened object of the format the letter names; a
// letter that names none fails the test and visits a *.MSG object.
template <class tVisit>
auto WithFormat(tPlatform& platform, char letter, tVisit&& visit) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'S': {
      tSquishMsgBase base(platform);
      return visit(base);
    }
    case 'J': {
      tJamMsgBase base(platform);
      return visit(base);
    }
    case 'H': {
      tHudsonMsgBase base(platform);
      return visit(base);
    }
    case 'E': {
      tEzycomMsgBase base(platform);
      return visit(base);
    }
    default: {
      EXPECT_EQ(std::toupper(static_cast<unsigned char>(letter)), 'F') << "no format letter";
      tFidoMsgBase base(platform);
      return visit(base);
    }
  }
}

}  // namespace kv::test

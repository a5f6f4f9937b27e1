// Byte layout of the FTS-0001 message header of a *.MSG file (190 bytes,
// little-endian words), shared by the *.MSG reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::fido {

constexpr uint32_t kOffFrom = 0;        // 36 bytes: up to 35 characters and a NUL
constexpr uint32_t kOffTo = 36;         // 36 bytes
constexpr uint32_t kOffSubject = 72;    // 72 bytes: up to 71 characters and a NUL
constexpr uint32_t kOffDateText = 144;  // 20 bytes: "DD Mon YY  HH:MM:SS" and a NUL
constexpr uint32_t kOffTimeText = 155;  // the time within the date text
constexpr uint32_t kOffTimesRead = 164;
constexpr uint32_t kOffDestNode = 166;
constexpr uint32_t kOffOrigNode = 168;
constexpr uint32_t kOffCost = 170;
constexpr uint32_t kOffOrigNet = 172;
constexpr uint32_t kOffDestNet = 174;
constexpr uint32_t kOffWritten = 176;  // DOS packed date-time, time word first
constexpr uint32_t kOffArrived = 180;  // the same form
constexpr uint32_t kOffReplyTo = 184;
constexpr uint32_t kOffAttr = 186;
constexpr uint32_t kOffNextReply = 188;

constexpr size_t kNameMax = 35;
constexpr size_t kSubjectMax = 71;
constexpr size_t kDateTextSize = 20;

constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrCrash = 0x0002;
constexpr uint16_t kAttrReceived = 0x0004;
constexpr uint16_t kAttrSent = 0x0008;
constexpr uint16_t kAttrFileAttached = 0x0010;
constexpr uint16_t kAttrKillSent = 0x0080;
constexpr uint16_t kAttrLocal = 0x0100;
constexpr uint16_t kAttrHold = 0x0200;
constexpr uint16_t kAttrFileRequest = 0x0800;
constexpr uint16_t kAttrReceiptRequest = 0x1000;
constexpr uint16_t kAttrIsReceipt = 0x2000;
constexpr uint16_t kAttrAuditRequest = 0x4000;

}  // namespace kv::fido

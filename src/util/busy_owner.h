// Who made a busy semaphore: with REMOVESTALEBSY a run names itself in the
// semaphore it creates ("Kelvane {pid} {host}"), so that a later run, or a
// look at the node, can tell whether that run is still there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

// The semaphore's name in FLAGDIR.
constexpr std::string_view kBusySemaphoreName = "kelvane.bsy";

// Longer than any line a run writes into its semaphore.
constexpr uint64_t kBusyOwnerLineMax = 300;

// The line a run of this process writes into the semaphore it creates.
[[nodiscard]] std::string BusyOwnerLine(tPlatform& platform);

// A process ID written in decimal; nothing for any other text.
[[nodiscard]] std::optional<uint32_t> ProcessIdOf(std::string_view digits);

// The process named by a semaphore that a run of this program on this host
// made; nothing for a semaphore of any other making (empty, other text,
// other host).
[[nodiscard]] std::optional<uint32_t> BusyOwner(tPlatform& platform, std::string_view content);

// The process of a run of this program on this host that made the semaphore
// and is gone; nothing while it may still run, or when another program made
// the semaphore. Asked by a process that has made no semaphore.
[[nodiscard]] std::optional<uint32_t> StaleBusyOwner(tPlatform& platform, std::string_view content);

}  // namespace kv

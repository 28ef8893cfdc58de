#pragma once
// Time for the cloud layer: services take a Clock so that tests move time by hand.
#include <cstdint>
#include <functional>

namespace vendrika::cloud {

using Clock = std::function<int64_t()>;  // ms since the epoch

// The system's wall clock in ms since the epoch.
int64_t wallClockMs();

}  // namespace vendrika::cloud

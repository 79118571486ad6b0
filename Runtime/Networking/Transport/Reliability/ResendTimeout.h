#pragma once
// How long a sent reliable item waits for its acknowledgement before it is sent again. Any thread.
#include <cstdint>

struct ConnectionConfig;

/// AllCostTimeout for an all-cost item; else the round-trip time with room for the peer's delayed
/// acknowledgement and two timer ticks, at most ResendTimeout.
uint32_t ComputeResendTimeout(bool allCost, const ConnectionConfig& config, uint32_t roundTripTime, uint32_t minTimerTimeout);

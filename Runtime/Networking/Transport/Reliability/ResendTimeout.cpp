/*
 * Estimates the resend delay from the round trip and caps it by the configuration.
 */
#include "Runtime/Networking/Transport/Reliability/ResendTimeout.h"

#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"

uint32_t ComputeResendTimeout(bool allCost, const ConnectionConfig& config, uint32_t roundTripTime, uint32_t minTimerTimeout)
{
    if (allCost)
        return config.m_AllCostTimeout;
    // A round trip of 100, an ack delay of 33 and a timer minimum of 10 give 183.5, cut to 183.
    const double estimate = double(roundTripTime) * 1.14 + double(config.m_AckDelay) * 1.5 + 2.0 * double(minTimerTimeout);
    const uint32_t rto = estimate >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(estimate);
    return rto < config.m_ResendTimeout ? rto : config.m_ResendTimeout;
}

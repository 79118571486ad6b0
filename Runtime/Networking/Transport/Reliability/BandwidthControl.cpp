/*
 * Paces sending with a budget in bytes that grows with elapsed time and shrinks with what is sent.
 * Init sets the rates, the burst cap and the starting budget; Consume then refills and either
 * takes the bytes or returns a wait. AdaptRateToPing changes only the allowed rate, so a new rate
 * shows in the next refill. The budget stays between 0 and INT32_MAX throughout, which is why sums
 * are formed in 64 bits and clamped before they are stored.
 */
#include "Runtime/Networking/Transport/Reliability/BandwidthControl.h"

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr float kBandwidthRateLimit = 268435456.0f; // 2^28

// Factors of 16 and more would overflow 32 bits when multiplied with the highest rate.
uint32_t BandwidthBurstOf(float factor, float rate)
{
    const double burst = double(factor) * double(rate);
    // Converting a double too large for uint32_t is undefined, so the product is capped before the
    // cast.
    return burst >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(burst);
}

int32_t BandwidthClampToBudget(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}
}

void BandwidthControl::Init(uint32_t now, uint32_t rate, bool log, float peakFactor)
{
    // A NaN factor fails the comparison and counts as 1 too.
    const float factor = peakFactor >= 1.0f ? peakFactor : 1.0f;
    if (float(rate) / factor >= kBandwidthRateLimit)
    {
        if (log)
            ReportWarning(FormatString("initial bandwidth is to high {%u} and will be set to 0xFFFFFFF bytes per sec", rate).c_str());
        m_MaxRate = kMaxTransportBandwidth;
        m_AllowedRate = kMaxTransportBandwidth;
        m_BurstCap = BandwidthBurstOf(factor, kBandwidthRateLimit);
        m_Budget = log ? BandwidthClampToBudget(m_BurstCap) : (m_Budget < int32_t(kMaxTransportBandwidth) ? m_Budget : int32_t(kMaxTransportBandwidth));
    }
    else
    {
        m_MaxRate = rate;
        m_AllowedRate = rate;
        m_BurstCap = BandwidthBurstOf(factor, float(rate));
        // Without log, a held budget of 5000 is cut to 2000 by a new rate of 2000, while one of
        // 1000 stays 1000.
        m_Budget = log ? BandwidthClampToBudget(m_BurstCap) : (int64_t(m_Budget) < int64_t(rate) ? m_Budget : BandwidthClampToBudget(rate));
    }
    m_LastRefill = now;
}

void BandwidthControl::Reset()
{
    // m_MaxRate stays, so SetAllowedRate still has its ceiling; until a rate is set, nothing
    // refills.
    m_AllowedRate = 0;
    m_BurstCap = 0;
    m_Budget = 0;
    m_LastRefill = 0;
}

uint32_t BandwidthControl::Consume(uint32_t now, uint32_t bytes)
{
    // The 32-bit subtraction stays right when the clock wraps. 20 ms at 100000 bytes per second
    // refill 2000 bytes.
    const uint64_t refill = uint64_t(uint32_t(now - m_LastRefill)) * m_AllowedRate / 1000u;
    const int64_t filled = int64_t(m_Budget) + int64_t(refill);
    m_Budget = BandwidthClampToBudget(filled < int64_t(m_BurstCap) ? filled : int64_t(m_BurstCap));
    m_LastRefill = now;
    if (int64_t(bytes) > int64_t(m_Budget))
    {
        // Nothing ever refills a zero rate: wait as long as the clock can say.
        if (m_AllowedRate == 0)
            return 0xFFFFFFFFu;
        // The wait covers only the shortfall: 1500 bytes against a budget of 500 at 100000 bytes
        // per second give 10 ms.
        const uint64_t wait = (uint64_t(int64_t(bytes) - m_Budget) * 1000u) / m_AllowedRate;
        return wait > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(wait);
    }
    m_Budget -= int32_t(bytes);
    return 0;
}

void BandwidthControl::ChargePacket()
{
    m_Budget = m_Budget > kTransportPacketOverhead ? m_Budget - kTransportPacketOverhead : 0;
}

void BandwidthControl::Refund(uint16_t bytes)
{
    // This may lift the budget above the burst cap; the next Consume cuts it back.
    m_Budget = BandwidthClampToBudget(int64_t(m_Budget) + bytes);
}

void BandwidthControl::SetAllowedRate(uint32_t rate)
{
    m_AllowedRate = rate < m_MaxRate ? rate : m_MaxRate;
}

PingRateResult AdaptRateToPing(BandwidthControl& bandwidth, uint8_t overflowLoss, uint8_t overflowDropThreshold, uint32_t connectionId)
{
    const uint32_t allowed = bandwidth.GetAllowedRate();
    if (overflowLoss < overflowDropThreshold)
    {
        uint32_t raised = static_cast<uint32_t>(double(allowed) * 1.125);
        // Truncation keeps rates below 8 where they are (7 × 1.125 gives 7), so they double
        // instead.
        if (raised == allowed)
            raised = allowed * 2;
        bandwidth.SetAllowedRate(raised);
        return kPingRateChanged;
    }
    const uint32_t lowered = static_cast<uint32_t>(double(allowed) * 0.875);
    // A rate of 1 truncates to 0 here. The stored rate is left as it was, so the caller has to act
    // on the result.
    if (lowered == 0)
    {
        PrintConsole("Warning: From ping, allowed bandwidth is zero; connection {%u} will be closed\n", connectionId);
        return kPingRateZero;
    }
    bandwidth.SetAllowedRate(lowered);
    return kPingRateChanged;
}

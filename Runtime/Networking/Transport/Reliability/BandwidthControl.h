#pragma once
// A connection's send pacing: a token bucket filled at the allowed rate up to a burst cap, whose
// rate the peer's reported loss raises or lowers. Times are transport-clock milliseconds. The
// connection's worker thread changes it; the statistics read the allowed rate without a lock.
#include <cstdint>

/// The highest rate the bucket keeps (bytes per second).
constexpr uint32_t kMaxTransportBandwidth = 0xFFFFFFF;
/// What every sent datagram costs besides its bytes.
constexpr int32_t kTransportPacketOverhead = 48;

class BandwidthControl
{
public:
    /// Starts at `rate` with a burst of rate × peakFactor (a factor below 1 counts as 1). With
    /// `log` the bucket starts full; without, it keeps what it held up to the new rate.
    void Init(uint32_t now, uint32_t rate, bool log, float peakFactor);
    /// Clears everything but the maximum rate.
    void Reset();
    /// 0 when `bytes` may go now (and takes them), else the milliseconds until they may.
    uint32_t Consume(uint32_t now, uint32_t bytes);
    /// Charges one datagram's overhead; the budget does not go below 0.
    void ChargePacket();
    void Refund(uint16_t bytes);
    /// At most the maximum rate.
    void SetAllowedRate(uint32_t rate);

    uint32_t GetMaxRate() const { return m_MaxRate; }
    uint32_t GetAllowedRate() const { return m_AllowedRate; }
    uint32_t GetBurstCap() const { return m_BurstCap; }
    int32_t GetBudget() const { return m_Budget; }

private:
    uint32_t m_MaxRate = 0;
    uint32_t m_AllowedRate = 0;
    uint32_t m_BurstCap = 0;
    int32_t m_Budget = 0;
    uint32_t m_LastRefill = 0;
};

/// What a received ping's loss reports do to the allowed rate.
enum PingRateResult : uint8_t
{
    kPingRateChanged,
    /// The lowered rate reached 0: the connection is to fail with error 6 (timeout).
    kPingRateZero,
};

/// Raises the rate by an eighth (doubling a rate too small to grow) while the peer's overflow loss
/// stays below the threshold, else lowers it by an eighth. `connectionId` names the connection in
/// the warning a zero rate prints.
PingRateResult AdaptRateToPing(BandwidthControl& bandwidth, uint8_t overflowLoss, uint8_t overflowDropThreshold, uint32_t connectionId);

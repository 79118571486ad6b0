#include "Runtime/Networking/Transport/Manager/TransportPools.h"

namespace
{
uint32_t PoolLimit(uint16_t count)
{
    return count != 0 ? count : 0xFFFFFFFFu;
}
}

TransportPools::TransportPools(const GlobalConfig& global)
    : received(global.m_MaxPacketSize, PoolLimit(global.m_ReactorMaximumReceivedMessages))
    , messages(global.m_MaxPacketSize, PoolLimit(global.m_ReactorMaximumSentMessages))
    , packets(global.m_MaxPacketSize, PoolLimit(global.m_ReactorMaximumSentMessages))
    // 17 bytes of websocket headroom and channel, 176 of record as the other pools' buffers carry.
    , webSocket(17 + size_t(global.m_MaxPacketSize) * 128 + 176, 32, "web socket allocator")
    , largestMessageSize(uint32_t(global.m_MaxPacketSize) * 128u)
{
}

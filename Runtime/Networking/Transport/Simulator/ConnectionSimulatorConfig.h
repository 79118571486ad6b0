#pragma once
// The delays and loss a development build's simulator applies to one connection. The player has
// no simulator: scripts may still make the record, and connecting with it is refused.
#include <cstdint>

struct ConnectionSimulatorConfig
{
    int32_t m_OutMinDelay = 0;
    int32_t m_OutAvgDelay = 0;
    int32_t m_InMinDelay = 0;
    int32_t m_InAvgDelay = 0;
    /// 0 to 100.
    float m_PacketLossPercentage = 0.0f;
};

/*
 * Collects a host's default and special connection settings and compiles them into one record with
 * the totals the host is sized by. HostTopology normalises what it stores; CompileHostTopology
 * compiles each configuration into its own copy and adds up slots, channels and the largest packet
 * in the same pass. Ids are positions, so both forms keep the special configurations in the order
 * they were added.
 */
#include "Runtime/Networking/Transport/Config/HostTopology.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/MemoryLabels.h"

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections)
    : m_MaxDefaultConnections(maxDefaultConnections), m_DefaultConfig(defaultConfig), m_SpecialConfigs(kMemZnet)
{
    m_DefaultConfig.Normalize();
}

uint16_t HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    if (m_SpecialConfigs.size() >= kMaxSpecialConnectionConfigs)
    {
        // A 65536th configuration could not be named by a 16-bit id: refused.
        ReportError("exceeded special config limit, maximum allowed channels is 65535");
        return 0;
    }
    m_SpecialConfigs.push_back(config);
    m_SpecialConfigs.back().Normalize();
    return static_cast<uint16_t>(m_SpecialConfigs.size());
}

const CompiledConnectionConfig& CompiledHostTopology::GetConfigForConnection(uint16_t connectionId) const
{
    // Id 0 fails the first test, so the index cannot wrap below zero; it gets the default, like
    // the ids above the special ones.
    if (connectionId >= 1 && connectionId <= m_SpecialConfigs.size())
        return m_SpecialConfigs[connectionId - 1];
    return m_DefaultConfig;
}

CompiledHostTopology CompileHostTopology(const HostTopology& topology)
{
    CompiledHostTopology compiled;
    compiled.m_MaxDefaultConnections = topology.m_MaxDefaultConnections;
    compiled.m_ReceivedPoolSize = topology.m_ReceivedPoolSize;
    compiled.m_SentMessagePoolSize = topology.m_SentMessagePoolSize;
    compiled.m_MessagePoolSizeGrowthFactor = topology.m_MessagePoolSizeGrowthFactor;
    compiled.m_DefaultConfig = CompileConnectionConfig(topology.m_DefaultConfig);
    compiled.m_SpecialConfigs.reserve(topology.m_SpecialConfigs.size());

    const uint32_t defaultChannels = compiled.m_DefaultConfig.m_Config.m_ChannelCount;
    // Slot 0 counts with the default configuration too, hence the + 1. With 10 default connections
    // of 2 channels and one special of 3: 11 * 2 + 3 = 25 channels, in 10 + 1 + 1 = 12 slots.
    uint32_t totalChannels = (uint32_t(topology.m_MaxDefaultConnections) + 1) * defaultChannels;
    uint16_t largestPacket = compiled.m_DefaultConfig.m_Config.m_PacketSize;
    for (const ConnectionConfig& special : topology.m_SpecialConfigs)
    {
        compiled.m_SpecialConfigs.push_back(CompileConnectionConfig(special));
        const ConnectionConfig& config = compiled.m_SpecialConfigs.back().m_Config;
        totalChannels += config.m_ChannelCount;
        if (config.m_PacketSize > largestPacket)
            largestPacket = config.m_PacketSize;
    }
    compiled.m_ConnectionCount = static_cast<uint16_t>(topology.m_MaxDefaultConnections + topology.m_SpecialConfigs.size() + 1);
    compiled.m_TotalChannelCount = totalChannels;
    compiled.m_LargestPacketSize = largestPacket;
    return compiled;
}

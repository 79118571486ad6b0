#pragma once
// The settings of one host: its default connection configuration, the number of ordinary
// connections, the message pool sizes and the special configurations that connection ids 1 to S
// use; and the compiled form with its totals that the host is built from. One thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Transport/Config/CompiledConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"

/// Special configurations a topology holds at most: their ids are 16-bit and start at 1.
constexpr uint32_t kMaxSpecialConnectionConfigs = 65535;

struct HostTopology
{
    HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections);

    /// Appends a normalised copy and returns its id (the new count); a full topology is reported
    /// and gets nothing (0, which names no special configuration).
    uint16_t AddSpecialConnectionConfig(const ConnectionConfig& config);
    uint16_t GetSpecialConnectionConfigCount() const { return static_cast<uint16_t>(m_SpecialConfigs.size()); }

    uint16_t m_MaxDefaultConnections;
    uint16_t m_ReceivedPoolSize = 1024;
    uint16_t m_SentMessagePoolSize = 1024;
    float m_MessagePoolSizeGrowthFactor = 0.75f;
    ConnectionConfig m_DefaultConfig;
    dynamic_array<ConnectionConfig> m_SpecialConfigs;
};

struct CompiledHostTopology
{
    uint16_t m_MaxDefaultConnections = 0;
    uint16_t m_ReceivedPoolSize = 0;
    uint16_t m_SentMessagePoolSize = 0;
    float m_MessagePoolSizeGrowthFactor = 0.0f;
    CompiledConnectionConfig m_DefaultConfig;
    /// Special configuration id n is element n - 1.
    dynamic_array<CompiledConnectionConfig> m_SpecialConfigs{kMemZnet};
    /// Slots of the host: the ordinary ones, the special ones and slot 0, which is never a peer.
    uint16_t m_ConnectionCount = 0;
    uint32_t m_TotalChannelCount = 0;
    uint16_t m_LargestPacketSize = 0;

    /// The configuration of a connection id: 1 to S the special ones, every other the default.
    const CompiledConnectionConfig& GetConfigForConnection(uint16_t connectionId) const;
};

/// Compiles the default and every special configuration and sums the slots and channels.
CompiledHostTopology CompileHostTopology(const HostTopology& topology);

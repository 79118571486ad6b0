#pragma once
// The settings of one kind of connection: packet size, time-outs, bandwidth, the acknowledgement
// window and the ordered list of channels with their quality of service. Scripts create one with
// the defaults and write its fields one by one; a host compiles it (CompiledConnectionConfig).
// One thread at a time.
#include <cstddef>
#include <cstdint>

/// The smallest PacketSize: the per-message overhead a packet must hold besides its payload.
constexpr uint16_t kMinTransportPacketSize = 38;
/// Channels a configuration holds at most (ids 0 to 254).
constexpr int kMaxTransportChannels = 255;
/// Size of each certificate path buffer, its terminating zero included.
constexpr size_t kTransportPathBufferSize = 1024;

struct ConnectionConfig
{
    /// Accepts at least 38; a smaller value is reported, returns false and changes nothing.
    bool SetPacketSize(uint16_t value);
    /// Appends a channel and returns its id; a full configuration is reported and gets nothing (0).
    /// A reliable type raises an AcksType of 0 to 1.
    uint8_t AddChannel(uint8_t qosType);
    /// The channel's type; an id out of range is reported and reads as 0.
    uint8_t GetChannel(uint8_t channelId) const;
    uint8_t ChannelCount() const { return m_ChannelCount; }
    /// Stores a path of fewer than 1024 characters; a longer one returns false and changes nothing.
    static bool SetPath(char (&field)[kTransportPathBufferSize], const char* path);

    /// Sets the has-reliable-channel flag from the channels and, when it is set, raises an AcksType
    /// of 0 to 1; derives an InitialBandwidth of 0. Every copy a host keeps goes through this.
    void Normalize();

    uint16_t m_PacketSize = 1500;
    uint16_t m_FragmentSize = 500;
    uint32_t m_ResendTimeout = 1200;
    uint32_t m_DisconnectTimeout = 2000;
    uint32_t m_ConnectTimeout = 2000;
    uint32_t m_PingTimeout = 500;
    uint32_t m_ReducedPingTimeout = 100;
    /// No setter: relay servers expect these intervals.
    uint32_t m_RelayRetryInterval = 5000;
    uint32_t m_RelayKeepAliveInterval = 5000;
    uint32_t m_AllCostTimeout = 20;
    uint32_t m_AcksType = 0;
    bool m_HasReliableChannel = false;
    bool m_UsePlatformSpecificProtocols = false;
    uint8_t m_NetworkDropThreshold = 5;
    uint8_t m_OverflowDropThreshold = 5;
    uint8_t m_MaxConnectionAttempt = 10;
    uint32_t m_AckDelay = 33;
    uint32_t m_SendDelay = 10;
    uint32_t m_MinUpdateTimeout = 10;
    uint16_t m_MaxCombinedReliableMessageSize = 100;
    uint16_t m_MaxCombinedReliableMessageCount = 10;
    uint16_t m_MaxSentMessageQueueSize = 1024;
    uint32_t m_InitialBandwidth = 150000;
    float m_BandwidthPeakFactor = 2.0f;
    uint16_t m_WebSocketReceiveBufferMaxSize = 0;
    uint32_t m_UdpSocketReceiveBufferMaxSize = 0;
    char m_SSLCertFilePath[kTransportPathBufferSize] = {};
    char m_SSLPrivateKeyFilePath[kTransportPathBufferSize] = {};
    char m_SSLCAFilePath[kTransportPathBufferSize] = {};
    uint8_t m_ChannelCount = 0;
    uint8_t m_Channels[kMaxTransportChannels] = {};
};

/*
 * Turns a ConnectionConfig into the form a host uses and computes the checksum that two peers
 * compare. CompileConnectionConfig works on its own copy: it clamps, normalises, hashes and then
 * adjusts the acknowledgement type, in that order. The hash takes multi-byte numbers in big-endian
 * order, so it does not depend on the machine's byte layout.
 */
#include "Runtime/Networking/Transport/Config/CompiledConnectionConfig.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
void TransportHashBigEndian16(uint32_t& crc, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    crc = Crc32Update(crc, bytes, sizeof(bytes));
}

void TransportHashBigEndian32(uint32_t& crc, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    crc = Crc32Update(crc, bytes, sizeof(bytes));
}
}

uint32_t CompiledConnectionConfig::GetHashValue() const
{
    // Undoes the swap made when the hash was stored: a checksum of 0x11223344 is held as
    // 0x44332211 and read back as 0x11223344.
    return __builtin_bswap32(m_ConfigHash);
}

uint32_t ComputeConnectionConfigHash(const ConnectionConfig& config)
{
    uint32_t crc = Crc32Begin();
    crc = Crc32Update(crc, config.m_Channels, config.m_ChannelCount);
    TransportHashBigEndian16(crc, config.m_PacketSize);
    TransportHashBigEndian16(crc, config.m_FragmentSize);
    const uint32_t times[] = {config.m_ResendTimeout, config.m_DisconnectTimeout, config.m_ConnectTimeout, config.m_PingTimeout,
        config.m_ReducedPingTimeout, config.m_RelayRetryInterval, config.m_RelayKeepAliveInterval, config.m_AllCostTimeout};
    for (uint32_t time : times)
        TransportHashBigEndian32(crc, time);
    const uint8_t tail[3] = {uint8_t(config.m_HasReliableChannel ? config.m_AcksType & 0xFF : 0), uint8_t(config.m_AcksType == 2 ? 1 : 0),
        uint8_t(config.m_UsePlatformSpecificProtocols ? 1 : 0)};
    crc = Crc32Update(crc, tail, sizeof(tail));
    return Crc32End(crc);
}

CompiledConnectionConfig CompileConnectionConfig(const ConnectionConfig& config)
{
    CompiledConnectionConfig compiled;
    compiled.m_Config = config;
    ConnectionConfig& copy = compiled.m_Config;
    if (copy.m_MinUpdateTimeout == 0)
    {
        ReportError("MinUpdateTimeout {0} is out of range, min {1}; 1 will be used");
        copy.m_MinUpdateTimeout = 1;
    }
    copy.Normalize();
    // Hashing comes before AcksType is cleared: with AcksType 2 and no reliable channel the tail
    // starts 0, 1, and clearing first would make it 0, 0.
    compiled.m_ConfigHash = __builtin_bswap32(ComputeConnectionConfigHash(copy));
    if (!copy.m_HasReliableChannel)
        copy.m_AcksType = 0;
    return compiled;
}

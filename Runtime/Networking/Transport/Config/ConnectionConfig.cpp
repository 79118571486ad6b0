/*
 * Checks and completes the fields of a connection's settings. The setters refuse bad input and
 * leave the record as it was, while Normalize fills in what depends on several fields. Fields can
 * also be written directly, so Normalize works from the channel list itself and does not count on
 * AddChannel having run.
 */
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"

bool ConnectionConfig::SetPacketSize(uint16_t value)
{
    if (value < kMinTransportPacketSize)
    {
        ReportError(FormatString("Packet size {%d} is too small, min MTU {%d}", value, kMinTransportPacketSize).c_str());
        return false;
    }
    m_PacketSize = value;
    return true;
}

uint8_t ConnectionConfig::AddChannel(uint8_t qosType)
{
    if (m_ChannelCount >= kMaxTransportChannels)
    {
        ReportError("exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    m_Channels[m_ChannelCount] = qosType;
    ++m_ChannelCount;
    if (IsReliableQosType(qosType) && m_AcksType == 0)
        m_AcksType = 1;
    // The id is the index: the first channel gets 0, the 255th gets 254.
    return static_cast<uint8_t>(m_ChannelCount - 1);
}

uint8_t ConnectionConfig::GetChannel(uint8_t channelId) const
{
    if (channelId >= m_ChannelCount)
    {
        ReportError(FormatString("Channel num out of range max channel {%d} requested channel {%d}", m_ChannelCount - 1, channelId)
                        .c_str());
        return 0;
    }
    return m_Channels[channelId];
}

bool ConnectionConfig::SetPath(char (&field)[kTransportPathBufferSize], const char* path)
{
    const char* text = path != nullptr ? path : "";
    // The bounded scan stops at 1024, so an overlong path is not read to its end. A path of 1023
    // characters still fits: 1024 bytes are copied with the zero. Null stores an empty path.
    const size_t length = strnlen(text, kTransportPathBufferSize);
    if (length >= kTransportPathBufferSize)
        return false;
    memcpy(field, text, length + 1);
    return true;
}

void ConnectionConfig::Normalize()
{
    for (uint8_t i = 0; i < m_ChannelCount; ++i)
    {
        if (IsReliableQosType(m_Channels[i]))
            m_HasReliableChannel = true;
    }
    if (m_HasReliableChannel && m_AcksType == 0)
        m_AcksType = 1;
    // One full packet per send pass; the compiled form clamps a MinUpdateTimeout of 0 first.
    if (m_InitialBandwidth == 0 && m_MinUpdateTimeout != 0)
        m_InitialBandwidth = static_cast<uint32_t>(uint64_t(m_PacketSize) * 1000u / m_MinUpdateTimeout);
}

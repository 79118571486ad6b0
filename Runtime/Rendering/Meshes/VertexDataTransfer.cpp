/*
 * Turns stored channel records into a usable vertex layout and decides whether the stored bytes
 * fit it. The reader fills in the channel mask and vertex count first, then calls RebuildLayout,
 * whose layout gives the data size that AcceptByteCount compares, and only then ReplaceBlock to
 * make room for the bytes. A refusal at either check goes through Clear, so the record ends up
 * empty and not half built.
 */
#include "Runtime/Rendering/Meshes/VertexDataTransfer.h"

#include <cstdio>

#include "Runtime/Core/Logging/ReportError.h"

bool VertexDataReading::RebuildLayout(VertexData& data, const ChannelInfo* records, uint32_t count)
{
    ChannelInfo channels[kVertexChannelCount] = {};
    if (count == 8)
        std::memcpy(channels, records, sizeof(channels));
    else if (count == 6)
    {
        // The six-channel numbering: vertex, normal, color, texcoord0, texcoord1, tangent.
        std::memcpy(channels, records, 5 * sizeof(ChannelInfo));
        // The first five records keep their index and only the tangent moves, from 5 to 7;
        // channels 5 and 6 stay at dimension 0 and count as missing.
        channels[kVertexChannelTangent] = records[5];
        if (channels[kVertexChannelColor].format == kVertexFormatColor)
            channels[kVertexChannelColor].dimension = 4;
    }
    else if (count == 0)
    {
        // Without records the mask is the only description, and it uses the older numbering in
        // which bit 5 is the tangent: 0x23 becomes 0x83.
        const uint32_t stored = data.m_CurrentChannels;
        data.m_CurrentChannels = (stored & 0x1Fu) | ((stored & 0x20u) != 0 ? VertexChannelBit(kVertexChannelTangent) : 0);
    }
    else
    {
        ReportError("Unknown shader channel count");
        data.m_CurrentChannels = 0;
        std::memcpy(channels, data.m_Channels.channels, sizeof(channels));
    }

    uint32_t present = 0;
    uint32_t streamMasks[kMaxVertexStreams] = {};
    VertexChannelFormats formats = {};
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const ChannelInfo& record = channels[channel];
        if (record.dimension == 0)
            continue;
        if (record.stream >= kMaxVertexStreams || record.format >= kVertexFormatCount || record.dimension > 4)
        {
            char message[192];
            std::snprintf(message, sizeof(message),
                "Vertex data refused: channel %s has stream %d, format %d and dimension %d (at most 3, 12 and 4)",
                GetVertexChannelName(channel), int(record.stream), int(record.format), int(record.dimension));
            ReportError(message);
            Clear(data);
            return false;
        }
        present |= VertexChannelBit(channel);
        streamMasks[record.stream] |= VertexChannelBit(channel);
        formats.channels[channel].format = record.format;
        formats.channels[channel].dimension = record.dimension;
    }
    if (present != 0)
        data.UpdateLayout(data.m_VertexCount, present, ~present, streamMasks, formats);
    else
    {
        // Reached when no record has a dimension, so the mask alone decides: its channels share
        // stream 0 in the default formats.
        const uint32_t allInStreamZero[kMaxVertexStreams] = {kAllVertexChannelsMask, 0, 0, 0};
        const uint32_t channelMask = data.m_CurrentChannels;
        data.UpdateLayout(data.m_VertexCount, channelMask, ~channelMask, allInStreamZero, kDefaultChannelFormats);
    }
    return true;
}

bool VertexDataReading::AcceptByteCount(VertexData& data, uint32_t byteCount)
{
    if (byteCount == data.m_DataSize)
        return true;
    char message[160];
    std::snprintf(message, sizeof(message), "Vertex data refused: %u bytes stored where %u vertices need %zu",
        byteCount, data.m_VertexCount, data.m_DataSize);
    ReportError(message);
    Clear(data);
    return false;
}

void VertexDataReading::Clear(VertexData& data)
{
    // Swap moves the old contents into the local, which goes away with them; the label is saved so
    // that the emptied record keeps its own.
    const MemLabelIdentifier label = data.m_OwnerLabel;
    VertexData empty;
    data.Swap(empty);
    data.m_OwnerLabel = label;
}

uint8_t* VertexDataReading::ReplaceBlock(VertexData& data, uint32_t size)
{
    FreeVertexBytes(data.m_Data);
    data.m_Data = size != 0 ? AllocateVertexBytes(size) : nullptr;
    data.m_DataSize = size;
    return data.m_Data;
}

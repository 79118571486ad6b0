/*
 * Computes how vertex channels are packed into streams and manages the block of bytes that holds
 * them. Layout and storage are separate steps: UpdateLayout rewrites the channel records, streams,
 * counts and data size without touching the block, and the constructors and Resize then allocate,
 * copy or convert to match. Code that still needs the old layout has to save it before
 * UpdateLayout runs, as Resize does. The accessors add a stream offset and a channel offset to
 * m_Data, so they hold only while layout and block agree. The free functions at the end build
 * single-stream layouts without a block.
 */
#include "Runtime/Rendering/Meshes/VertexData.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"

// A size of 0 still requests a block made of the spare bytes alone, so a non-null m_Data does not
// prove that there are vertices.
uint8_t* AllocateVertexBytes(size_t size)
{
    void* block = AllocateMemory(size + kVertexDataSpareBytes, kVertexDataAlignment, kMemVertexData);
    std::memset(block, 0, size + kVertexDataSpareBytes);
    return static_cast<uint8_t*>(block);
}

uint8_t* ReallocateVertexBytes(uint8_t* block, size_t newSize, size_t oldSize)
{
    uint8_t* grown = static_cast<uint8_t*>(
        ReallocateMemory(block, newSize + kVertexDataSpareBytes, kVertexDataAlignment, kMemVertexData));
    // On growth the clear starts at oldSize, so it covers the old spare bytes, the new data and
    // the new spare bytes: going from 100 to 160 it zeroes 76 bytes. On a shrink nothing is
    // cleared and the caller has to zero the spare bytes, as Resize does.
    if (newSize > oldSize)
        std::memset(grown + oldSize, 0, newSize + kVertexDataSpareBytes - oldSize);
    return grown;
}

void FreeVertexBytes(uint8_t* block)
{
    if (block != nullptr)
        FreeMemory(block, kMemVertexData);
}

VertexData::VertexData(const VertexData& source, uint32_t channels, const uint32_t streamMasks[kMaxVertexStreams],
    const VertexChannelFormats& formats, MemLabelIdentifier ownerLabel)
    : m_OwnerLabel(ownerLabel)
{
    // m_CurrentChannels is still 0 here, so the set is `channels` as far as the stream masks place
    // them. A channel the source lacks is laid out too, and the conversion then finds no source
    // data for it.
    UpdateLayout(source.m_VertexCount, channels, 0, streamMasks, formats);
    m_Data = AllocateVertexBytes(m_DataSize);
    // The whole block, alignment gaps included, can be copied only when size, channels, records
    // and streams all match. Streams are compared with operator== because StreamInfo has padding
    // after `stride` that memcmp would read as well.
    const bool sameLayout = m_DataSize == source.m_DataSize && m_CurrentChannels == source.m_CurrentChannels &&
        std::memcmp(&m_Channels, &source.m_Channels, sizeof(m_Channels)) == 0 &&
        std::equal(m_Streams, m_Streams + kMaxVertexStreams, source.m_Streams);
    // Without source data the new block simply keeps the zeroes it was allocated with.
    if (source.m_Data == nullptr)
        return;
    if (sameLayout)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyVertexChannels(m_VertexCount, m_CurrentChannels, source, *this);
}

VertexData::VertexData(const VertexData& source, uint32_t channels, MemLabelIdentifier ownerLabel)
    : m_OwnerLabel(ownerLabel)
{
    uint32_t masks[kMaxVertexStreams];
    source.GetStreamMasks(masks);
    // The channels go in as added ones, so UpdateLayout takes their formats from the source and
    // not from this object's still empty records.
    UpdateLayout(source.m_VertexCount, channels & source.m_CurrentChannels, 0, masks, source.GetChannelFormats());
    m_Data = AllocateVertexBytes(m_DataSize);
    if (source.m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyVertexChannels(m_VertexCount, m_CurrentChannels, source, *this);
}

void VertexData::UpdateLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
    const uint32_t streamMasks[kMaxVertexStreams], const VertexChannelFormats& formats)
{
    // An added channel wins over a removed one. With 0x03 present, 0x02 removed and 0x08 added,
    // the set becomes 0x09.
    const uint32_t channelSet = (addChannels | (m_CurrentChannels & ~removeChannels)) & kAllVertexChannelsMask;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    size_t runningSize = 0;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        StreamInfo& info = m_Streams[stream];
        info = StreamInfo();
        // m_CurrentChannels is rebuilt as streams claim channels, so a channel named in two masks
        // goes to the first stream, and one named in no mask drops out of the layout.
        const uint32_t mask = channelSet & streamMasks[stream] & ~m_CurrentChannels;
        if (mask == 0)
            continue;
        info.channelMask = mask;
        m_CurrentChannels |= mask;
        uint8_t stride = 0;
        for (int channel = 0; channel < kVertexChannelCount; ++channel)
        {
            if ((mask & VertexChannelBit(channel)) == 0)
                continue;
            ChannelInfo& record = m_Channels.channels[channel];
            // Only added channels take their format from `formats`. A channel that stays still has
            // its old format and dimension in the record, and just its stream and offset are
            // rewritten.
            if ((addChannels & VertexChannelBit(channel)) != 0)
            {
                record.format = formats.channels[channel].format;
                record.dimension = formats.channels[channel].dimension;
            }
            record.stream = static_cast<uint8_t>(stream);
            record.offset = stride;
            stride = static_cast<uint8_t>(stride + GetVertexFormatSize(record.format) * record.dimension);
        }
        info.stride = stride;
        // Rounds the start up to the next multiple of 16. With 5 vertices and strides of 12 and 8,
        // stream 0 ends at byte 60, stream 1 starts at 64 and the data size is 64 + 40 = 104.
        info.offset = static_cast<uint32_t>((runningSize + kVertexStreamAlignment - 1) & ~size_t(kVertexStreamAlignment - 1));
        m_VertexSize += stride;
        runningSize = info.offset + size_t(vertexCount) * stride;
    }
    // The reset waits until the streams are done, because they read the old records, and comes
    // before UpdateBatchable, which sums texcoord sizes without checking the channel mask.
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
        if ((m_CurrentChannels & VertexChannelBit(channel)) == 0)
            m_Channels.channels[channel] = ChannelInfo();
    m_DataSize = runningSize;
    UpdateBatchable();
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
    const uint32_t streamMasks[kMaxVertexStreams], const VertexChannelFormats& formats)
{
    // UpdateLayout overwrites all of this, and the conversion below needs the old layout to find
    // the data in the old block.
    const VertexChannelsInfo oldChannels = m_Channels;
    StreamInfo oldStreams[kMaxVertexStreams];
    std::copy(m_Streams, m_Streams + kMaxVertexStreams, oldStreams);
    const uint32_t oldCurrentChannels = m_CurrentChannels;
    const uint32_t oldVertexCount = m_VertexCount;
    const size_t oldDataSize = m_DataSize;
    uint8_t* oldBlock = m_Data;

    UpdateLayout(vertexCount, addChannels, removeChannels, streamMasks, formats);
    if (vertexCount == 0)
    {
        FreeVertexBytes(oldBlock);
        m_Data = nullptr;
        return;
    }
    // A single stream starts at offset 0 whatever the count, so a change of count alone passes
    // this test. With more streams a new count usually moves the later offsets, and the data then
    // has to be converted into a new block.
    const bool sameLayout = std::memcmp(&oldChannels, &m_Channels, sizeof(m_Channels)) == 0 &&
        std::equal(oldStreams, oldStreams + kMaxVertexStreams, m_Streams);
    if (oldBlock != nullptr && sameLayout)
    {
        // A geometry rebuilt at its old size (a sprite's quad every time it is regenerated) keeps
        // its block: the allocator's reallocation of an unchanged size costs more than the rebuild.
        if (m_DataSize != oldDataSize)
            m_Data = ReallocateVertexBytes(oldBlock, m_DataSize, oldDataSize);
        // A shrunk block would otherwise keep old vertex bytes in its spare bytes.
        std::memset(m_Data + m_DataSize, 0, kVertexDataSpareBytes);
        return;
    }
    m_Data = AllocateVertexBytes(m_DataSize);
    if (oldBlock != nullptr)
    {
        // Only channels and vertices present both before and after are converted; the rest keep
        // the zeroes of the new block. The old block is the source here, so it is freed
        // afterwards.
        ConvertVertexChannels(std::min(oldVertexCount, vertexCount), oldCurrentChannels & m_CurrentChannels,
            oldStreams, oldChannels.channels, oldBlock, m_Streams, m_Channels.channels, m_Data);
        FreeVertexBytes(oldBlock);
    }
}

// Writes only stream 0 and one channel record, and replaces m_Data without freeing it, so the
// object must be empty beforehand.
void VertexData::AttachExternalChannel(void* array, uint32_t vertexCount, int channel, uint8_t format, uint8_t dimension)
{
    ChannelInfo& record = m_Channels.channels[channel];
    record.stream = 0;
    record.offset = 0;
    record.format = format;
    record.dimension = dimension;
    const uint32_t stride = GetVertexFormatSize(format) * dimension;
    m_Streams[0].channelMask = VertexChannelBit(channel);
    m_Streams[0].offset = 0;
    m_Streams[0].stride = static_cast<uint8_t>(stride);
    m_VertexSize = stride;
    m_VertexCount = vertexCount;
    m_DataSize = size_t(vertexCount) * stride;
    m_CurrentChannels = VertexChannelBit(channel);
    m_Data = static_cast<uint8_t*>(array);
    m_ExternalData = true;
}

// Only the pointer and the ownership flag are reset; counts, streams and records still describe
// the old layout. A second call does nothing more.
void VertexData::Deallocate()
{
    if (!m_ExternalData)
        FreeVertexBytes(m_Data);
    m_Data = nullptr;
    m_ExternalData = false;
}

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_Batchable, other.m_Batchable);
    // The flag must travel with m_Data, or one object would free a caller's array and the other
    // would leak its own block.
    std::swap(m_ExternalData, other.m_ExternalData);
    std::swap(m_OwnerLabel, other.m_OwnerLabel);
}

void VertexData::FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channels)
{
    if (m_Data == nullptr || firstVertex >= m_VertexCount)
        return;
    // The check above ensures firstVertex is below m_VertexCount, so the subtraction cannot wrap.
    // With 10 vertices, a start of 8 and a count of 5, two vertices are filled.
    count = std::min(count, m_VertexCount - firstVertex);
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((channels & m_CurrentChannels & VertexChannelBit(channel)) == 0)
            continue;
        const uint32_t bytes = GetChannelByteSize(channel);
        const uint32_t stride = GetChannelStride(channel);
        const uint8_t fill = channel == kVertexChannelColor ? 0xFF : 0x00;
        uint8_t* target = GetChannelDataPtr(channel) + size_t(firstVertex) * stride;
        for (uint32_t vertex = 0; vertex < count; ++vertex, target += stride)
            std::memset(target, fill, bytes);
    }
}

int VertexData::GetActiveStreamCount() const
{
    int count = 0;
    for (const StreamInfo& stream : m_Streams)
        count += stream.channelMask != 0 ? 1 : 0;
    return count;
}

int VertexData::GetStreamIndex(int channel) const
{
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        if ((m_Streams[stream].channelMask & VertexChannelBit(channel)) != 0)
            return stream;
    return -1;
}

// Passing these masks and the result of GetChannelFormats back to UpdateLayout reproduces the same
// arrangement, which is how the subset constructor and RemapVertexDataChannels use them.
void VertexData::GetStreamMasks(uint32_t masks[kMaxVertexStreams]) const
{
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        masks[stream] = m_Streams[stream].channelMask;
}

VertexChannelFormats VertexData::GetChannelFormats() const
{
    VertexChannelFormats formats;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        formats.channels[channel].format = m_Channels.channels[channel].format;
        formats.channels[channel].dimension = m_Channels.channels[channel].dimension;
    }
    return formats;
}

uint32_t VertexData::GetChannelByteSize(int channel) const
{
    const ChannelInfo& record = m_Channels.channels[channel];
    return GetVertexFormatSize(record.format) * record.dimension;
}

uint8_t* VertexData::GetChannelDataPtr(int channel)
{
    const ChannelInfo& record = m_Channels.channels[channel];
    // A dimension of 0 marks an absent channel, since UpdateLayout resets the records of channels
    // outside the set.
    if (m_Data == nullptr || record.dimension == 0)
        return nullptr;
    return m_Data + m_Streams[record.stream].offset + record.offset;
}

uint32_t VertexData::GetChannelStride(int channel) const
{
    const ChannelInfo& record = m_Channels.channels[channel];
    return record.dimension == 0 ? 0 : m_Streams[record.stream].stride;
}

void VertexData::UpdateBatchable()
{
    bool batchable = true;
    for (int channel : {int(kVertexChannelVertex), int(kVertexChannelNormal), int(kVertexChannelTangent)})
        if (HasChannel(channel) && m_Channels.channels[channel].format != kVertexFormatFloat)
            batchable = false;
    // Absent channels add 0 bytes. One texcoord of three 8-bit components gives 3 bytes and rules
    // batching out, while one of two halves gives 4 and allows it.
    uint32_t texCoordBytes = 0;
    for (int channel = kVertexChannelTexCoord0; channel <= kVertexChannelTexCoord3; ++channel)
        texCoordBytes += GetChannelByteSize(channel);
    m_Batchable = batchable && texCoordBytes % 4 == 0;
}

// Walks the block by the current layout, so the layout must be computed before the bytes are
// swapped. Running it twice restores the data.
void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t index = 0; index < m_VertexCount; ++index, vertex += stream.stride)
        {
            for (int channel = 0; channel < kVertexChannelCount; ++channel)
            {
                if ((stream.channelMask & VertexChannelBit(channel)) == 0)
                    continue;
                const ChannelInfo& record = m_Channels.channels[channel];
                // Every component is reversed by its own size: 16- and 32-bit integer and
                // normalised components are stored in the file's order as much as floats are.
                const uint32_t size = GetVertexFormatSize(record.format);
                uint8_t* component = vertex + record.offset;
                for (uint32_t c = 0; c < record.dimension && size > 1; ++c, component += size)
                    std::reverse(component, component + size);
            }
        }
    }
}

uint32_t ComputeChannelOffsets(uint32_t channels, const VertexChannelFormats& formats, uint32_t* offsets)
{
    uint32_t size = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((channels & VertexChannelBit(channel)) == 0)
            continue;
        // Entries of channels outside the mask are left unwritten, so the caller must not read
        // them.
        if (offsets != nullptr)
            offsets[channel] = size;
        size += GetVertexFormatSize(formats.channels[channel].format) * formats.channels[channel].dimension;
    }
    return size;
}

uint32_t BuildVertexChannelLayout(uint32_t channels, const VertexChannelFormats& formats, VertexChannelsInfo& out)
{
    // With an empty second mask no format is ever taken from the second set, so passing `formats`
    // again only fills the parameter.
    return BuildMergedVertexChannelLayout(channels, formats, 0, formats, out);
}

uint32_t BuildMergedVertexChannelLayout(uint32_t channelsA, const VertexChannelFormats& formatsA, uint32_t channelsB,
    const VertexChannelFormats& formatsB, VertexChannelsInfo& out)
{
    uint32_t stride = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const uint32_t bit = VertexChannelBit(channel);
        if (((channelsA | channelsB) & bit) == 0)
            continue;
        // When both masks hold the channel, A's format decides and the channel is laid out once,
        // so the stride counts it a single time.
        const VertexChannelFormat& format = (channelsA & bit) != 0 ? formatsA.channels[channel] : formatsB.channels[channel];
        ChannelInfo& record = out.channels[channel];
        record.stream = 0;
        record.offset = static_cast<uint8_t>(stride);
        record.format = format.format;
        record.dimension = format.dimension;
        stride += GetVertexFormatSize(format.format) * format.dimension;
    }
    return stride;
}

#pragma once
// VertexData: the per-vertex attributes of a mesh, a sprite, a terrain patch or a tilemap chunk.
// Up to eight typed channels are interleaved in up to four streams of one block:
//
//     VertexData data;
//     const uint32_t masks[4] = {0x03, 0x08, 0, 0};   // position and normal, then texcoord0
//     data.Resize(100, 0x0B, 0, masks, kDefaultChannelFormats);
//
// The layout is always computed from the channel set (never taken from stored offsets): channels of
// a stream are packed in ascending order, streams follow each other at 16-byte aligned offsets.
// The block is 32-byte aligned, allocated under "VertexData" and carries 16 zeroed spare bytes past
// the data size. One thread at a time; sharing goes through the mesh's reference-counted geometry.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

constexpr int kMaxVertexStreams = 4;
/// Zeroed bytes every vertex block holds past its data size, so wide loads at the end stay inside.
constexpr size_t kVertexDataSpareBytes = 16;
constexpr size_t kVertexDataAlignment = 32;
constexpr uint32_t kVertexStreamAlignment = 16;

/// One stream: the channels it holds, its byte offset in the block and its bytes per vertex.
struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;

    bool operator==(const StreamInfo& other) const
    {
        return channelMask == other.channelMask && offset == other.offset && stride == other.stride;
    }
};

/// The eight channel records of a layout (the shared layout key of the device layer).
using VertexChannelsInfo = VertexChannelLayout;

/// A zero-filled block of size + 16 bytes under "VertexData", 32-byte aligned.
uint8_t* AllocateVertexBytes(size_t size);
/// Reallocates to newSize + 16 bytes, keeping the contents; zero-fills from oldSize when it grew.
uint8_t* ReallocateVertexBytes(uint8_t* block, size_t newSize, size_t oldSize);
/// Frees a block of AllocateVertexBytes; null is ignored.
void FreeVertexBytes(uint8_t* block);

class VertexData
{
public:
    /// Empty: no channels, no block, batchable. The owner sets the owner label.
    VertexData() = default;
    /// `channels` of `source` laid out in `streamMasks` with `formats`, converted from the source.
    VertexData(const VertexData& source, uint32_t channels, const uint32_t streamMasks[kMaxVertexStreams],
        const VertexChannelFormats& formats, MemLabelIdentifier ownerLabel);
    /// The subset `channels` of `source` in the source's streams and formats.
    VertexData(const VertexData& source, uint32_t channels, MemLabelIdentifier ownerLabel);
    ~VertexData() { Deallocate(); }

    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    /// Computes the layout for the channel set addChannels ∪ (current − removeChannels); channels
    /// that stay keep their format and dimension. The block is not touched.
    void UpdateLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
        const uint32_t streamMasks[kMaxVertexStreams], const VertexChannelFormats& formats);
    /// Changes vertex count and layout, keeping the data of the channels that stay (new channels
    /// and new vertices are zero). A single-stream layout that only changes its count reallocates
    /// in place.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
        const uint32_t streamMasks[kMaxVertexStreams], const VertexChannelFormats& formats);
    /// Makes a fresh record describe a caller-owned single-channel array; it never owns the array
    /// and is discarded without Deallocate.
    void AttachExternalChannel(void* array, uint32_t vertexCount, int channel, uint8_t format, uint8_t dimension);
    /// Frees the block.
    void Deallocate();
    /// Exchanges every field, the owner label included.
    void Swap(VertexData& other);
    /// Colour bytes become 0xFF, every other channel's bytes 0, for the given vertices.
    void FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channels);
    /// Reverses each component wider than one byte, for data of the other byte order.
    void SwapEndianness();

    /// Each field list kind (VertexDataTransfer.h).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }

    int GetActiveStreamCount() const;
    /// The first stream holding `channel`, or -1.
    int GetStreamIndex(int channel) const;
    void GetStreamMasks(uint32_t masks[kMaxVertexStreams]) const;
    VertexChannelFormats GetChannelFormats() const;

    const ChannelInfo& GetChannel(int channel) const { return m_Channels.channels[channel]; }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & VertexChannelBit(channel)) != 0; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    size_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    bool IsBatchable() const { return m_Batchable; }
    MemLabelIdentifier GetOwnerLabel() const { return m_OwnerLabel; }
    void SetOwnerLabel(MemLabelIdentifier label) { m_OwnerLabel = label; }
    /// Bytes of `channel` in one vertex.
    uint32_t GetChannelByteSize(int channel) const;
    /// Start of `channel` for vertex 0, or null when absent or without a block.
    uint8_t* GetChannelDataPtr(int channel);
    /// The stride of the stream holding `channel` (0 when absent).
    uint32_t GetChannelStride(int channel) const;

private:
    void UpdateBatchable();
    friend struct VertexDataReading;

    VertexChannelsInfo m_Channels;
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    size_t m_DataSize = 0;
    bool m_Batchable = true;
    // Set by AttachExternalChannel: the block is the caller's and is never freed here.
    bool m_ExternalData = false;
    MemLabelIdentifier m_OwnerLabel = kMemVertexData;
};

/// Lays the channels of `channels` packed in ascending order in stream 0; writes each present
/// channel's offset when `offsets` is given; answers the vertex size.
uint32_t ComputeChannelOffsets(uint32_t channels, const VertexChannelFormats& formats, uint32_t* offsets = nullptr);
/// Writes the records of the channels in the mask (stream 0), leaving the others; answers the stride.
uint32_t BuildVertexChannelLayout(uint32_t channels, const VertexChannelFormats& formats, VertexChannelsInfo& out);
/// The same over channelsA ∪ channelsB, a channel of A taking its format from formatsA.
uint32_t BuildMergedVertexChannelLayout(uint32_t channelsA, const VertexChannelFormats& formatsA, uint32_t channelsB,
    const VertexChannelFormats& formatsB, VertexChannelsInfo& out);

#pragma once
// The channel layout of vertex data as the device layer sees it: where each of the eight vertex
// channels (0 position, 1 normal, 2 colour, 3-6 texture coordinates 0-3, 7 tangent) lives. The
// meshes' vertex layouts are made of these records, and the devices key their vertex declarations
// by them, so the 32 bytes are compared as a byte string.
#include <cstdint>
#include <cstring>

/// One channel: its stream, byte offset in the stream's vertex, format code and component count
/// (0 when the channel is absent).
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};

/// The eight channel records of a layout.
struct VertexChannelLayout
{
    static constexpr int kChannelCount = 8;
    ChannelInfo channels[kChannelCount];

    /// Bit i set when channel i is present (its dimension is not 0).
    uint32_t ChannelMask() const
    {
        uint32_t mask = 0;
        for (int i = 0; i < kChannelCount; ++i)
            mask |= channels[i].dimension != 0 ? 1u << i : 0u;
        return mask;
    }
};
static_assert(sizeof(ChannelInfo) == 4 && sizeof(VertexChannelLayout) == 32, "the layout is compared as 32 bytes");

/// Orders layouts by their 32 bytes (unsigned bytes, lexicographic).
struct VertexChannelLayoutLess
{
    bool operator()(const VertexChannelLayout& a, const VertexChannelLayout& b) const
    {
        return std::memcmp(&a, &b, sizeof(VertexChannelLayout)) < 0;
    }
};

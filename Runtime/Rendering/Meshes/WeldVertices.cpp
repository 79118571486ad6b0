#include "Runtime/Rendering/Meshes/WeldVertices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/RadixSort.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

namespace
{
// A fixed unit direction: two positions closer than the tolerance project closer than it, so only
// neighbours inside the window along it are compared.
constexpr float kWeldKeyX = 0.5546361f;
constexpr float kWeldKeyY = 0.5866002f;
constexpr float kWeldKeyZ = 0.5901517f;
constexpr size_t kWeldDescriptionReserve = 9;

// The key's place in a total order, as the high word of a sort entry whose low word is the vertex:
// ascending keys (both zeros as one), then NaNs, ties by index.
uint64_t WeldSortEntry(float key, uint32_t vertex)
{
    uint32_t bits;
    if (std::isnan(key))
        bits = 0xFFFFFFFFu;
    else
    {
        const float value = key == 0.0f ? 0.0f : key;
        std::memcpy(&bits, &value, sizeof(bits));
        bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    }
    return uint64_t(bits) << 32 | vertex;
}

struct WeldGroup
{
    uint32_t representative;
    uint32_t group;
};

const uint8_t* WeldChannelValue(const WeldChannel& channel, uint32_t vertex)
{
    return static_cast<const uint8_t*>(channel.data) + static_cast<size_t>(vertex) * channel.stride;
}

bool WeldChannelsEqual(const WeldInput& input, uint32_t a, uint32_t b)
{
    for (size_t c = 0; c < input.channelCount; ++c)
    {
        const WeldChannel& channel = input.channels[c];
        const uint8_t* first = WeldChannelValue(channel, a);
        const uint8_t* second = WeldChannelValue(channel, b);
        if (channel.kind == kWeldChannelFloat)
        {
            float sum = 0.0f;
            for (uint64_t i = 0; i < channel.count; ++i)
            {
                float x;
                float y;
                std::memcpy(&x, first + i * sizeof(float), sizeof(float));
                std::memcpy(&y, second + i * sizeof(float), sizeof(float));
                const float d = x - y;
                sum += d * d;
            }
            // Written so that a NaN difference never counts as equal.
            if (!(sum <= channel.tolerance * channel.tolerance))
                return false;
        }
        else if (channel.kind == kWeldChannelBytes2 || channel.kind == kWeldChannelBytes4)
        {
            if (std::memcmp(first, second, channel.count) != 0)
                return false;
        }
    }
    return true;
}
} // namespace

void WeldVertices(const WeldInput& input, dynamic_array<uint32_t>& kept, dynamic_array<uint32_t>& remap)
{
    if (input.channelCount == 0 || input.channels == nullptr || input.channels[0].kind != kWeldChannelFloat ||
        input.channels[0].count != 3)
    {
        ReportFixedPlace("WeldVertices expects float3 positions as first channel", kLogModeError);
        return;
    }
    // An unsupported kind is told once per weld; it never decides equality.
    for (size_t c = 0; c < input.channelCount; ++c)
    {
        const uint32_t kind = input.channels[c].kind;
        if (kind != kWeldChannelFloat && kind != kWeldChannelBytes2 && kind != kWeldChannelBytes4)
        {
            ReportFixedPlace("Unsupported channel type in WeldVertices", kLogModeError);
            break;
        }
    }

    const uint32_t vertexCount = input.vertexCount;
    const WeldChannel& positions = input.channels[0];
    const float tolerance = positions.tolerance;
    dynamic_array<float> keys(kMemTempAlloc);
    keys.resize_uninitialized(vertexCount);
    dynamic_array<uint64_t> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float p[3];
        std::memcpy(p, WeldChannelValue(positions, v), sizeof(p));
        keys[v] = kWeldKeyX * p[0] + kWeldKeyY * p[1] + kWeldKeyZ * p[2];
        sorted[v] = WeldSortEntry(keys[v], v);
    }
    // The entries were made in vertex order, so a stable sort by the key word alone orders ties
    // by vertex, as sorting the whole entries does.
    RadixSortByKey(sorted, [](uint64_t entry) { return uint32_t(entry >> 32); });

    dynamic_array<uint8_t> joined(vertexCount, uint8_t(0), kMemTempAlloc);
    dynamic_array<uint32_t> groupOf(kMemTempAlloc);
    groupOf.resize_uninitialized(vertexCount);
    dynamic_array<WeldGroup> groups(kMemTempAlloc);
    groups.reserve(vertexCount);
    for (uint32_t p = 0; p < vertexCount; ++p)
    {
        if (joined[p] != 0)
            continue;
        const uint32_t group = static_cast<uint32_t>(groups.size());
        const uint32_t vertex = uint32_t(sorted[p]);
        const float key = keys[vertex];
        uint32_t representative = vertex;
        groupOf[vertex] = group;
        joined[p] = 1;
        // Written so that a NaN key never opens a window.
        for (uint32_t q = p + 1; q < vertexCount && keys[uint32_t(sorted[q])] - key <= tolerance; ++q)
        {
            const uint32_t other = uint32_t(sorted[q]);
            if (!WeldChannelsEqual(input, vertex, other))
                continue;
            groupOf[other] = group;
            joined[q] = 1;
            representative = std::min(representative, other);
        }
        groups.push_back({representative, group});
    }

    // By representative, then group: the groups were made in group order, so a stable sort by
    // representative alone gives that order.
    RadixSortByKey(groups, [](const WeldGroup& g) { return g.representative; });
    dynamic_array<uint32_t> newIndex(kMemTempAlloc);
    newIndex.resize_uninitialized(groups.size());
    kept.resize_uninitialized(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
    {
        newIndex[groups[i].group] = static_cast<uint32_t>(i);
        kept[i] = groups[i].representative;
    }
    remap.resize_uninitialized(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        remap[v] = newIndex[groupOf[v]];
}

void WeldVertices(const VertexData& vertices, const dynamic_array<uint32_t>& perVertex, float tolerance,
    dynamic_array<uint32_t>& kept, dynamic_array<uint32_t>& remap)
{
    dynamic_array<WeldChannel> channels;
    channels.reserve(kWeldDescriptionReserve);
    const uint8_t* data = vertices.GetDataPtr();
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (!vertices.HasChannel(channel) || data == nullptr)
            continue;
        const ChannelInfo& info = vertices.GetChannel(channel);
        const StreamInfo& stream = vertices.GetStream(info.stream);
        channels.push_back({info.format, info.dimension, data + stream.offset + info.offset, stream.stride, tolerance});
    }
    if (perVertex.size() == vertices.GetVertexCount())
        channels.push_back({kWeldChannelBytes4, 4, perVertex.data(), sizeof(uint32_t), tolerance});
    const WeldInput input = {channels.data(), channels.size(), vertices.GetVertexCount()};
    WeldVertices(input, kept, remap);
}

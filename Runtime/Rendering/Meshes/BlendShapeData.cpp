/*
 * Checks blend shape data against its own arrays and the mesh's vertex count, and answers small
 * questions about it. Validate goes through the channels and drops those whose frames, deltas or
 * weights could not be used, so that later code can index by the ranges of the channels that
 * remain. The other functions derive a frame's flags from its deltas and find a channel by name
 * hash.
 */
#include "Runtime/Rendering/Meshes/BlendShapeData.h"

#include <cstdio>

#include "Runtime/Core/Logging/ReportError.h"

void BlendShapeData::Clear()
{
    // Clearing alone may keep the capacity; shrink_to_fit after it gives the memory back.
    vertices.clear();
    vertices.shrink_to_fit();
    shapes.clear();
    shapes.shrink_to_fit();
    channels.clear();
    channels.shrink_to_fit();
    fullWeights.clear();
    fullWeights.shrink_to_fit();
}

namespace
{
// Why a channel cannot be deformed with, or null when it can.
const char* FindBlendShapeChannelFault(const BlendShapeData& data, const MeshBlendShapeChannel& channel, uint32_t meshVertexCount)
{
    // Negative values are refused first, since they would turn into huge numbers in the casts. A
    // frame indexes both arrays, so both are checked: index 2 with 3 frames needs five entries in
    // each.
    if (channel.frameIndex < 0 || channel.frameCount < 0 ||
        uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) > data.shapes.size() ||
        uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) > data.fullWeights.size())
        return "its frames pass the frame arrays";
    for (int32_t frame = channel.frameIndex; frame < channel.frameIndex + channel.frameCount; ++frame)
    {
        const MeshBlendShape& shape = data.shapes[frame];
        // Added in 64 bits: a first vertex of 0xFFFFFFFF with a count of 2 would wrap to 1 in 32
        // bits and pass.
        if (uint64_t(shape.firstVertex) + shape.vertexCount > data.vertices.size())
            return "a frame's deltas pass the delta array";
        for (uint32_t v = shape.firstVertex; v < shape.firstVertex + shape.vertexCount; ++v)
            if (data.vertices[v].index >= meshVertexCount)
                return "a delta names a vertex past the mesh's vertex count";
        // Deformation divides by the difference of neighbouring weights.
        if (frame > channel.frameIndex && !(data.fullWeights[frame] > data.fullWeights[frame - 1]))
            return "its full weights do not increase";
    }
    return nullptr;
}
}

// Just the channel list shrinks. Frames, deltas and weights stay where they are, so the frame
// indices of the kept channels, which keep their order, still hold.
uint32_t BlendShapeData::Validate(uint32_t meshVertexCount)
{
    uint32_t dropped = 0;
    dynamic_array<MeshBlendShapeChannel> kept(channels.GetMemoryLabel());
    for (const MeshBlendShapeChannel& channel : channels)
    {
        const char* fault = FindBlendShapeChannelFault(*this, channel, meshVertexCount);
        if (fault == nullptr)
        {
            kept.push_back(channel);
            continue;
        }
        char message[256];
        // A very long channel name is cut off at the size of the message.
        std::snprintf(message, sizeof(message), "Blend shape channel '%s' dropped: %s", channel.name.c_str(), fault);
        ReportError(message);
        ++dropped;
    }
    if (dropped != 0)
        channels.swap(kept);
    return dropped;
}

namespace
{
// Shorter deltas are noise and store nothing.
constexpr float kBlendShapeDeltaMeaningfulLength = 1e-5f;
}

bool IsMeaningfulBlendShapeDelta(const Vector3f& delta)
{
    // A delta with a NaN compares false here and so does not count.
    return Magnitude(delta) > kBlendShapeDeltaMeaningfulLength;
}

void MeshBlendShape::UpdateFlags(const dynamic_array<BlendShapeVertex>& vertices)
{
    hasNormals = false;
    hasTangents = false;
    // The sum is made in 64 bits and the loop also stops at the array's end, so a frame that has
    // not been validated cannot read past it. An empty frame leaves both flags false.
    const uint64_t end = uint64_t(firstVertex) + vertexCount;
    for (uint64_t v = firstVertex; v < end && v < vertices.size(); ++v)
    {
        hasNormals = hasNormals || IsMeaningfulBlendShapeDelta(vertices[size_t(v)].normal);
        hasTangents = hasTangents || IsMeaningfulBlendShapeDelta(vertices[size_t(v)].tangent);
    }
}

int32_t BlendShapeData::FindChannelByHash(uint32_t hash) const
{
    // On duplicate hashes the lowest channel index wins.
    for (size_t c = 0; c < channels.size(); ++c)
        if (channels[c].nameHash == hash)
            return int32_t(c);
    return -1;
}

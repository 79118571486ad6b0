#pragma once
// Vertex welding for the mesh toolkit: finds vertices equal in every described channel (floats
// within a tolerance, other data byte for byte) and answers which to keep and where each input
// vertex goes. Neither vertex nor index data is rewritten; the caller applies the two tables.
// Any thread; scratch comes from the calling thread's temporary allocator.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class VertexData;

/// Kinds of a weld channel: float components within the tolerance, or raw bytes compared exactly.
enum WeldChannelKind : uint32_t
{
    kWeldChannelFloat = 0,
    kWeldChannelBytes2 = 2,
    kWeldChannelBytes4 = 4,
};

/// One compared channel. The first channel of an input must be three float positions.
struct WeldChannel
{
    uint32_t kind = kWeldChannelFloat;
    /// Floats for kind 0, bytes for kinds 2 and 4.
    uint64_t count = 0;
    /// The channel's value for vertex 0.
    const void* data = nullptr;
    uint64_t stride = 0;
    /// Largest distance at which two float values are equal (kind 0).
    float tolerance = 0.0f;
};

struct WeldInput
{
    const WeldChannel* channels = nullptr;
    size_t channelCount = 0;
    uint32_t vertexCount = 0;
};

/// Fills `kept` (the input index kept for each output vertex, ascending) and `remap` (each input
/// vertex's output index). A first channel that is not float3 positions is reported and leaves
/// both outputs untouched.
void WeldVertices(const WeldInput& input, dynamic_array<uint32_t>& kept, dynamic_array<uint32_t>& remap);
/// The same over every present channel of `vertices` with one tolerance, plus `perVertex` (compared
/// as four bytes) when it holds one value per vertex.
void WeldVertices(const VertexData& vertices, const dynamic_array<uint32_t>& perVertex, float tolerance,
    dynamic_array<uint32_t>& kept, dynamic_array<uint32_t>& remap);

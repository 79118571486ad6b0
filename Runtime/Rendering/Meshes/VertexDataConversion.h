#pragma once
// Copying channel data from one vertex layout into another, converting component format and
// dimension, and reordering vertices by an index list. Pure functions of their arguments; any
// thread, as long as no other thread writes the destination block meanwhile.
#include <cstdint>

#include "Runtime/Rendering/Meshes/VertexData.h"

/// For each channel in `channels` (ascending) copies or converts vertexCount vertices from the
/// source layout to the destination layout. An unsupported format pair is reported and leaves that
/// channel untouched. Allocates nothing.
void ConvertVertexChannels(uint32_t vertexCount, uint32_t channels, const StreamInfo* sourceStreams,
    const ChannelInfo* sourceChannels, const uint8_t* sourceBlock, const StreamInfo* destStreams,
    const ChannelInfo* destChannels, uint8_t* destBlock);
/// ConvertVertexChannels between two records.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& dest);
/// Replaces the vertices by `count` vertices, vertex i a copy of old vertex indices[i], in the same
/// layout; an index at or past the old count is reported and leaves that vertex zero.
void RemapVertexDataChannels(const uint32_t* indices, uint32_t count, VertexData& vertexData);

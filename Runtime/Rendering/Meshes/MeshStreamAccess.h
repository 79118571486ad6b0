#pragma once
// Raw access to one vertex stream of a mesh, element by element in the stream's own layout. Both
// calls check the stream, the element size and the range, report a refusal with its reason and
// answer false; a write shares nothing with other geometry holders. Main thread.
#include <cstddef>
#include <cstdint>

class Mesh;

/// Copies the whole stream out (`count` must be the vertex count) and records its channels as changed.
bool GetVertexData(Mesh& mesh, void* destination, size_t elementSize, size_t count, uint32_t stream);
/// Copies `count` vertices into the stream from vertex `destinationOffset` on.
bool SetVertexData(Mesh& mesh, const void* source, size_t elementSize, size_t count, size_t destinationOffset,
    uint32_t stream);

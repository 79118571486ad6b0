#pragma once
// Index and vertex-layout helpers shared by the static and dynamic batching of mesh draws and by
// the sprites' and tilemaps' batches. Pure functions; any thread.
#include <cstddef>
#include <cstdint>

struct MeshVertexDataInfo;
struct BatchChannelFormats;

/// Topologies of sub-meshes and draws.
enum BatchTopology : int32_t
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

/// Writes `count` indices source[i] - firstVertex + baseVertex, reading from `sourceByteOffset`
/// bytes into `source` (which may be `destination` itself when `strips` is false); returns the
/// number written, always GetBatchedIndexCount of the same mesh. For `strips` an odd count ends
/// with its last index repeated, and unless the mesh is `firstInBatch` (no index written before
/// `destination`, whatever the base vertex) two degenerate indices come first: the index before
/// `destination` again, then the first new one. A count of 0 writes nothing.
uint32_t CopyIndicesWithBaseVertex(uint16_t* destination, const void* source, size_t sourceByteOffset, uint32_t count,
    uint32_t firstVertex, uint32_t baseVertex, bool strips, bool firstInBatch);
/// Appends `count` indices to `indices` (holding `runningCount`) without re-basing and returns the
/// new count. With `joinStrips` and a non-empty destination the last index and the first new one
/// come first; an odd count ends with its last index repeated.
uint32_t AppendStripIndices(uint16_t* indices, uint32_t runningCount, const uint16_t* source, uint32_t count,
    bool joinStrips);
/// Writes the triangles 0-1-2, 0-2-3 of every whole quad of `source`; returns indices written
/// (count / 4 x 6).
uint32_t ConvertQuadIndicesToTriangles(uint16_t* destination, const uint16_t* source, uint32_t count);
/// Indices a sub-mesh of `indexCount` adds to a dynamic batch: quads become triangles; strips add
/// one for an odd count and two joining indices unless the mesh is the first with indices in the
/// batch. A sub-mesh without indices adds none.
uint32_t GetBatchedIndexCount(int32_t topology, uint32_t indexCount, bool firstInBatch);

/// When any of bits 2-6 (colour, texture coordinates 0-3) is set, sets every bit from the lowest
/// set one of them to the highest; other bits stay.
uint32_t FillChannelMaskGaps(uint32_t mask);
/// True when every colour and texture-coordinate channel the mask asks for has the given format and
/// dimension in the vertex data.
bool AreChannelFormatsCompatible(uint32_t mask, const MeshVertexDataInfo& vertexData, const BatchChannelFormats& formats);
/// The formats of colour and texture coordinates 0-3 of vertex data.
void GetChannelFormats(const MeshVertexDataInfo& vertexData, BatchChannelFormats& out);
/// False when position, normal or tangent is present in another format than 32-bit float; else true
/// exactly when the texture coordinates 0-3 together take a multiple of 4 bytes.
bool IsDynamicBatchingLayout(const MeshVertexDataInfo& vertexData);
/// Byte size of one component of a vertex format code (format 0 is a 32-bit float).
uint32_t GetVertexFormatSize(uint8_t format);

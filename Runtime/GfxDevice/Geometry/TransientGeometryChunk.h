#pragma once
// The handle of one chunk of a device's transient geometry buffer: what a user writes into and
// then draws, all within one frame. The device layer reads its fields directly (geometry jobs keep
// a pending chunk; the threaded device copies the 24 bytes into its command stream), so the record
// sits here, below the meshes' transient geometry code that fills it.
#include <cstdint>

struct TransientGeometryChunk
{
    /// Where the user writes its vertices; null when none were asked for or none could be had.
    void* m_Vertices = nullptr;
    /// Where the user writes its 16-bit indices; null when none.
    uint16_t* m_Indices = nullptr;
    /// The chunk's number within its frame; -1 for a handle never used.
    int32_t m_Id = -1;
    /// Bits 0-30: the frame the id belongs to; bit 31: the id came from the render thread's
    /// counters.
    uint32_t m_Stamp = 0;
};
static_assert(sizeof(TransientGeometryChunk) == 24, "the chunk handle is copied as 24 bytes");

/// Bit 31 of a chunk's stamp: numbered by a buffer that lives on the render thread.
constexpr uint32_t kTransientChunkRenderThreadBit = 0x80000000u;
/// Bits 0-30 of a chunk's stamp: its frame.
constexpr uint32_t kTransientChunkFrameMask = 0x7FFFFFFFu;

/// One range of a chunk to draw (20 bytes): vertex stride, vertex byte offset within the chunk,
/// vertex count, index byte offset within the chunk, index count.
struct TransientGeometryDrawRange
{
    int32_t m_Stride = 0;
    int32_t m_VertexByteOffset = 0;
    int32_t m_VertexCount = 0;
    int32_t m_IndexByteOffset = 0;
    int32_t m_IndexCount = 0;
};
static_assert(sizeof(TransientGeometryDrawRange) == 20, "draw items are copied as 20 bytes");

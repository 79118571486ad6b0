// Editing and reading the index buffer of a mesh: the sub-mesh count, writing one sub-mesh's
// indices into the shared 16-bit buffer (the following sub-meshes move with it), the triangle and
// index readers and the byte swap. Every write keeps the sub-meshes' ranges one after another in
// sub-mesh order, ending where the buffer ends.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Rendering/Core/TriangleStrips.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Outcome of reading one sub-mesh as triangles. kAppended also covers a sub-mesh that had nothing
// to add, so it means that there is no error to report, not that the output grew.
enum class MeshTriangleReadResult
{
    kAppended,
    kIndexOutOfRange,
    kLinesOrPoints,
};

// Loaded data may have ranges that overlap or leave gaps. Before an edit moves ranges, the buffer
// is rebuilt as each sub-mesh's indices one after another, so each sub-mesh keeps what it draws.
// False when the memory for the rebuilt buffer could not be had (nothing changed then).
bool SubMeshSpliceMakeConsecutive(SharedMeshGeometry& geometry)
{
    dynamic_array<uint8_t>& buffer = geometry.m_IndexBuffer;
    dynamic_array<SubMesh>& subMeshes = geometry.m_SubMeshes;
    uint64_t expected = 0;
    bool consecutive = true;
    // Each sub-mesh must start where the counts before it end, and the last must end with the
    // buffer. Sub-meshes of 6, 6 and 3 indices therefore start at bytes 0, 12 and 24 of a 30-byte
    // buffer, and nothing is rebuilt.
    for (const SubMesh& subMesh : subMeshes)
    {
        consecutive = consecutive && subMesh.firstByte == expected;
        expected += uint64_t(subMesh.indexCount) * 2;
    }
    if (consecutive && expected == buffer.size())
        return true;
    dynamic_array<uint8_t> rebuilt(buffer.GetMemoryLabel());
    uint64_t total = 0;
    for (const SubMesh& subMesh : subMeshes)
        total += uint64_t(subMesh.indexCount) * 2;
    // The total is an upper bound, since the loop below can only clip ranges. Reserving it here
    // means the resizes there need no further memory, so a failure shows while the sub-meshes are
    // still untouched.
    if (!rebuilt.reserve(size_t(total), kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    for (SubMesh& subMesh : subMeshes)
    {
        // The old range is taken before firstByte is overwritten. In a 10-byte buffer, a sub-mesh
        // at byte 6 with 4 indices would end at 14; only 4 bytes lie inside, so it keeps 2
        // indices.
        const uint64_t begin = subMesh.firstByte;
        const uint64_t end = begin + uint64_t(subMesh.indexCount) * 2;
        subMesh.firstByte = uint32_t(rebuilt.size());
        // A range the buffer does not hold keeps only what lies inside it; its count follows.
        const uint64_t inside = begin < buffer.size() ? (end < buffer.size() ? end : buffer.size()) - begin : 0;
        const size_t at = rebuilt.size();
        // Clearing the lowest bit drops a trailing odd byte, which keeps every rebuilt start even
        // and agrees with the halved count below.
        rebuilt.resize_uninitialized(at + size_t(inside & ~uint64_t(1)));
        if (inside >= 2)
            std::memcpy(rebuilt.data() + at, buffer.data() + begin, size_t(inside & ~uint64_t(1)));
        subMesh.indexCount = uint32_t(inside / 2);
    }
    // Swapped only after the last range is copied, because the loop still reads the old buffer.
    buffer.swap(rebuilt);
    return true;
}

// The lowest and highest of `count` 16-bit indices (0xFFFF and 0 for none), eight at a time: SSE2
// compares signed words, so the indices are offset by 0x8000 on the way in and out.
void SubMeshSpliceIndexRange(const uint16_t* indices, size_t count, uint16_t& lowest, uint16_t& highest)
{
    // Flipping the top bit maps unsigned order onto signed order: 0 becomes -32768 and 0xFFFF
    // becomes 32767.
    const __m128i offset = _mm_set1_epi16(int16_t(0x8000));
    // The lanes start at the signed extremes, which turn back into 0xFFFF and 0 below. With fewer
    // than eight indices they therefore leave the result to the scalar loop.
    __m128i low = _mm_set1_epi16(0x7FFF);
    __m128i high = _mm_set1_epi16(int16_t(0x8000));
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        // The load is an unaligned one, as a sub-mesh may start at any even byte of the buffer.
        const __m128i words = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), offset);
        low = _mm_min_epi16(low, words);
        high = _mm_max_epi16(high, words);
    }
    uint16_t lows[8], highs[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lows), _mm_xor_si128(low, offset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(highs), _mm_xor_si128(high, offset));
    lowest = 0xFFFF;
    highest = 0;
    for (int lane = 0; lane < 8; ++lane)
    {
        lowest = std::min(lowest, lows[lane]);
        highest = std::max(highest, highs[lane]);
    }
    // Handles what fills no group of eight: of 11 indices, 8 go through the vector loop and 3
    // through this one.
    for (; i < count; ++i)
    {
        lowest = std::min(lowest, indices[i]);
        highest = std::max(highest, indices[i]);
    }
}

// The first and the count of the vertices the sub-mesh's stored indices reach.
void SubMeshSpliceComputeVertexRange(SubMesh& subMesh, const uint16_t* indices)
{
    // Without this exit the scan's answer for no indices, 0xFFFF and 0, would give firstVertex
    // 65535 and a wrapped count.
    if (subMesh.indexCount == 0 || indices == nullptr)
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    uint16_t lowest, highest;
    SubMeshSpliceIndexRange(indices, subMesh.indexCount, lowest, highest);
    subMesh.firstVertex = lowest;
    // Both ends belong to the range, hence the + 1: indices 4, 9 and 7 give firstVertex 4 and
    // vertexCount 6, which includes vertices that no index names.
    subMesh.vertexCount = uint32_t(highest - lowest) + 1;
}

// The stored indices of sub-mesh `s` that lie inside the buffer.
const uint16_t* MeshTriangleReadIndices(const SharedMeshGeometry& geometry, size_t s, uint32_t& count)
{
    const SubMesh& subMesh = geometry.m_SubMeshes[s];
    const size_t bytes = geometry.m_IndexBuffer.size();
    count = 0;
    // An empty sub-mesh at the end of the buffer also leaves here. The test keeps the subtraction
    // below from wrapping; callers go by the count of 0 before they use the pointer.
    if (subMesh.firstByte >= bytes)
        return nullptr;
    const uint64_t available = (bytes - subMesh.firstByte) / 2;
    count = uint32_t(subMesh.indexCount < available ? subMesh.indexCount : available);
    return reinterpret_cast<const uint16_t*>(geometry.m_IndexBuffer.data() + subMesh.firstByte);
}

// Adds to the output without clearing it, so GetAllTriangles can chain sub-meshes. Triangles are
// copied, while strips and quads are turned into a triangle list; the output is untouched when an
// error is returned.
MeshTriangleReadResult MeshTriangleReadAppend(const SharedMeshGeometry& geometry, uint32_t s, dynamic_array<uint32_t>& out)
{
    if (s >= geometry.m_SubMeshes.size())
        return MeshTriangleReadResult::kIndexOutOfRange;
    const int32_t topology = geometry.m_SubMeshes[s].topology;
    if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip && topology != kPrimitiveQuads)
        return MeshTriangleReadResult::kLinesOrPoints;
    uint32_t count = 0;
    const uint16_t* indices = MeshTriangleReadIndices(geometry, s, count);
    if (count == 0)
        return MeshTriangleReadResult::kAppended;
    if (topology == kPrimitiveTriangleStrip)
    {
        AppendStripToTriangleList(indices, count, out);
        return MeshTriangleReadResult::kAppended;
    }
    const size_t at = out.size();
    if (topology == kPrimitiveTriangles)
    {
        if (!out.resize_uninitialized(at + count))
            return MeshTriangleReadResult::kAppended;
        for (uint32_t i = 0; i < count; ++i)
            out[at + i] = indices[i];
        return MeshTriangleReadResult::kAppended;
    }
    // Indices that fill no whole quad are dropped: 10 indices make 2 quads and 12 list entries.
    const uint32_t quads = count / 4;
    if (!out.resize_uninitialized(at + size_t(quads) * 6))
        return MeshTriangleReadResult::kAppended;
    uint32_t* write = out.data() + at;
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint16_t* quad = indices + size_t(q) * 4;
        // Splits along the diagonal from the first to the third corner, so quad 5 6 7 8 becomes 5
        // 6 7 and 5 7 8, both with the quad's winding.
        const uint32_t triangles[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
        std::memcpy(write + size_t(q) * 6, triangles, sizeof(triangles));
    }
    return MeshTriangleReadResult::kAppended;
}

// Stays silent for kAppended, so a caller may pass on any result without testing it.
void MeshTriangleReadReport(const Mesh& mesh, MeshTriangleReadResult result)
{
    if (result == MeshTriangleReadResult::kIndexOutOfRange)
        ReportFixedPlace("Failed getting triangles. Submesh index is out of bounds.", kLogModeError, "", 0, mesh.GetInstanceID());
    else if (result == MeshTriangleReadResult::kLinesOrPoints)
        ReportFixedPlace("Failed getting triangles. Submesh topology is lines or points.", kLogModeError, "", 0,
            mesh.GetInstanceID());
}

void SubMeshSpliceReport(const Mesh& mesh, const char* message)
{
    ReportFixedPlace(message, kLogModeError, "", 0, mesh.GetInstanceID());
}
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareGeometry();
    // Taken only after UnshareGeometry, which can put another record into m_Geometry. A reference
    // from before that call could write to the record that other holders still read.
    SharedMeshGeometry& geometry = *m_Geometry;
    dynamic_array<SubMesh>& subMeshes = geometry.m_SubMeshes;
    const size_t current = subMeshes.size();
    // Zero also drops the index data and gives the memory back. SetIndices then refuses every
    // sub-mesh index until the count is raised again.
    if (count == 0)
    {
        geometry.m_IndexBuffer.clear();
        geometry.m_IndexBuffer.shrink_to_fit();
        subMeshes.clear();
        subMeshes.shrink_to_fit();
        return;
    }
    if (count < current)
    {
        if (!SubMeshSpliceMakeConsecutive(geometry))
        {
            SubMeshSpliceReport(*this, "Failed setting the sub-mesh count: out of memory for the index buffer.");
            return;
        }
        // With consecutive ranges, the first dropped sub-mesh starts where the kept data ends: for
        // starts 0, 12 and 24, a count of 2 cuts the buffer to 24 bytes. This has to precede the
        // resize below, which removes the entry read here.
        geometry.m_IndexBuffer.resize_uninitialized(subMeshes[count].firstByte);
        subMeshes.resize_initialized(count);
        return;
    }
    if (count == current)
        return;
    if (!subMeshes.reserve(count, kAllocateOptionReturnNullIfOutOfMemory))
    {
        char message[160];
        std::snprintf(message, sizeof(message), "Failed setting the sub-mesh count: out of memory for %u sub-meshes.", count);
        SubMeshSpliceReport(*this, message);
        return;
    }
    // New sub-meshes are empty and all start at the buffer's end. That fits the consecutive
    // layout, since an empty range shares its start with the one after it.
    SubMesh added;
    added.firstByte = uint32_t(geometry.m_IndexBuffer.size());
    subMeshes.resize_initialized(count, added);
    if (recalculateBounds)
        RecalculateBounds();
}

// Splices a new index range for one sub-mesh into the shared buffer. The argument checks come
// before the buffer is touched, so a refused call leaves the stored indices as they were. A
// reserve-only call sizes the range without reading the source, which may then be null.
bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t flags)
{
    UnshareGeometry();
    SharedMeshGeometry& geometry = *m_Geometry;
    const bool reserveOnly = (flags & kMeshIndicesReserveOnly) != 0;
    const bool sixteenBit = (flags & kMeshIndices16Bit) != 0;
    if (count != 0 && indices == nullptr && !reserveOnly)
    {
        SubMeshSpliceReport(*this, "failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh >= geometry.m_SubMeshes.size())
    {
        SubMeshSpliceReport(*this, "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    // An unknown topology would reach the device's primitive tables.
    if (topology < kPrimitiveTriangles || topology > kPrimitivePoints)
    {
        SubMeshSpliceReport(*this, "Failed setting triangles. The topology is not one of triangles, triangle strip, quads, "
                                   "lines, line strip or points.");
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        SubMeshSpliceReport(*this,
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    const uint32_t vertexCount = GetVertexCount();
    if (!reserveOnly && count != 0)
    {
        uint32_t largest = 0;
        if (sixteenBit)
        {
            uint16_t lowest, highest;
            SubMeshSpliceIndexRange(static_cast<const uint16_t*>(indices), count, lowest, highest);
            largest = highest;
        }
        else
            for (uint32_t i = 0; i < count; ++i)
                largest = std::max(largest, static_cast<const uint32_t*>(indices)[i]);
        // Testing the largest index covers them all: with 4 vertices, 3 passes and 4 is refused.
        if (largest >= vertexCount)
        {
            char message[192];
            std::snprintf(message, sizeof(message),
                "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, "
                "VertexCount: %d",
                int(count), int(vertexCount));
            SubMeshSpliceReport(*this, message);
            return false;
        }
    }
    dynamic_array<uint8_t>& buffer = geometry.m_IndexBuffer;
    dynamic_array<SubMesh>& subMeshes = geometry.m_SubMeshes;
    // The splice arithmetic below holds only when the ranges follow one another and fill the
    // buffer; with a gap or an overlap the tail size could wrap or the wrong bytes could move.
    if (!SubMeshSpliceMakeConsecutive(geometry))
    {
        SubMeshSpliceReport(*this, "Failed setting triangles. Out of memory for the index buffer.");
        return false;
    }
    SubMesh& target = subMeshes[subMesh];
    const size_t oldBytes = size_t(target.indexCount) * 2;
    const size_t newBytes = size_t(count) * 2;
    const size_t first = target.firstByte;
    // The tail is everything behind the old range and moves as one block. With sub-meshes of 3, 6
    // and 3 indices in 24 bytes, giving the middle one 9 indices means first 6, old size 12, new
    // size 18 and tail 6, which moves from byte 18 to byte 24.
    const size_t tail = buffer.size() - first - oldBytes;
    if (newBytes > oldBytes)
    {
        const size_t grown = buffer.size() + (newBytes - oldBytes);
        // Doubling keeps repeated growth from reallocating each time, and the exact size is the
        // fallback. With capacity 100 and 120 bytes needed, 200 is tried first and then 120.
        const size_t doubled = buffer.capacity() * 2;
        // Sub-mesh byte offsets are 32-bit.
        if (uint64_t(grown) > 0xFFFFFFFFull ||
            (grown > buffer.capacity() && !buffer.reserve(doubled > grown ? doubled : grown, kAllocateOptionReturnNullIfOutOfMemory) &&
            !buffer.reserve(grown, kAllocateOptionReturnNullIfOutOfMemory)))
        {
            SubMeshSpliceReport(*this, "Failed setting triangles. Out of memory for the index buffer.");
            return false;
        }
        buffer.resize_uninitialized(grown);
        // The old and new places of the tail can overlap, which memmove allows. It must run before
        // the memset, which would otherwise zero bytes that the tail still occupies.
        std::memmove(buffer.data() + first + newBytes, buffer.data() + first + oldBytes, tail);
        // Only the added room is zeroed. After a reserve-only call it reads as index 0 instead of
        // uninitialized bytes, and the indices in front of it stay.
        std::memset(buffer.data() + first + oldBytes, 0, newBytes - oldBytes);
    }
    else if (newBytes < oldBytes)
    {
        // When shrinking, the tail moves before the buffer is cut; the other order would lose its
        // end.
        std::memmove(buffer.data() + first + newBytes, buffer.data() + first + oldBytes, tail);
        buffer.resize_uninitialized(buffer.size() - (oldBytes - newBytes));
    }
    target.indexCount = count;
    target.topology = topology;
    // The order has to be ascending, as each start is derived from the one before it, already
    // corrected. In the example above the last sub-mesh gets 6 + 18 = 24.
    for (size_t s = size_t(subMesh) + 1; s < subMeshes.size(); ++s)
        subMeshes[s].firstByte = subMeshes[s - 1].firstByte + subMeshes[s - 1].indexCount * 2;
    if (!reserveOnly && count != 0)
    {
        uint16_t* write = reinterpret_cast<uint16_t*>(buffer.data() + first);
        if (sixteenBit)
            std::memcpy(write, indices, newBytes);
        else
            for (uint32_t i = 0; i < count; ++i)
                write[i] = uint16_t(static_cast<const uint32_t*>(indices)[i]);
    }
    if ((flags & kMeshIndicesWholeMeshRange) != 0)
    {
        // No indices are scanned on this path: sub-mesh 0 takes the full vertex range and the mesh
        // bounds as they stand.
        SubMesh& whole = subMeshes[0];
        whole.firstVertex = 0;
        whole.vertexCount = vertexCount;
        whole.localAABB = m_LocalAABB;
    }
    else
    {
        // The range is read from the stored indices, so this must follow the copy above, and it
        // works for reserve-only calls too. It is refreshed even when the caller asks to keep the
        // bounds.
        SubMeshSpliceComputeVertexRange(target, GetSubMeshIndexPointer(subMesh));
        if ((flags & kMeshIndicesKeepBounds) == 0)
        {
            RecalculateSubMeshBounds(subMesh);
            SetBounds(m_LocalAABB);
        }
    }
    // Changed indices also flag kept collision meshes for a rebuild (kMeshIndicesRebuildCollision).
    MarkDataChanged(0, true);
    return true;
}

bool Mesh::SetIndices16(const uint16_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds)
{
    // The argument is inverted into a flag: only calculateBounds false sets
    // kMeshIndicesKeepBounds.
    const uint32_t flags = kMeshIndices16Bit | kMeshIndicesRebuildCollision | (calculateBounds ? 0u : uint32_t(kMeshIndicesKeepBounds));
    return SetIndices(indices, count, subMesh, topology, flags);
}

bool Mesh::SetIndices32(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds)
{
    const uint32_t flags = kMeshIndicesRebuildCollision | (calculateBounds ? 0u : uint32_t(kMeshIndicesKeepBounds));
    return SetIndices(indices, count, subMesh, topology, flags);
}

void Mesh::GetTriangles(uint32_t subMesh, dynamic_array<uint32_t>& out) const
{
    out.clear();
    const MeshTriangleReadResult result = MeshTriangleReadAppend(*m_Geometry, subMesh, out);
    if (result != MeshTriangleReadResult::kAppended)
    {
        MeshTriangleReadReport(*this, result);
        out.clear();
    }
}

void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    // A sub-mesh of lines or points logs an error and adds nothing, but the loop goes on, so the
    // others still deliver their triangles.
    for (uint32_t s = 0; s < m_Geometry->m_SubMeshes.size(); ++s)
        MeshTriangleReadReport(*this, MeshTriangleReadAppend(*m_Geometry, s, out));
}

// Numbers the triangles across all sub-meshes in order. Each call rebuilds the complete list, so
// code that walks many triangles is cheaper with one GetAllTriangles. On false the three outputs
// keep their values.
bool Mesh::GetTriangle(uint32_t triangle, uint32_t& a, uint32_t& b, uint32_t& c) const
{
    dynamic_array<uint32_t> all(kMemTempAlloc);
    GetAllTriangles(all);
    // Computed in 64 bits, because a large triangle number times 3 would wrap and could pass the
    // size test. Triangle 2 needs entries 6 to 8, so a list of at least 9.
    const uint64_t first = uint64_t(triangle) * 3;
    if (all.size() < first + 3)
        return false;
    a = all[size_t(first)];
    b = all[size_t(first) + 1];
    c = all[size_t(first) + 2];
    return true;
}

void Mesh::GetIndices(uint32_t subMesh, dynamic_array<uint32_t>& out) const
{
    out.clear();
    if (subMesh >= m_Geometry->m_SubMeshes.size())
    {
        ReportFixedPlace("Failed getting indices. Submesh index is out of bounds.", kLogModeError, "", 0, GetInstanceID());
        return;
    }
    uint32_t count = 0;
    const uint16_t* indices = MeshTriangleReadIndices(*m_Geometry, subMesh, count);
    // Indices come back as stored, whatever the topology, without the conversion GetTriangles
    // makes. A range that passes the buffer's end yields only the part inside it.
    if (count == 0 || !out.resize_uninitialized(count))
        return;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = indices[i];
}

void Mesh::SwapIndexBytes()
{
    UnshareGeometry();
    dynamic_array<uint8_t>& buffer = m_Geometry->m_IndexBuffer;
    // Swaps whole pairs, so 0x1234 becomes 0x3412 and a second call restores it. The bound leaves
    // a last unpaired byte alone, and the sub-mesh ranges need no change.
    for (size_t i = 0; i + 1 < buffer.size(); i += 2)
    {
        const uint8_t low = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = low;
    }
}

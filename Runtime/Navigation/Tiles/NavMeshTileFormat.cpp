/*
 * Checks a navigation tile blob and reverses its byte order in place. ComputeTileOffsets turns the
 * header's counts into running byte offsets, and both ValidateTileBlob and NavMeshDataSwapEndian
 * compare the last one with the real size before they touch an array. Validation then runs
 * polygons, detail and tree in turn and stops at the first failure. The data swap reads the counts
 * natively, so it has to run while the header is still in native order.
 */
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

#include <cstring>

namespace
{
uint32_t ByteSwap32(uint32_t value)
{
    return __builtin_bswap32(value);
}

// `count` is a number of words, not bytes. Each word goes through a local by memcpy, so `data`
// needs no alignment.
void SwapWordsInPlace32(uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t word;
        std::memcpy(&word, data + i * 4, 4);
        word = ByteSwap32(word);
        std::memcpy(data + i * 4, &word, 4);
    }
}

void SwapWordsInPlace16(uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint16_t word;
        std::memcpy(&word, data + i * 2, 2);
        word = __builtin_bswap16(word);
        std::memcpy(data + i * 2, &word, 2);
    }
}

int32_t ReadInt32(const uint8_t* data)
{
    int32_t value;
    std::memcpy(&value, data, 4);
    return value;
}

// The running sums of the size rule: the offset of each array and the whole size, all in 64 bits.
struct TileOffsets
{
    uint64_t vertices, polygons, detailRecords, detailVertices, detailTriangles, treeNodes, end;
};

// Each offset is the previous one plus that array's bytes, so the order of these lines is the
// stored order. With counts below 2^31 and elements of at most 32 bytes, no sum can wrap. Four
// vertices, one polygon, one record, no detail vertices, two triangles and one node give 72, 120,
// 152, 164, 164, 180 and an end of 196.
bool ComputeTileOffsets(const TileHeader& header, TileOffsets& out)
{
    if (header.vertexCount < 0 || header.polygonCount < 0 || header.detailRecordCount < 0 ||
        header.detailVertexCount < 0 || header.detailTriangleCount < 0 || header.treeNodeCount < 0)
        return false;
    out.vertices = sizeof(TileHeader);
    out.polygons = out.vertices + 12u * uint64_t(header.vertexCount);
    out.detailRecords = out.polygons + sizeof(TilePolygon) * uint64_t(header.polygonCount);
    out.detailVertices = out.detailRecords + sizeof(TileDetailRecord) * uint64_t(header.detailRecordCount);
    out.detailTriangles = out.detailVertices + 12u * uint64_t(header.detailVertexCount);
    out.treeNodes = out.detailTriangles + sizeof(TileDetailTriangle) * uint64_t(header.detailTriangleCount);
    out.end = out.treeNodes + sizeof(TileTreeNode) * uint64_t(header.treeNodeCount);
    return true;
}

// Masks off bit 15 first: 0x8004 is side 4 and passes, 0x8003 is side 3 and fails.
bool IsValidBorderSide(uint16_t link)
{
    const uint16_t side = link & 0x7FFF;
    return side == 0 || side == 2 || side == 4 || side == 6;
}

NavStatus ValidatePolygons(const TileHeader& header, const TilePolygon* polygons)
{
    for (int32_t i = 0; i < header.polygonCount; ++i)
    {
        const TilePolygon& polygon = polygons[i];
        // This range test comes first because it keeps `j` inside the six-element arrays below.
        if (polygon.vertexCount < 3 || polygon.vertexCount > kNavMaxPolyVertices)
            return kNavFailed | kNavBadArgument;
        for (int j = 0; j < polygon.vertexCount; ++j)
        {
            if (polygon.vertexIndices[j] >= header.vertexCount)
                return kNavFailed | kNavBadArgument;
            const uint16_t link = polygon.edgeLinks[j];
            // An internal link may equal the polygon count: with 3 polygons, 0 to 3 pass and 4
            // fails.
            if ((link & kNavEdgeOnBorder) != 0 ? !IsValidBorderSide(link) : link > header.polygonCount)
                return kNavFailed | kNavBadArgument;
        }
    }
    return kNavSucceeded;
}

NavStatus ValidateDetail(const TileHeader& header, const TilePolygon* polygons, const TileDetailRecord* records,
    const TileDetailTriangle* triangles)
{
    if (header.detailRecordCount != header.polygonCount)
        return kNavFailed | kNavBadArgument;
    for (int32_t i = 0; i < header.polygonCount; ++i)
    {
        const TileDetailRecord& record = records[i];
        // The sums are widened because a 32-bit start of 0xFFFFFFFF plus 1 would wrap to 0 and
        // pass.
        if (uint64_t(record.firstDetailVertex) + record.extraVertexCount > uint64_t(header.detailVertexCount) ||
            uint64_t(record.firstTriangle) + record.triangleCount > uint64_t(header.detailTriangleCount))
            return kNavFailed | kNavBadArgument;
        // A polygon with 4 vertices and 2 extra ones allows triangle indices 0 to 5.
        const uint32_t vertexLimit = uint32_t(polygons[i].vertexCount) + record.extraVertexCount;
        for (uint32_t t = 0; t < record.triangleCount; ++t)
        {
            const TileDetailTriangle& triangle = triangles[record.firstTriangle + t];
            for (uint16_t v : triangle.vertices)
            {
                if (v >= vertexLimit)
                    return kNavFailed | kNavBadArgument;
            }
        }
    }
    return kNavSucceeded;
}

// The walk never reads the spare last slot, so only the nodes before it are checked.
NavStatus ValidateTree(const TileHeader& header, const TileTreeNode* nodes)
{
    // An empty tree gives -1 and a single node gives 0; the loop runs for neither.
    const int64_t walked = int64_t(header.treeNodeCount) - 1;
    for (int64_t i = 0; i < walked; ++i)
    {
        const int32_t index = nodes[i].index;
        // A non-negative index names a polygon. A negative one is a forward jump of its magnitude,
        // which may land exactly on the end: with 5 nodes `walked` is 4, so at node 1 an index of
        // -3 reaches 4 and passes, while -4 reaches 5 and fails. The 64-bit subtraction keeps the
        // lowest int32 from overflowing.
        if (index >= 0 ? index >= header.polygonCount : i - int64_t(index) > walked)
            return kNavFailed | kNavBadArgument;
    }
    return kNavSucceeded;
}
} // namespace

bool TileBlobSizeFromHeader(const TileHeader& header, uint64_t& outSize)
{
    TileOffsets offsets;
    if (!ComputeTileOffsets(header, offsets))
        return false;
    outSize = offsets.end;
    return true;
}

// `outArrays` may be null when only the verdict matters, and it is written only after the checks
// have passed. The pointers it receives lead into `blob`, so they last no longer than the blob
// does.
NavStatus ValidateTileBlob(const uint8_t* blob, size_t size, TileArrays* outArrays)
{
    if (blob == nullptr || size < sizeof(TileHeader))
        return kNavFailed | kNavBadArgument;
    // Header fields are read through a copy: a blob need not start 4-aligned.
    TileHeader header;
    std::memcpy(&header, blob, sizeof(header));
    if (header.magic != kNavTileMagic)
        return kNavFailed | kNavBadMagic;
    if (header.version != kNavTileVersion)
        return kNavFailed | kNavBadVersion;
    TileOffsets offsets;
    if (!ComputeTileOffsets(header, offsets) || offsets.end != size)
        return kNavFailed;
    // The arrays are read in place, so they must be aligned as their elements are.
    if ((reinterpret_cast<uintptr_t>(blob) & 3u) != 0)
        return kNavFailed | kNavBadArgument;
    const auto* polygons = reinterpret_cast<const TilePolygon*>(blob + offsets.polygons);
    const auto* records = reinterpret_cast<const TileDetailRecord*>(blob + offsets.detailRecords);
    const auto* triangles = reinterpret_cast<const TileDetailTriangle*>(blob + offsets.detailTriangles);
    const auto* nodes = reinterpret_cast<const TileTreeNode*>(blob + offsets.treeNodes);
    NavStatus status = ValidatePolygons(header, polygons);
    if (!NavFailed(status))
        status = ValidateDetail(header, polygons, records, triangles);
    if (!NavFailed(status))
        status = ValidateTree(header, nodes);
    if (NavFailed(status))
        return status;
    if (outArrays != nullptr)
    {
        // An empty array's offset is also the start of whatever follows it, so null is stored
        // instead.
        outArrays->vertices = header.vertexCount > 0 ? reinterpret_cast<const float*>(blob + offsets.vertices) : nullptr;
        outArrays->polygons = header.polygonCount > 0 ? polygons : nullptr;
        outArrays->detailRecords = header.detailRecordCount > 0 ? records : nullptr;
        outArrays->detailVertices =
            header.detailVertexCount > 0 ? reinterpret_cast<const float*>(blob + offsets.detailVertices) : nullptr;
        outArrays->detailTriangles = header.detailTriangleCount > 0 ? triangles : nullptr;
        outArrays->treeNodes = header.treeNodeCount > 0 ? nodes : nullptr;
    }
    return kNavSucceeded;
}

bool NavMeshHeaderSwapEndian(uint8_t* data)
{
    if (data == nullptr)
        return false;
    const int32_t magic = ReadInt32(data);
    const int32_t version = ReadInt32(data + 4);
    const bool native = magic == kNavTileMagic && version == kNavTileVersion;
    // Magic and version must agree on one byte order; a native magic beside a reversed version
    // matches neither test.
    const bool reversed = int32_t(ByteSwap32(uint32_t(magic))) == kNavTileMagic &&
                          int32_t(ByteSwap32(uint32_t(version))) == kNavTileVersion;
    if (!native && !reversed)
        return false;
    SwapWordsInPlace32(data, sizeof(TileHeader) / 4);
    return true;
}

bool NavMeshDataSwapEndian(uint8_t* data, size_t size)
{
    if (data == nullptr || size < sizeof(TileHeader))
        return false;
    TileHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kNavTileMagic || header.version != kNavTileVersion)
        return false;
    TileOffsets offsets;
    // Past this test the counts are non-negative and the arrays lie inside `data`, which the loops
    // below rely on.
    if (!ComputeTileOffsets(header, offsets) || offsets.end != size)
        return false;
    SwapWordsInPlace32(data + offsets.vertices, 3u * uint64_t(header.vertexCount));
    for (int32_t i = 0; i < header.polygonCount; ++i)
    {
        uint8_t* polygon = data + offsets.polygons + sizeof(TilePolygon) * uint64_t(i);
        // Vertex indices and edge links are adjacent, so one run of twelve 16-bit words covers
        // both. The single bytes after `flags` have no byte order and are left alone.
        SwapWordsInPlace16(polygon, 2 * kNavMaxPolyVertices);
        SwapWordsInPlace32(polygon + offsetof(TilePolygon, flags), 1);
    }
    for (int32_t i = 0; i < header.detailRecordCount; ++i)
    {
        uint8_t* record = data + offsets.detailRecords + sizeof(TileDetailRecord) * uint64_t(i);
        SwapWordsInPlace32(record, 2);
        SwapWordsInPlace16(record + offsetof(TileDetailRecord, extraVertexCount), 2);
    }
    SwapWordsInPlace32(data + offsets.detailVertices, 3u * uint64_t(header.detailVertexCount));
    SwapWordsInPlace16(data + offsets.detailTriangles, 4u * uint64_t(header.detailTriangleCount));
    // The spare last node, which ValidateTree skips, is swapped too.
    for (int32_t i = 0; i < header.treeNodeCount; ++i)
    {
        uint8_t* node = data + offsets.treeNodes + sizeof(TileTreeNode) * uint64_t(i);
        SwapWordsInPlace16(node, 6);
        SwapWordsInPlace32(node + offsetof(TileTreeNode, index), 1);
    }
    return true;
}

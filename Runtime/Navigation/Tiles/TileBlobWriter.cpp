/*
 * Packs a polygon mesh in cell units, with an optional detail mesh, into one contiguous tile blob.
 * WriteTileBlob first checks the input and lets MeasureDetail work out the detail sizes; these fix
 * the header, and the header fixes the blob size. Only then is the output cleared, sized and
 * filled in place, one array after another. The order matters: detail records take their corner
 * counts from the polygons already written, and BuildTileTree reads the finished records and extra
 * vertices before Subdivide lays out the nodes.
 */
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

namespace
{
// Ends the vertex list of a polygon that has fewer corners than slots.
constexpr uint16_t kUnusedSlot = 0xFFFF;

using TreeItem = TileTreeBuildItem;

int CountPolygonVertices(const TileBuildInput& input, int32_t polygon)
{
    // A polygon occupies two runs of slotsPerPolygon values, vertices and then neighbour codes, so
    // with 6 slots polygon 3 starts at value 36.
    const uint16_t* slots = input.meshPolygons + size_t(polygon) * 2 * size_t(input.slotsPerPolygon);
    int count = 0;
    while (count < input.slotsPerPolygon && slots[count] != kUnusedSlot)
        ++count;
    return count;
}

uint16_t EdgeLinkOfNeighbourCode(uint16_t code)
{
    // Without the top bit the code is a polygon index. It is stored plus one because link 0 means
    // a plain border, so neighbour 0 becomes 1.
    if ((code & 0x8000) == 0)
        return uint16_t(code + 1);
    switch (code & 0xF)
    {
    case 0: return kNavEdgeOnBorder | 4; // faces -x
    case 1: return kNavEdgeOnBorder | 2; // faces +z
    case 2: return kNavEdgeOnBorder | 0; // faces +x
    case 3: return kNavEdgeOnBorder | 6; // faces -z
    default: return 0; // a plain border, and anything the mesh should not hold
    }
}

uint16_t QuantiseHeight(float localDistance, bool roundUp, float cellSize)
{
    // Rounding happens in world units and the division follows: 0.7 rounded up with a cell size of
    // 0.5 gives 1 / 0.5 = 2. Heights are divided by cellSize, not cellHeight, because the header
    // carries one scale, 1 / cellSize, for the whole tree.
    const float rounded = roundUp ? std::ceil(localDistance) : std::floor(localDistance);
    const float quotient = rounded / cellSize;
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches the integer
    // cast, which is undefined for values out of range.
    if (!(quotient > 0.0f))
        return 0;
    if (quotient >= 65535.0f)
        return 65535;
    return uint16_t(quotient);
}

// Writes the subtree over items [begin, end) in pre-order and reorders that range while doing so.
// The counter is shared by the whole recursion and is the next free slot. The range must not be
// empty: it would never reach the leaf case. Splitting at the middle gives both halves at least
// one item and keeps the depth logarithmic.
void Subdivide(TreeItem* items, int32_t begin, int32_t end, int32_t& counter, TileTreeNode* nodes)
{
    const int32_t slot = counter++;
    TileTreeNode& node = nodes[slot];
    if (end - begin == 1)
    {
        std::memcpy(node.quantMin, items[begin].quantMin, sizeof(node.quantMin));
        std::memcpy(node.quantMax, items[begin].quantMax, sizeof(node.quantMax));
        // Leaves hold a polygon index, which is zero or more; inner nodes hold a negative number,
        // so the sign tells them apart.
        node.index = items[begin].polygon;
        return;
    }
    uint16_t low[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t high[3] = {0, 0, 0};
    for (int32_t i = begin; i < end; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], items[i].quantMin[axis]);
            high[axis] = std::max(high[axis], items[i].quantMax[axis]);
        }
    }
    std::memcpy(node.quantMin, low, sizeof(low));
    std::memcpy(node.quantMax, high, sizeof(high));
    const uint16_t dx = uint16_t(high[0] - low[0]);
    const uint16_t dy = uint16_t(high[1] - low[1]);
    const uint16_t dz = uint16_t(high[2] - low[2]);
    // The longest axis wins, and strict comparisons settle the ties: x beats y and z, and y beats
    // z. Extents 8, 8, 2 pick x; 4, 8, 8 pick y.
    int axis;
    if (dy > dx)
        axis = dz > dy ? 2 : 1;
    else
        axis = dz > dx ? 2 : 0;
    // Sorts by the lower bound only. std::sort is not stable, so the order of items with equal
    // bounds is unspecified.
    std::sort(items + begin, items + end,
        [axis](const TreeItem& a, const TreeItem& b) { return a.quantMin[axis] < b.quantMin[axis]; });
    const int32_t split = begin + (end - begin) / 2;
    Subdivide(items, begin, split, counter, nodes);
    Subdivide(items, split, end, counter, nodes);
    // Must come after both calls, when the counter has moved past the whole subtree. With three
    // leaves the root gets 0 - 5 = -5, so a reader can skip the subtree by stepping 5 slots ahead.
    node.index = slot - counter;
}

// Quantised boxes over each polygon's vertex cells and its height range (own and extra detail
// vertices), subdivided along the longest axis into 2n - 1 pre-order nodes.
void BuildTileTree(const TileBuildInput& input, const TileDetailRecord* records, const float* detailVertices,
    TileTreeNode* nodes, dynamic_array<TreeItem>& items)
{
    // Skipping initialization is enough here, since the loop sets every field of each item that
    // Subdivide reads.
    items.resize_uninitialized(size_t(input.polygonCount));
    for (int32_t i = 0; i < input.polygonCount; ++i)
    {
        const uint16_t* slots = input.meshPolygons + size_t(i) * 2 * size_t(input.slotsPerPolygon);
        const uint16_t* first = input.meshVertices + size_t(slots[0]) * 3;
        TreeItem& item = items[size_t(i)];
        item.polygon = i;
        uint16_t low[3] = {first[0], first[1], first[2]};
        uint16_t high[3] = {first[0], first[1], first[2]};
        float yMin = float(first[1]) * input.cellHeight + input.boundsMin[1];
        float yMax = yMin;
        for (int j = 1; j < input.slotsPerPolygon && slots[j] != kUnusedSlot; ++j)
        {
            const uint16_t* v = input.meshVertices + size_t(slots[j]) * 3;
            // Steps over y: x and z stay in cells, while heights are tracked as world values so
            // that they compare with the detail vertices below.
            for (int axis = 0; axis < 3; axis += 2)
            {
                low[axis] = std::min(low[axis], v[axis]);
                high[axis] = std::max(high[axis], v[axis]);
            }
            const float y = float(v[1]) * input.cellHeight + input.boundsMin[1];
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
        // Extra vertices can lie above or below the polygon's corners, and the box has to cover
        // them too. Only their heights count; x and z come from the corners.
        for (uint32_t k = 0; k < records[i].extraVertexCount; ++k)
        {
            const float y = detailVertices[(size_t(records[i].firstDetailVertex) + k) * 3 + 1];
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
        item.quantMin[0] = low[0];
        item.quantMin[2] = low[2];
        item.quantMax[0] = high[0];
        item.quantMax[2] = high[2];
        // The lower bound rounds down and the upper one up. With a cell size of 0.5, a flat
        // polygon 0.75 above the tile's floor gets the range 0 to 2.
        item.quantMin[1] = QuantiseHeight(yMin - input.boundsMin[1], false, input.cellSize);
        item.quantMax[1] = QuantiseHeight(yMax - input.boundsMin[1], true, input.cellSize);
    }
    int32_t counter = 0;
    Subdivide(items.data(), 0, input.polygonCount, counter, nodes);
}

// The detail sizes of the tile, or false when a range lies outside the detail arrays or the
// 16-bit fields of the tile's detail records cannot hold the counts.
bool MeasureDetail(const TileBuildInput& input, int64_t& outExtraVertices, int64_t& outTriangles)
{
    outExtraVertices = 0;
    outTriangles = 0;
    // Without a detail mesh each polygon is cut into a fan, which takes two triangles fewer than
    // it has corners and needs no extra vertices.
    if (input.detailRanges == nullptr)
    {
        for (int32_t i = 0; i < input.polygonCount; ++i)
            outTriangles += CountPolygonVertices(input, i) - 2;
        return true;
    }
    if (input.detailTriangleCount < 0 || (input.detailTriangleCount > 0 && input.detailTriangles == nullptr))
        return false;
    for (int32_t i = 0; i < input.polygonCount; ++i)
    {
        const uint32_t* range = input.detailRanges + size_t(i) * 4;
        // A range lists the polygon's own corners first, so only the rest count as extra: 4
        // vertices on a triangle leave 1. The 64-bit arithmetic keeps a count below the corner
        // number negative instead of wrapping.
        const int64_t extra = int64_t(range[1]) - CountPolygonVertices(input, i);
        if (extra < 0 || extra > 0xFFFF || range[3] > 0xFFFF ||
            int64_t(range[2]) + range[3] > input.detailTriangleCount)
            return false;
        // Detail vertices are read only when there are extras, so a range without them may come
        // with a null vertex array.
        if (extra > 0 && (input.detailVertices == nullptr || int64_t(range[0]) + range[1] > input.detailVertexCount))
            return false;
        outExtraVertices += extra;
    }
    // The running base of the extra vertices is 16 bits wide while the tile is written.
    if (outExtraVertices > 0xFFFF)
        return false;
    // The whole triangle array is copied, not just the parts in use, so the first-triangle numbers
    // in the ranges stay valid unchanged.
    outTriangles = input.detailTriangleCount;
    return true;
}
} // namespace

bool WriteTileBlob(const TileBuildInput& input, dynamic_array<uint8_t>& out, dynamic_array<TileTreeBuildItem>* treeScratch)
{
    // The vertex limit keeps index 0xFFFF free for the unused-slot marker. The cell size test is
    // negated so that NaN is refused along with zero and negatives.
    if (input.slotsPerPolygon < 3 || input.slotsPerPolygon > kNavMaxPolyVertices || input.meshVertexCount < 1 ||
        input.meshVertexCount >= 65535 || input.meshVertices == nullptr || input.polygonCount < 1 ||
        input.meshPolygons == nullptr || input.polygonFlags == nullptr || input.polygonAreas == nullptr ||
        !(input.cellSize > 0.0f))
        return false;

    // The corner counts are counted again where needed rather than listed: a list would be one
    // more allocation a tile, and once the polygons are written their records hold them.
    for (int32_t i = 0; i < input.polygonCount; ++i)
    {
        const int corners = CountPolygonVertices(input, i);
        if (corners < 3)
            return false;
        const uint16_t* slots = input.meshPolygons + size_t(i) * 2 * size_t(input.slotsPerPolygon);
        // Later steps index the vertex array with these slots unchecked, so each corner is tested
        // before anything is written.
        for (int j = 0; j < corners; ++j)
        {
            if (slots[j] >= input.meshVertexCount)
                return false;
        }
    }
    int64_t extraVertices = 0;
    int64_t triangles = 0;
    if (!MeasureDetail(input, extraVertices, triangles))
        return false;

    TileHeader header = {};
    header.magic = kNavTileMagic;
    header.version = kNavTileVersion;
    header.tileX = input.tileX;
    header.tileY = input.tileY;
    header.agentTypeID = input.agentTypeID;
    header.polygonCount = input.polygonCount;
    header.vertexCount = input.meshVertexCount;
    header.detailRecordCount = input.polygonCount;
    header.detailVertexCount = int32_t(extraVertices);
    header.detailTriangleCount = int32_t(triangles);
    // One slot more than the 2n - 1 nodes in use; the last slot stays zero.
    header.treeNodeCount = input.buildTree ? 2 * input.polygonCount : 0;
    std::memcpy(header.boundsMin, input.boundsMin, sizeof(header.boundsMin));
    std::memcpy(header.boundsMax, input.boundsMax, sizeof(header.boundsMax));
    header.treeQuantScale = 1.0f / input.cellSize;
    uint64_t size = 0;
    if (!TileBlobSizeFromHeader(header, size) || size > uint64_t(INT32_MAX))
        return false;

    // No refusal follows from here on, which is why a caller's old contents survive every false
    // return.
    out.clear();
    // The zero fill is relied on: vertexCount is incremented from 0, unused polygon slots are not
    // written, and the fan path leaves firstDetailVertex and extraVertexCount alone.
    out.resize_initialized(size_t(size), 0);
    uint8_t* blob = out.data();
    std::memcpy(blob, &header, sizeof(header));
    // Each array starts where the previous one ends, so this order and the header counts together
    // define the layout.
    auto* vertices = reinterpret_cast<float*>(blob + sizeof(TileHeader));
    auto* polygons = reinterpret_cast<TilePolygon*>(vertices + size_t(header.vertexCount) * 3);
    auto* records = reinterpret_cast<TileDetailRecord*>(polygons + header.polygonCount);
    auto* detailVertices = reinterpret_cast<float*>(records + header.detailRecordCount);
    auto* detailTriangles = reinterpret_cast<TileDetailTriangle*>(detailVertices + size_t(header.detailVertexCount) * 3);
    auto* nodes = reinterpret_cast<TileTreeNode*>(detailTriangles + header.detailTriangleCount);

    for (int32_t i = 0; i < input.meshVertexCount; ++i)
    {
        const uint16_t* cell = input.meshVertices + size_t(i) * 3;
        vertices[i * 3 + 0] = float(cell[0]) * input.cellSize + input.boundsMin[0];
        vertices[i * 3 + 1] = float(cell[1]) * input.cellHeight + input.boundsMin[1];
        vertices[i * 3 + 2] = float(cell[2]) * input.cellSize + input.boundsMin[2];
    }

    for (int32_t i = 0; i < input.polygonCount; ++i)
    {
        const uint16_t* slots = input.meshPolygons + size_t(i) * 2 * size_t(input.slotsPerPolygon);
        TilePolygon& polygon = polygons[i];
        polygon.flags = input.polygonFlags[i];
        polygon.area = input.polygonAreas[i];
        const int corners = CountPolygonVertices(input, i);
        for (int j = 0; j < corners; ++j)
        {
            polygon.vertexIndices[j] = slots[j];
            // The neighbour code of edge j sits exactly slotsPerPolygon values after its vertex
            // index.
            polygon.edgeLinks[j] = EdgeLinkOfNeighbourCode(slots[input.slotsPerPolygon + j]);
            ++polygon.vertexCount;
        }
    }

    if (input.detailRanges != nullptr)
    {
        uint32_t base = 0;
        for (int32_t i = 0; i < input.polygonCount; ++i)
        {
            const uint32_t* range = input.detailRanges + size_t(i) * 4;
            const uint32_t corners = polygons[i].vertexCount;
            const uint32_t extra = range[1] - corners;
            // The base counts extra vertices only and therefore differs from range[0]. If polygon
            // 0 has none, polygon 1 also starts at 0.
            records[i].firstDetailVertex = base;
            records[i].extraVertexCount = uint16_t(extra);
            records[i].firstTriangle = range[2];
            records[i].triangleCount = uint16_t(range[3]);
            if (extra != 0)
            {
                // Copying starts after the corners, which the tile already holds as polygon
                // vertices; 12 bytes is one vertex of three floats.
                std::memcpy(detailVertices + size_t(base) * 3,
                    input.detailVertices + (size_t(range[0]) + size_t(corners)) * 3, size_t(extra) * 12);
                base += extra;
            }
        }
        if (input.detailTriangleCount > 0)
            std::memcpy(detailTriangles, input.detailTriangles, size_t(input.detailTriangleCount) * 8);
    }
    else
    {
        uint32_t triangleBase = 0;
        for (int32_t i = 0; i < input.polygonCount; ++i)
        {
            const int count = polygons[i].vertexCount;
            records[i].firstTriangle = triangleBase;
            records[i].triangleCount = uint16_t(count - 2);
            for (int j = 2; j < count; ++j)
            {
                TileDetailTriangle& triangle = detailTriangles[triangleBase + uint32_t(j - 2)];
                triangle.vertices[0] = 0;
                triangle.vertices[1] = uint16_t(j - 1);
                triangle.vertices[2] = uint16_t(j);
                // Fan triangle (0, j - 1, j): its middle edge is always on the polygon's outline,
                // the first edge only in the first triangle and the last edge only in the last. A
                // quad gives 0x05 and 0x14, a lone triangle 0x15.
                triangle.edgeFlags = 0x04;
                if (j == 2)
                    triangle.edgeFlags |= 0x01;
                if (j == count - 1)
                    triangle.edgeFlags |= 0x10;
            }
            triangleBase += uint32_t(count - 2);
        }
    }

    if (input.buildTree)
    {
        // A caller that writes many tiles can pass the same scratch array and reuse its storage;
        // otherwise a temporary one lives for this call only.
        if (treeScratch != nullptr)
            BuildTileTree(input, records, detailVertices, nodes, *treeScratch);
        else
        {
            dynamic_array<TreeItem> items(kMemTempAlloc);
            BuildTileTree(input, records, detailVertices, nodes, items);
        }
    }
    return true;
}

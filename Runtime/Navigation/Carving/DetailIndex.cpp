/*
 * Gathers a tile's detail triangles into flat arrays and finds those of one polygon near a box.
 * Build runs in two passes: the first copies positions and fills one record per polygon, the
 * second builds a box tree for the larger polygons, reading the finished positions through those
 * records. Query then walks a polygon's run of nodes front to back without a stack, or lists all
 * its triangles when it has no tree, and passes them on in batches.
 */
#include "Runtime/Navigation/Carving/DetailIndex.h"

#include <algorithm>

namespace
{
struct DetailTreeItem
{
    float boundsMin[3];
    float boundsMax[3];
    int32_t index;
};

// Writes the subtree of items [start, end) as one run of nodes: its root, then the first half,
// then the second. The range must not be empty, since items[start] seeds the box, and it is
// reordered in place. n items give 2n - 1 nodes, so 8 give 15.
void DetailTreeBuild(DetailTreeItem* items, int start, int end, dynamic_array<DetailTreeNode>& nodes)
{
    const size_t self = nodes.size();
    DetailTreeNode node;
    for (int a = 0; a < 3; ++a)
    {
        node.boundsMin[a] = items[start].boundsMin[a];
        node.boundsMax[a] = items[start].boundsMax[a];
    }
    for (int i = start + 1; i < end; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            node.boundsMin[a] = std::min(node.boundsMin[a], items[i].boundsMin[a]);
            node.boundsMax[a] = std::max(node.boundsMax[a], items[i].boundsMax[a]);
        }
    }
    node.index = items[start].index;
    nodes.push_back(node);
    if (end - start < 2)
        return;
    const float ex = node.boundsMax[0] - node.boundsMin[0];
    const float ey = node.boundsMax[1] - node.boundsMin[1];
    const float ez = node.boundsMax[2] - node.boundsMin[2];
    // Picks the longest side of the box, the lower axis on ties.
    const int axis = ez > std::max(ex, ey) ? 2 : (ey > ex ? 1 : 0);
    std::sort(items + start, items + end, [axis](const DetailTreeItem& a, const DetailTreeItem& b) {
        return (a.boundsMin[axis] + a.boundsMax[axis]) * 0.5f < (b.boundsMin[axis] + b.boundsMax[axis]) * 0.5f;
    });
    // Halving by count rather than by position leaves both halves non-empty even when all centres
    // coincide, so the recursion ends.
    const int mid = start + (end - start) / 2;
    DetailTreeBuild(items, start, mid, nodes);
    DetailTreeBuild(items, mid, end, nodes);
    // The size is known only once both halves are written. The node is reached by index because
    // the pushes in between may move the array.
    nodes[self].index = -int32_t(nodes.size() - self);
}
} // namespace

void DetailIndex::Build(const TileHeader& header, const TileArrays& tile, const Vector3f& centre)
{
    positions.clear();
    triangles.clear();
    records.clear();
    nodes.clear();
    // A first estimate only: a vertex shared by several polygons is copied into each one's block,
    // so the array can grow past it.
    positions.reserve(size_t(header.vertexCount) + size_t(header.detailVertexCount));
    triangles.reserve(size_t(header.detailTriangleCount));
    records.reserve(size_t(header.detailRecordCount));
    // Kept in tile order, so a detail record's firstTriangle is valid here as it stands.
    for (int32_t t = 0; t < header.detailTriangleCount; ++t)
        triangles.push_back(tile.detailTriangles[t]);

    // Counted in the first pass so that the nodes are reserved once; two per triangle covers the
    // 2n - 1 of each tree.
    size_t treeTriangles = 0;
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        const TilePolygon& polygon = tile.polygons[p];
        const TileDetailRecord& detail = tile.detailRecords[p];
        DetailPolygonRecord record = {};
        record.vertexBase = int32_t(positions.size());
        record.vertexCount = int32_t(polygon.vertexCount) + detail.extraVertexCount;
        record.firstTriangle = int32_t(detail.firstTriangle);
        record.triangleCount = detail.triangleCount;
        for (int k = 0; k < polygon.vertexCount; ++k)
        {
            const float* v = tile.vertices + 3 * size_t(polygon.vertexIndices[k]);
            positions.push_back(Vector3f(v[0], v[1], v[2]) - centre);
        }
        for (uint32_t k = 0; k < detail.extraVertexCount; ++k)
        {
            const float* v = tile.detailVertices + 3 * (size_t(detail.firstDetailVertex) + k);
            positions.push_back(Vector3f(v[0], v[1], v[2]) - centre);
        }
        if (record.triangleCount > kDetailTreeMinTriangles)
            treeTriangles += size_t(record.triangleCount);
        records.push_back(record);
    }

    if (treeTriangles == 0)
        return;
    nodes.reserve(2 * treeTriangles);
    dynamic_array<DetailTreeItem> items(kMemTempAlloc);
    for (DetailPolygonRecord& record : records)
    {
        if (record.triangleCount <= kDetailTreeMinTriangles)
            continue;
        items.resize_uninitialized(size_t(record.triangleCount));
        for (int32_t j = 0; j < record.triangleCount; ++j)
        {
            DetailTreeItem& item = items[size_t(j)];
            const int32_t triangle = record.firstTriangle + j;
            const Vector3f& a = TriangleVertex(record, triangle, 0);
            const Vector3f& b = TriangleVertex(record, triangle, 1);
            const Vector3f& c = TriangleVertex(record, triangle, 2);
            const Vector3f low = Min(Min(a, b), c), high = Max(Max(a, b), c);
            item.boundsMin[0] = low.x, item.boundsMin[1] = low.y, item.boundsMin[2] = low.z;
            item.boundsMax[0] = high.x, item.boundsMax[1] = high.y, item.boundsMax[2] = high.z;
            // Relative to the record's first triangle, which Query adds back; being zero or more,
            // it also marks the node as a leaf.
            item.index = j;
        }
        record.nodeBase = int32_t(nodes.size());
        DetailTreeBuild(items.data(), 0, record.triangleCount, nodes);
        record.nodeCount = int32_t(nodes.size()) - record.nodeBase;
    }
}

void DetailIndex::Query(const DetailPolygonRecord& record, const Vector3f& boxMin, const Vector3f& boxMax,
    TriangleBatchCallback& callback) const
{
    int32_t batch[kDetailBatchSize];
    int count = 0;
    if (record.nodeCount < 1)
    {
        for (int32_t j = 0; j < record.triangleCount; ++j)
        {
            if (count == kDetailBatchSize)
            {
                callback.ProcessTriangles(*this, record, batch, count);
                count = 0;
            }
            batch[count++] = record.firstTriangle + j;
        }
    }
    else
    {
        int32_t i = 0;
        while (i < record.nodeCount)
        {
            const DetailTreeNode& node = nodes[size_t(record.nodeBase + i)];
            // Comparisons with NaN are false, so a NaN bound counts as overlapping.
            const bool overlap = !(boxMin.x > node.boundsMax[0] || node.boundsMin[0] > boxMax.x ||
                                   boxMin.z > node.boundsMax[2] || node.boundsMin[2] > boxMax.z);
            if (node.index >= 0)
            {
                if (overlap)
                {
                    // The batch is emptied before the next write, not when it fills: 32 hits make
                    // one call at the end, 40 make a call of 32 and one of 8.
                    if (count == kDetailBatchSize)
                    {
                        callback.ProcessTriangles(*this, record, batch, count);
                        count = 0;
                    }
                    batch[count++] = record.firstTriangle + node.index;
                }
                ++i;
            }
            else
            {
                // An overlapping inner node steps to its first child in the next slot. A missed
                // one jumps its whole subtree: a missed root with index -15 moves i from 0 to 15
                // and ends the walk.
                i += overlap ? 1 : -node.index;
            }
        }
    }
    if (count > 0)
        callback.ProcessTriangles(*this, record, batch, count);
}

#pragma once
// Every polygon's detail triangles of one tile in one place, tile-centred, for carving: the
// footprint of an obstacle is where its volume cuts them, and carved pieces take their heights and
// detail from them. A polygon's block of positions starts with its own vertices, then its detail
// vertices, so a triangle's vertex index i addresses positions[vertexBase + i]. Polygons with more
// than 6 triangles get a small box tree (depth-first pre-order; an inner node's negative index
// counts the slots of its subtree), the others are scanned whole. Built once per carved tile from a
// validated blob and only read after; owned by the one carving job. Arrays under "TempAlloc".
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

struct DetailPolygonRecord
{
    int32_t vertexBase;
    int32_t vertexCount;   // own vertices + extra detail vertices
    int32_t firstTriangle;
    int32_t triangleCount;
    int32_t nodeBase;
    int32_t nodeCount;     // 0 without a tree
};

struct DetailTreeNode
{
    float boundsMin[3];
    float boundsMax[3];
    int32_t index; // >= 0 a leaf for triangle firstTriangle + index; < 0 minus the subtree's slot count
};

/// Triangles per delivery at most.
constexpr int kDetailBatchSize = 32;
/// Polygons with more triangles than this get a tree.
constexpr int kDetailTreeMinTriangles = 6;

class DetailIndex;

/// Receives the triangles a query finds, up to kDetailBatchSize absolute triangle indices of one
/// polygon at a time.
class TriangleBatchCallback
{
public:
    virtual ~TriangleBatchCallback() = default;
    virtual void ProcessTriangles(const DetailIndex& index, const DetailPolygonRecord& record,
        const int32_t* triangles, int count) = 0;
};

class DetailIndex
{
public:
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    dynamic_array<TileDetailTriangle> triangles{kMemTempAlloc};
    dynamic_array<DetailPolygonRecord> records{kMemTempAlloc};
    dynamic_array<DetailTreeNode> nodes{kMemTempAlloc};

    /// Fills the index from a validated tile (its header and the arrays ValidateTileBlob found),
    /// every position minus `centre`.
    void Build(const TileHeader& header, const TileArrays& tile, const Vector3f& centre);
    /// Hands `callback` the record's triangles whose tree boxes overlap the box in x and z (touching
    /// counts; y is ignored): all of them when it has no tree. No call when none is found.
    void Query(const DetailPolygonRecord& record, const Vector3f& boxMin, const Vector3f& boxMax,
        TriangleBatchCallback& callback) const;
    /// The position of vertex `vertex` of a triangle of `record`.
    const Vector3f& TriangleVertex(const DetailPolygonRecord& record, int32_t triangle, int vertex) const
    {
        return positions[size_t(record.vertexBase + triangles[size_t(triangle)].vertices[vertex])];
    }
};

#pragma once
// The adapter to the navigation peer the differential tests compare against: it repacks a tile
// blob of this system into the peer's tile (through the peer's own builder, from the polygon mesh
// the blob was written from) and answers the peer's queries in this system's terms. Only this
// adapter includes the peer's headers; the peer's names stay behind it.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Math/Vector3.h"

/// One polygon of one tile as (tileX, tileY, polygon), the common key of both systems' references.
struct PeerPolygonKey
{
    int32_t tileX = 0;
    int32_t tileY = 0;
    int32_t polygon = -1;
    bool operator==(const PeerPolygonKey& other) const
    {
        return tileX == other.tileX && tileY == other.tileY && polygon == other.polygon;
    }
};

/// What the peer's tile holds, in this system's layout, to compare with the blob it came from.
struct PeerTileContents
{
    std::vector<float> vertices;
    std::vector<uint16_t> polygonVertices; // 6 per polygon
    std::vector<uint16_t> polygonEdges;    // 6 per polygon, this system's edge link values
    std::vector<uint8_t> polygonVertexCounts;
    std::vector<uint8_t> polygonAreas;
    std::vector<uint32_t> detailRecords; // per polygon: first extra vertex, extra count, first triangle, count
    std::vector<float> detailVertices;
    std::vector<uint16_t> detailTriangles; // 4 per triangle
};

/// A link of the peer's mesh: from polygon `from` through its edge `edge` to polygon `to`.
struct PeerLink
{
    PeerPolygonKey from;
    PeerPolygonKey to;
    int edge = 0;
};

class PeerNavMesh
{
public:
    /// A peer mesh of square tiles of `tileEdge` world units, its grid from the origin.
    PeerNavMesh(float tileEdge, int maxTiles, int maxPolygons);
    ~PeerNavMesh();
    PeerNavMesh(const PeerNavMesh&) = delete;
    PeerNavMesh& operator=(const PeerNavMesh&) = delete;

    /// Repacks and adds one blob; false when the peer refuses it. The blob's cells are recovered
    /// from its vertices with the given cell size and height.
    bool AddTile(const uint8_t* blob, size_t size, float cellSize, float cellHeight, float agentClimb);
    /// Adds a tile the peer's builder already made (RepackTileForPeer); the mesh writes its links
    /// into the bytes, which must outlive the mesh.
    bool AddRepackedTile(std::vector<unsigned char>& data);
    /// The peer's copy of the tile at (x, y).
    bool ReadTile(int32_t tileX, int32_t tileY, PeerTileContents& out) const;
    /// The nearest polygon and point; polygon -1 when none.
    PeerPolygonKey NearestPoly(const Vector3f& center, const Vector3f& halfExtents, Vector3f& outPoint) const;
    /// Every link between ground polygons.
    std::vector<PeerLink> Links() const;
    /// The polygons overlapping the box, as keys.
    int QueryPolygons(const Vector3f& center, const Vector3f& halfExtents, PeerPolygonKey* out, int maxCount) const;
    /// The corners of the peer's straight path between the polygons nearest the two points (half
    /// extents 2, 4, 2); empty when it finds none.
    std::vector<Vector3f> StraightPath(const Vector3f& start, const Vector3f& end) const;

    // The peer's path and surface queries, on references it hands out (0: none); counts are -1
    // when the peer reports failure. No allocation: the benchmarks time them.
    /// A query of maxNodes search nodes in place of the default 2048.
    void InitQuery(int maxNodes);
    /// The traversal cost of an area in the peer's filter (every area costs 1 at first).
    void SetAreaCost(int area, float cost);
    uint64_t RefOf(const PeerPolygonKey& key) const;
    PeerPolygonKey KeyOfRef(uint64_t ref) const;
    int FindPath(uint64_t startRef, uint64_t endRef, const Vector3f& start, const Vector3f& end, uint64_t* outPath,
        int maxPath) const;
    /// Points of the straight path (start and end included).
    int FindStraightPath(const Vector3f& start, const Vector3f& end, const uint64_t* path, int pathCount,
        Vector3f* outPoints, int maxPoints) const;
    /// t (the largest float when the end was reached), the hit normal and the polygons crossed.
    int Raycast(uint64_t startRef, const Vector3f& start, const Vector3f& end, float& outT, Vector3f& outNormal,
        uint64_t* outPath, int maxPath) const;
    int MoveAlongSurface(uint64_t startRef, const Vector3f& start, const Vector3f& end, Vector3f& outResult,
        uint64_t* outVisited, int maxVisited) const;
    /// Search nodes the last path query used.
    int LastNodeCount() const;
    bool DistanceToWall(uint64_t startRef, const Vector3f& center, float maxRadius, float& outDistance,
        Vector3f& outPoint, Vector3f& outNormal) const;

    struct State;

private:
    std::unique_ptr<State> m_State;
};

/// The peer's tile bytes for one blob (see PeerNavMesh::AddTile); false when the peer refuses it.
bool RepackTileForPeer(const uint8_t* blob, size_t size, float cellSize, float cellHeight, float agentClimb,
    std::vector<unsigned char>& out);

/// What the blob's polygons hold, read the same way as PeerTileContents (for the round trip).
PeerTileContents ReadBlobContents(const uint8_t* blob, size_t size);

/*
 * Turns validated tile blobs into Detour tiles and runs Detour queries on them, so that both can
 * be compared in the same terms. A blob is checked, expanded back into polygon mesh arrays, given
 * to Detour's tile builder and added to the mesh; polygons then come back as tile coordinates plus
 * index, or as widened references. One mesh, one query object and one filter serve all calls on an
 * instance, so an area cost or node limit set once stays in force for later searches. The
 * reference-based queries also share a per-thread scratch buffer, whose contents last only until
 * the next such call.
 */
#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"

#include <cmath>
#include <cstring>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourNode.h>

#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

struct PeerNavMesh::State
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
};

namespace
{
TileHeader PeerBlobHeader(const uint8_t* blob)
{
    // Copying the bytes avoids reading a header through a pointer that may not be aligned for it.
    // The caller must already know that the blob holds at least a whole header.
    TileHeader header;
    std::memcpy(&header, blob, sizeof(header));
    return header;
}

// This system's edge link back to the polygon mesh's neighbour code.
uint16_t PeerNeighbourCode(uint16_t link)
{
    // This inverts the mapping in Detour's builder, so the edge values read back from the finished
    // tile equal the ones that went in. The builder stores 0x800F as 0, a plain wall, and stores
    // an inner neighbour n as n + 1. Link 5 is therefore passed as 4 and comes back as 5.
    if (link == 0)
        return 0x800F;
    if ((link & kNavEdgeOnBorder) == 0)
        return uint16_t(link - 1);
    // For a border edge the low byte holds a side number that Detour counts in steps of two, while
    // the builder's input numbers the sides 0 to 3. Sides 4, 2 and 0 become codes 0, 1 and 2, and
    // the remaining side becomes 3.
    switch (link & 0xFF)
    {
    case 4: return 0x8000;
    case 2: return 0x8001;
    case 0: return 0x8002;
    default: return 0x8003;
    }
}

PeerPolygonKey KeyOf(const dtNavMesh& mesh, dtPolyRef ref)
{
    PeerPolygonKey key;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    // Reference 0 and references that no longer resolve both give the default key, whose polygon
    // is -1, so callers need no separate status.
    if (ref == 0 || dtStatusFailed(mesh.getTileAndPolyByRef(ref, &tile, &poly)))
        return key;
    key.tileX = tile->header->x;
    key.tileY = tile->header->y;
    // Polygons lie in one array per tile, so the pointer difference is the index within that tile.
    key.polygon = int32_t(poly - tile->polys);
    return key;
}
} // namespace

// Produces the blob side of the comparison with ReadTile, in the same element order. A blob that
// fails validation gives empty contents and no error.
PeerTileContents ReadBlobContents(const uint8_t* blob, size_t size)
{
    PeerTileContents out;
    TileArrays arrays;
    if (NavFailed(ValidateTileBlob(blob, size, &arrays)))
        return out;
    const TileHeader header = PeerBlobHeader(blob);
    out.vertices.assign(arrays.vertices, arrays.vertices + size_t(header.vertexCount) * 3);
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        const TilePolygon& polygon = arrays.polygons[p];
        for (int s = 0; s < kNavMaxPolyVertices; ++s)
        {
            out.polygonVertices.push_back(polygon.vertexIndices[s]);
            out.polygonEdges.push_back(polygon.edgeLinks[s]);
        }
        out.polygonVertexCounts.push_back(polygon.vertexCount);
        out.polygonAreas.push_back(polygon.area);
        const TileDetailRecord& record = arrays.detailRecords[p];
        out.detailRecords.insert(out.detailRecords.end(),
            {record.firstDetailVertex, record.extraVertexCount, record.firstTriangle, record.triangleCount});
    }
    if (header.detailVertexCount > 0)
        out.detailVertices.assign(arrays.detailVertices, arrays.detailVertices + size_t(header.detailVertexCount) * 3);
    for (int32_t t = 0; t < header.detailTriangleCount; ++t)
    {
        const TileDetailTriangle& triangle = arrays.detailTriangles[t];
        out.detailTriangles.insert(out.detailTriangles.end(),
            {triangle.vertices[0], triangle.vertices[1], triangle.vertices[2], triangle.edgeFlags});
    }
    return out;
}

PeerNavMesh::PeerNavMesh(float tileEdge, int maxTiles, int maxPolygons) : m_State(new State)
{
    // Zeroing the parameters puts the grid origin at (0, 0, 0). Detour divides the bits of its
    // references between tiles and polygons according to the two limits set below.
    dtNavMeshParams params = {};
    params.tileWidth = tileEdge;
    params.tileHeight = tileEdge;
    params.maxTiles = maxTiles;
    params.maxPolys = maxPolygons;
    m_State->mesh = dtAllocNavMesh();
    m_State->mesh->init(&params);
    m_State->query = dtAllocNavMeshQuery();
    m_State->query->init(m_State->mesh, 2048);
}

PeerNavMesh::~PeerNavMesh()
{
    // The query holds a pointer to the mesh, so it is released first. Freeing the mesh also frees
    // the tile buffers that were added with DT_TILE_FREE_DATA.
    dtFreeNavMeshQuery(m_State->query);
    dtFreeNavMesh(m_State->mesh);
}

bool PeerNavMesh::AddTile(const uint8_t* blob, size_t size, float cellSize, float cellHeight, float agentClimb)
{
    // A tile without polygons counts as added although nothing enters the mesh, and ReadTile will
    // then return false for it. RepackTileForPeer refuses such a blob, so this case has to be
    // settled first. The size test keeps the header copy within the blob.
    if (size >= sizeof(TileHeader) && PeerBlobHeader(blob).polygonCount == 0)
        return true;
    std::vector<unsigned char> bytes;
    if (!RepackTileForPeer(blob, size, cellSize, cellHeight, agentClimb, bytes))
        return false;
    // The buffer must come from dtAlloc because DT_TILE_FREE_DATA makes the mesh release it with
    // dtFree. Ownership passes only when addTile succeeds, so the failure branch frees the buffer
    // itself.
    unsigned char* data = static_cast<unsigned char*>(dtAlloc(int(bytes.size()), DT_ALLOC_PERM));
    std::memcpy(data, bytes.data(), bytes.size());
    if (dtStatusFailed(m_State->mesh->addTile(data, int(bytes.size()), DT_TILE_FREE_DATA, 0, nullptr)))
    {
        dtFree(data);
        return false;
    }
    return true;
}

bool PeerNavMesh::AddRepackedTile(std::vector<unsigned char>& data)
{
    // Flag 0 leaves ownership with the caller's vector. The mesh keeps pointers into these bytes,
    // so the vector must not be resized or reassigned while the tile is in use.
    return !dtStatusFailed(m_State->mesh->addTile(data.data(), int(data.size()), 0, 0, nullptr));
}

// Rebuilds the builder's input arrays from the blob, then lets Detour lay out the tile. `out` is
// written only on success.
bool RepackTileForPeer(const uint8_t* blob, size_t size, float cellSize, float cellHeight, float agentClimb,
    std::vector<unsigned char>& out)
{
    TileArrays arrays;
    if (NavFailed(ValidateTileBlob(blob, size, &arrays)))
        return false;
    const TileHeader header = PeerBlobHeader(blob);
    if (header.polygonCount == 0)
        return false;
    std::vector<unsigned short> cells;
    for (int32_t v = 0; v < header.vertexCount; ++v)
    {
        const float* p = arrays.vertices + size_t(v) * 3;
        // The builder wants whole cell coordinates relative to the tile's minimum corner. With a
        // cell size of 0.25 and a minimum x of 10, a vertex at 12.5 becomes cell 10. Rounding is
        // needed because the division may land just under the whole number, and truncation would
        // then shift the vertex by a cell.
        cells.push_back((unsigned short)std::lround((p[0] - header.boundsMin[0]) / cellSize));
        cells.push_back((unsigned short)std::lround((p[1] - header.boundsMin[1]) / cellHeight));
        cells.push_back((unsigned short)std::lround((p[2] - header.boundsMin[2]) / cellSize));
    }
    std::vector<unsigned short> polys;
    std::vector<unsigned short> flags;
    std::vector<unsigned char> areas;
    std::vector<unsigned int> detailMeshes;
    std::vector<float> detailVerts;
    std::vector<unsigned char> detailTris;
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        const TilePolygon& polygon = arrays.polygons[p];
        // Each polygon takes two runs of kNavMaxPolyVertices values, first vertex indices and then
        // neighbour codes. The builder takes 0xFFFF as the end of the outline, so the padding of
        // the second run is not read.
        for (int s = 0; s < kNavMaxPolyVertices; ++s)
            polys.push_back(s < polygon.vertexCount ? polygon.vertexIndices[s] : 0xFFFF);
        for (int s = 0; s < kNavMaxPolyVertices; ++s)
            polys.push_back(s < polygon.vertexCount ? PeerNeighbourCode(polygon.edgeLinks[s]) : 0);
        flags.push_back((unsigned short)polygon.flags);
        areas.push_back(polygon.area);
        const TileDetailRecord& record = arrays.detailRecords[p];
        // Each detail record holds vertex base, vertex count, triangle base and triangle count.
        // The bases are taken before this polygon's data is appended. If the first polygon has 4
        // corners, 1 extra vertex and 4 triangles, the second starts at vertex 5 and triangle 4.
        detailMeshes.push_back((unsigned int)(detailVerts.size() / 3));
        detailMeshes.push_back(polygon.vertexCount + record.extraVertexCount);
        detailMeshes.push_back((unsigned int)(detailTris.size() / 4));
        detailMeshes.push_back(record.triangleCount);
        // Corners must come before the extra vertices. Detour's builder skips as many detail
        // vertices as the polygon has corners and stores only the rest, so the stored counts match
        // the blob's extra vertex counts again.
        for (int s = 0; s < polygon.vertexCount; ++s)
            detailVerts.insert(detailVerts.end(), arrays.vertices + size_t(polygon.vertexIndices[s]) * 3,
                arrays.vertices + size_t(polygon.vertexIndices[s]) * 3 + 3);
        for (uint32_t k = 0; k < record.extraVertexCount; ++k)
            detailVerts.insert(detailVerts.end(), arrays.detailVertices + (size_t(record.firstDetailVertex) + k) * 3,
                arrays.detailVertices + (size_t(record.firstDetailVertex) + k) * 3 + 3);
        for (uint32_t t = 0; t < record.triangleCount; ++t)
        {
            const TileDetailTriangle& triangle = arrays.detailTriangles[record.firstTriangle + t];
            // These indices are local to the polygon: values below its corner count name corners
            // and higher ones name extra vertices. They can be copied unchanged because the
            // vertices above were appended in that order.
            detailTris.push_back((unsigned char)triangle.vertices[0]);
            detailTris.push_back((unsigned char)triangle.vertices[1]);
            detailTris.push_back((unsigned char)triangle.vertices[2]);
            detailTris.push_back((unsigned char)triangle.edgeFlags);
        }
    }
    // Fields left at zero mean no off-mesh connections and tile layer 0, the layer that ReadTile
    // and RefOf look up.
    dtNavMeshCreateParams params = {};
    params.verts = cells.data();
    params.vertCount = header.vertexCount;
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = header.polygonCount;
    params.nvp = kNavMaxPolyVertices;
    params.detailMeshes = detailMeshes.data();
    params.detailVerts = detailVerts.data();
    params.detailVertsCount = int(detailVerts.size() / 3);
    params.detailTris = detailTris.data();
    params.detailTriCount = int(detailTris.size() / 4);
    params.tileX = header.tileX;
    params.tileY = header.tileY;
    std::memcpy(params.bmin, header.boundsMin, sizeof(params.bmin));
    std::memcpy(params.bmax, header.boundsMax, sizeof(params.bmax));
    // Height and radius are fixed values that do not come from the blob. The climb comes from the
    // caller because Detour uses it to decide which border edges of neighbouring tiles are close
    // enough in height to link.
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    params.walkableClimb = agentClimb;
    params.cs = cellSize;
    params.ch = cellHeight;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize))
        return false;
    // The builder's result belongs to Detour's allocator, so it is copied into the vector and
    // released here.
    out.assign(data, data + dataSize);
    dtFree(data);
    return true;
}

bool PeerNavMesh::ReadTile(int32_t tileX, int32_t tileY, PeerTileContents& out) const
{
    const dtMeshTile* tile = m_State->mesh->getTileAt(tileX, tileY, 0);
    if (tile == nullptr || tile->header == nullptr)
        return false;
    const dtMeshHeader& header = *tile->header;
    // `out` is replaced only once the tile is found; on false it keeps its earlier contents.
    out = PeerTileContents();
    out.vertices.assign(tile->verts, tile->verts + size_t(header.vertCount) * 3);
    for (int p = 0; p < header.polyCount; ++p)
    {
        const dtPoly& poly = tile->polys[p];
        for (int s = 0; s < kNavMaxPolyVertices; ++s)
        {
            // Slots past the polygon's vertex count are reported as 0. ReadBlobContents copies
            // those slots as stored, so the two sides agree there only if the blob keeps them at
            // zero.
            out.polygonVertices.push_back(s < poly.vertCount ? poly.verts[s] : 0);
            out.polygonEdges.push_back(s < poly.vertCount ? poly.neis[s] : 0);
        }
        out.polygonVertexCounts.push_back(poly.vertCount);
        out.polygonAreas.push_back(poly.getArea());
        const dtPolyDetail& detail = tile->detailMeshes[p];
        out.detailRecords.insert(out.detailRecords.end(), {detail.vertBase, detail.vertCount, detail.triBase, detail.triCount});
    }
    out.detailVertices.assign(tile->detailVerts, tile->detailVerts + size_t(header.detailVertCount) * 3);
    for (int t = 0; t < header.detailTriCount; ++t)
    {
        const unsigned char* triangle = tile->detailTris + size_t(t) * 4;
        out.detailTriangles.insert(out.detailTriangles.end(), {triangle[0], triangle[1], triangle[2], triangle[3]});
    }
    return true;
}

PeerPolygonKey PeerNavMesh::NearestPoly(const Vector3f& center, const Vector3f& halfExtents, Vector3f& outPoint) const
{
    const float c[3] = {center.x, center.y, center.z};
    const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    // Detour leaves the point alone when no polygon is found, so the initial zeros make outPoint
    // the origin in that case.
    float point[3] = {0, 0, 0};
    dtPolyRef ref = 0;
    m_State->query->findNearestPoly(c, h, &m_State->filter, &ref, point);
    outPoint = Vector3f(point[0], point[1], point[2]);
    return KeyOf(*m_State->mesh, ref);
}

std::vector<PeerLink> PeerNavMesh::Links() const
{
    std::vector<PeerLink> links;
    const dtNavMesh& mesh = *m_State->mesh;
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
    {
        const dtMeshTile* tile = mesh.getTile(i);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            // Links form a chain of indices into the tile's own link array, ended by DT_NULL_LINK.
            // They are directed, so a crossing from the other side is listed separately under that
            // polygon.
            for (unsigned int l = tile->polys[p].firstLink; l != DT_NULL_LINK; l = tile->links[l].next)
            {
                PeerLink link;
                link.from = PeerPolygonKey{tile->header->x, tile->header->y, p};
                link.to = KeyOf(mesh, tile->links[l].ref);
                link.edge = tile->links[l].edge;
                links.push_back(link);
            }
        }
    }
    return links;
}

int PeerNavMesh::QueryPolygons(const Vector3f& center, const Vector3f& halfExtents, PeerPolygonKey* out, int maxCount) const
{
    const float c[3] = {center.x, center.y, center.z};
    const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    std::vector<dtPolyRef> refs(static_cast<size_t>(maxCount));
    int count = 0;
    m_State->query->queryPolygons(c, h, &m_State->filter, refs.data(), &count, maxCount);
    for (int i = 0; i < count; ++i)
        out[i] = KeyOf(*m_State->mesh, refs[size_t(i)]);
    return count;
}

std::vector<Vector3f> PeerNavMesh::StraightPath(const Vector3f& start, const Vector3f& end) const
{
    const float half[3] = {2, 4, 2};
    const float from[3] = {start.x, start.y, start.z};
    const float to[3] = {end.x, end.y, end.z};
    float fromPoint[3], toPoint[3];
    dtPolyRef fromRef = 0, toRef = 0;
    m_State->query->findNearestPoly(from, half, &m_State->filter, &fromRef, fromPoint);
    m_State->query->findNearestPoly(to, half, &m_State->filter, &toRef, toPoint);
    std::vector<Vector3f> corners;
    // The snapped points are set only when a polygon was found, so this test must come before they
    // are read.
    if (fromRef == 0 || toRef == 0)
        return corners;
    dtPolyRef corridor[256];
    int corridorCount = 0;
    // Only outright failure returns here. A partial path, or one cut at 256 polygons, still counts
    // as success, so the corners may stop short of the requested end. The corner list is likewise
    // limited to 64.
    if (dtStatusFailed(m_State->query->findPath(fromRef, toRef, fromPoint, toPoint, &m_State->filter, corridor,
            &corridorCount, 256)))
        return corners;
    float points[3 * 64];
    int pointCount = 0;
    if (dtStatusFailed(m_State->query->findStraightPath(fromPoint, toPoint, corridor, corridorCount, points, nullptr,
            nullptr, &pointCount, 64)))
        return corners;
    for (int i = 0; i < pointCount; ++i)
        corners.push_back(Vector3f(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
    return corners;
}

void PeerNavMesh::InitQuery(int maxNodes)
{
    // Initialising again empties the node pool, so LastNodeCount reads 0 until the next search.
    m_State->query->init(m_State->mesh, maxNodes);
}

void PeerNavMesh::SetAreaCost(int area, float cost)
{
    m_State->filter.setAreaCost(area, cost);
}

uint64_t PeerNavMesh::RefOf(const PeerPolygonKey& key) const
{
    const dtMeshTile* tile = m_State->mesh->getTileAt(key.tileX, key.tileY, 0);
    if (tile == nullptr || key.polygon < 0 || key.polygon >= tile->header->polyCount)
        return 0;
    // The base carries the tile's index and its generation; the polygon index fills the low bits,
    // which are zero in the base. The range check above keeps it from spilling into the tile bits.
    return uint64_t(m_State->mesh->getPolyRefBase(tile) | dtPolyRef(key.polygon));
}

PeerPolygonKey PeerNavMesh::KeyOfRef(uint64_t ref) const
{
    return KeyOf(*m_State->mesh, dtPolyRef(ref));
}

namespace
{
// The peer's references are narrower than ours; the adapters copy through a fixed buffer.
constexpr int kPeerRefBuffer = 4096;
// One buffer per thread keeps the queries free of allocation and lets threads with separate meshes
// run side by side.
thread_local dtPolyRef t_PeerRefs[kPeerRefBuffer];

int CopyPeerRefs(const dtPolyRef* refs, int count, uint64_t* out, int maxOut)
{
    const int n = count < maxOut ? count : maxOut;
    for (int i = 0; i < n; ++i)
        out[i] = uint64_t(refs[i]);
    return n;
}
} // namespace

int PeerNavMesh::FindPath(uint64_t startRef, uint64_t endRef, const Vector3f& start, const Vector3f& end,
    uint64_t* outPath, int maxPath) const
{
    int count = 0;
    const int room = maxPath < kPeerRefBuffer ? maxPath : kPeerRefBuffer;
    // Passing the address of x relies on Vector3f storing x, y and z as consecutive floats. A path
    // that does not reach the end is still a success and returns its polygon count, not -1.
    if (dtStatusFailed(m_State->query->findPath(dtPolyRef(startRef), dtPolyRef(endRef), &start.x, &end.x,
            &m_State->filter, t_PeerRefs, &count, room)))
        return -1;
    return CopyPeerRefs(t_PeerRefs, count, outPath, maxPath);
}

int PeerNavMesh::FindStraightPath(const Vector3f& start, const Vector3f& end, const uint64_t* path, int pathCount,
    Vector3f* outPoints, int maxPoints) const
{
    // References beyond the buffer size are dropped, so a longer corridor is followed only through
    // its first 4096 polygons.
    const int n = pathCount < kPeerRefBuffer ? pathCount : kPeerRefBuffer;
    for (int i = 0; i < n; ++i)
        t_PeerRefs[i] = dtPolyRef(path[i]);
    int count = 0;
    // Detour writes packed triples straight into outPoints, which needs Vector3f to be exactly
    // three floats and the array to have at least one element. Running out of room is not a
    // failure; the points that fit are returned.
    if (dtStatusFailed(m_State->query->findStraightPath(&start.x, &end.x, t_PeerRefs, n, &outPoints[0].x, nullptr,
            nullptr, &count, maxPoints)))
        return -1;
    return count;
}

int PeerNavMesh::Raycast(uint64_t startRef, const Vector3f& start, const Vector3f& end, float& outT, Vector3f& outNormal,
    uint64_t* outPath, int maxPath) const
{
    int count = 0;
    const int room = maxPath < kPeerRefBuffer ? maxPath : kPeerRefBuffer;
    if (dtStatusFailed(m_State->query->raycast(dtPolyRef(startRef), &start.x, &end.x, &m_State->filter, &outT,
            &outNormal.x, t_PeerRefs, &count, room)))
        return -1;
    return CopyPeerRefs(t_PeerRefs, count, outPath, maxPath);
}

int PeerNavMesh::MoveAlongSurface(uint64_t startRef, const Vector3f& start, const Vector3f& end, Vector3f& outResult,
    uint64_t* outVisited, int maxVisited) const
{
    int count = 0;
    const int room = maxVisited < kPeerRefBuffer ? maxVisited : kPeerRefBuffer;
    // Detour slides the position across polygons in the horizontal plane, so the height of the
    // result is not projected onto the surface.
    if (dtStatusFailed(m_State->query->moveAlongSurface(dtPolyRef(startRef), &start.x, &end.x, &m_State->filter,
            &outResult.x, t_PeerRefs, &count, room)))
        return -1;
    return CopyPeerRefs(t_PeerRefs, count, outVisited, maxVisited);
}

int PeerNavMesh::LastNodeCount() const
{
    // The count belongs to the last search that filled the main node pool, which includes
    // DistanceToWall but not MoveAlongSurface. A path within a single polygon returns before the
    // pool is cleared and leaves the previous count.
    return m_State->query->getNodePool()->getNodeCount();
}

bool PeerNavMesh::DistanceToWall(uint64_t startRef, const Vector3f& center, float maxRadius, float& outDistance,
    Vector3f& outPoint, Vector3f& outNormal) const
{
    // If there is no wall within maxRadius the call still succeeds, with the distance equal to
    // maxRadius.
    return !dtStatusFailed(m_State->query->findDistanceToWall(dtPolyRef(startRef), &center.x, maxRadius,
        &m_State->filter, &outDistance, &outPoint.x, &outNormal.x));
}

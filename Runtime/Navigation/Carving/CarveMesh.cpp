/*
 * Stores and edits the polygons that carving works on, keeping the polygon and source arrays in
 * step. Init must come before filling, then tile vertices and tile polygons go in, and cut pieces
 * follow through the welding calls, which search the grid built over the same vertex array.
 * Failures are gathered in limitExceeded, which stays set until the next Init, so a caller can
 * check it once at the end.
 */
#include "Runtime/Navigation/Carving/CarveMesh.h"

#include <cstring>

#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

CarveMesh::CarveMesh() : polygons(kMemTempAlloc), vertices(kMemTempAlloc), sourcePolygons(kMemTempAlloc)
{
    weldGrid.Init(0.0f, &vertices);
}

void CarveMesh::Init(float weldTolerance)
{
    polygons.clear();
    vertices.clear();
    sourcePolygons.clear();
    weldGrid.Init(weldTolerance, &vertices);
    tolerance = weldTolerance;
    limitExceeded = false;
}

void CarveMesh::Reserve(int vertexCapacity, int polygonCapacity)
{
    if (vertexCapacity > 0)
    {
        vertices.reserve(size_t(vertexCapacity));
        weldGrid.next.reserve(size_t(vertexCapacity));
    }
    if (polygonCapacity > 0)
    {
        polygons.reserve(size_t(polygonCapacity));
        sourcePolygons.reserve(size_t(polygonCapacity));
    }
}

int CarveMesh::AddVertex(const Vector3f& position)
{
    const int index = weldGrid.Add(position);
    if (index < 0)
        limitExceeded = true;
    return index;
}

void CarveMesh::AddTilePolygon(const TilePolygon& tilePolygon, int sourceIndex)
{
    // With 65535 polygons the highest index is 65534, so index + 1 still fits 16 bits and no index
    // equals 0xFFFF. Nothing is returned on failure; the flag is the only sign.
    if (polygons.size() >= size_t(kCarveMaxPolygons))
    {
        limitExceeded = true;
        return;
    }
    CarvePolygon polygon = {};
    const int count = tilePolygon.vertexCount <= 6 ? tilePolygon.vertexCount : 6;
    // Indices are copied as they are, so the tile's vertices must have been added in tile order,
    // without welding, for them to point at the right positions.
    for (int k = 0; k < count; ++k)
        polygon.vertices[k] = tilePolygon.vertexIndices[k];
    polygon.vertexCount = uint8_t(count);
    if (!polygons.push_back(polygon) || !sourcePolygons.push_back(sourceIndex))
        limitExceeded = true;
}

int CarveMesh::FindOrAddVertex(const Vector3f& position)
{
    const int index = weldGrid.FindOrAdd(position);
    if (index < 0)
        limitExceeded = true;
    return index;
}

bool CarveMesh::MakeWeldedPolygon(const Vector3f* points, int count, uint8_t carved, CarvePolygon& outPolygon)
{
    outPolygon = {};
    if (count < 0 || count > 6)
    {
        limitExceeded = true;
        return false;
    }
    for (int k = 0; k < count; ++k)
    {
        // Two points close together can weld to one index, leaving a repeated vertex that
        // RemoveRepeatedVertices takes out later. Vertices added before a failure stay in the
        // mesh.
        const int index = FindOrAddVertex(points[k]);
        if (index < 0)
            return false;
        outPolygon.vertices[k] = uint16_t(index);
    }
    outPolygon.vertexCount = uint8_t(count);
    outPolygon.carved = carved;
    return true;
}

bool CarveMesh::AddWeldedPolygon(const Vector3f* points, int count, int sourceIndex, uint8_t carved)
{
    // Testing the limit first avoids adding vertices for a polygon that could not be stored.
    if (polygons.size() >= size_t(kCarveMaxPolygons))
    {
        limitExceeded = true;
        return false;
    }
    CarvePolygon polygon;
    if (!MakeWeldedPolygon(points, count, carved, polygon))
        return false;
    if (!polygons.push_back(polygon) || !sourcePolygons.push_back(sourceIndex))
    {
        limitExceeded = true;
        return false;
    }
    return true;
}

void CarveMesh::RemovePolygon(int index)
{
    // The mesh must hold at least one polygon, as the subtraction would wrap on an empty array. A
    // caller looping over indices has to visit this slot again, because it now holds a different
    // polygon.
    const size_t last = polygons.size() - 1;
    if (size_t(index) != last)
    {
        polygons[size_t(index)] = polygons[last];
        sourcePolygons[size_t(index)] = sourcePolygons[last];
    }
    polygons.pop_back();
    sourcePolygons.pop_back();
}

void CarveMesh::ReplaceVertex(int from, int to)
{
    for (CarvePolygon& polygon : polygons)
    {
        for (int k = 0; k < polygon.vertexCount; ++k)
        {
            // The position of the replaced vertex stays in the vertex array, unused, until
            // CompactVertices drops it.
            if (polygon.vertices[k] == from)
                polygon.vertices[k] = uint16_t(to);
        }
    }
}

void CarveMesh::GatherPositions(const CarvePolygon& polygon, dynamic_array<Vector3f>& points) const
{
    points.resize_uninitialized(polygon.vertexCount);
    for (int k = 0; k < polygon.vertexCount; ++k)
        points[size_t(k)] = vertices[polygon.vertices[k]];
}

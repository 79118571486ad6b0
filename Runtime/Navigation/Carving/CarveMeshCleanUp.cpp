/*
 * Turns the loose pieces left by carving into a consistent mesh with neighbour links. Sliver
 * removal collapses short edges across the whole mesh, which can leave repeated vertices in other
 * polygons, so those are taken out next. The survivors then get compact vertex numbers, and
 * opposite uses of the same vertex pair become neighbour links. Removing a polygon moves the last
 * one into its slot, so the removal loops advance only when they keep a polygon.
 */
#include "Runtime/Navigation/Carving/CarveMeshCleanUp.h"

#include <algorithm>

#include "Runtime/Navigation/Carving/CarveMesh.h"

void RemovePolygonCollapsingEdges(CarveMesh& mesh, int index)
{
    const CarvePolygon& polygon = mesh.polygons[size_t(index)];
    int n = polygon.vertexCount;
    uint16_t slots[6];
    float lengths[6];
    // The slots are copied because ReplaceVertex rewrites this polygon along with the others.
    for (int k = 0; k < n; ++k)
        slots[k] = polygon.vertices[k];
    for (int k = 0; k < n; ++k)
        lengths[k] = SqrMagnitude(mesh.vertices[slots[(k + 1) % n]] - mesh.vertices[slots[k]]);
    const float limit = mesh.tolerance * mesh.tolerance;
    // Stopping at two vertices leaves one edge for the neighbours to share. In a triangle {4, 9,
    // 7} whose shortest edge is 9 to 7 and within tolerance, 9 becomes 7 everywhere and 4 to 7
    // remains.
    while (n > 2)
    {
        int k = 0;
        for (int e = 1; e < n; ++e)
        {
            if (lengths[e] < lengths[k])
                k = e;
        }
        if (lengths[k] > limit)
            break;
        const uint16_t c = slots[k];
        const uint16_t d = slots[(k + 1) % n];
        if (c != d)
            mesh.ReplaceVertex(c, d);
        // Slot k leaves together with its edge. The edge before it now ends at d but keeps the
        // length measured at the start. When k is the last slot nothing shifts and the smaller n
        // drops it.
        for (int e = k; e + 1 < n; ++e)
        {
            slots[e] = slots[e + 1];
            lengths[e] = lengths[e + 1];
        }
        --n;
    }
    mesh.RemovePolygon(index);
}

void RemoveSlivers(CarveMesh& mesh)
{
    const float scale = 0.01f * mesh.tolerance;
    for (size_t i = 0; i < mesh.polygons.size();)
    {
        const CarvePolygon& polygon = mesh.polygons[i];
        const int n = polygon.vertexCount;
        bool keep = false;
        if (n > 2)
        {
            const Vector3f base = mesh.vertices[polygon.vertices[0]];
            float s = 0.0f, e = 0.0f;
            for (int k = 2; k < n; ++k)
            {
                const Vector3f a = mesh.vertices[polygon.vertices[k - 1]] - base;
                const Vector3f b = mesh.vertices[polygon.vertices[k]] - base;
                // This sums twice the signed area of a fan around vertex 0, positive for clockwise
                // polygons; e becomes the largest squared distance from that vertex.
                s += a.z * b.x - a.x * b.z;
                e = std::max(e, std::max(SqrMagnitude(a), SqrMagnitude(b)));
            }
            // Equivalent to s > 0.01 * tolerance * reach, without a square root. With tolerance
            // 0.1 and reach 10, s must exceed 0.01: a triangle 10 long and 0.002 high gives 0.02
            // and stays, one 0.0005 high gives 0.005 and goes. The sign is tested separately
            // because squaring would hide it.
            keep = s > 0.0f && s * s > scale * scale * e;
        }
        if (keep)
            ++i;
        else
            RemovePolygonCollapsingEdges(mesh, int(i));
    }
}

void RemoveRepeatedVertices(CarveMesh& mesh)
{
    for (size_t i = 0; i < mesh.polygons.size();)
    {
        CarvePolygon& polygon = mesh.polygons[i];
        int n = polygon.vertexCount;
        for (int l = 0; l < n;)
        {
            const int m = (l + 1) % n;
            // l does not advance after a removal, so a run such as {5, 5, 5, 8} shrinks to {5, 8}.
            // The last slot is compared with the first: {3, 8, 9, 3} becomes {8, 9, 3}. Only
            // adjacent repeats are found.
            if (n > 1 && polygon.vertices[m] == polygon.vertices[l])
            {
                for (int s = m; s + 1 < n; ++s)
                    polygon.vertices[s] = polygon.vertices[s + 1];
                polygon.vertices[n - 1] = 0;
                --n;
            }
            else
            {
                ++l;
            }
        }
        polygon.vertexCount = uint8_t(n);
        if (n < 3)
            mesh.RemovePolygon(int(i));
        else
            ++i;
    }
}

void CompactVertices(CarveMesh& mesh)
{
    dynamic_array<int32_t> remap(kMemTempAlloc);
    remap.resize_initialized(mesh.vertices.size(), -1);
    dynamic_array<Vector3f> compacted(kMemTempAlloc);
    compacted.reserve(mesh.vertices.size());
    for (CarvePolygon& polygon : mesh.polygons)
    {
        for (int k = 0; k < polygon.vertexCount; ++k)
        {
            // -1 marks a vertex not yet placed. If the first polygon is {7, 2, 9}, it becomes {0,
            // 1, 2}, and later uses of 7 read 0 from here.
            int32_t& target = remap[polygon.vertices[k]];
            if (target < 0)
            {
                target = int32_t(compacted.size());
                compacted.push_back(mesh.vertices[polygon.vertices[k]]);
            }
            polygon.vertices[k] = uint16_t(target);
        }
    }
    mesh.vertices.swap(compacted);
}

// Edge chains are int32: a tile of many polygons holds more than 65535 edge records, which 16-bit
// chain links could not number.
void FindSharedEdges(const CarveMesh& mesh, dynamic_array<CarveSharedEdge>& edges)
{
    edges.clear();
    edges.reserve(6 * mesh.polygons.size());
    dynamic_array<int32_t> heads(kMemTempAlloc);
    dynamic_array<int32_t> links(kMemTempAlloc);
    heads.resize_initialized(mesh.vertices.size(), -1);
    links.reserve(6 * mesh.polygons.size());
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
    {
        const CarvePolygon& polygon = mesh.polygons[p];
        const int n = polygon.vertexCount;
        for (int i = n - 1, j = 0; j < n; i = j++)
        {
            const uint16_t vi = polygon.vertices[i], vj = polygon.vertices[j];
            // Only edges walked from the lower to the higher index are recorded, chained under the
            // lower one. An edge whose two ends are equal is passed over in both loops.
            if (vi < vj)
            {
                edges.push_back(CarveSharedEdge{vi, vj, uint16_t(p), 0xFFFF, uint16_t(i), 0xFFFF});
                links.push_back(heads[vi]);
                heads[vi] = int32_t(edges.size() - 1);
            }
        }
    }
    // A separate pass is needed because the descending side of an edge may belong to a polygon
    // that comes before the ascending one. A polygon walking 8 to 3 searches the chain of vertex 3
    // for the record {3, 8}.
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
    {
        const CarvePolygon& polygon = mesh.polygons[p];
        const int n = polygon.vertexCount;
        for (int i = n - 1, j = 0; j < n; i = j++)
        {
            const uint16_t vi = polygon.vertices[i], vj = polygon.vertices[j];
            if (vi <= vj)
                continue;
            for (int32_t r = heads[vj]; r >= 0; r = links[size_t(r)])
            {
                CarveSharedEdge& edge = edges[size_t(r)];
                if (edge.vertex0 == vj && edge.vertex1 == vi)
                {
                    edge.polygon1 = uint16_t(p);
                    edge.edge1 = uint16_t(i);
                    break;
                }
            }
        }
    }
}
void BuildAdjacency(CarveMesh& mesh)
{
    // All six slots are cleared, including those past vertexCount, since no old link survives the
    // renumbering of polygons.
    for (CarvePolygon& polygon : mesh.polygons)
    {
        for (uint16_t& neighbour : polygon.neighbours)
            neighbour = 0;
    }
    dynamic_array<CarveSharedEdge> edges(kMemTempAlloc);
    FindSharedEdges(mesh, edges);
    for (const CarveSharedEdge& edge : edges)
    {
        if (edge.edge1 == 0xFFFF)
            continue;
        // If polygons 4 and 9 share the edge, 4 stores 10 and 9 stores 5, each in the slot where
        // its own edge starts.
        mesh.polygons[edge.polygon0].neighbours[edge.edge0] = uint16_t(edge.polygon1 + 1);
        mesh.polygons[edge.polygon1].neighbours[edge.edge1] = uint16_t(edge.polygon0 + 1);
    }
}

// The order matters: removing repeats can drop polygons and so free vertices, and links can be
// made only once polygon indices and edge slots have stopped changing.
void CleanUp(CarveMesh& mesh)
{
    RemoveSlivers(mesh);
    RemoveRepeatedVertices(mesh);
    CompactVertices(mesh);
    BuildAdjacency(mesh);
}

#include "Runtime/Terrain/Heightmap/PatchIndexLists.h"

#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Core/TriangleStrips.h"

namespace
{
constexpr int32_t kPatchGridSide = 17;
constexpr int32_t kPatchListCount = 16;

struct PatchListEntry
{
    int32_t count;
    uint16_t* indices;
    bool built;
};

PatchListEntry* g_PatchListEntries = nullptr;

void CreatePatchIndexListCache(void*)
{
    g_PatchListEntries = static_cast<PatchListEntry*>(AllocateMemory(
        sizeof(PatchListEntry) * kPatchListCount, alignof(PatchListEntry), kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    for (int32_t i = 0; i < kPatchListCount; ++i)
        g_PatchListEntries[i] = {0, nullptr, false};
}

void DestroyPatchIndexListCache(void*)
{
    if (g_PatchListEntries == nullptr)
        return;
    for (int32_t i = 0; i < kPatchListCount; ++i)
        FreeMemory(g_PatchListEntries[i].indices, kMemVertexData);
    FreeMemory(g_PatchListEntries, kMemDefault);
    g_PatchListEntries = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PatchIndexListCacheRegistration(&CreatePatchIndexListCache,
    &DestroyPatchIndexListCache, 0);

struct PatchPoint
{
    int32_t x;
    int32_t z;
};

/// The triangles of one mask, written in the common winding: a full cell's triangles have a
/// negative signed area in (x, z), so any triangle of positive area is turned round.
class PatchTriangleWriter
{
public:
    explicit PatchTriangleWriter(uint32_t mask) : m_Mask(mask), m_Triangles(kMemVertexData)
    {
        // At most 512 triangles.
        m_Triangles.reserve(512 * 3);
    }

    void Triangle(PatchPoint a, PatchPoint b, PatchPoint c)
    {
        const int32_t area = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
        if (area > 0)
            std::swap(b, c);
        m_Triangles.push_back(Index(a));
        m_Triangles.push_back(Index(b));
        m_Triangles.push_back(Index(c));
    }
    void FullCell(int32_t x, int32_t z)
    {
        Triangle({x, z}, {x, z + 1}, {x + 1, z + 1});
        Triangle({x, z}, {x + 1, z + 1}, {x + 1, z});
    }
    bool IsStitched(int32_t side) const { return (m_Mask & (1u << side)) == 0; }
    /// Whether a vertex is an odd border vertex of a stitched side, which a stitched list never uses.
    bool IsSkipped(PatchPoint p) const
    {
        return (IsStitched(0) && p.x == 0 && (p.z & 1) != 0) || (IsStitched(1) && p.x == 16 && (p.z & 1) != 0) ||
            (IsStitched(2) && p.z == 16 && (p.x & 1) != 0) || (IsStitched(3) && p.z == 0 && (p.x & 1) != 0);
    }
    const dynamic_array<uint32_t>& Triangles() const { return m_Triangles; }

private:
    static uint32_t Index(PatchPoint p) { return uint32_t(kPatchGridSide * p.x + p.z); }

    uint32_t m_Mask;
    dynamic_array<uint32_t> m_Triangles;
};

/// Border vertex `p` of side `side`, and the vertex one cell inside it.
PatchPoint PatchBorderPoint(int32_t side, int32_t p, bool inner)
{
    const int32_t in = inner ? 1 : 0;
    switch (side)
    {
    case 0: return {in, p};
    case 1: return {16 - in, p};
    case 2: return {p, 16 - in};
    default: return {p, in};
    }
}

void WriteStitchedSide(PatchTriangleWriter& writer, int32_t side)
{
    for (int32_t j = 1; j <= 6; ++j)
    {
        const PatchPoint inner0 = PatchBorderPoint(side, 2 * j, true);
        const PatchPoint inner1 = PatchBorderPoint(side, 2 * j + 1, true);
        const PatchPoint inner2 = PatchBorderPoint(side, 2 * j + 2, true);
        const PatchPoint border0 = PatchBorderPoint(side, 2 * j, false);
        const PatchPoint border2 = PatchBorderPoint(side, 2 * j + 2, false);
        writer.Triangle(inner0, border0, inner1);
        writer.Triangle(border0, border2, inner1);
        writer.Triangle(border2, inner2, inner1);
    }
}

/// The fan around `centre`, the vertex diagonally inside a corner, over the corner cell and the
/// neighbour cell along each stitched side of the two, skipping odd border vertices.
void WriteCorner(PatchTriangleWriter& writer, PatchPoint centre, int32_t sideAlongZ, int32_t sideAlongX)
{
    // The ring of the centre's eight neighbours, counter-clockwise from +x.
    static constexpr PatchPoint kRing[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    const int32_t cornerX = centre.x == 1 ? -1 : 1;
    const int32_t cornerZ = centre.z == 1 ? -1 : 1;
    // Covered quadrants: the corner cell, the cell beside it along the side of constant x (its
    // neighbour in z) when that side is stitched, and the one along the side of constant z.
    bool covered[8] = {};
    auto cover = [&](int32_t qx, int32_t qz) {
        for (int32_t i = 0; i < 8; ++i)
        {
            const PatchPoint r = kRing[i];
            if ((r.x == qx || r.x == 0) && (r.z == qz || r.z == 0) && !(r.x == 0 && r.z == 0))
                covered[i] = true;
        }
    };
    cover(cornerX, cornerZ);
    if (writer.IsStitched(sideAlongZ))
        cover(cornerX, -cornerZ);
    if (writer.IsStitched(sideAlongX))
        cover(-cornerX, cornerZ);
    // The covered vertices form one arc of the ring: start where the previous one is uncovered.
    int32_t start = 0;
    while (!(covered[start] && !covered[(start + 7) % 8]))
        ++start;
    PatchPoint fan[8];
    int32_t fanCount = 0;
    for (int32_t k = 0; k < 8 && covered[(start + k) % 8]; ++k)
    {
        const PatchPoint r = kRing[(start + k) % 8];
        const PatchPoint p = {centre.x + r.x, centre.z + r.z};
        if (!writer.IsSkipped(p))
            fan[fanCount++] = p;
    }
    for (int32_t k = 0; k + 1 < fanCount; ++k)
        writer.Triangle(centre, fan[k], fan[k + 1]);
}

void BuildPatchIndexList(uint32_t mask, PatchListEntry& entry)
{
    PatchTriangleWriter writer(mask);
    for (int32_t side = 0; side < 4; ++side)
        if (writer.IsStitched(side))
            WriteStitchedSide(writer, side);
    struct Corner
    {
        int32_t sideAlongZ;
        int32_t sideAlongX;
        PatchPoint centre;
    };
    static constexpr Corner kCorners[4] = {{0, 2, {1, 15}}, {1, 2, {15, 15}}, {0, 3, {1, 1}}, {1, 3, {15, 1}}};
    for (const Corner& corner : kCorners)
        if (writer.IsStitched(corner.sideAlongZ) || writer.IsStitched(corner.sideAlongX))
            WriteCorner(writer, corner.centre, corner.sideAlongZ, corner.sideAlongX);
    const int32_t xBegin = writer.IsStitched(0) ? 1 : 0;
    const int32_t xEnd = writer.IsStitched(1) ? 14 : 15;
    const int32_t zBegin = writer.IsStitched(3) ? 1 : 0;
    const int32_t zEnd = writer.IsStitched(2) ? 14 : 15;
    for (int32_t z = zBegin; z <= zEnd; ++z)
        for (int32_t x = xBegin; x <= xEnd; ++x)
            writer.FullCell(x, z);

    // The stripifier may split the list; its strips are joined with degenerate triangles (each
    // strip starting at an even position, so that its winding holds) into the one strip a patch
    // draws.
    const dynamic_array<uint32_t>& triangles = writer.Triangles();
    dynamic_array<uint32_t> strips(kMemVertexData);
    entry.built = true;
    if (StripifyTriangleList(triangles.data(), triangles.size(), strips) == 0)
        return;
    dynamic_array<uint32_t> strip(kMemVertexData);
    for (size_t at = 0; at < strips.size();)
    {
        const size_t length = strips[at];
        const uint32_t* indices = strips.data() + at + 1;
        at += 1 + length;
        if (length == 0)
            continue;
        if (!strip.empty())
        {
            strip.push_back(strip.back());
            strip.push_back(indices[0]);
            if ((strip.size() & 1) != 0)
                strip.push_back(indices[0]);
        }
        for (size_t i = 0; i < length; ++i)
            strip.push_back(indices[i]);
    }
    entry.indices = static_cast<uint16_t*>(
        AllocateMemory(strip.size() * sizeof(uint16_t), alignof(uint16_t), kMemVertexData, kAllocateOptionNone, __FILE__, __LINE__));
    for (size_t i = 0; i < strip.size(); ++i)
        entry.indices[i] = uint16_t(strip[i]);
    entry.count = int32_t(strip.size());
}
} // namespace

PatchIndexList GetPatchIndexList(uint32_t edgeMask)
{
    if (g_PatchListEntries == nullptr)
        return {};
    PatchListEntry& entry = g_PatchListEntries[edgeMask & 15u];
    if (!entry.built)
        BuildPatchIndexList(edgeMask & 15u, entry);
    return {entry.count, entry.indices};
}

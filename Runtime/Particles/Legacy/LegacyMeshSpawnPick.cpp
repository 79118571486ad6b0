/*
 * Chooses spawn places from a mesh's index data, either by walking its vertices in turn or by
 * drawing a strip triangle and a point inside a triangle. No state is kept here: the cursor and
 * the generator belong to the caller.
 */
#include "Runtime/Particles/Legacy/LegacyMeshSpawnPick.h"

bool IsLegacySpawnMeshUsable(const uint16_t* indices, size_t indexCount, size_t vertexCount)
{
    if (indices == nullptr || indexCount < 3)
        return false;
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

uint32_t NextLegacySystematicVertex(int32_t& cursor, uint32_t vertexCount)
{
    const uint32_t vertex = static_cast<uint32_t>(cursor);
    const uint32_t next = vertex + 1;
    cursor = next >= vertexCount ? 0 : static_cast<int32_t>(next);
    return vertex;
}

bool PickLegacyStripTriangle(Rand& random, const uint16_t* indices, size_t indexCount, size_t& end)
{
    if (indices == nullptr || indexCount < 3)
        return false;
    const uint32_t span = static_cast<uint32_t>(indexCount - 2);
    for (int draw = 0; draw <= kLegacyStripMaxRedraws; ++draw)
    {
        // c is a triangle's last corner, so it starts at 2 or later: 5 indices give a span of 3
        // and a start of 2, 3 or 4.
        for (size_t c = random.Get() % span + 2; c < indexCount; ++c)
        {
            const uint16_t a = indices[c - 2];
            const uint16_t b = indices[c - 1];
            const uint16_t d = indices[c];
            if (a != b && b != d && a != d)
            {
                end = c;
                return true;
            }
        }
    }
    return false;
}

void DrawLegacyTriangleWeights(Rand& random, float& u, float& v)
{
    u = random.GetFloat();
    v = random.GetFloat();
    if (u + v > 1.0f)
    {
        // Mirroring keeps the points evenly spread: (0.8, 0.6) becomes (0.2, 0.4).
        u = 1.0f - u;
        v = 1.0f - v;
    }
}

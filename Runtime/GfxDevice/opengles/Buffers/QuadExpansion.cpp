/*
 * Turns quad indices into triangle indices in one pass, replacing whatever the output array held.
 */
#include "Runtime/GfxDevice/opengles/Buffers/QuadExpansion.h"

bool ExpandQuadsToTriangles(const uint16_t* quadIndices, uint32_t count, dynamic_array<uint16_t>& out)
{
    out.clear();
    if (count % 4 != 0)
        return false;
    // Two triangles a quad: 8 indices become 12, exactly what the loop writes.
    out.resize_uninitialized(static_cast<size_t>(count) / 4 * 6);
    uint16_t* write = out.data();
    for (uint32_t quad = 0; quad < count; quad += 4)
    {
        const uint16_t* q = quadIndices + quad;
        *write++ = q[0];
        *write++ = q[1];
        *write++ = q[2];
        *write++ = q[0];
        *write++ = q[2];
        *write++ = q[3];
    }
    return true;
}

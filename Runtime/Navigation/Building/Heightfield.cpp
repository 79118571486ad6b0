/*
 * Creates, sizes and frees the span heightfield, and answers height queries against its columns. A
 * record comes zeroed from AllocHeightfield, gets its grid and empty columns from InitHeightfield,
 * and goes back through FreeHeightfield, whether or not the setup succeeded. ComputeBounds and
 * ComputeGridSize derive the values that InitHeightfield takes. Both queries find their column
 * through ColumnUnder and convert voxel heights to world units with cellHeight and the minimum y.
 */
#include "Runtime/Navigation/Building/Heightfield.h"

#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"

namespace NavBuild
{
Heightfield* AllocHeightfield()
{
    Heightfield* heightfield = static_cast<Heightfield*>(BuildAlloc(sizeof(Heightfield), kBuildAllocPersistent));
    if (heightfield != nullptr)
        std::memset(heightfield, 0, sizeof(Heightfield));
    return heightfield;
}

// Spans are not freed one by one: the column lists and the free list only point into the pools, so
// releasing the pools releases them all.
void FreeHeightfield(Heightfield* heightfield)
{
    if (heightfield == nullptr)
        return;
    BuildFree(heightfield->columns);
    while (heightfield->pools != nullptr)
    {
        SpanPool* next = heightfield->pools->next;
        BuildFree(heightfield->pools);
        heightfield->pools = next;
    }
    BuildFree(heightfield);
}

// Expects a record that owns no columns yet, since the pointer is replaced and not freed. The grid
// fields are stored even when the call fails, and the record still belongs to the caller.
bool InitHeightfield(BuildContext*, Heightfield& heightfield, int32_t width, int32_t height, const float* boundsMin,
    const float* boundsMax, float cellSize, float cellHeight)
{
    heightfield.width = width;
    heightfield.height = height;
    std::memcpy(heightfield.boundsMin, boundsMin, sizeof(heightfield.boundsMin));
    std::memcpy(heightfield.boundsMax, boundsMax, sizeof(heightfield.boundsMax));
    heightfield.cellSize = cellSize;
    heightfield.cellHeight = cellHeight;
    // A grid the caller computed from bad bounds must not become a huge or negative block size.
    if (width <= 0 || height <= 0)
        return false;
    const size_t cells = size_t(width) * size_t(height);
    heightfield.columns = static_cast<HeightfieldSpan**>(BuildAlloc(cells * sizeof(HeightfieldSpan*), kBuildAllocPersistent));
    if (heightfield.columns == nullptr)
        return false;
    std::memset(heightfield.columns, 0, cells * sizeof(HeightfieldSpan*));
    return true;
}

void ComputeBounds(const float* vertices, int32_t count, float* outMin, float* outMax)
{
    for (int axis = 0; axis < 3; ++axis)
        outMin[axis] = outMax[axis] = vertices[axis];
    for (int32_t i = 1; i < count; ++i)
    {
        const float* v = vertices + size_t(i) * 3;
        for (int axis = 0; axis < 3; ++axis)
        {
            // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does not
            // spread into the bounds while that axis has a number.
            outMin[axis] = std::fmin(outMin[axis], v[axis]);
            outMax[axis] = std::fmax(outMax[axis], v[axis]);
        }
    }
}

// Rounds to the nearest cell count: an extent of 10.0 with cells of 0.3 gives 33, and 10.1 gives
// 34. An extent below half a cell gives 0, which InitHeightfield refuses.
void ComputeGridSize(const float* boundsMin, const float* boundsMax, float cellSize, int32_t* outWidth, int32_t* outHeight)
{
    *outWidth = int32_t((boundsMax[0] - boundsMin[0]) / cellSize + 0.5f);
    *outHeight = int32_t((boundsMax[2] - boundsMin[2]) / cellSize + 0.5f);
}

namespace
{
// Null means either an empty column or a point off the grid, and both queries then find nothing.
// The negated test also turns away NaN coordinates, for which every comparison is false.
const HeightfieldSpan* ColumnUnder(const Heightfield& heightfield, float x, float z)
{
    const float cellX = std::floor((x - heightfield.boundsMin[0]) / heightfield.cellSize);
    const float cellZ = std::floor((z - heightfield.boundsMin[2]) / heightfield.cellSize);
    // Compared as floats first: a point far outside must not overflow the conversion.
    if (!(cellX >= 0.0f && cellZ >= 0.0f && cellX < float(heightfield.width) && cellZ < float(heightfield.height)))
        return nullptr;
    return heightfield.columns[int32_t(cellX) + int32_t(cellZ) * heightfield.width];
}
} // namespace

bool HasSpanInRange(const Heightfield& heightfield, float x, float yMin, float yMax, float z)
{
    for (const HeightfieldSpan* span = ColumnUnder(heightfield, x, z); span != nullptr; span = span->next)
    {
        const float spanTop = float(span->top) * heightfield.cellHeight + heightfield.boundsMin[1];
        const float spanBottom = float(span->bottom) * heightfield.cellHeight + heightfield.boundsMin[1];
        // Touching is not overlap: a span from 1.0 to 2.0 misses the range 2.0 to 3.0 but meets
        // 1.5 to 3.0.
        if (yMin < spanTop && yMax > spanBottom)
            return true;
    }
    return false;
}

bool FindNearestSurfaceBelow(const Heightfield& heightfield, float x, float y, float z, float* outHeight)
{
    bool found = false;
    float nearest = 0.0f;
    for (const HeightfieldSpan* span = ColumnUnder(heightfield, x, z); span != nullptr; span = span->next)
    {
        const float spanTop = float(span->top) * heightfield.cellHeight + heightfield.boundsMin[1];
        // A top exactly at y does not count as below. When no span qualifies, outHeight is left
        // unwritten.
        if (!(spanTop < y))
            continue;
        if (!found || y - spanTop < nearest)
        {
            nearest = y - spanTop;
            *outHeight = spanTop;
            found = true;
        }
    }
    return found;
}
} // namespace NavBuild

/*
 * Decides which triangles and spans count as walkable. The slope functions compare a triangle's
 * normal with a cosine and write per-triangle areas; the span filters then edit the areas in the
 * heightfield's columns in place and leave the heights alone. PropagateWalkableOverSteps can raise
 * any unwalkable span, so it has to run before RemoveLedgeSpans and RemoveLowHeadroomSpans, or it
 * could bring back what they cleared.
 */
#include "Runtime/Navigation/Building/HeightfieldFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/Heightfield.h"

namespace NavBuild
{
// The vertex order sets the sign: (0,0,0), (0,0,1), (1,0,0) gives a normal with y = 1, and
// swapping the last two gives -1.
void ComputeTriangleNormal(const float* a, const float* b, const float* c, float* outNormal)
{
    const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    outNormal[0] = e[1] * f[2] - e[2] * f[1];
    outNormal[1] = e[2] * f[0] - e[0] * f[2];
    outNormal[2] = e[0] * f[1] - e[1] * f[0];
    const float scale = 1.0f / std::sqrt(outNormal[0] * outNormal[0] + outNormal[1] * outNormal[1] + outNormal[2] * outNormal[2]);
    outNormal[0] *= scale;
    outNormal[1] *= scale;
    outNormal[2] *= scale;
}

namespace
{
float WalkableThreshold(float slopeDegrees)
{
    return std::cos(slopeDegrees / 180.0f * 3.1415927f);
}

float TriangleNormalY(const float* vertices, const int32_t* triangle)
{
    float normal[3];
    ComputeTriangleNormal(vertices + size_t(triangle[0]) * 3, vertices + size_t(triangle[1]) * 3,
        vertices + size_t(triangle[2]) * 3, normal);
    return normal[1];
}

// The ceiling of a span: the bottom of the span above it, or the top of the voxel range.
int32_t SpanCeiling(const HeightfieldSpan& span)
{
    return span.next != nullptr ? int32_t(span.next->bottom) : kMaxSpanHeight;
}
} // namespace

// Only ever adds walkable areas, so the caller must have filled the array beforehand. A degenerate
// triangle's NaN fails this test as well as the one in ClearSteepTriangles, so its area stays as
// it was in both.
void MarkWalkableBySlope(BuildContext*, float slopeDegrees, const float* vertices, int32_t, const int32_t* triangles,
    int32_t triangleCount, uint8_t* areas)
{
    const float threshold = WalkableThreshold(slopeDegrees);
    for (int32_t i = 0; i < triangleCount; ++i)
        if (TriangleNormalY(vertices, triangles + size_t(i) * 3) > threshold)
            areas[i] = kWalkableArea;
}

// The exact complement of the marking test for ordinary normals: one equal to the threshold is
// cleared here and not marked there.
void ClearSteepTriangles(BuildContext*, float slopeDegrees, const float* vertices, int32_t, const int32_t* triangles,
    int32_t triangleCount, uint8_t* areas)
{
    const float threshold = WalkableThreshold(slopeDegrees);
    for (int32_t i = 0; i < triangleCount; ++i)
        if (TriangleNormalY(vertices, triangles + size_t(i) * 3) <= threshold)
            areas[i] = kNotWalkableArea;
}

// Excluded spans are counted too, as 255 is not 0, unless ClearExcludedSpans has run before.
int32_t CountWalkableSpans(BuildContext*, const Heightfield& heightfield)
{
    int32_t count = 0;
    const int32_t cells = heightfield.width * heightfield.height;
    for (int32_t i = 0; i < cells; ++i)
        for (const HeightfieldSpan* span = heightfield.columns[i]; span != nullptr; span = span->next)
            if (span->area != kNotWalkableArea)
                ++count;
    return count;
}

// Until this has run, the other filters treat excluded spans as walkable, and
// PropagateWalkableOverSteps would copy 255 onto the spans above them.
void ClearExcludedSpans(BuildContext*, Heightfield& heightfield)
{
    const int32_t cells = heightfield.width * heightfield.height;
    for (int32_t i = 0; i < cells; ++i)
        for (HeightfieldSpan* span = heightfield.columns[i]; span != nullptr; span = span->next)
            if (span->area == kExcludedArea)
                span->area = kNotWalkableArea;
}

void PropagateWalkableOverSteps(BuildContext* context, int32_t walkableClimb, Heightfield& heightfield)
{
    StartBuildTimer(context, kBuildTimerFilterLowObstacles);
    const int32_t cells = heightfield.width * heightfield.height;
    for (int32_t i = 0; i < cells; ++i)
    {
        bool previousWalkable = false;
        uint8_t previousArea = kNotWalkableArea;
        int32_t previousTop = 0;
        for (HeightfieldSpan* span = heightfield.columns[i]; span != nullptr; span = span->next)
        {
            // Whether this span was walkable before the pass decides for the next one, so a
            // raised span never raises the span above it.
            const bool walkable = span->area != kNotWalkableArea;
            // With a climb of 4, a walkable top at 10 raises an unwalkable span with its top at
            // 13. Another unwalkable one at 15 stays as it is, because the span at 13 was not
            // walkable before the pass.
            if (!walkable && previousWalkable && std::abs(int32_t(span->top) - previousTop) <= walkableClimb)
                span->area = previousArea;
            previousWalkable = walkable;
            previousArea = span->area;
            previousTop = span->top;
        }
    }
    StopBuildTimer(context, kBuildTimerFilterLowObstacles);
}

// Looks at the neighbours' heights but never at their areas, so clearing spans during the walk
// does not change the outcome for cells visited later.
void RemoveLedgeSpans(BuildContext* context, int32_t walkableHeight, int32_t walkableClimb, Heightfield& heightfield)
{
    StartBuildTimer(context, kBuildTimerFilterBorder);
    static const int32_t kOffsetX[4] = {-1, 0, 1, 0};
    static const int32_t kOffsetZ[4] = {0, 1, 0, -1};
    const int32_t width = heightfield.width;
    const int32_t height = heightfield.height;
    for (int32_t z = 0; z < height; ++z)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            for (HeightfieldSpan* span = heightfield.columns[x + z * width]; span != nullptr; span = span->next)
            {
                if (span->area == kNotWalkableArea)
                    continue;
                const int32_t floor = span->top;
                const int32_t ceiling = SpanCeiling(*span);
                // Starts at the highest value, so a span with no open space beside it, such as one
                // walled in on all sides, is not taken for a ledge.
                int32_t lowestDrop = kMaxSpanHeight;
                int32_t reachMin = floor;
                int32_t reachMax = floor;
                for (int d = 0; d < 4; ++d)
                {
                    const int32_t nx = x + kOffsetX[d];
                    const int32_t nz = z + kOffsetZ[d];
                    if (nx < 0 || nz < 0 || nx >= width || nz >= height)
                    {
                        // The outside acts like an empty column whose floor lies a climb below
                        // zero. With a climb of 4 and a floor at 10 the drop is -14, which is
                        // beyond -4, so the span is cleared.
                        lowestDrop = std::min(lowestDrop, -walkableClimb - floor);
                        continue;
                    }
                    const HeightfieldSpan* neighbour = heightfield.columns[nx + nz * width];
                    // The open space below the neighbour column's lowest span, then above each span.
                    int32_t spaceFloor = -walkableClimb;
                    int32_t spaceCeiling = neighbour != nullptr ? int32_t(neighbour->bottom) : kMaxSpanHeight;
                    for (;;)
                    {
                        // Only a space that shares more than walkableHeight voxels with this
                        // span's own counts. For a floor at 10 and a ceiling at 40, a neighbouring
                        // space from 12 to 30 shares 18.
                        if (std::min(ceiling, spaceCeiling) - std::max(floor, spaceFloor) > walkableHeight)
                        {
                            lowestDrop = std::min(lowestDrop, spaceFloor - floor);
                            if (std::abs(spaceFloor - floor) <= walkableClimb)
                            {
                                reachMin = std::min(reachMin, spaceFloor);
                                reachMax = std::max(reachMax, spaceFloor);
                            }
                        }
                        // Checked after the test, so an empty column still has its single open
                        // space examined, and a column of n spans gets n + 1 rounds.
                        if (neighbour == nullptr)
                            break;
                        spaceFloor = neighbour->top;
                        spaceCeiling = SpanCeiling(*neighbour);
                        neighbour = neighbour->next;
                    }
                }
                // The second condition catches steep ground where every single step is allowed:
                // with a climb of 4, neighbours 3 below and 3 above span 6 voxels, and the span is
                // cleared.
                if (lowestDrop < -walkableClimb || reachMax - reachMin > walkableClimb)
                    span->area = kNotWalkableArea;
            }
        }
    }
    StopBuildTimer(context, kBuildTimerFilterBorder);
}

// Exactly walkableHeight free voxels is too little, matching the strict test in RemoveLedgeSpans.
// With a height of 10 and a top at 10, a next span starting at 20 clears this one and one starting
// at 21 does not. The topmost span is measured against kMaxSpanHeight.
void RemoveLowHeadroomSpans(BuildContext* context, int32_t walkableHeight, Heightfield& heightfield)
{
    StartBuildTimer(context, kBuildTimerFilterWalkable);
    const int32_t cells = heightfield.width * heightfield.height;
    for (int32_t i = 0; i < cells; ++i)
        for (HeightfieldSpan* span = heightfield.columns[i]; span != nullptr; span = span->next)
            if (SpanCeiling(*span) - int32_t(span->top) <= walkableHeight)
                span->area = kNotWalkableArea;
    StopBuildTimer(context, kBuildTimerFilterWalkable);
}
} // namespace NavBuild

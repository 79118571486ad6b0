/*
 * Writes an area number into the walkable spans of a compact heightfield that lie in a box,
 * polygon, cylinder or plane-bounded volume. Each marking turns the shape's world box into a cell
 * range, visits the walkable spans whose floor is in that range, and, except for the plain box,
 * tests the cell's centre against the exact shape. All of them change the same areas array, so the
 * order of calls matters: a span set to 0 counts as not walkable and later markings pass it by.
 * Separate from this, a polygon's outline can be moved by a distance in x and z.
 */
#include "Runtime/Navigation/Building/AreaMarking.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"

namespace NavBuild
{
namespace
{
// The grid range of a world box, each bound truncated toward zero; false when the box misses the
// grid (or has a NaN bound). x and z are clamped into the grid, y is not.
struct CellRange
{
    // Both ends are inclusive. x and z count cells; y counts steps of cellHeight, the unit of a
    // span's floor.
    int32_t minX, minY, minZ, maxX, maxY, maxZ;
};

int32_t TruncatedCell(float value)
{
    // Clamped as a float first: a far or huge bound must not overflow the conversion.
    return int32_t(std::clamp(value, -1.0e9f, 1.0e9f));
}

bool GridRange(const CompactHeightfield& compact, const float* boxMin, const float* boxMax, CellRange& range)
{
    // A NaN passes through the clamp unchanged, and converting it to an integer is undefined, so
    // it is refused first.
    for (int axis = 0; axis < 3; ++axis)
        if (std::isnan(boxMin[axis]) || std::isnan(boxMax[axis]))
            return false;
    // Example with the grid starting at 0 and cells of 0.5: a box from 1.2 to 2.6 gives 2.4 and
    // 5.2, so cells 2 to 5.
    range.minX = TruncatedCell((boxMin[0] - compact.boundsMin[0]) / compact.cellSize);
    range.minY = TruncatedCell((boxMin[1] - compact.boundsMin[1]) / compact.cellHeight);
    range.minZ = TruncatedCell((boxMin[2] - compact.boundsMin[2]) / compact.cellSize);
    range.maxX = TruncatedCell((boxMax[0] - compact.boundsMin[0]) / compact.cellSize);
    range.maxY = TruncatedCell((boxMax[1] - compact.boundsMin[1]) / compact.cellHeight);
    range.maxZ = TruncatedCell((boxMax[2] - compact.boundsMin[2]) / compact.cellSize);
    // Must come before the clamping, which would turn a box wholly outside into a range of edge
    // cells.
    if (range.maxX < 0 || range.minX >= compact.width || range.maxZ < 0 || range.minZ >= compact.height)
        return false;
    // Keeps the later cell look-up inside the array. y is only compared with floors, so it can
    // stay outside the grid.
    range.minX = std::max(range.minX, 0);
    range.minZ = std::max(range.minZ, 0);
    range.maxX = std::min(range.maxX, compact.width - 1);
    range.maxZ = std::min(range.maxZ, compact.height - 1);
    return true;
}

// Calls mark(x, z, span index) for every walkable span of the range whose floor lies in [minY, maxY].
template <typename Mark>
void ForEachCandidate(CompactHeightfield& compact, const CellRange& range, Mark mark)
{
    for (int32_t z = range.minZ; z <= range.maxZ; ++z)
        for (int32_t x = range.minX; x <= range.maxX; ++x)
        {
            // Cells lie row by row: with width 10, x 3 and z 2 give cell 23. A cell's spans are
            // contiguous from firstSpan.
            const CompactCell& cell = compact.cells[x + z * compact.width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                const int32_t floor = compact.spans[i].floor;
                if (compact.areas[i] != 0 && floor >= range.minY && floor <= range.maxY)
                    mark(x, z, i);
            }
        }
}

float CellCentreX(const CompactHeightfield& compact, int32_t x)
{
    // The half moves from the cell's corner to its centre: cell 3 of size 0.5 has its centre 1.75
    // from the grid's edge.
    return (float(x) + 0.5f) * compact.cellSize + compact.boundsMin[0];
}

float CellCentreZ(const CompactHeightfield& compact, int32_t z)
{
    return (float(z) + 0.5f) * compact.cellSize + compact.boundsMin[2];
}

// The crossing rule in x, z: an odd number of edges crossing the ray toward +x.
bool PointInPolygon(float x, float z, const float* points, int32_t count)
{
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is tested too.
    for (int32_t i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = points + i * 3;
        const float* vj = points + j * 3;
        // The first test needs the edge's ends on different sides of z. An edge with equal z
        // values fails it, so the division never has a zero divisor.
        if (((vi[2] > z) != (vj[2] > z)) && (x < (vj[0] - vi[0]) * (z - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
    }
    return inside;
}
} // namespace

void MarkAreaInBox(BuildContext* context, const float* boxMin, const float* boxMax, uint8_t area, CompactHeightfield& compact)
{
    StartBuildTimer(context, kBuildTimerMarkBoxArea);
    CellRange range;
    if (!GridRange(compact, boxMin, boxMax, range))
        return;
    // No centre test follows: each walkable span in the range gets the area, replacing the one it
    // had.
    ForEachCandidate(compact, range, [&](int32_t, int32_t, int32_t i) { compact.areas[i] = area; });
    StopBuildTimer(context, kBuildTimerMarkBoxArea);
}

void MarkAreaInConvexPolygon(BuildContext* context, const float* points, int32_t pointCount, float yMin, float yMax,
    uint8_t area, CompactHeightfield& compact)
{
    StartBuildTimer(context, kBuildTimerMarkConvexPolyArea);
    if (pointCount < 1)
        return;
    // Starts from the first point, which is why an empty polygon has to return before this.
    float boxMin[3] = {points[0], yMin, points[2]};
    float boxMax[3] = {points[0], yMax, points[2]};
    for (int32_t i = 1; i < pointCount; ++i)
    {
        boxMin[0] = std::min(boxMin[0], points[i * 3]);
        boxMin[2] = std::min(boxMin[2], points[i * 3 + 2]);
        boxMax[0] = std::max(boxMax[0], points[i * 3]);
        boxMax[2] = std::max(boxMax[2], points[i * 3 + 2]);
    }
    CellRange range;
    if (!GridRange(compact, boxMin, boxMax, range))
        return;
    ForEachCandidate(compact, range, [&](int32_t x, int32_t z, int32_t i) {
        // The crossing rule does not depend on convexity; the height limits were already applied
        // through the range.
        if (PointInPolygon(CellCentreX(compact, x), CellCentreZ(compact, z), points, pointCount))
            compact.areas[i] = area;
    });
    StopBuildTimer(context, kBuildTimerMarkConvexPolyArea);
}

void MarkAreaInCylinder(BuildContext* context, const float* baseCentre, float radius, float height, uint8_t area,
    CompactHeightfield& compact)
{
    StartBuildTimer(context, kBuildTimerMarkCylinderArea);
    const float boxMin[3] = {baseCentre[0] - radius, baseCentre[1], baseCentre[2] - radius};
    const float boxMax[3] = {baseCentre[0] + radius, baseCentre[1] + height, baseCentre[2] + radius};
    CellRange range;
    if (!GridRange(compact, boxMin, boxMax, range))
        return;
    const float radiusSquared = radius * radius;
    ForEachCandidate(compact, range, [&](int32_t x, int32_t z, int32_t i) {
        const float dx = CellCentreX(compact, x) - baseCentre[0];
        const float dz = CellCentreZ(compact, z) - baseCentre[2];
        // Strictly less, so a centre exactly at the radius stays unmarked.
        if (dx * dx + dz * dz < radiusSquared)
            compact.areas[i] = area;
    });
    StopBuildTimer(context, kBuildTimerMarkCylinderArea);
}

void MarkAreaInConvexVolume(BuildContext* context, const float* boxMin, const float* boxMax, const float* planes,
    int32_t planeCount, uint8_t area, CompactHeightfield& compact)
{
    StartBuildTimer(context, kBuildTimerMarkBoxArea);
    CellRange range;
    if (!GridRange(compact, boxMin, boxMax, range))
        return;
    ForEachCandidate(compact, range, [&](int32_t x, int32_t z, int32_t i) {
        // A higher area wins: marking 3 replaces a 2 but leaves a 3 or a 5. Area 0 skips this test
        // and clears whatever it covers.
        if (area != 0 && compact.areas[i] >= area)
            return;
        const float px = CellCentreX(compact, x);
        // The tested height is half a step below the floor: floor 4 with steps of 0.2 gives 0.7
        // above the grid's bottom.
        const float py = (float(compact.spans[i].floor) - 0.5f) * compact.cellHeight + compact.boundsMin[1];
        const float pz = CellCentreZ(compact, z);
        for (int32_t p = 0; p < planeCount; ++p)
        {
            const float* plane = planes + p * 4;
            // Each plane is a normal and an offset, with the inside at or below zero. Written as a
            // negation so that a NaN counts as outside. With no planes, the range alone decides.
            if (!(plane[0] * px + plane[1] * py + plane[2] * pz + plane[3] <= 0.0f))
                return;
        }
        compact.areas[i] = area;
    });
    StopBuildTimer(context, kBuildTimerMarkBoxArea);
}

// Returns the number of points written, or 0 when they do not fit; the output may then be partly
// filled. A corner gives one or two points, and the capacity must exceed the total by one: four
// single points need room for five.
int32_t OffsetPolygon(const float* points, int32_t pointCount, float offset, float* outPoints, int32_t capacity)
{
    constexpr float kMiterLimit = 1.20f;
    int32_t written = 0;
    for (int32_t i = 0; i < pointCount; ++i)
    {
        const float* previous = points + ((i + pointCount - 1) % pointCount) * 3;
        const float* point = points + i * 3;
        const float* next = points + ((i + 1) % pointCount) * 3;
        float dx0 = point[0] - previous[0];
        float dz0 = point[2] - previous[2];
        const float length0 = dx0 * dx0 + dz0 * dz0;
        // Coincident points have no direction; skipping the scaling avoids a division by zero.
        if (length0 > 1e-6f)
        {
            const float scale = 1.0f / std::sqrt(length0);
            dx0 *= scale;
            dz0 *= scale;
        }
        float dx1 = next[0] - point[0];
        float dz1 = next[2] - point[2];
        const float length1 = dx1 * dx1 + dz1 * dz1;
        if (length1 > 1e-6f)
        {
            const float scale = 1.0f / std::sqrt(length1);
            dx1 *= scale;
            dz1 *= scale;
        }
        const float normal0x = -dz0, normal0z = dx0;
        const float normal1x = -dz1, normal1z = dx1;
        const float cross = dx1 * dz0 - dx0 * dz1;
        float mx = (normal0x + normal1x) * 0.5f;
        float mz = (normal0z + normal1z) * 0.5f;
        const float mLengthSquared = mx * mx + mz * mz;
        // The averaged normal gets shorter as the corner gets sharper. Below 1 / 1.2 of unit
        // length, a turn of about 67 degrees, a single point would stick out too far.
        const bool bevel = mLengthSquared * kMiterLimit * kMiterLimit < 1.0f;
        if (bevel && cross < 0.0f)
        {
            if (written + 2 >= capacity)
                return 0;
            // Example: on the x, z square (0,0), (1,0), (1,1), (0,1) with offset 1, the corner
            // (1,0) has t 0.5 and is cut into (1.5,-1) and (2,-0.5).
            const float t = (1.0f - (dx0 * dx1 + dz0 * dz1)) * 0.5f;
            float* out = outPoints + written * 3;
            out[0] = point[0] + offset * (dz0 + dx0 * t);
            out[1] = point[1];
            out[2] = point[2] + offset * (dz0 * t - dx0);
            out[3] = point[0] + offset * (dz1 - dx1 * t);
            out[4] = point[1];
            out[5] = point[2] + offset * (-dx1 - dz1 * t);
            written += 2;
        }
        else
        {
            if (written + 1 >= capacity)
                return 0;
            // Dividing by the squared length puts the point at the full offset from both edges: at
            // a right angle 0.5 gives a scale of 2. Where the edges double back the normals
            // cancel, and the point hardly moves.
            if (mLengthSquared > 1e-6f)
            {
                const float scale = 1.0f / mLengthSquared;
                mx *= scale;
                mz *= scale;
            }
            float* out = outPoints + written * 3;
            out[0] = point[0] - mx * offset;
            out[1] = point[1];
            out[2] = point[2] - mz * offset;
            written += 1;
        }
    }
    return written;
}
} // namespace NavBuild

/*
 * Converts triangles into voxel spans kept in the columns of a heightfield. The triangle entry
 * points each set up one TriangleRasterizer per call and pass it corners; Rasterize trims the
 * triangle to the low sides of the grid, slices it into rows, slices rows into cells, and hands
 * the height range of each cell's piece to AddHeightfieldSpan. InsertSpan goes straight to that
 * last step. AddHeightfieldSpan draws nodes from the heightfield's free list, adds a pool when the
 * list runs low, and keeps columns sorted with no two spans touching. Its false result travels
 * back up and is logged by the entry point.
 */
#include "Runtime/Navigation/Building/Rasterization.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/Heightfield.h"

namespace NavBuild
{
namespace
{
// A triangle cut by two lines of each axis has at most 7 corners; the buffers leave room for
// the extra points that nearly collinear corners can produce through rounding, and a split
// never writes past them.
constexpr int32_t kMaxClipPoints = 12;

struct ClipPolygon
{
    // Packed x, y, z triples: the coordinate of corner i on axis a is points[i * 3 + a], with y as
    // the height.
    float points[kMaxClipPoints * 3];
    int32_t count;
};

void AddClipPoint(ClipPolygon& polygon, const float* point)
{
    if (polygon.count >= kMaxClipPoints)
        return;
    std::memcpy(polygon.points + polygon.count * 3, point, 3 * sizeof(float));
    ++polygon.count;
}

// Splits at coordinate `value` of `axis`: below gets the piece with coordinate <= value, above
// the piece with coordinate >= value; points on the line go to both.
void SplitPolygonByAxis(const ClipPolygon& in, float value, int axis, ClipPolygon& below, ClipPolygon& above)
{
    // Signed distance to the line for each corner: positive lies below, negative above, zero on
    // it.
    float d[kMaxClipPoints];
    for (int32_t i = 0; i < in.count; ++i)
        d[i] = value - in.points[i * 3 + axis];
    // Both outputs are emptied before the input is read, so neither may be the same object as
    // `in`. This is why Rasterize rotates between separate buffers.
    below.count = 0;
    above.count = 0;
    // j trails i and starts at the last corner, so the closing edge is handled like the others.
    for (int32_t i = 0, j = in.count - 1; i < in.count; j = i, ++i)
    {
        const float* pi = in.points + i * 3;
        const float* pj = in.points + j * 3;
        const bool jBelow = d[j] >= 0.0f;
        const bool iBelow = d[i] >= 0.0f;
        if (jBelow != iBelow)
        {
            // The two distances lie on different sides, so the divisor cannot be zero. With value
            // 2, pj at 1 and pi at 5, d[j] is 1 and d[i] is -3, so s is 0.25 and the crossing
            // lands at 1 + 4 * 0.25 = 2.
            const float s = d[j] / (d[j] - d[i]);
            const float crossing[3] = {pj[0] + (pi[0] - pj[0]) * s, pj[1] + (pi[1] - pj[1]) * s, pj[2] + (pi[2] - pj[2]) * s};
            AddClipPoint(below, crossing);
            AddClipPoint(above, crossing);
            // A corner exactly on the line is not added here: s was 1, so the crossing just stored
            // in both pieces already stands for it.
            if (d[i] > 0.0f)
                AddClipPoint(below, pi);
            else if (d[i] < 0.0f)
                AddClipPoint(above, pi);
        }
        else
        {
            if (d[i] >= 0.0f)
            {
                AddClipPoint(below, pi);
                // A corner on the line falls through and joins the upper piece too, so the two
                // pieces share their border.
                if (d[i] != 0.0f)
                    continue;
            }
            AddClipPoint(above, pi);
        }
    }
}

// The grid index of a coordinate, truncated toward zero and clamped into [0, last]; compared as
// a float first so that a huge or far coordinate never overflows the conversion.
int32_t GridIndex(float offset, float inverseCellSize, int32_t last)
{
    const float cell = offset * inverseCellSize;
    // Written as a negated test so that NaN also yields 0 instead of reaching the integer
    // conversion.
    if (!(cell > 0.0f))
        return 0;
    // With a cell size of 2 the inverse is 0.5, so offset 7.5 gives 3.75 and index 3, or 2 when
    // last is 2.
    if (cell >= float(last))
        return last;
    return int32_t(cell);
}

// Inserts a span in ascending order and absorbs the spans it overlaps or touches. The cell must
// lie in the grid and bottom must be below top; neither is checked here, since Rasterize clamps
// its values and InsertSpan tests them. For example, adding 5..9 to a column holding 2..5 and
// 9..12 leaves the single span 2..12.
bool AddHeightfieldSpan(Heightfield& heightfield, int32_t x, int32_t z, uint16_t bottom, uint16_t top, uint8_t area,
    int32_t areaThreshold)
{
    // Refills while one free span is still left, not only when the list is empty. If the
    // allocation fails, the free list and the column are as they were.
    if (heightfield.freeSpans == nullptr || heightfield.freeSpans->next == nullptr)
    {
        SpanPool* pool = static_cast<SpanPool*>(BuildAlloc(sizeof(SpanPool), kBuildAllocPersistent));
        if (pool == nullptr)
            return false;
        pool->next = heightfield.pools;
        heightfield.pools = pool;
        HeightfieldSpan* previousFree = heightfield.freeSpans;
        // Linked from the back so that spans are handed out in array order, with any leftover free
        // span placed after the new ones.
        for (int32_t i = kSpansPerPool - 1; i >= 0; --i)
        {
            pool->spans[i].next = previousFree;
            previousFree = &pool->spans[i];
        }
        heightfield.freeSpans = previousFree;
    }
    HeightfieldSpan* span = heightfield.freeSpans;
    heightfield.freeSpans = span->next;
    span->bottom = bottom;
    span->top = top;
    span->area = area;
    span->next = nullptr;

    HeightfieldSpan** column = &heightfield.columns[x + z * heightfield.width];
    HeightfieldSpan* previous = nullptr;
    HeightfieldSpan* current = *column;
    while (current != nullptr)
    {
        // The column is sorted, so later spans lie above as well. The strict comparison here and
        // in the next test lets spans that merely touch be merged.
        if (current->bottom > span->top)
            break;
        if (current->top < span->bottom)
        {
            previous = current;
            current = current->next;
            continue;
        }
        // Overlapping or touching: the new span swallows it. The top is widened first, so an old
        // span reaching higher always pools its area.
        span->bottom = std::min(span->bottom, current->bottom);
        span->top = std::max(span->top, current->top);
        // Beyond the threshold the new span keeps its own area: with a merged top of 10, an old
        // top of 8 and a threshold of 1, the old area is ignored.
        if (std::abs(int32_t(span->top) - int32_t(current->top)) <= areaThreshold)
            span->area = std::max(span->area, current->area);
        // Saved first, because returning the span to the free list overwrites its link.
        HeightfieldSpan* next = current->next;
        current->next = heightfield.freeSpans;
        heightfield.freeSpans = current;
        if (previous != nullptr)
            previous->next = next;
        else
            *column = next;
        current = next;
    }
    // previous is the last span wholly below the new one; without one, the new span becomes the
    // head, in front of whatever the merges left in the column.
    if (previous != nullptr)
    {
        span->next = previous->next;
        previous->next = span;
    }
    else
    {
        span->next = *column;
        *column = span;
    }
    return true;
}

// Keeps the reciprocals of the cell sizes, so a batch of triangles computes them once. It refers
// to the heightfield without owning it, and the heightfield must outlive it.
class TriangleRasterizer
{
public:
    TriangleRasterizer(Heightfield& heightfield, int32_t areaThreshold)
        : m_Heightfield(heightfield)
        , m_AreaThreshold(areaThreshold)
        , m_InverseCellSize(1.0f / heightfield.cellSize)
        , m_InverseCellHeight(1.0f / heightfield.cellHeight)
    {
    }

    // False when a span could not be stored.
    bool Rasterize(const float* a, const float* b, const float* c, uint8_t area);

private:
    Heightfield& m_Heightfield;
    int32_t m_AreaThreshold;
    float m_InverseCellSize;
    float m_InverseCellHeight;
};

// A triangle that contributes nothing still returns true; false means only that a span pool could
// not be allocated. Spans stored before such a failure remain.
bool TriangleRasterizer::Rasterize(const float* a, const float* b, const float* c, uint8_t area)
{
    const Heightfield& hf = m_Heightfield;
    // A triangle with a corner not finite adds nothing: std::min and std::max keep whichever operand
    // they compare first, so a NaN in the second or third corner would slip past the box test into
    // the cell conversions.
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(a[axis]) || !std::isfinite(b[axis]) || !std::isfinite(c[axis]))
            return true;
    float tmin[3], tmax[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        tmin[axis] = std::min(a[axis], std::min(b[axis], c[axis]));
        tmax[axis] = std::max(a[axis], std::max(b[axis], c[axis]));
    }
    // The comparisons are inclusive, so a triangle that just touches the bounds goes on to be
    // clipped.
    for (int axis = 0; axis < 3; ++axis)
        if (!(hf.boundsMin[axis] <= tmax[axis] && tmin[axis] <= hf.boundsMax[axis]))
            return true;

    const int32_t z0 = GridIndex(tmin[2] - hf.boundsMin[2], m_InverseCellSize, hf.height - 1);
    const int32_t z1 = GridIndex(tmax[2] - hf.boundsMin[2], m_InverseCellSize, hf.height - 1);

    ClipPolygon buffers[4];
    ClipPolygon* working = &buffers[0];
    ClipPolygon* spare = &buffers[1];
    ClipPolygon* row = &buffers[2];
    ClipPolygon* rest = &buffers[3];
    working->count = 0;
    AddClipPoint(*working, a);
    AddClipPoint(*working, b);
    AddClipPoint(*working, c);
    // The row and column loops cut only at the upper edge of each cell. Without this trim,
    // geometry before the low bound would be counted in the first column or row. The part past the
    // high bound needs no trim, as it stays in the remainder and is never turned into a span.
    if (tmin[0] < hf.boundsMin[0])
    {
        SplitPolygonByAxis(*working, hf.boundsMin[0], 0, *row, *spare);
        std::swap(working, spare);
    }
    if (tmin[2] < hf.boundsMin[2])
    {
        SplitPolygonByAxis(*working, hf.boundsMin[2], 2, *row, *spare);
        std::swap(working, spare);
    }

    const float by = hf.boundsMax[1] - hf.boundsMin[1];
    for (int32_t z = z0; z <= z1; ++z)
    {
        // Computed from the index rather than by repeated addition, so rounding does not build up
        // from row to row.
        const float rowEnd = hf.boundsMin[2] + float(z) * hf.cellSize + hf.cellSize;
        // row receives the slice up to rowEnd and the remainder becomes the input for the next z.
        // The swap must come before the skip below, or the next row would start from the wrong
        // polygon.
        SplitPolygonByAxis(*working, rowEnd, 2, *row, *spare);
        std::swap(working, spare);
        if (row->count < 3)
            continue;

        // The cell range comes from this row's slice, not the whole triangle, so a slanted
        // triangle visits only the cells it reaches in this row.
        float minX = row->points[0], maxX = row->points[0];
        for (int32_t i = 1; i < row->count; ++i)
        {
            minX = std::min(minX, row->points[i * 3]);
            maxX = std::max(maxX, row->points[i * 3]);
        }
        const int32_t x0 = GridIndex(minX - hf.boundsMin[0], m_InverseCellSize, hf.width - 1);
        const int32_t x1 = GridIndex(maxX - hf.boundsMin[0], m_InverseCellSize, hf.width - 1);
        for (int32_t x = x0; x <= x1; ++x)
        {
            const float columnEnd = hf.boundsMin[0] + float(x) * hf.cellSize + hf.cellSize;
            ClipPolygon piece;
            // Cuts one cell off the low side and leaves the remainder in row for the next x.
            SplitPolygonByAxis(*row, columnEnd, 0, piece, *rest);
            std::swap(row, rest);
            if (piece.count < 3)
                continue;

            float smin = piece.points[1], smax = piece.points[1];
            for (int32_t i = 1; i < piece.count; ++i)
            {
                smin = std::min(smin, piece.points[i * 3 + 1]);
                smax = std::max(smax, piece.points[i * 3 + 1]);
            }
            smin -= hf.boundsMin[1];
            smax -= hf.boundsMin[1];
            // Pieces wholly outside the vertical bounds are dropped; those partly outside are cut
            // to them.
            if (smax < 0.0f || smin > by)
                continue;
            smin = std::max(smin, 0.0f);
            smax = std::min(smax, by);

            // Clamped as floats before the conversion. The bottom stays below 65535 so that the
            // one-voxel minimum height never wraps the 16-bit top.
            const float bottomCells = std::clamp(std::floor(smin * m_InverseCellHeight), 0.0f, float(kMaxSpanHeight - 1));
            const int32_t bottom = int32_t(bottomCells);
            // Rounding the bottom down and the top up covers every voxel touched: with a cell
            // height of 0.25, heights 0.6 to 1.1 become 2.4 and 4.4, giving the span 2..5.
            const float topCells = std::clamp(std::ceil(smax * m_InverseCellHeight), 0.0f, float(kMaxSpanHeight));
            int32_t top = int32_t(topCells);
            // A flat piece lying on a voxel boundary would be empty: height 0.5 at cell height
            // 0.25 gives 2 for both ends, so the top becomes 3.
            if (top < bottom + 1)
                top = bottom + 1;
            if (!AddHeightfieldSpan(m_Heightfield, x, z, uint16_t(bottom), uint16_t(top), area, m_AreaThreshold))
                return false;
        }
    }
    return true;
}

// Returns false in every case so that callers can log and fail in one statement.
bool ReportOutOfSpans(BuildContext* context, const char* function)
{
    logMessage(context, kBuildLogError, "%s: Out of memory 'span pool' (%d spans).", function, kSpansPerPool);
    return false;
}

// The 64-bit parameters accept signed 32-bit and unsigned 16-bit indices without changing their
// value, so one test serves both index formats.
bool ValidTriangle(int64_t a, int64_t b, int64_t c, int32_t vertexCount)
{
    return a >= 0 && b >= 0 && c >= 0 && a < vertexCount && b < vertexCount && c < vertexCount;
}
} // namespace

bool RasterizeTriangle(BuildContext* context, const float* a, const float* b, const float* c, uint8_t area,
    Heightfield& heightfield, int32_t areaThreshold)
{
    StartBuildTimer(context, kBuildTimerRasterizeTriangles);
    TriangleRasterizer rasterizer(heightfield, areaThreshold);
    if (!rasterizer.Rasterize(a, b, c, area))
        return ReportOutOfSpans(context, "RasterizeTriangle");
    StopBuildTimer(context, kBuildTimerRasterizeTriangles);
    return true;
}

bool RasterizeIndexedTriangles(BuildContext* context, const float* vertices, int32_t vertexCount, const int32_t* triangles,
    const uint8_t* areas, int32_t triangleCount, Heightfield& heightfield, int32_t areaThreshold)
{
    StartBuildTimer(context, kBuildTimerRasterizeTriangles);
    TriangleRasterizer rasterizer(heightfield, areaThreshold);
    for (int32_t i = 0; i < triangleCount; ++i)
    {
        // Widened before multiplying, since a 32-bit product would overflow once i passes
        // 715827882.
        const int32_t* t = triangles + size_t(i) * 3;
        if (!ValidTriangle(t[0], t[1], t[2], vertexCount))
            continue;
        // areas is indexed by triangle, so a skipped triangle still uses up its entry.
        if (!rasterizer.Rasterize(vertices + size_t(t[0]) * 3, vertices + size_t(t[1]) * 3, vertices + size_t(t[2]) * 3, areas[i]))
            return ReportOutOfSpans(context, "RasterizeIndexedTriangles");
    }
    StopBuildTimer(context, kBuildTimerRasterizeTriangles);
    return true;
}

bool RasterizeIndexedTriangles16(BuildContext* context, const float* vertices, int32_t vertexCount, const uint16_t* triangles,
    const uint8_t* areas, int32_t triangleCount, Heightfield& heightfield, int32_t areaThreshold)
{
    StartBuildTimer(context, kBuildTimerRasterizeTriangles);
    TriangleRasterizer rasterizer(heightfield, areaThreshold);
    for (int32_t i = 0; i < triangleCount; ++i)
    {
        const uint16_t* t = triangles + size_t(i) * 3;
        if (!ValidTriangle(t[0], t[1], t[2], vertexCount))
            continue;
        if (!rasterizer.Rasterize(vertices + size_t(t[0]) * 3, vertices + size_t(t[1]) * 3, vertices + size_t(t[2]) * 3, areas[i]))
            return ReportOutOfSpans(context, "RasterizeIndexedTriangles16");
    }
    StopBuildTimer(context, kBuildTimerRasterizeTriangles);
    return true;
}

bool RasterizeTriangleList(BuildContext* context, const float* vertices, const uint8_t* areas, int32_t triangleCount,
    Heightfield& heightfield, int32_t areaThreshold)
{
    StartBuildTimer(context, kBuildTimerRasterizeTriangles);
    TriangleRasterizer rasterizer(heightfield, areaThreshold);
    for (int32_t i = 0; i < triangleCount; ++i)
    {
        // Corners are stored in place with no sharing, so there are no indices to validate.
        const float* corners = vertices + size_t(i) * 9;
        if (!rasterizer.Rasterize(corners, corners + 3, corners + 6, areas[i]))
            return ReportOutOfSpans(context, "RasterizeTriangleList");
    }
    StopBuildTimer(context, kBuildTimerRasterizeTriangles);
    return true;
}

bool InsertSpan(BuildContext* context, Heightfield& heightfield, int32_t x, int32_t z, uint16_t bottom, uint16_t top,
    uint8_t area, int32_t areaThreshold)
{
    // AddHeightfieldSpan would index the column and store the range unchecked, so bad input is
    // refused here, without a log message.
    if (x < 0 || z < 0 || x >= heightfield.width || z >= heightfield.height || bottom >= top)
        return false;
    if (!AddHeightfieldSpan(heightfield, x, z, bottom, top, area, areaThreshold))
        return ReportOutOfSpans(context, "InsertSpan");
    return true;
}
} // namespace NavBuild

/*
 * Gives each span of a compact heightfield its distance to the nearest border span, counting 2 for
 * a straight step and 3 for a diagonal one, and then blurs the result. rcBuildDistanceField
 * handles the two buffers: ComputeDistances seeds the first with zeros at the borders and carries
 * them inward in two opposite sweeps, and SmoothDistances averages it into the second, which the
 * heightfield keeps. Both walk the spans cell by cell and reach neighbours through the links.
 */
#include <algorithm>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/Regions.h"

namespace NavBuild
{
namespace
{
// A link is an offset from the neighbour cell's first span: if that cell starts at span 120 and
// the link is 2, the result is span 122. Callers must rule out kNotConnected first, because it
// would be added like any other offset.
int32_t DistanceNeighbour(const CompactHeightfield& compact, int32_t x, int32_t z, int32_t index, int32_t direction)
{
    const int32_t nx = x + DirectionOffsetX(direction);
    const int32_t nz = z + DirectionOffsetZ(direction);
    return int32_t(compact.cells[nx + nz * compact.width].firstSpan) + GetLink(compact.spans[index], direction);
}

// Lowers the span's distance through its neighbour in d (+2) and that neighbour's in `diagonal` (+3).
void RelaxDistance(const CompactHeightfield& compact, uint16_t* distances, int32_t x, int32_t z, int32_t i, int32_t d,
    int32_t diagonal)
{
    if (GetLink(compact.spans[i], d) == kNotConnected)
        return;
    const int32_t ai = DistanceNeighbour(compact, x, z, i, d);
    // The sum is made in 32 bits, so a neighbour still at 0xFFFF gives 65537 and lowers nothing;
    // in 16 bits it would wrap to 1.
    if (int32_t(distances[ai]) + 2 < int32_t(distances[i]))
        distances[i] = uint16_t(distances[ai] + 2);
    if (GetLink(compact.spans[ai], diagonal) == kNotConnected)
        return;
    const int32_t bi = DistanceNeighbour(compact, x + DirectionOffsetX(d), z + DirectionOffsetZ(d), ai, diagonal);
    if (int32_t(distances[bi]) + 3 < int32_t(distances[i]))
        distances[i] = uint16_t(distances[bi] + 3);
}

void ComputeDistances(const CompactHeightfield& compact, uint16_t* distances, uint16_t& maxDistance)
{
    const int32_t width = compact.width;
    const int32_t height = compact.height;
    for (int32_t i = 0; i < compact.spanTotal; ++i)
        distances[i] = 0xFFFF;
    for (int32_t z = 0; z < height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                // An interior span has four connected neighbours of its own area. A missing link
                // or another area on one side makes it a border, so two different walkable areas
                // that touch both get zeros along their seam.
                int32_t sameArea = 0;
                for (int32_t d = 0; d < 4; ++d)
                    if (GetLink(compact.spans[i], d) != kNotConnected
                        && compact.areas[DistanceNeighbour(compact, x, z, i, d)] == compact.areas[i])
                        ++sameArea;
                if (sameArea != 4)
                    distances[i] = 0;
            }
        }
    // This sweep pulls through directions 0 and 3, which must lead to cells it has already passed
    // for a value to cross the grid in one go. Going inward from a straight border, the values are
    // 0, 2, 4, 6.
    for (int32_t z = 0; z < height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                RelaxDistance(compact, distances, x, z, i, 0, 3);
                RelaxDistance(compact, distances, x, z, i, 3, 2);
            }
        }
    // The reverse order serves directions 2 and 1. It starts from the first sweep's values and can
    // only lower them, so each span keeps the smaller result.
    for (int32_t z = height - 1; z >= 0; --z)
        for (int32_t x = width - 1; x >= 0; --x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                RelaxDistance(compact, distances, x, z, i, 2, 1);
                RelaxDistance(compact, distances, x, z, i, 1, 0);
            }
        }
    maxDistance = 0;
    for (int32_t i = 0; i < compact.spanTotal; ++i)
        maxDistance = std::max(maxDistance, distances[i]);
}

// Needs two separate buffers: writing in place would feed values already averaged into the spans
// that follow.
void SmoothDistances(const CompactHeightfield& compact, const uint16_t* source, uint16_t* smoothed)
{
    const int32_t width = compact.width;
    for (int32_t z = 0; z < compact.height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                const int32_t own = source[i];
                // Borders and spans one straight step inside keep their exact value, so the blur
                // never lifts a zero.
                if (own <= 2)
                {
                    smoothed[i] = uint16_t(own);
                    continue;
                }
                int32_t sum = own;
                for (int32_t d = 0; d < 4; ++d)
                {
                    if (GetLink(compact.spans[i], d) == kNotConnected)
                    {
                        // A missing side stands for two samples, itself and the diagonal behind
                        // it, so the sum always has nine parts.
                        sum += own * 2;
                        continue;
                    }
                    const int32_t ai = DistanceNeighbour(compact, x, z, i, d);
                    sum += source[ai];
                    const int32_t d2 = (d + 1) & 3;
                    if (GetLink(compact.spans[ai], d2) != kNotConnected)
                        sum += source[DistanceNeighbour(compact, x + DirectionOffsetX(d), z + DirectionOffsetZ(d), ai, d2)];
                    else
                        sum += own;
                }
                // A remainder of 4/9 or more rounds up: a sum of 39 gives 4 and a sum of 40 gives
                // 5.
                smoothed[i] = uint16_t((sum + 5) / 9);
            }
        }
}
} // namespace

bool rcBuildDistanceField(BuildContext* context, CompactHeightfield& compact)
{
    StartBuildTimer(context, kBuildTimerBuildDistanceField);
    // The old field goes first, so after a failed allocation dist is null and not a stale result.
    BuildFree(compact.dist);
    compact.dist = nullptr;
    // One value per span at least, so that an empty field still has its (empty) distances.
    const size_t count = size_t(std::max(compact.spanTotal, 1));
    uint16_t* source = static_cast<uint16_t*>(BuildAlloc(count * sizeof(uint16_t), kBuildAllocTemporary));
    if (source == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildDistanceField: Out of memory 'src' (%d).", compact.spanTotal);
        return false;
    }
    uint16_t* smoothed = static_cast<uint16_t*>(BuildAlloc(count * sizeof(uint16_t), kBuildAllocTemporary));
    if (smoothed == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildDistanceField: Out of memory 'dst' (%d).", compact.spanTotal);
        BuildFree(source);
        return false;
    }

    StartBuildTimer(context, kBuildTimerBuildDistanceFieldDist);
    // The maximum comes from the distances before the blur. It still bounds the smoothed values,
    // since nine parts of at most m average to no more than m, but none of them has to reach it.
    ComputeDistances(compact, source, compact.distanceMax);
    StopBuildTimer(context, kBuildTimerBuildDistanceFieldDist);

    StartBuildTimer(context, kBuildTimerBuildDistanceFieldBlur);
    SmoothDistances(compact, source, smoothed);
    StopBuildTimer(context, kBuildTimerBuildDistanceFieldBlur);

    compact.dist = smoothed;
    BuildFree(source);
    StopBuildTimer(context, kBuildTimerBuildDistanceField);
    return true;
}
} // namespace NavBuild

/*
 * Tests a piece in three stages, each working on the result of the one before: welding near points
 * into a small array, gift wrapping that array into a list of indices, then measuring the edges
 * and area of the wrapped hull. The working arrays have a fixed size on the stack, which is why
 * the count is checked before anything else. The outputs are written only after the last test, so
 * a refused piece leaves them untouched.
 */
#include "Runtime/2D/Physics/Colliders/ConvexPieceValidation.h"

#include <cmath>

namespace
{
// 2^-46: a hull edge this short makes a face normal of noise.
constexpr float kPieceShortestHullEdgeSquared = 1.4210855e-14f;
constexpr float kPieceSmallestArea = 1.1920929e-7f;

// Twice the signed area of the triangle: positive when b lies counter-clockwise of a, seen from
// origin.
float PieceCrossOfOffsets(const Vector2f& origin, const Vector2f& a, const Vector2f& b)
{
    return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

float PieceDistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

bool ValidateConvexPiece(const Vector2f* points, int32_t count, float weldDistanceSquared, Vector2f* welded,
    int32_t* weldedCount)
{
    if (count < 3 || count > kConvexPieceMaxPoints)
        return false;
    // A NaN point fails every weld comparison and would be dropped silently, leaving a valid-looking
    // rest while the caller hands all the points, NaN included, to the solver.
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;

    Vector2f kept[kConvexPieceMaxPoints];
    int32_t keptCount = 0;
    // Each point is compared with the kept ones only, so the first of a cluster wins. With a
    // squared distance of 0.01, x = 0, 0.06, 0.12 keeps 0 and 0.12: the middle point is gone
    // before the last is tested.
    for (int32_t i = 0; i < count; ++i)
    {
        bool distinct = true;
        for (int32_t j = 0; j < keptCount && distinct; ++j)
            distinct = PieceDistanceSquared(points[i], kept[j]) >= weldDistanceSquared;
        if (distinct)
            kept[keptCount++] = points[i];
    }
    if (keptCount <= 2)
        return false;

    // Gift wrapping from the rightmost point (lowest on ties), turning so no point lies to the right.
    int32_t start = 0;
    for (int32_t i = 1; i < keptCount; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    int32_t hull[kConvexPieceMaxPoints];
    int32_t hullCount = 0;
    int32_t current = start;
    for (;;)
    {
        // Rounding could keep the walk from returning to its start; without this stop it would
        // write past hull.
        if (hullCount == kConvexPieceMaxPoints)
            return false;
        hull[hullCount++] = current;
        int32_t next = 0;
        for (int32_t v = 1; v < keptCount; ++v)
        {
            if (next == current)
            {
                next = v;
                continue;
            }
            const float cross = PieceCrossOfOffsets(kept[current], kept[next], kept[v]);
            // On a tie the farther point wins, so points along an edge stay out of the hull: from
            // (1, 0), (1, 2) beats (1, 1).
            if (cross < 0.0f ||
                (cross == 0.0f && PieceDistanceSquared(kept[v], kept[current]) > PieceDistanceSquared(kept[next], kept[current])))
                next = v;
        }
        if (next == start)
            break;
        current = next;
    }
    if (hullCount < 3)
        return false;

    Vector2f centre(0.0f, 0.0f);
    for (int32_t i = 0; i < hullCount; ++i)
    {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % hullCount]];
        if (PieceDistanceSquared(a, b) <= kPieceShortestHullEdgeSquared)
            return false;
        centre.x += a.x;
        centre.y += a.y;
    }
    centre.x /= float(hullCount);
    centre.y /= float(hullCount);
    float area = 0.0f;
    for (int32_t i = 0; i < hullCount; ++i)
        area += 0.5f * PieceCrossOfOffsets(centre, kept[hull[i]], kept[hull[(i + 1) % hullCount]]);
    // The negated comparison also refuses a NaN area. A counter-clockwise unit square sums four
    // triangles of 0.25 to 1.
    if (!(area > kPieceSmallestArea) || !std::isfinite(area))
        return false;

    // These are the kept points in input order, including any inside the hull, not the hull
    // itself.
    if (welded != nullptr)
        for (int32_t i = 0; i < keptCount; ++i)
            welded[i] = kept[i];
    if (weldedCount != nullptr)
        *weldedCount = keptCount;
    return true;
}

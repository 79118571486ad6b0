/*
 * Clips a convex polygon against a list of planes, one after another, each cut's output becoming
 * the next cut's input. Both entry points first measure every vertex against the current plane,
 * use the smallest and largest distance to settle the cases that need no cut, and leave the rest
 * to one shared cutting routine. That routine writes into the scratch list, which is then swapped
 * with the polygon, so scratch holds leftovers after a call. The vertex count is checked before
 * the fixed distance array is filled.
 */
#include "Runtime/Navigation/Carving/ConvexClipper.h"

#include <cmath>

namespace
{
// One plane's cut of the polygon in `points` by its vertex distances `dist`, written to `out`.
// Entering and leaving crossings interpolate from the inside vertex, so the same edge crossed from
// either polygon gives bit-identical points; a vertex on the plane (distance 0) after an outside
// one closes a plane edge. `outTags` may be null (the plain form).
bool ClipperCutByPlane(const dynamic_array<Vector3f>& points, const float* dist, const int8_t* tags,
    int8_t planeTag, dynamic_array<Vector3f>& out, int8_t* outTags, int maxOut)
{
    out.clear();
    const int n = int(points.size());
    int prev = n - 1;
    for (int cur = 0; cur < n; prev = cur++)
    {
        const float dp = dist[prev];
        const float dc = dist[cur];
        if (dc < 0.0f && dp > 0.0f)
        {
            // Weights the inside vertex by 1 - s: with dp = 3 and dc = -1, s is 0.25 and the point
            // is 0.75 of cur plus 0.25 of prev, at distance -0.75 + 0.75 = 0.
            const float s = -dc / (dp - dc);
            if (int(out.size()) >= maxOut)
                return false;
            if (outTags != nullptr)
                outTags[out.size()] = planeTag;
            out.push_back(points[size_t(cur)] * (1.0f - s) + points[size_t(prev)] * s);
        }
        else if (dc > 0.0f && dp < 0.0f)
        {
            const float s = -dp / (dc - dp);
            if (int(out.size()) >= maxOut)
                return false;
            // The stretch up to this crossing still lies on the edge that ended at cur, so it
            // takes that edge's tag although cur itself is dropped.
            if (outTags != nullptr)
                outTags[out.size()] = tags[cur];
            out.push_back(points[size_t(prev)] * (1.0f - s) + points[size_t(cur)] * s);
        }
        if (dc <= 0.0f)
        {
            if (int(out.size()) >= maxOut)
                return false;
            if (outTags != nullptr)
                outTags[out.size()] = (dp > 0.0f && dc == 0.0f) ? planeTag : tags[cur];
            out.push_back(points[size_t(cur)]);
        }
    }
    return true;
}
} // namespace

bool ClipTagged(dynamic_array<Vector3f>& points, const ClipPlane* planes, int planeCount,
    dynamic_array<Vector3f>& scratch, int8_t* tags, float tolerance)
{
    if (planeCount > kClipTaggedMaxPlanes || int(points.size()) > kClipTaggedMaxTags)
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        tags[i] = int8_t(i);
    float dist[kClipTaggedMaxVertices];
    int8_t newTags[kClipTaggedMaxTags];
    for (int j = 0; j < planeCount; ++j)
    {
        const int n = int(points.size());
        if (n > kClipTaggedMaxVertices)
            return false;
        float minDistance = 0.0f, maxDistance = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            float d = planes[j].Distance(points[size_t(i)]);
            if (std::fabs(d) < tolerance)
                d = 0.0f;
            dist[i] = d;
            if (i == 0 || d < minDistance)
                minDistance = d;
            if (i == 0 || d > maxDistance)
                maxDistance = d;
        }
        // A largest distance of exactly 0 does not stop here, but the cut then finds no outside
        // vertex and copies points and tags unchanged.
        if (n == 0 || maxDistance < 0.0f)
            continue;
        // Strictly greater, so a polygon touching the plane from outside survives as its touching
        // points: distances 0, 5, 5 leave one vertex carrying the plane's tag, the single-point
        // case SubtractInside handles.
        if (minDistance > 0.0f)
        {
            points.clear();
            return true;
        }
        if (n == 1)
            continue;
        if (!ClipperCutByPlane(points, dist, tags, PlaneEdgeTag(j), scratch, newTags, kClipTaggedMaxTags))
            return false;
        for (size_t i = 0; i < scratch.size(); ++i)
            tags[i] = newTags[i];
        points.swap(scratch);
    }
    return true;
}

bool ClipPlain(dynamic_array<Vector3f>& points, const ClipPlane* planes, int planeCount,
    dynamic_array<Vector3f>& scratch)
{
    float dist[kClipPlainMaxVertices];
    for (int j = 0; j < planeCount; ++j)
    {
        const int n = int(points.size());
        if (n > kClipPlainMaxVertices)
            return false;
        if (n == 0)
            return true;
        float minDistance = 0.0f, maxDistance = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float d = planes[j].Distance(points[size_t(i)]);
            dist[i] = d;
            if (i == 0 || d < minDistance)
                minDistance = d;
            if (i == 0 || d > maxDistance)
                maxDistance = d;
        }
        // A polygon that only touches the plane from inside skips the cut, as no vertex would be
        // dropped.
        if (maxDistance <= 0.0f)
            continue;
        if (minDistance > 0.0f)
        {
            points.clear();
            return true;
        }
        // The output is bounded by the next plane's check, or is the result: up to twice the input.
        if (!ClipperCutByPlane(points, dist, nullptr, 0, scratch, nullptr, 2 * kClipPlainMaxVertices))
            return false;
        points.swap(scratch);
    }
    return true;
}

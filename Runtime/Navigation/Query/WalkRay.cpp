// A ray walked along the surface: clipped against each polygon's outline in x-z, it leaves through
// the exit edge to the neighbour whose part of that edge it crosses, and stops at a wall or at a
// polygon the filter excludes.
#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// Crossings of a vertex shared by several polygons do not advance the ray; more steps than this
// without advancing only happen when degenerate geometry passes the ray round in a circle.
constexpr int kMaxStepsWithoutAdvance = 16;

// Whether the crossing lies in the part of a border edge that the link covers. The span bytes are
// fractions of the edge from its start: on an edge from z = 2 to z = 0, span 0 to 127 covers z = 2
// down to about 1.004. Sides 0 and 4 are compared along z, 2 and 6 along x; other sides give
// false.
bool CrossingInsideSpan(const PolyLink& link, const Vector3f& edgeStart, const Vector3f& edgeEnd, const Vector3f& crossing)
{
    const float s0 = float(link.spanStart) / 255.0f;
    const float s1 = float(link.spanEnd) / 255.0f;
    int axis = -1;
    if (link.borderSide == 0 || link.borderSide == 4)
        axis = 2;
    else if (link.borderSide == 2 || link.borderSide == 6)
        axis = 0;
    if (axis < 0)
        return false;
    float low = edgeStart[axis] + (edgeEnd[axis] - edgeStart[axis]) * s0;
    float high = edgeStart[axis] + (edgeEnd[axis] - edgeStart[axis]) * s1;
    if (low > high)
    {
        const float swap = low;
        low = high;
        high = swap;
    }
    // Both ends count as inside, so a crossing where two spans meet fits either link and the
    // caller takes the first in the chain.
    return crossing[axis] >= low && crossing[axis] <= high;
}
} // namespace

// Follows the segment polygon by polygon, with t as the fraction of its whole length covered so
// far. Both ends are brought into the start tile's space once and later outlines are compared
// there, so linked tiles must share that space. The filter is asked about polygons about to be
// entered, not about the start polygon.
NavStatus NavQuery::WalkRay(NavRef startRef, const Vector3f& startPos, const Vector3f& endPos,
    const NavAreaFilter& filter, RayWalkResult& outHit, NavRef* outPath, int* outPathCount, int maxPath) const
{
    // Cleared before the first return, so a refused call leaves zero references and an empty path.
    outHit = RayWalkResult{0.0f, Vector3f(), 0.0f, 0, 0};
    if (outPathCount != nullptr)
        *outPathCount = 0;
    const TileSlot* startTile = nullptr;
    if (m_Store == nullptr || !NavIsFinite(startPos) || !NavIsFinite(endPos) ||
        NavRefKind(startRef) != kNavRefKindPolygon || NavFailed(m_Store->ResolveRef(startRef, &startTile, nullptr)))
        return kNavFailed | kNavBadArgument;
    const Vector3f start = NavTileLocalPoint(*startTile, startPos);
    const Vector3f end = NavTileLocalPoint(*startTile, endPos);

    NavStatus status = kNavSucceeded;
    NavRef current = startRef;
    NavRef previous = startRef;
    float t = 0.0f;
    float costSum = 0.0f;
    int pathCount = 0;
    int stepsWithoutAdvance = 0;
    Vector3f normal;
    for (;;)
    {
        // Resolved once a step: the outline, the area and the links all come from this record.
        const TileSlot* tile = nullptr;
        const TilePolygon* polygon = nullptr;
        if (NavRefKind(current) != kNavRefKindPolygon || NavFailed(m_Store->ResolveRef(current, &tile, &polygon)))
            break;
        const int count = polygon->vertexCount;
        if (count == 0)
            break;
        Vector3f outline[kNavMaxPolyVertices];
        for (int i = 0; i < count; ++i)
        {
            const float* v = tile->vertices + size_t(polygon->vertexIndices[i]) * 3;
            outline[i] = Vector3f(v[0], v[1], v[2]);
        }
        float tmin = 0.0f, tmax = 1.0f;
        int entryEdge = -1, exitEdge = -1;
        if (!SegmentOutlineOverlapXZ(start, end, outline, count, tmin, tmax, entryEdge, exitEdge) && exitEdge != -1)
            break;
        // Charges only the stretch beyond t. On a 3 m ray with t going from 1/6 to 1/2 at cost 2,
        // this adds 2/3 to the 1/6 already there; 5/6 times 3 m gives a cost of 2.5.
        if (tmax > t)
        {
            costSum += (tmax - t) * filter.AreaCost(polygon->area);
            t = tmax;
            stepsWithoutAdvance = 0;
        }
        else if (++stepsWithoutAdvance > kMaxStepsWithoutAdvance)
        {
            break;
        }
        if (outPath != nullptr)
        {
            if (pathCount < maxPath)
                outPath[pathCount++] = current;
            else
                status |= kNavResultTruncated;
        }
        // No exit edge means the segment ends in this polygon, so both references name it.
        if (exitEdge == -1)
        {
            previous = current;
            t = 1.0f;
            break;
        }

        const Vector3f& edgeStart = outline[exitEdge];
        const Vector3f& edgeEnd = outline[(exitEdge + 1) % count];
        const Vector3f crossing = start + (end - start) * tmax;
        NavRef next = 0;
        for (const PolyLink* link = m_Store->LinkAt(tile->polyLinkHeads[NavRefIndex(current)]); link != nullptr;
             link = m_Store->LinkAt(link->nextLink))
        {
            // The chain holds the links of all the polygon's edges; targets of other kinds are
            // skipped, so the ray does not step onto a connection.
            if (link->edgeIndex != exitEdge || link->target == 0 || NavRefKind(link->target) != kNavRefKindPolygon)
                continue;
            const bool wholeEdge = link->borderSide == 0xFF || (link->spanStart == 0 && link->spanEnd == 255);
            if (wholeEdge || CrossingInsideSpan(*link, edgeStart, edgeEnd, crossing))
            {
                next = link->target;
                break;
            }
        }
        // A wall leaves next at 0 and an excluded polygon leaves its reference there; both stop
        // the ray below, and nextRef tells them apart.
        if (next != 0 && filter.Passes(m_Store->FlagsOfRef(next)))
        {
            previous = current;
            current = next;
            continue;
        }
        const float dx = edgeEnd.x - edgeStart.x;
        const float dz = edgeEnd.z - edgeStart.z;
        const float lengthSqr = dx * dx + dz * dz;
        // An edge without length has no direction and would divide by zero. Otherwise the normal
        // is the edge turned a quarter in x-z: an edge running from z = 1 to z = 0 gives (-1, 0,
        // 0).
        if (lengthSqr > 0.0f)
        {
            const float length = std::sqrt(lengthSqr);
            normal = Vector3f(dz / length, 0.0f, -dx / length);
        }
        previous = current;
        current = next;
        break;
    }

    outHit.t = t;
    // costSum adds up fractions times area costs, so the full length turns it into a distance
    // cost.
    outHit.pathCost = Magnitude(endPos - startPos) * costSum;
    outHit.lastRef = previous;
    outHit.nextRef = current;
    outHit.normal = startTile->hasTransform != 0 ? RotateVectorByQuat(startTile->rotation, normal) : normal;
    if (outPathCount != nullptr)
        *outPathCount = pathCount;
    return status;
}

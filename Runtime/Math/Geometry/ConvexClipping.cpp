#include "Runtime/Math/Geometry/ConvexClipping.h"

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/SegmentIntersection.h"
#include "Runtime/Math/Vector3.h"

bool ClipPolygonByPlane(uint8_t count, const Vector3f* vertices, const Plane& plane, uint8_t& outCount, Vector3f* outVertices,
                        int& crossingCount, Vector3f* crossingPoints)
{
    if (count <= 2)
    {
        outCount = 0;
        return false;
    }

    // One side test per vertex, kept on the stack so each is evaluated once although every vertex
    // belongs to two edges. A vertex on the plane is inside, so a polygon lying in the plane stays whole.
    bool outside[256];
    for (int i = 0; i < count; ++i)
        outside[i] = plane.GetDistanceToPoint(vertices[i]) < 0.0f;

    int emitted = 0;
    for (int i = 0; i < count; ++i)
    {
        const int next = i + 1 == count ? 0 : i + 1;
        if (outside[i] && outside[next])
            continue;
        if (outside[i] != outside[next])
        {
            // A crossing so close to parallel that the segment test refuses it leaves the edge without
            // a crossing point; the polygon then just loses that corner.
            Vector3f crossing;
            if (IntersectSegmentPlane(vertices[i], vertices[next], plane, crossing))
            {
                outVertices[emitted++] = crossing;
                crossingPoints[crossingCount++] = crossing;
            }
        }
        if (!outside[next])
            outVertices[emitted++] = vertices[next];
    }
    outCount = static_cast<uint8_t>(emitted);
    return outCount != 0;
}

/*
 * Turns an obstacle's points into the planes of the volume it carves. BuildCarveVolume flattens
 * the points to x-z, takes their convex hull, thins it with SimplifyOutline, grows it with
 * OffsetOutline and makes one vertical plane from each resulting edge, then measures the points
 * along an upright direction to place the caps. The outline has to stay clockwise from step to
 * step, because both the offset and the plane normals take "outwards" from the direction of an
 * edge. Nothing is kept between calls.
 */
#include "Runtime/Navigation/Carving/CarveVolume.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/Query/NavGeometry.h"

namespace
{
// A direction in x-z divided by its length, or zero when it is too short to have one.
Vector3f CarveVolumeUnitXZ(const Vector3f& d)
{
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    return length > 1e-5f ? Vector3f(d.x / length, 0.0f, d.z / length) : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

void SimplifyOutline(dynamic_array<Vector3f>& outline, float tolerance)
{
    // Never below a triangle: a thin outline stays an outline rather than collapsing to a segment.
    size_t i = 0;
    // After a removal i stays put, so the point that slid into its place is tested next against
    // the same previous point. Points already passed are not tested again.
    while (outline.size() > 3 && i < outline.size())
    {
        const size_t n = outline.size();
        const Vector3f& prev = outline[i == 0 ? n - 1 : i - 1];
        const Vector3f& cur = outline[i];
        const Vector3f& next = outline[i + 1 == n ? 0 : i + 1];
        const float sx = next.x - prev.x, sz = next.z - prev.z;
        const float cx = cur.x - prev.x, cz = cur.z - prev.z;
        const float ss = sx * sx + sz * sz;
        float d2;
        if (ss != 0.0f)
        {
            float t = (sx * cx + sz * cz) / ss;
            // Clamping t measures the distance to the segment, not to its infinite line, so a
            // spike that runs past a neighbour is kept.
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            const float ex = sx * t - cx, ez = sz * t - cz;
            d2 = ex * ex + ez * ez;
        }
        else
        {
            d2 = cx * cx + cz * cz;
        }
        // The comparison is strict: with a tolerance of 0 nothing is removed, not even a repeated
        // point.
        if (d2 < tolerance * tolerance)
        {
            for (size_t k = i; k + 1 < n; ++k)
                outline[k] = outline[k + 1];
            outline.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

// The two arrays must be different, because the output is emptied before the outline is read. A
// two-point outline works too: each end is a full reversal and gives two points, so a segment
// grows into a rectangle.
void OffsetOutline(const dynamic_array<Vector3f>& outline, float radius, dynamic_array<Vector3f>& out)
{
    out.clear();
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& prev = outline[i == 0 ? n - 1 : i - 1];
        const Vector3f& cur = outline[i];
        const Vector3f& next = outline[i + 1 == n ? 0 : i + 1];
        const Vector3f d0 = CarveVolumeUnitXZ(cur - prev);
        const Vector3f d1 = CarveVolumeUnitXZ(next - cur);
        const float dot = d0.x * d1.x + d0.z * d1.z;
        if (dot < -0.00174542f)
        {
            // Both bevel points are pushed forward along the incoming direction.
            const float f = 0.25f + 0.75f * std::fabs(dot);
            out.push_back(Vector3f(cur.x + radius * (-d0.z + f * d0.x), 0.0f, cur.z + radius * (d0.x + f * d0.z)));
            out.push_back(Vector3f(cur.x + radius * (-d1.z + f * d0.x), 0.0f, cur.z + radius * (d1.x + f * d0.z)));
        }
        else
        {
            // The mean of the two outward normals, lengthened to 1 / |mean| so the edges move by radius.
            float mx = (-d0.z - d1.z) * 0.5f;
            float mz = (d0.x + d1.x) * 0.5f;
            // Dividing by the squared length gives a vector of length 1 / |mean|. For a right
            // angle with normals (0, 1) and (1, 0) the mean is (0.5, 0.5), q is 0.5 and the corner
            // moves by radius times (1, 1). q is 0 when both edges are too short to have a
            // direction; the point then stays where it is.
            const float q = mx * mx + mz * mz;
            if (q > 0.0f)
            {
                mx /= q;
                mz /= q;
            }
            out.push_back(Vector3f(cur.x + radius * mx, 0.0f, cur.z + radius * mz));
        }
    }
}

bool BuildCarveVolume(dynamic_array<ClipPlane>& planes, const CarveShape& shape, const Vector3f& centre,
    const Vector3f* points, int pointCount, float radius, float height)
{
    planes.clear();
    if (pointCount <= 0)
        return false;
    dynamic_array<Vector3f> projected(kMemTempAlloc);
    dynamic_array<Vector3f> hull(kMemTempAlloc);
    projected.resize_uninitialized(size_t(pointCount));
    hull.resize_uninitialized(size_t(pointCount) + 1);
    for (int i = 0; i < pointCount; ++i)
        projected[size_t(i)] = Vector3f(points[i].x, 0.0f, points[i].z);
    hull.resize_uninitialized(size_t(ConvexHull2D(projected.data(), pointCount, hull.data())));
    SimplifyOutline(hull, 0.1f * radius);
    dynamic_array<Vector3f> outline(kMemTempAlloc);
    OffsetOutline(hull, radius, outline);
    // A single point, or points that coincide in x-z, cannot grow into an area. The planes were
    // cleared above, so the caller gets none.
    if (outline.size() < 3)
        return false;

    planes.reserve(outline.size() + 4);
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const Vector3f& cur = outline[i];
        const Vector3f& next = outline[i + 1 == outline.size() ? 0 : i + 1];
        const float dx = next.x - cur.x, dz = next.z - cur.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // A degenerate edge gives an all-zero plane, which never cuts anything.
        float nx = 0.0f, nz = 0.0f;
        if (length > 1e-5f)
        {
            nx = -dz / length;
            nz = dx / length;
        }
        // The plane's value is positive outside. The edge from (0, 3) to (4, 3) gives the normal
        // (0, 1) and d = -3, so points with z above 3 are outside.
        planes.push_back(ClipPlane{nx, 0.0f, nz, -(nx * cur.x + nz * cur.z)});
    }

    // The upright direction: each axis weighted by its own y and by the larger of the other two
    // extents, so a long side lying down does not count as up.
    const Vector3f& e = shape.extents;
    const float wX = std::max(e.y, e.z), wY = std::max(e.x, e.z), wZ = std::max(e.x, e.y);
    // Multiplying an axis by its own y makes one that points down count upwards, so the sum never
    // points down. With extents (4, 1, 1) tilted 45 degrees about z, the long x axis gets weight 1
    // and the y axis weight 4, and the result leans towards y.
    const Vector3f weighted = shape.axisX * (wX * shape.axisX.y) + shape.axisY * (wY * shape.axisY.y) +
                              shape.axisZ * (wZ * shape.axisZ.y);
    const float weightedLength = Magnitude(weighted);
    const Vector3f up = weightedLength > 1e-5f ? weighted / weightedLength : Vector3f(0.0f, 1.0f, 0.0f);
    float top = Dot(up, points[0]), bottom = top;
    for (int i = 1; i < pointCount; ++i)
    {
        const float h = Dot(up, points[i]);
        top = std::max(top, h);
        bottom = std::min(bottom, h);
    }
    // Points lower than bottom - height along the upright direction are outside, and so are points
    // above top. The radius grows only the sides.
    planes.push_back(ClipPlane{-up.x, -up.y, -up.z, bottom - height});
    planes.push_back(ClipPlane{up.x, up.y, up.z, -top});
    // 0.9848077 is the cosine of 10 degrees; up to that tilt the two caps above are enough.
    if (std::fabs(up.y) > 0.9848077f)
        return true;
    // The bounds are not tile-centred while the points are, so the centre's y is taken off here.
    planes.push_back(ClipPlane{0.0f, -1.0f, 0.0f, (shape.shapeBoundsMin.y - centre.y) - height});
    planes.push_back(ClipPlane{0.0f, 1.0f, 0.0f, -(shape.shapeBoundsMax.y - centre.y)});
    return true;
}

#include "Runtime/Math/Geometry/LightFrustum.h"

#include <cmath>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// Base corners walked round the rectangle, and the direction of the base edge leaving each.
constexpr float kLightFrustumCornerX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
constexpr float kLightFrustumCornerY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
constexpr float kLightFrustumEdgeX[4] = {1.0f, 0.0f, -1.0f, 0.0f};
constexpr float kLightFrustumEdgeY[4] = {0.0f, 1.0f, 0.0f, -1.0f};

// R . v: the frustum-local vector v in world axes.
inline Vector3f LightFrustumToWorld(const Matrix3x3f& rotation, float x, float y, float z)
{
    return rotation.GetColumn(0) * x + rotation.GetColumn(1) * y + rotation.GetColumn(2) * z;
}

// Without a near cut (k = 0) the cap's rim shrinks to the apex, and the step that slides from the
// rim onto a lateral face would divide 0 by 0; the apex itself is then the closest point.
inline bool HasLightFrustumNearCap(float k)
{
    return k != 0.0f;
}

inline float LightFrustumMin(float a, float b)
{
    return a < b ? a : b;
}

// True when one face plane of `frustum` has all of `points` on its outer side. Points on a face
// plane count as outside, so volumes that only touch come out separate.
bool IsSeparatedByLightFrustumFaces(const LightFrustum& frustum, const dynamic_array<Vector3f>& points)
{
    const Vector3f c0 = frustum.m_Rotation.GetColumn(0);
    const Vector3f c1 = frustum.m_Rotation.GetColumn(1);
    const Vector3f c2 = frustum.m_Rotation.GetColumn(2);
    const float w = frustum.m_HalfWidth;
    const float h = frustum.m_HalfHeight;
    const float l = frustum.m_Depth;
    const Vector3f* data = points.data();
    const size_t count = points.size();

    const Vector3f baseCenter = frustum.m_Origin + c2 * l;
    if (ClassifyPointsAgainstPlane(data, count, baseCenter, c2 * l) >= 1)
        return true;
    if (frustum.m_NearDepth > 0.0f &&
        ClassifyPointsAgainstPlane(data, count, frustum.m_Origin + c2 * frustum.m_NearDepth, c2 * -l) > 0)
        return true;

    const Vector3f sidePoints[4] = {baseCenter - c0 * w, baseCenter + c0 * w, baseCenter - c1 * h, baseCenter + c1 * h};
    const Vector3f sideNormals[4] = {c0 * -l - c2 * w, c0 * l - c2 * w, c1 * -l - c2 * h, c1 * l - c2 * h};
    for (int side = 0; side < 4; ++side)
    {
        if (ClassifyPointsAgainstPlane(data, count, sidePoints[side], sideNormals[side]) >= 1)
            return true;
    }
    return false;
}
} // namespace

void LightFrustum::Set(const Vector3f& origin, const Matrix3x3f& rotation, float halfWidth, float halfHeight, float nearDepth, float depth)
{
    m_Origin = origin;
    m_Rotation = rotation;
    m_HalfWidth = halfWidth;
    m_HalfHeight = halfHeight;
    m_NearDepth = nearDepth;
    m_Depth = depth;
}

void LightFrustum::GetEdge(int index, Vector3f& outPoint, Vector3f& outDirection) const
{
    const int k = index % 4;
    const float qx = m_HalfWidth * kLightFrustumCornerX[k];
    const float qy = m_HalfHeight * kLightFrustumCornerY[k];
    const Vector3f toBaseCorner = LightFrustumToWorld(m_Rotation, qx, qy, m_Depth);
    if (index < 4)
    {
        outDirection = toBaseCorner;
        outPoint = m_Origin + toBaseCorner;
    }
    else if (index < 8)
    {
        outDirection = LightFrustumToWorld(m_Rotation, m_HalfWidth * kLightFrustumEdgeX[k], m_HalfHeight * kLightFrustumEdgeY[k], 0.0f);
        outPoint = m_Origin + toBaseCorner;
    }
    else
    {
        outDirection = LightFrustumToWorld(m_Rotation, kLightFrustumEdgeX[k], kLightFrustumEdgeY[k], 0.0f);
        outPoint = m_Origin + toBaseCorner * (m_NearDepth / m_Depth);
    }
}

void LightFrustum::AppendCorners(dynamic_array<Vector3f>& points) const
{
    const bool hasNearCap = m_NearDepth > 0.0f;
    points.reserve(hasNearCap ? 8 : 5);
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f toBaseCorner =
            LightFrustumToWorld(m_Rotation, m_HalfWidth * kLightFrustumCornerX[k], m_HalfHeight * kLightFrustumCornerY[k], m_Depth);
        points.push_back(m_Origin + toBaseCorner);
        if (hasNearCap)
            points.push_back(m_Origin + toBaseCorner * (m_NearDepth / m_Depth));
    }
    if (!hasNearCap)
        points.push_back(m_Origin);
}

int32_t ClassifyPointsAgainstPlane(const Vector3f* points, size_t count, const Vector3f& planePoint, const Vector3f& normal)
{
    bool anyBehind = false;
    bool anyInFront = false;
    for (size_t i = 0; i < count; ++i)
    {
        const float side = Dot(points[i] - planePoint, normal);
        if (side < 0.0f)
            anyBehind = true;
        else if (side > 0.0f)
            anyInFront = true;
        if (anyBehind && anyInFront)
            return 0;
    }
    return anyBehind ? -1 : 1;
}

// The distance is worked out in the quadrant x, y >= 0 of the frustum's frame (the volume is
// symmetric in both lateral axes). A closest point (cx, cy, cz) is picked region by region: beyond
// the base it is clamped onto the base rectangle; at or before the near cap it is on the cap, its
// rim or the lateral faces and edges above it; between cap and base it is on a lateral face or edge,
// or the point itself when inside. The region tests, not a general projection, define the result.
float LightFrustum::SqrDistanceToPoint(const Vector3f& point) const
{
    const Vector3f offset = point - m_Origin;
    const float x = std::fabs(Dot(offset, m_Rotation.GetColumn(0)));
    const float y = std::fabs(Dot(offset, m_Rotation.GetColumn(1)));
    const float z = Dot(offset, m_Rotation.GetColumn(2));
    const float w = m_HalfWidth;
    const float h = m_HalfHeight;
    const float l = m_Depth;

    float cx = w;
    float cy = h;
    float cz = l;
    if (z >= l)
    {
        cx = LightFrustumMin(x, w);
        cy = LightFrustumMin(y, h);
        cz = l;
    }
    else
    {
        const float k = m_NearDepth / l;
        const float zn = l * k;
        const float wn = k * w;
        const float hn = k * h;
        const float fx = l * l + w * w;
        const float fy = h * h + l * l;
        const float fc = w * w + fy;

        if (z <= zn)
        {
            if (x > wn && y > hn)
            {
                const float s = w * x + h * y + l * z;
                if (s * h - fc * y < 0.0f && s * w - fc * x < 0.0f)
                {
                    // Towards the corner edge.
                    if (s < fc)
                    {
                        cx = wn;
                        cy = hn;
                        cz = zn;
                        if (k * fc <= s)
                        {
                            const float t = s / fc;
                            cx = w * t;
                            cy = h * t;
                            cz = l * t;
                        }
                    }
                }
                else if (s * h - fc * y < 0.0f)
                {
                    // Towards the face along the up axis.
                    const float q = l * z + h * y;
                    cx = x;
                    if (q < fy)
                    {
                        cy = hn;
                        cz = zn;
                        if (k * fy <= q)
                        {
                            const float u = (l * y - h * z) / fy;
                            cz = h * u + z;
                            cy = y - l * u;
                        }
                    }
                }
                else
                {
                    // Towards the face along the right axis.
                    const float q = l * z + w * x;
                    cy = y;
                    if (q < fx)
                    {
                        cx = wn;
                        cz = zn;
                        if (k * fx <= q)
                        {
                            const float u = (l * x - w * z) / fx;
                            cz = w * u + z;
                            cx = x - l * u;
                        }
                    }
                }
            }
            else if (x > wn)
            {
                const float q = wn * x + z * zn;
                cy = y;
                if (q < fx)
                {
                    cx = wn;
                    cz = zn;
                    if (fx * k <= q && HasLightFrustumNearCap(k))
                    {
                        const float u = (zn * x - wn * z) / (fx * k);
                        cz = wn * u + z;
                        cx = x - zn * u;
                    }
                }
            }
            else
            {
                cx = x;
                cy = y;
                cz = zn;
                if (y > hn)
                {
                    const float q = hn * y + z * zn;
                    cy = h;
                    cz = l;
                    if (q < fy)
                    {
                        cy = hn;
                        cz = zn;
                        if (k * fy <= q && HasLightFrustumNearCap(k))
                        {
                            const float u = (zn * y - z * hn) / (k * fy);
                            cz = u * hn + z;
                            cy = y - zn * u;
                        }
                    }
                }
            }
        }
        else
        {
            const float ex = l * x - w * z;
            const float ey = l * y - h * z;
            // 0 = inside, 1 = face along the right axis, 2 = face along the up axis, 3 = settled.
            int step = 3;
            float q = 0.0f;
            if (ex > 0.0f && ey > 0.0f)
            {
                const float s = w * x + h * y + l * z;
                if (h * s - fc * y < 0.0f && w * s - fc * x < 0.0f)
                {
                    if (s < fc)
                    {
                        const float t = s / fc;
                        cx = w * t;
                        cy = h * t;
                        cz = l * t;
                    }
                }
                else if (h * s - fc * y < 0.0f)
                {
                    step = 2;
                    q = l * z + h * y;
                }
                else
                {
                    step = 1;
                    q = l * z + w * x;
                }
            }
            else if (ex > 0.0f)
            {
                step = 1;
                q = w * x + l * z;
            }
            else if (ey > 0.0f)
            {
                step = 2;
                q = h * y + l * z;
            }
            else
            {
                step = 0;
            }

            if (step == 0)
            {
                cx = x;
                cy = y;
                cz = z;
            }
            else if (step == 1)
            {
                cy = y;
                if (q < fx)
                {
                    const float u = ex / fx;
                    cz = w * u + z;
                    cx = x - u * l;
                }
            }
            else if (step == 2)
            {
                cx = x;
                cz = l;
                if (q < fy)
                {
                    const float u = ey / fy;
                    cz = h * u + z;
                    cy = y - u * l;
                }
            }
        }
    }
    const float dx = x - cx;
    const float dy = y - cy;
    const float dz = z - cz;
    return dx * dx + dy * dy + dz * dz;
}

bool LightFrustum::IntersectsSphere(const Vector3f& center, float radius) const
{
    return radius * radius > SqrDistanceToPoint(center);
}

bool LightFrustum::Intersects(const LightFrustum& other) const
{
    // Scratch for the duration of the call only; both arrays free themselves on every return.
    dynamic_array<Vector3f> pointsA(kMemTempAlloc);
    dynamic_array<Vector3f> pointsB(kMemTempAlloc);
    AppendCorners(pointsA);
    other.AppendCorners(pointsB);

    if (IsSeparatedByLightFrustumFaces(*this, pointsB) || IsSeparatedByLightFrustumFaces(other, pointsA))
        return false;

    // Edge against edge: the plane through an edge of this volume spanned by it and an edge of the
    // other. Parallel edges give a zero normal, which puts every point "on" the plane (+1) and so
    // never separates.
    const int edgeCountA = GetEdgeCount();
    const int edgeCountB = other.GetEdgeCount();
    for (int i = 0; i < edgeCountA; ++i)
    {
        Vector3f pointA;
        Vector3f directionA;
        GetEdge(i, pointA, directionA);
        for (int j = 0; j < edgeCountB; ++j)
        {
            Vector3f pointB;
            Vector3f directionB;
            other.GetEdge(j, pointB, directionB);
            const Vector3f axis = Cross(directionA, directionB);
            const int32_t sideA = ClassifyPointsAgainstPlane(pointsA.data(), pointsA.size(), pointA, axis);
            if (sideA == 0)
                continue;
            const int32_t sideB = ClassifyPointsAgainstPlane(pointsB.data(), pointsB.size(), pointA, axis);
            if (sideB != 0 && sideA * sideB < 0)
                return false;
        }
    }
    return true;
}

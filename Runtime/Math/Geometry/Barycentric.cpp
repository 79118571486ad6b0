/*
 * Projects the triangle and the point onto a coordinate plane and forms the weights there as
 * ratios of signed areas.
 */
#include "Runtime/Math/Geometry/Barycentric.h"

#include <cmath>

#include "Runtime/Math/Vector3.h"

namespace
{
struct BarycentricPlanePoint
{
    float u;
    float v;
};

// Twice the signed area spanned by a and b; the sign follows the winding.
float BarycentricCross(const BarycentricPlanePoint& a, const BarycentricPlanePoint& b) { return a.u * b.v - a.v * b.u; }
} // namespace

Vector3f ComputeBarycentricCoordinates(const Vector3f triangle[3], const Vector3f& point)
{
    const Vector3f& a = triangle[0];
    const Vector3f& b = triangle[1];
    const Vector3f& c = triangle[2];
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const float nx = std::fabs(e1.y * e2.z - e1.z * e2.y);
    const float ny = std::fabs(e1.z * e2.x - e1.x * e2.z);
    const float nz = std::fabs(e1.x * e2.y - e1.y * e2.x);

    // The two kept coordinates; ties drop x before y.
    int first = 1;
    int second = 2;
    // Dropping the axis with the largest normal component keeps the projected area, and so the
    // divisor d, as large as possible. Magnitudes (1, 5, 2) drop y and keep x and z.
    if (!(nx >= ny && nx >= nz))
    {
        if (ny >= nx && ny >= nz)
            first = 0;
        else
        {
            first = 0;
            second = 1;
        }
    }
    auto project = [first, second](const Vector3f& p) { return BarycentricPlanePoint{p[first], p[second]}; };
    const BarycentricPlanePoint pa = project(a);
    const BarycentricPlanePoint pb = project(b);
    const BarycentricPlanePoint pc = project(c);
    const BarycentricPlanePoint pp = project(point);
    auto minus = [](const BarycentricPlanePoint& l, const BarycentricPlanePoint& r) {
        return BarycentricPlanePoint{l.u - r.u, l.v - r.v};
    };

    // r and t carry the same winding sign as d, so it cancels in the ratios. For A (0, 0, 0), B
    // (1, 0, 0), C (0, 1, 0) and point (0.25, 0.25, 5), z is dropped, d = 1, r = 0.5, t = 0.25,
    // and the weights are (0.5, 0.25, 0.25).
    const float d = BarycentricCross(minus(pb, pa), minus(pc, pa));
    const float r = BarycentricCross(minus(pp, pb), minus(pb, pc));
    const float t = BarycentricCross(minus(pp, pc), minus(pc, pa));
    const float inverse = 1.0f / d;
    const float wa = r * inverse;
    const float wb = t * inverse;
    const float wc = (1.0f - wa) - wb;
    return Vector3f(wa, wb, wc);
}

#include "Runtime/Math/Geometry/MeshTangents.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VectorUtilities.h"

namespace
{
Vector3d MeshTangentsToDouble(const Vector3f& v)
{
    return Vector3d(v.x, v.y, v.z);
}

Vector3f MeshTangentsToFloat(const Vector3d& v)
{
    return Vector3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

Vector3d MeshTangentsNegate(const Vector3d& v)
{
    return Vector3d(-v.x, -v.y, -v.z);
}

// The angle between two unit edges leaving a corner. A zero-length edge normalises to zero, so its dot
// is 0 and the corner counts as a right angle rather than producing a NaN weight.
double MeshTangentsCornerAngle(const Vector3d& unitA, const Vector3d& unitB)
{
    return std::acos(std::clamp(Vector3dDot(unitA, unitB), -1.0, 1.0));
}

// Fallback frame for a vertex whose sums say nothing usable: build it from the coordinate axes least
// aligned with the normal, so the projection onto the tangent plane loses as little as possible.
void MeshTangentsAxisFrame(const Vector3f& normal, Vector3f& tangent, Vector3f& bitangent)
{
    const float ax = std::fabs(normal.x);
    const float ay = std::fabs(normal.y);
    const float az = std::fabs(normal.z);
    Vector3f first, second;
    if (ax <= ay && ax <= az)
    {
        first = Vector3f::xAxis;
        second = ay <= az ? Vector3f::yAxis : Vector3f::zAxis;
    }
    else if (ax >= ay && ay <= az)
    {
        first = Vector3f::yAxis;
        second = ax <= az ? Vector3f::xAxis : Vector3f::zAxis;
    }
    else if (ax <= ay)
    {
        first = Vector3f::zAxis;
        second = Vector3f::xAxis;
    }
    else
    {
        first = Vector3f::zAxis;
        second = Vector3f::yAxis;
    }

    const Vector3f projected = first - normal * Dot(normal, first);
    const float projectedLength = Magnitude(projected);
    tangent = projectedLength > 1e-5f ? projected / projectedLength : Vector3f::zero;
    const Vector3f rest = second - normal * Dot(normal, second) - tangent * Dot(projected, second);
    const float restLength = Magnitude(rest);
    bitangent = restLength > 1e-5f ? rest / restLength : Vector3f::zero;
}

Vector3f MeshTangentsPointAt(const Vector3f& p0, const Vector3f& e1, const Vector3f& e2, const Vector2f& w0, float s1, float t1,
                             float s2, float t2, float det, float u, float v)
{
    const float alpha = ((u - w0.x) * t2 - s2 * (v - w0.y)) / det;
    const float beta = (s1 * (v - w0.y) - t1 * (u - w0.x)) / det;
    return p0 + e1 * alpha + e2 * beta;
}
} // namespace

TriangleTangentContribution ComputeTriangleTangentContributions(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                                                const Vector2f& w0, const Vector2f& w1, const Vector2f& w2)
{
    const Vector3d q0 = MeshTangentsToDouble(p0);
    const Vector3d q1 = MeshTangentsToDouble(p1);
    const Vector3d q2 = MeshTangentsToDouble(p2);
    const Vector3d e1 = q1 - q0;
    const Vector3d e2 = q2 - q0;
    const double s1 = static_cast<double>(w1.x) - w0.x;
    const double t1 = static_cast<double>(w1.y) - w0.y;
    const double s2 = static_cast<double>(w2.x) - w0.x;
    const double t2 = static_cast<double>(w2.y) - w0.y;
    const double det = s1 * t2 - s2 * t1;
    const double area = std::fabs(det);

    // Weighting by the texture area lets large, well-mapped triangles dominate slivers at a shared vertex.
    Vector3d tangent, bitangent;
    if (area >= 1e-8)
    {
        tangent = Vector3dNormalizeOrZero((e1 * t2 - e2 * t1) / det) * area;
        bitangent = Vector3dNormalizeOrZero((e2 * s1 - e1 * s2) / det) * area;
    }

    // Each edge normalised once: a - b is exactly -(b - a), and so are its length's quotients, so
    // the corners' dots are those of each corner's own pair of edges.
    const Vector3d unit01 = Vector3dNormalizeOrZero(e1);
    const Vector3d unit02 = Vector3dNormalizeOrZero(e2);
    const Vector3d unit12 = Vector3dNormalizeOrZero(q2 - q1);
    const double angles[3] = {MeshTangentsCornerAngle(unit01, unit02), MeshTangentsCornerAngle(unit12, MeshTangentsNegate(unit01)),
                              MeshTangentsCornerAngle(MeshTangentsNegate(unit02), MeshTangentsNegate(unit12))};
    TriangleTangentContribution contribution;
    for (int corner = 0; corner < 3; ++corner)
    {
        contribution.m_Corners[corner].m_Tangent = tangent * angles[corner];
        contribution.m_Corners[corner].m_Bitangent = bitangent * angles[corner];
    }
    return contribution;
}

Vector4f FinalizeVertexTangent(const Vector3d& tangentSum, const Vector3d& bitangentSum, const Vector3f& normal)
{
    const Vector3d n = MeshTangentsToDouble(normal);
    const Vector3d d = tangentSum - n * Vector3dDot(n, tangentSum);
    const double dLength = Vector3dMagnitude(d);
    const Vector3d dUnit = Vector3dDivideOrZero(d, dLength);
    const Vector3d rest = bitangentSum - n * Vector3dDot(n, bitangentSum) - dUnit * (Vector3dDot(bitangentSum, dUnit) * dLength);
    const double restLength = Vector3dMagnitude(rest);

    Vector3f tangent, bitangent;
    if (dLength > 1e-6 && restLength > 1e-6)
    {
        tangent = MeshTangentsToFloat(dUnit);
        bitangent = MeshTangentsToFloat(Vector3dDivideOrZero(rest, restLength));
    }
    else
    {
        MeshTangentsAxisFrame(normal, tangent, bitangent);
    }

    // Mirrored texture mapping flips the bitangent against the normal-tangent cross product; shaders
    // rebuild the bitangent from w.
    const float handedness = Dot(Cross(normal, tangent), bitangent) > 0.0f ? 1.0f : -1.0f;
    return Vector4f(tangent.x, tangent.y, tangent.z, handedness);
}

void ComputeTangentFrames(const Vector3f* positions, const Vector2f* texCoords, const Vector3f* normals, Matrix3x3f* frames,
                          int vertexCount, const uint32_t* indices, int triangleCount)
{
    if (vertexCount <= 0)
        return;

    // The frames double as the accumulators: column 0 collects the tangent sum and column 1 the
    // bitangent sum, so the routine needs no scratch memory.
    for (int vertex = 0; vertex < vertexCount; ++vertex)
        frames[vertex].SetZero();

    const uint32_t limit = static_cast<uint32_t>(vertexCount);
    for (int triangle = 0; triangle < triangleCount; ++triangle)
    {
        const uint32_t i0 = indices[3 * triangle + 0];
        const uint32_t i1 = indices[3 * triangle + 1];
        const uint32_t i2 = indices[3 * triangle + 2];
        if (i0 >= limit || i1 >= limit || i2 >= limit)
            continue;

        const Vector3f& p0 = positions[i0];
        const Vector3f e1 = positions[i1] - p0;
        const Vector3f e2 = positions[i2] - p0;
        const Vector2f& w0 = texCoords[i0];
        const float s1 = texCoords[i1].x - w0.x;
        const float t1 = texCoords[i1].y - w0.y;
        const float s2 = texCoords[i2].x - w0.x;
        const float t2 = texCoords[i2].y - w0.y;
        const float det = s1 * t2 - t1 * s2;
        if (std::fabs(det) < 1e-6f)
            continue;

        // The directions in which the texture's u and v grow across the triangle's plane.
        const Vector3f origin = MeshTangentsPointAt(p0, e1, e2, w0, s1, t1, s2, t2, det, 0.0f, 0.0f);
        Vector3f dU = MeshTangentsPointAt(p0, e1, e2, w0, s1, t1, s2, t2, det, 1.0f, 0.0f) - origin;
        Vector3f dV = MeshTangentsPointAt(p0, e1, e2, w0, s1, t1, s2, t2, det, 0.0f, 1.0f) - origin;
        dU = dU / Magnitude(dU);
        dV = dV / Magnitude(dV);

        for (uint32_t index : {i0, i1, i2})
        {
            frames[index].SetColumn(0, frames[index].GetColumn(0) + dU);
            frames[index].SetColumn(1, frames[index].GetColumn(1) + dV);
        }
    }

    for (int vertex = 0; vertex < vertexCount; ++vertex)
    {
        const Vector3f& normal = normals[vertex];
        const Vector3f bitangent = NormalizeRobust(frames[vertex].GetColumn(1));
        Vector3f tangent = frames[vertex].GetColumn(0);
        if (SqrMagnitude(tangent) < 1e-4f)
            tangent = Cross(bitangent, normal);
        tangent = NormalizeRobust(tangent);
        frames[vertex].SetAxes(tangent, bitangent, normal);
    }
}

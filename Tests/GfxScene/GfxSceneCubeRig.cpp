/*
 * Predicts in double precision where a posed cube lands in a perspective view, and makes the float
 * matrix and quad mesh handed to the engine. A cube's corners run through its model matrix and the
 * camera's view matrix to pixels, and the signed distance is measured to the resulting hull. The
 * ray depth goes the other way, from a pixel back into the cube's space. Both ways take the field
 * of view in degrees and y upward from the bottom edge.
 */
#include "Tests/GfxScene/GfxSceneCubeRig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

namespace
{
constexpr double kCubeRigPi = 3.14159265358979323846;

using CubeRigVector = std::array<double, 3>;

CubeRigVector CubeRigTransformPoint(const GfxSceneCubeMatrix& m, const CubeRigVector& p)
{
    CubeRigVector out {};
    for (int row = 0; row < 3; ++row)
        out[size_t(row)] = m[row * 4] * p[0] + m[row * 4 + 1] * p[1] + m[row * 4 + 2] * p[2] + m[row * 4 + 3];
    return out;
}
} // namespace

GfxSceneCubeMatrix GfxSceneCubeModelMatrix(const GfxSceneCubePose& pose)
{
    const Quaternionf q = GfxSceneCubeQuaternion(pose);
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // The expansion is a pure rotation only for a unit quaternion. A quarter turn about z has z =
    // w = 0.7071, which gives the rows (0, -1, 0), (1, 0, 0), (0, 0, 1) and so takes +x to +y.
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 2 * (x * y + z * w),
        1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)};
    GfxSceneCubeMatrix m {};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            m[row * 4 + column] = r[row * 3 + column] * pose.scale;
        m[row * 4 + 3] = pose.position[row];
    }
    m[15] = 1.0;
    return m;
}

// Inverts the pose by transposing its rotation and turning the negated position by the result,
// which is an inverse only at scale 1. An unrotated camera at (0, 0, -5) gets translation (0, 0,
// 5), so the world origin lies at eye depth 5.
GfxSceneCubeMatrix GfxSceneCubeViewMatrix(const GfxSceneCubePose& pose)
{
    const GfxSceneCubeMatrix model = GfxSceneCubeModelMatrix(pose);
    GfxSceneCubeMatrix view {};
    for (int row = 0; row < 3; ++row)
    {
        double translation = 0.0;
        for (int column = 0; column < 3; ++column)
        {
            view[row * 4 + column] = model[column * 4 + row];
            translation -= model[column * 4 + row] * model[column * 4 + 3];
        }
        view[row * 4 + 3] = translation;
    }
    view[15] = 1.0;
    return view;
}

std::vector<GfxSceneCubePoint> GfxSceneCubeHull(const GfxSceneCubePose& cube, const GfxSceneCubeView& camera, int32_t width,
    int32_t height)
{
    const GfxSceneCubeMatrix model = GfxSceneCubeModelMatrix(cube);
    const GfxSceneCubeMatrix view = GfxSceneCubeViewMatrix(camera.pose);
    // The field of view is the full vertical angle; pi / 360 halves it and converts to radians in
    // one step, so 90 degrees gives tan 45 = 1 and a focal of 1.
    const double focal = 1.0 / std::tan(double(camera.fieldOfView) * kCubeRigPi / 360.0);
    const double aspect = double(width) / double(height);
    std::vector<GfxSceneCubePoint> points;
    for (int corner = 0; corner < 8; ++corner)
    {
        const CubeRigVector local = {(corner & 1) ? 0.5 : -0.5, (corner & 2) ? 0.5 : -0.5, (corner & 4) ? 0.5 : -0.5};
        const CubeRigVector eye = CubeRigTransformPoint(view, CubeRigTransformPoint(model, local));
        // Eye z is the divisor, so each corner must lie in front of the camera for the projection
        // to mean anything.
        const double ndcX = eye[0] * focal / aspect / eye[2];
        const double ndcY = eye[1] * focal / eye[2];
        points.push_back({(ndcX + 1.0) * 0.5 * width, (ndcY + 1.0) * 0.5 * height});
    }
    std::sort(points.begin(), points.end(), [](const GfxSceneCubePoint& a, const GfxSceneCubePoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    const auto cross = [](const GfxSceneCubePoint& o, const GfxSceneCubePoint& a, const GfxSceneCubePoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<GfxSceneCubePoint> hull(points.size() * 2);
    size_t k = 0;
    // Lower chain, left to right over the sorted points. Popping on zero as well as on right turns
    // drops collinear and repeated points, so no hull edge has zero length, which
    // GfxSceneCubeSignedDistance would divide by.
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    // Upper chain, right to left; the bound keeps its pops out of the finished lower chain. It
    // ends on the starting point again, so the resize drops one entry.
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;)
    {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// Needs the counter-clockwise order GfxSceneCubeHull gives, since inside means left of, or on,
// each edge. For a square from 0 to 10, (3, 5) gives 3 and (13, 14) gives -5, the distance to
// corner (10, 10).
double GfxSceneCubeSignedDistance(const std::vector<GfxSceneCubePoint>& hull, double x, double y)
{
    bool inside = true;
    double nearest = 1e30;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const GfxSceneCubePoint& a = hull[i];
        const GfxSceneCubePoint& b = hull[(i + 1) % hull.size()];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double length2 = ex * ex + ey * ey;
        if ((ex * (y - a.y) - ey * (x - a.x)) < 0.0)
            inside = false;
        // Clamping keeps the nearest point on the edge itself; without it a point beyond a corner
        // would be measured to the edge's endless line.
        const double t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / length2, 0.0, 1.0);
        const double dx = x - (a.x + t * ex), dy = y - (a.y + t * ey);
        nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
    }
    return inside ? nearest : -nearest;
}

double GfxSceneCubeRayDepth(const GfxSceneCubePose& cube, const GfxSceneCubeView& camera, double x, double y, int32_t width,
    int32_t height)
{
    const double tanHalf = std::tan(double(camera.fieldOfView) * kCubeRigPi / 360.0);
    const double aspect = double(width) / double(height);
    // The eye-space direction with z 1, so that the ray parameter is the eye depth.
    const CubeRigVector eyeDirection = {(2.0 * x / width - 1.0) * tanHalf * aspect, (2.0 * y / height - 1.0) * tanHalf, 1.0};
    // Into the cube's own space: eye to world is the camera's model, world to cube the inverse of
    // the cube's (its rotation transposed and its scale divided out).
    const GfxSceneCubeMatrix cameraModel = GfxSceneCubeModelMatrix(camera.pose);
    const GfxSceneCubeMatrix cubeModel = GfxSceneCubeModelMatrix(cube);
    // The transposed model matrix still carries one factor of scale while the inverse needs one
    // over scale, hence the division by its square.
    const double scale2 = cube.scale * cube.scale;
    CubeRigVector worldOrigin = {cameraModel[3], cameraModel[7], cameraModel[11]};
    CubeRigVector worldDirection {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            worldDirection[size_t(row)] += cameraModel[row * 4 + column] * eyeDirection[size_t(column)];
    // The direction must stay unnormalised: origin and direction go through the same linear map,
    // so the ray parameter is still the eye depth in the cube's space.
    CubeRigVector origin {}, direction {};
    for (int axis = 0; axis < 3; ++axis)
        for (int row = 0; row < 3; ++row)
        {
            origin[size_t(axis)] += cubeModel[row * 4 + axis] * (worldOrigin[size_t(row)] - cubeModel[row * 4 + 3]) / scale2;
            direction[size_t(axis)] += cubeModel[row * 4 + axis] * worldDirection[size_t(row)] / scale2;
        }
    double nearT = -1e30, farT = 1e30;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to this pair of faces would divide by zero. It misses if it starts
        // outside them; otherwise they set no limit.
        if (std::fabs(direction[size_t(axis)]) < 1e-15)
        {
            if (std::fabs(origin[size_t(axis)]) > 0.5)
                return 0.0;
            continue;
        }
        double t0 = (-0.5 - origin[size_t(axis)]) / direction[size_t(axis)];
        double t1 = (0.5 - origin[size_t(axis)]) / direction[size_t(axis)];
        if (t0 > t1)
            std::swap(t0, t1);
        nearT = std::max(nearT, t0);
        farT = std::min(farT, t1);
    }
    // The ray is in the cube between the last entry and the first exit. An eye inside the cube, or
    // a cube behind it, also gives 0. For an unrotated unit cube at the origin and a camera at (0,
    // 0, -5), the centre ray enters at 4.5 and leaves at 5.5, so the depth is 4.5.
    return nearT <= farT && nearT > 0.0 ? nearT : 0.0;
}

Matrix4x4f GfxSceneCubeEngineMatrix(const GfxSceneCubeMatrix& matrix)
{
    Matrix4x4f out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.Get(row, column) = float(matrix[size_t(row * 4 + column)]);
    return out;
}

Mesh* MakeGfxSceneQuadMesh(const float corners[4][3], bool bothWindings)
{
    constexpr uint32_t kPositionChannel = 0x01;
    constexpr int32_t kTexCoord0Index = 3;
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(4, kPositionChannel | (1u << kTexCoord0Index));
    VertexData& data = mesh->GetGeometry().m_VertexData;
    const float uvs[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int32_t channelIndex : {0, kTexCoord0Index})
    {
        const ChannelInfo& channel = data.GetChannel(channelIndex);
        const StreamInfo& stream = data.GetStream(channel.stream);
        for (uint32_t v = 0; v < 4; ++v)
            std::memcpy(data.GetDataPtr() + stream.offset + size_t(v) * stream.stride + channel.offset,
                channelIndex == 0 ? static_cast<const void*>(corners[v]) : static_cast<const void*>(uvs[v]),
                channelIndex == 0 ? 12 : 8);
    }
    dynamic_array<uint8_t> indices(kMemVertexData);
    // The last six indices are the first two triangles with two corners exchanged, (0, 1, 2)
    // against (0, 2, 1), which turns them to face the other way.
    const uint16_t order[12] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
    const int32_t indexCount = bothWindings ? 12 : 6;
    for (int32_t i = 0; i < indexCount; ++i)
    {
        indices.push_back(uint8_t(order[i] & 0xFF));
        indices.push_back(uint8_t(order[i] >> 8));
    }
    Vector3f low(corners[0][0], corners[0][1], corners[0][2]);
    Vector3f high = low;
    for (int32_t v = 1; v < 4; ++v)
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], corners[v][axis]);
            high[axis] = std::max(high[axis], corners[v][axis]);
        }
    const AABB bounds(0.5f * (low + high), 0.5f * (high - low));
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = uint32_t(indexCount);
    subMesh.vertexCount = 4;
    subMesh.localAABB = bounds;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(indices, subMeshes);
    mesh->SetBounds(bounds);
    return mesh;
}



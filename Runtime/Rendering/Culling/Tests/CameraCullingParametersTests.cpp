// A camera's culling record against one the test computes itself in double precision from the
// camera's settings, field by field as the record's layout describes them: every integer exact,
// every float within one unit in the last place, and every gap still holding what the record held
// before. The rotations are chosen with exact quaternion components, so the float code has no
// excuse for more than rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"

namespace
{
constexpr int32_t kCullParamsScreenWidth = 800;
constexpr int32_t kCullParamsScreenHeight = 600;
constexpr uint8_t kCullParamsFillByte = 0xA5;
constexpr double kCullParamsPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Double-precision helpers of the reference record

struct D3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

D3 operator+(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
D3 operator-(const D3& a) { return {-a.x, -a.y, -a.z}; }
double DotD(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 CrossD(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 NormalizeOrZeroD(const D3& a)
{
    const double length = std::sqrt(DotD(a, a));
    return length > 0.00001 ? a * (1.0 / length) : D3{};
}

// Row-major 4x4: m[row][column].
struct D44
{
    double m[4][4] = {};
};

D44 IdentityD()
{
    D44 r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0;
    return r;
}

D44 MulD(const D44& a, const D44& b)
{
    D44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Gauss-Jordan with partial pivoting.
D44 InverseD(const D44& in)
{
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            a[i][j] = in.m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        for (int j = 0; j < 8; ++j)
            std::swap(a[c][j], a[pivot][j]);
        const double scale = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] *= scale;
        for (int r = 0; r < 4; ++r)
            if (r != c)
            {
                const double f = a[r][c];
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[c][j];
            }
    }
    D44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a[i][j + 4];
    return r;
}

D44 FromFloatMatrix(const Matrix4x4f& f)
{
    D44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = f.Get(i, j);
    return r;
}

D44 PerspectiveD(double fovDegrees, double aspect, double zNear, double zFar)
{
    const double cotangent = 1.0 / std::tan(fovDegrees * kCullParamsPi / 360.0);
    D44 r;
    r.m[0][0] = cotangent / aspect;
    r.m[1][1] = cotangent;
    r.m[2][2] = (zFar + zNear) / (zNear - zFar);
    r.m[2][3] = 2.0 * zFar * zNear / (zNear - zFar);
    r.m[3][2] = -1.0;
    return r;
}

D44 OrthographicD(double size, double aspect, double zNear, double zFar)
{
    D44 r;
    r.m[0][0] = 1.0 / (size * aspect);
    r.m[1][1] = 1.0 / size;
    r.m[2][2] = -2.0 / (zFar - zNear);
    r.m[2][3] = -(zFar + zNear) / (zFar - zNear);
    r.m[3][3] = 1.0;
    return r;
}

struct PlaneD
{
    D3 normal;
    double distance = 0.0;
};

// Left, right, bottom, top, near, far: row 3 plus or minus rows 0, 1, 2, with unit normals.
void FrustumPlanesD(const D44& m, PlaneD out[6])
{
    for (int plane = 0; plane < 6; ++plane)
    {
        const int row = plane / 2;
        const double sign = plane % 2 == 0 ? 1.0 : -1.0;
        double v[4];
        for (int j = 0; j < 4; ++j)
            v[j] = m.m[3][j] + sign * m.m[row][j];
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        out[plane].normal = {v[0] / length, v[1] / length, v[2] / length};
        out[plane].distance = v[3] / length;
    }
}

D3 TransformPointD(const D44& m, const D3& p, double& w)
{
    const double v[4] = {p.x, p.y, p.z, 1.0};
    double r[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i] += m.m[i][j] * v[j];
    w = r[3];
    return {r[0], r[1], r[2]};
}

// ---------------------------------------------------------------------------------------------
// The camera of one case and its reference record

struct CullParamsCase
{
    const char* name;
    D3 position;
    /// x, y, z, w: components exactly representable as floats.
    double rotation[4];
    bool orthographic = false;
    double fieldOfView = 60.0;
    double orthographicSize = 5.0;
    double nearClip = 0.3;
    double farClip = 1000.0;
    double rect[4] = {0.0, 0.0, 1.0, 1.0};
    uint32_t cullingMask = 0xFFFFFFFFu;
    /// Layer, distance pairs; every other layer 0.
    int32_t layers[3] = {-1, -1, -1};
    double layerDistances[3] = {0.0, 0.0, 0.0};
    bool spherical = false;
    bool occlusion = true;
    /// Replaces row 2 of the perspective with (a, b, row 2's own z and w terms): an oblique near plane.
    bool oblique = false;
    double obliqueRow[2] = {0.0, 0.0};
    uint64_t sceneMask = 0;
    /// Non-zero: the view is set explicitly, its eye moved by this much along its own axes away
    /// from the Transform.
    double viewShift[3] = {0.0, 0.0, 0.0};
};

double CameraCaseLayerDistance(const CullParamsCase& c, int32_t layer)
{
    for (int i = 0; i < 3; ++i)
        if (c.layers[i] == layer)
            return c.layerDistances[i];
    return 0.0;
}

D44 RotationD(const double q[4])
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    D44 r = IdentityD();
    r.m[0][0] = 1.0 - 2.0 * (y * y + z * z);
    r.m[0][1] = 2.0 * (x * y - w * z);
    r.m[0][2] = 2.0 * (x * z + w * y);
    r.m[1][0] = 2.0 * (x * y + w * z);
    r.m[1][1] = 1.0 - 2.0 * (x * x + z * z);
    r.m[1][2] = 2.0 * (y * z - w * x);
    r.m[2][0] = 2.0 * (x * z - w * y);
    r.m[2][1] = 2.0 * (y * z + w * x);
    r.m[2][2] = 1.0 - 2.0 * (x * x + y * y);
    return r;
}

D3 ColumnD(const D44& m, int column) { return {m.m[0][column], m.m[1][column], m.m[2][column]}; }
D3 RotateD(const D44& r, const D3& v)
{
    return {r.m[0][0] * v.x + r.m[0][1] * v.y + r.m[0][2] * v.z, r.m[1][0] * v.x + r.m[1][1] * v.y + r.m[1][2] * v.z,
        r.m[2][0] * v.x + r.m[2][1] * v.y + r.m[2][2] * v.z};
}
D3 RotateTransposedD(const D44& r, const D3& v)
{
    return {r.m[0][0] * v.x + r.m[1][0] * v.y + r.m[2][0] * v.z, r.m[0][1] * v.x + r.m[1][1] * v.y + r.m[2][1] * v.z,
        r.m[0][2] * v.x + r.m[1][2] * v.y + r.m[2][2] * v.z};
}

// Euler angles of the rotation applied z first, then x, then y (R = Ry Rx Rz), in radians; at
// +-90 degrees about x the z angle is 0 and y takes the whole turn.
D3 EulerZXYD(const D44& r)
{
    const double sinX = -r.m[1][2];
    if (std::fabs(sinX) >= 1.0 - 1e-12)
        return {sinX > 0.0 ? kCullParamsPi / 2.0 : -kCullParamsPi / 2.0, std::atan2(-r.m[2][0], r.m[0][0]), 0.0};
    return {std::asin(sinX), std::atan2(r.m[0][2], r.m[2][2]), std::atan2(r.m[1][0], r.m[1][1])};
}

void StoreMatrix(Matrix4x4f& out, const D44& m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.Set(i, j, static_cast<float>(m.m[i][j]));
}

Vector3f ToFloat3(const D3& v) { return Vector3f(float(v.x), float(v.y), float(v.z)); }
Plane ToFloatPlane(const PlaneD& p) { return Plane(ToFloat3(p.normal), float(p.distance)); }

// The eye matrices the cases set explicitly (no XR device): a small shift and scale per eye.
Matrix4x4f EyeViewMatrix(int32_t eye)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(eye == 0 ? -0.03125f : 0.03125f, 0.0f, -2.0f));
    return m;
}
Matrix4x4f EyeProjectionMatrix(int32_t eye)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(eye == 0 ? 0.5f : 0.75f, 1.25f, -1.0f));
    return m;
}

bool HasExplicitViewD(const CullParamsCase& c)
{
    return c.viewShift[0] != 0.0 || c.viewShift[1] != 0.0 || c.viewShift[2] != 0.0;
}

// The camera looks down its Transform's +Z; view space looks down -Z. An explicit view moves the
// eye along the view's own axes.
D44 CameraToWorldD(const CullParamsCase& c)
{
    const D44 rotation = RotationD(c.rotation);
    D44 cameraToWorld = IdentityD();
    for (int i = 0; i < 3; ++i)
    {
        cameraToWorld.m[i][0] = rotation.m[i][0];
        cameraToWorld.m[i][1] = rotation.m[i][1];
        cameraToWorld.m[i][2] = -rotation.m[i][2];
    }
    cameraToWorld.m[0][3] = c.position.x;
    cameraToWorld.m[1][3] = c.position.y;
    cameraToWorld.m[2][3] = c.position.z;
    for (int i = 0; i < 3; ++i)
        for (int axis = 0; axis < 3; ++axis)
            cameraToWorld.m[i][3] += cameraToWorld.m[i][axis] * c.viewShift[axis];
    return cameraToWorld;
}

D44 ObliqueProjectionD(const CullParamsCase& c, double aspect)
{
    D44 p = PerspectiveD(c.fieldOfView, aspect, c.nearClip, c.farClip);
    p.m[2][0] = c.obliqueRow[0];
    p.m[2][1] = c.obliqueRow[1];
    return p;
}

/// The record the layout describes, from the case's settings alone; words the camera must not
/// write keep the fill byte.
ScriptableCullingParameters BuildReferenceRecord(const CullParamsCase& c, int32_t instanceID, double shadowDistanceLimit,
    bool hasShadowDistanceLimit)
{
    ScriptableCullingParameters out;
    std::memset(static_cast<void*>(&out), kCullParamsFillByte, sizeof(out));

    const double width = kCullParamsScreenWidth;
    const double height = kCullParamsScreenHeight;
    const double x0 = std::max(0.0, c.rect[0] * width);
    const double y0 = std::max(0.0, c.rect[1] * height);
    const double x1 = std::min(width, (c.rect[0] + c.rect[2]) * width);
    const double y1 = std::min(height, (c.rect[1] + c.rect[3]) * height);
    const double pixelWidth = x1 - x0;
    const double pixelHeight = y1 - y0;
    const double aspect = pixelWidth / pixelHeight;
    const double n = c.nearClip;
    const double f = c.farClip;

    const D44 rotation = RotationD(c.rotation);
    const D44 cameraToWorld = CameraToWorldD(c);
    const D44 worldToCamera = InverseD(cameraToWorld);

    auto projectionFor = [&](double zNear, double zFar) {
        return c.orthographic ? OrthographicD(c.orthographicSize, aspect, zNear, zFar)
                              : PerspectiveD(c.fieldOfView, aspect, zNear, zFar);
    };
    const D44 projection = c.oblique ? ObliqueProjectionD(c, aspect) : projectionFor(n, f);
    const D44 cullingMatrix = MulD(projection, worldToCamera);
    // An oblique projection has depth-row x and y terms, so its near and far are the clip planes.
    const double projectionNear = n;
    const double projectionFar = f;

    const D3 back = NormalizeOrZeroD(ColumnD(cameraToWorld, 2));
    const D3 p = c.position;
    // Where the view puts the eye: the Transform's position unless the view is explicit.
    const D3 eye = ColumnD(cameraToWorld, 3);
    // The planes are those of the culling matrix as the record stores it (checked on its own), so
    // a matrix element's rounding is not counted twice.
    Matrix4x4f storedCullingMatrix;
    StoreMatrix(storedCullingMatrix, cullingMatrix);
    PlaneD planes[6];
    FrustumPlanesD(FromFloatMatrix(storedCullingMatrix), planes);
    // Exact near and far planes replace the matrix's only while the view follows the Transform.
    if (!HasExplicitViewD(c))
    {
        planes[4] = {-back, DotD(back, p) - n};
        planes[5] = {back, f - DotD(back, p)};
    }

    CullingParametersBase& head = out.m_Culling;
    head.m_LODParameters.m_IsOrthographic = c.orthographic ? 1 : 0;
    head.m_LODParameters.m_CameraPosition = ToFloat3(p);
    head.m_LODParameters.m_FieldOfView = float(c.fieldOfView);
    head.m_LODParameters.m_OrthographicSize = float(c.orthographicSize);
    head.m_LODParameters.m_CameraPixelHeight = int32_t(pixelHeight);
    for (int i = 0; i < 6; ++i)
        head.m_CullingPlanes[i] = ToFloatPlane(planes[i]);
    head.m_CullingPlaneCount = 6;
    head.m_CullingMask = c.cullingMask;
    head.m_SceneMask = c.sceneMask != 0 ? c.sceneMask : 0x8000000000000000ull;
    const double offset = planes[5].distance - f;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        const double stored = CameraCaseLayerDistance(c, layer);
        head.m_LayerCullDistances[layer] = float(c.spherical ? stored : (stored == 0.0 ? f : stored) + offset);
        out.m_RawLayerCullDistances[layer] = float(stored);
    }
    head.m_LayerCullMode = c.spherical ? 2 : 1;
    StoreMatrix(head.m_CullingMatrix, cullingMatrix);
    head.m_Position = ToFloat3(p);

    out.m_FarClip = float(f);
    out.m_CullingFlags = c.occlusion ? 6u : 4u;
    out.m_ReflectionProbeSortMode = 0;
    out.m_PixelRect = Rectf(float(x0), float(y0), float(pixelWidth), float(pixelHeight));
    out.m_ViewDirection = ToFloat3(-back);
    out.m_ProjectionNear = float(projectionNear);
    out.m_ProjectionFar = float(projectionFar);
    out.m_NearClip = float(n);
    out.m_FarClipAgain = float(f);
    out.m_Aspect = float(aspect);
    StoreMatrix(out.m_CameraToWorld, cameraToWorld);
    StoreMatrix(out.m_CullingMatrix, cullingMatrix);
    StoreMatrix(out.m_WorldToCamera, worldToCamera);

    D3 localUp = RotateTransposedD(rotation, {0.0, 1.0, 0.0});
    localUp.z = 0.0;
    const D3 up = NormalizeOrZeroD(RotateD(rotation, localUp));
    out.m_Up = ToFloat3(up);
    out.m_Right = ToFloat3(NormalizeOrZeroD(CrossD(RotateD(rotation, {0.0, 0.0, -1.0}), up)));
    out.m_Forward = ToFloat3(RotateD(rotation, {0.0, 0.0, 1.0}));
    out.m_Rotation = ToFloat3(EulerZXYD(rotation));
    D3 velocity;
    out.m_Velocity = ToFloat3(velocity);
    // The far plane's width across the bottom of the view.
    out.m_ProjectionPlaneDistance = float(c.orthographic ? 2.0 / projection.m[0][0] : 2.0 * f / projection.m[0][0]);

    // The shadow culling matrix: the culling matrix while its far corners lie where a perspective
    // from the camera position puts them, else rebuilt from the clip planes.
    const D44 inverseCulling = InverseD(cullingMatrix);
    bool plain = true;
    const double cornerXY[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& xy : cornerXY)
    {
        double wNear = 0.0, wFar = 0.0;
        const D3 nearClip = TransformPointD(inverseCulling, {xy[0], xy[1], -1.0}, wNear);
        const D3 farClip = TransformPointD(inverseCulling, {xy[0], xy[1], 1.0}, wFar);
        const D3 nearCorner = nearClip * (1.0 / wNear);
        const D3 farCorner = farClip * (1.0 / wFar);
        const D3 predicted = p + (nearCorner - p) * (projectionFar / projectionNear);
        const D3 span = farCorner - nearCorner;
        const D3 miss = predicted - farCorner;
        if (DotD(span, span) * 0.01 < DotD(miss, miss))
            plain = false;
    }
    const D44 shadowCulling = plain ? cullingMatrix : MulD(projectionFor(n, f), worldToCamera);
    StoreMatrix(out.m_ShadowCullingMatrix, shadowCulling);
    StoreMatrix(out.m_InverseShadowCullingMatrix, InverseD(shadowCulling));
    StoreMatrix(out.m_PlainProjection, projectionFor(projectionNear, projectionFar));

    const double shadowDistance = hasShadowDistanceLimit ? std::min(f, shadowDistanceLimit) : f;
    PlaneD shadowPlanes[6];
    FrustumPlanesD(FromFloatMatrix(out.m_ShadowCullingMatrix), shadowPlanes);
    shadowPlanes[4] = {-back, DotD(back, eye) - n};
    shadowPlanes[5] = {back, shadowDistance - DotD(back, eye)};
    for (int i = 0; i < 6; ++i)
        out.m_ShadowCullingPlanes[i] = out.m_ShadowCullingPlanesCopy[i] = ToFloatPlane(shadowPlanes[i]);
    out.m_ShadowPlaneOffset = float(-DotD(back, eye));

    out.m_LayerCullSpherical = c.spherical ? 1 : 0;
    StoreMatrix(out.m_LeftEyeWorldToClip, MulD(FromFloatMatrix(EyeProjectionMatrix(0)), FromFloatMatrix(EyeViewMatrix(0))));
    StoreMatrix(out.m_RightEyeWorldToClip, MulD(FromFloatMatrix(EyeProjectionMatrix(1)), FromFloatMatrix(EyeViewMatrix(1))));
    out.m_CameraKey.m_CullingMask = c.cullingMask;
    out.m_CameraKey.m_CameraInstanceID = instanceID;
    out.m_CameraKey.m_OwnIntermediateRenderersOnly = 0;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Comparison word by word

enum CullParamsFieldKind
{
    kCullParamsFloat,
    /// A plane of a matrix: two rows summed, then scaled by the reciprocal of the normal's length.
    kCullParamsPlaneFloat,
    /// Comes out of a float matrix inversion.
    kCullParamsInvertedFloat,
    /// Unprojected through a float inverse at an interior depth, then scaled out to the far plane.
    kCullParamsUnprojectedFloat,
    kCullParamsInteger,
    /// Never written: keeps the fill byte.
    kCullParamsGap,
};

// The record's fields as its layout lists them: offset, words per group, groups, kind. The floats
// of one group (a plane, a vector, a matrix) are compared against the group's largest element.
struct CullParamsField
{
    uint32_t offset;
    uint32_t groupWords;
    uint32_t groups;
    CullParamsFieldKind kind;
};

const CullParamsField kCullParamsFields[] = {
    {0, 1, 1, kCullParamsGap},
    {4, 1, 1, kCullParamsInteger},        // LOD: is orthographic
    {8, 3, 1, kCullParamsFloat},          // LOD: camera position
    {20, 1, 2, kCullParamsFloat},         // LOD: field of view, orthographic size
    {28, 1, 1, kCullParamsInteger},       // LOD: pixel height
    {32, 4, 6, kCullParamsPlaneFloat},    // culling planes 0-5
    {128, 1, 16, kCullParamsGap},         // planes 6-9
    {192, 1, 4, kCullParamsInteger},      // plane count, culling mask, scene mask (two words)
    {208, 1, 32, kCullParamsFloat},       // layer cull distances
    {336, 1, 1, kCullParamsInteger},      // layer cull mode
    {340, 16, 1, kCullParamsFloat},       // culling matrix
    {404, 3, 1, kCullParamsFloat},        // position
    {416, 1, 1, kCullParamsFloat},        // far clip
    {420, 1, 2, kCullParamsInteger},      // culling flags, reserved
    {428, 4, 1, kCullParamsFloat},        // pixel rect
    {444, 3, 1, kCullParamsFloat},        // view direction
    {456, 1, 5, kCullParamsFloat},        // projection near and far, near and far clip, aspect
    {476, 16, 1, kCullParamsInvertedFloat}, // camera-to-world
    {540, 16, 1, kCullParamsFloat},       // culling matrix again
    {604, 16, 1, kCullParamsInvertedFloat}, // inverse shadow culling matrix
    {668, 16, 5, kCullParamsFloat},       // shadow culling, plain projection, eyes, world-to-camera
    {988, 3, 5, kCullParamsFloat},        // up, right, forward, rotation, velocity
    {1048, 1, 1, kCullParamsUnprojectedFloat}, // projection plane distance
    {1052, 1, 1, kCullParamsGap},
    {1056, 4, 12, kCullParamsPlaneFloat}, // shadow culling planes and their copy
    {1248, 1, 1, kCullParamsFloat},       // shadow plane offset
    {1252, 1, 3, kCullParamsGap},
    {1264, 1, 32, kCullParamsFloat},      // raw layer cull distances
    {1392, 1, 1, kCullParamsInteger},     // layer cull spherical
    {1396, 1, 1, kCullParamsGap},         // camera key: first word
    {1400, 1, 3, kCullParamsInteger},     // camera key: mask, instance ID, own intermediates only
    {1412, 1, 1, kCullParamsGap},
};

float ReadCullParamsFloat(const void* record, uint32_t offset)
{
    float value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
    return value;
}

uint32_t ReadCullParamsWord(const void* record, uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
    return value;
}

// One unit in the last place of the group's largest element: a product or sum of float terms
// rounds at that scale, so an element near zero is not held to its own tiny ulp. A plane rounds
// once more (the sum of two rows, then a multiplication by a rounded reciprocal): two. A float
// elimination rounds at every pivot step and is held to a millionth of that scale instead; the
// unprojection behind the plane distance goes through the inverse of a view-projection whose
// condition grows with far / near, then is scaled out from an interior depth: ten millionths.
double AllowedCullParamsError(float groupScale, CullParamsFieldKind kind)
{
    const double ulp = groupScale == 0.0f ? 0.0 : double(std::nextafter(groupScale, INFINITY)) - groupScale;
    if (kind == kCullParamsPlaneFloat)
        return 2.0 * ulp;
    if (kind == kCullParamsInvertedFloat)
        return std::max(ulp, 1e-6 * groupScale);
    if (kind == kCullParamsUnprojectedFloat)
        return std::max(ulp, 1e-5 * groupScale);
    return ulp;
}

void ExpectRecordsMatch(const ScriptableCullingParameters& actual, const ScriptableCullingParameters& expected,
    const char* name)
{
    uint32_t covered = 0;
    for (const CullParamsField& field : kCullParamsFields)
    {
        EXPECT_EQ(field.offset, covered) << "the field table skips a word before " << field.offset;
        for (uint32_t group = 0; group < field.groups; ++group)
        {
            const uint32_t first = field.offset + group * field.groupWords * 4;
            float groupScale = 0.0f;
            for (uint32_t word = 0; word < field.groupWords; ++word)
                groupScale = std::max(groupScale, std::fabs(ReadCullParamsFloat(&expected, first + word * 4)));
            for (uint32_t word = 0; word < field.groupWords; ++word)
            {
                const uint32_t offset = first + word * 4;
                if (field.kind == kCullParamsInteger || field.kind == kCullParamsGap)
                {
                    EXPECT_EQ(ReadCullParamsWord(&actual, offset), ReadCullParamsWord(&expected, offset))
                        << name << ": word at offset " << offset;
                    continue;
                }
                const float got = ReadCullParamsFloat(&actual, offset);
                const float want = ReadCullParamsFloat(&expected, offset);
                EXPECT_LE(std::fabs(double(got) - double(want)), AllowedCullParamsError(groupScale, field.kind))
                    << name << ": float at offset " << offset << " is " << got << ", expected " << want;
            }
        }
        covered = field.offset + field.groupWords * field.groups * 4;
    }
    EXPECT_EQ(covered, sizeof(ScriptableCullingParameters));
}

class CameraCullingParametersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        SetRenderTargetScreenSizeOverride(kCullParamsScreenWidth, kCullParamsScreenHeight);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        ClearRenderTargetScreenSizeOverride();
        if (m_Scene != nullptr)
        {
            m_Scene->DestroyLevelManagers();
            GetNativeSceneManager()->RemoveScene(m_Scene);
        }
        if (m_MadeSceneManager)
            DestroyNativeSceneManager();
    }

    Camera& MakeCamera(const CullParamsCase& c)
    {
        GameObject& gameObject = CreateGameObject(c.name, {"Transform", "Camera"});
        m_GameObjects.push_back(&gameObject);
        gameObject.GetTransform()->SetLocalPosition(ToFloat3(c.position));
        gameObject.GetTransform()->SetLocalRotation(Quaternionf(float(c.rotation[0]), float(c.rotation[1]),
            float(c.rotation[2]), float(c.rotation[3])));
        auto* camera = static_cast<Camera*>(FindComponentOfType(gameObject, *Camera::GetClassTypeRecord()));
        EXPECT_NE(camera, nullptr);
        camera->SetNormalizedViewportRect(
            Rectf(float(c.rect[0]), float(c.rect[1]), float(c.rect[2]), float(c.rect[3])));
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(float(c.orthographicSize));
        camera->SetFieldOfView(float(c.fieldOfView));
        camera->SetNear(float(c.nearClip));
        camera->SetFar(float(c.farClip));
        camera->SetCullingMask(c.cullingMask);
        camera->SetUseOcclusionCulling(c.occlusion);
        camera->SetLayerCullSpherical(c.spherical);
        float distances[32] = {};
        for (int32_t layer = 0; layer < 32; ++layer)
            distances[layer] = float(CameraCaseLayerDistance(c, layer));
        camera->SetLayerCullDistances(distances);
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            camera->SetStereoViewMatrix(eye, EyeViewMatrix(eye));
            camera->SetStereoProjectionMatrix(eye, EyeProjectionMatrix(eye));
        }
        if (HasExplicitViewD(c))
        {
            Matrix4x4f view;
            StoreMatrix(view, InverseD(CameraToWorldD(c)));
            camera->SetWorldToCameraMatrix(view);
        }
        if (c.oblique)
        {
            Matrix4x4f projection;
            const double aspect = (c.rect[2] * kCullParamsScreenWidth) / (c.rect[3] * kCullParamsScreenHeight);
            StoreMatrix(projection, ObliqueProjectionD(c, aspect));
            camera->SetProjectionMatrix(projection);
        }
        if (c.sceneMask != 0)
        {
            // The camera finds its scene through the scene manager's list.
            m_MadeSceneManager = GetNativeSceneManager() == nullptr;
            if (m_MadeSceneManager)
                CreateNativeSceneManager();
            m_Scene = GetNativeSceneManager()->CreateScene();
            m_Scene->SetSceneCullingMask(c.sceneMask);
            camera->SetScene(m_Scene);
        }
        return *camera;
    }

    std::vector<GameObject*> m_GameObjects;
    SceneRecord* m_Scene = nullptr;
    bool m_MadeSceneManager = false;
};

// 0.5 components give rotations that permute the axes; (-0.5, 0.5, 0.5, 0.5) turns +Z onto +Y.
const CullParamsCase kCullParamsCases[] = {
    {.name = "perspective", .position = {1.0, 2.0, -10.0}, .rotation = {0.0, 0.0, 0.0, 1.0}, .layers = {3, 7, -1},
        .layerDistances = {50.0, 200.0, 0.0}, .occlusion = true},
    {.name = "orthographic", .position = {0.0, 5.0, 0.0}, .rotation = {0.5, 0.5, 0.5, 0.5}, .orthographic = true,
        .orthographicSize = 5.0, .nearClip = 0.3, .farClip = 100.0, .rect = {0.25, 0.0, 0.5, 1.0}, .occlusion = false},
    {.name = "oblique", .position = {3.0, -1.0, 2.0}, .rotation = {-0.5, -0.5, 0.5, 0.5}, .nearClip = 0.5,
        .farClip = 500.0, .oblique = true, .obliqueRow = {0.125, -0.25}},
    {.name = "spherical layer distances", .position = {-4.0, 0.5, 8.0}, .rotation = {0.0, 0.0, 0.0, 1.0},
        .cullingMask = 0x0000FF0Fu, .layers = {0, 9, 31}, .layerDistances = {25.0, 0.0, 400.0}, .spherical = true},
    {.name = "scene mask", .position = {0.0, 0.0, 0.0}, .rotation = {0.5, 0.5, 0.5, 0.5}, .fieldOfView = 90.0,
        .rect = {0.0, 0.5, 1.0, 0.5}, .sceneMask = 0x0000000300000000ull},
    {.name = "straight up", .position = {2.0, 3.0, 4.0}, .rotation = {-0.5, 0.5, 0.5, 0.5}, .layers = {5, -1, -1},
        .layerDistances = {80.0, 0.0, 0.0}},
    {.name = "explicit view", .position = {1.0, -2.0, 3.0}, .rotation = {0.5, 0.5, 0.5, 0.5}, .nearClip = 1.0, .farClip = 4.0,
        .layers = {2, 30, -1}, .layerDistances = {9.0, 0.0, 0.0}, .viewShift = {1.0, 0.0, 4.0}},
};
} // namespace

TEST_F(CameraCullingParametersTest, TheRecordEqualsTheOneBuiltFromTheLayoutForEveryKindOfCamera)
{
    const QualitySettings* quality = GetQualitySettingsForReading();
    for (const CullParamsCase& c : kCullParamsCases)
    {
        Camera& camera = MakeCamera(c);
        ScriptableCullingParameters actual;
        std::memset(static_cast<void*>(&actual), kCullParamsFillByte, sizeof(actual));
        ASSERT_TRUE(camera.GetCullingParameters(actual)) << c.name;
        const ScriptableCullingParameters expected = BuildReferenceRecord(
            c, camera.GetInstanceID(), quality != nullptr ? quality->GetShadowDistance() : 0.0, quality != nullptr);
        ExpectRecordsMatch(actual, expected, c.name);
        if (std::string(c.name) == "straight up")
        {
            // The reference agrees, but say it plainly: no image-plane up exists looking up.
            EXPECT_EQ(SqrMagnitude(actual.m_Up), 0.0f);
            EXPECT_EQ(SqrMagnitude(actual.m_Right), 0.0f);
        }
    }
}

TEST_F(CameraCullingParametersTest, CullingFlagsCarryTheOcclusionBitOnlyWhenTheCameraUsesOcclusion)
{
    for (const bool occlusion : {false, true})
    {
        CullParamsCase c = kCullParamsCases[0];
        c.occlusion = occlusion;
        Camera& camera = MakeCamera(c);
        ScriptableCullingParameters record{};
        ASSERT_TRUE(camera.GetCullingParameters(record));
        EXPECT_EQ(record.m_CullingFlags, occlusion ? 6u : 4u);
    }
}

TEST_F(CameraCullingParametersTest, ACameraThatIsNotValidToRenderWritesNothing)
{
    struct InvalidCase
    {
        const char* name;
        void (*spoil)(Camera&);
    };
    const InvalidCase cases[] = {
        {"empty viewport", [](Camera& camera) { camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 1.0f)); }},
        {"viewport off the target", [](Camera& camera) { camera.SetNormalizedViewportRect(Rectf(1.5f, 0.0f, 1.0f, 1.0f)); }},
        {"zero orthographic size", [](Camera& camera) {
             camera.SetOrthographic(true);
             camera.SetOrthographicSize(0.0f);
         }},
        {"zero field of view", [](Camera& camera) { camera.SetFieldOfView(0.0f); }},
    };
    for (const InvalidCase& invalid : cases)
    {
        Camera& camera = MakeCamera(kCullParamsCases[0]);
        invalid.spoil(camera);
        ASSERT_FALSE(camera.IsValidToRender()) << invalid.name;
        ScriptableCullingParameters record;
        std::memset(static_cast<void*>(&record), kCullParamsFillByte, sizeof(record));
        EXPECT_FALSE(camera.GetCullingParameters(record)) << invalid.name;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        size_t written = 0;
        for (size_t i = 0; i < sizeof(record); ++i)
            written += bytes[i] != kCullParamsFillByte ? 1 : 0;
        EXPECT_EQ(written, 0u) << invalid.name;
    }
}

TEST_F(CameraCullingParametersTest, TheCameraKeyKeepsItsFirstWord)
{
    Camera& camera = MakeCamera(kCullParamsCases[3]);
    CullingCameraKey key{0xDEADBEEFu, 0, 0, 7};
    camera.GetCullingCameraKey(key);
    EXPECT_EQ(key.m_Unused0, 0xDEADBEEFu);
    EXPECT_EQ(key.m_CullingMask, 0x0000FF0Fu);
    EXPECT_EQ(key.m_CameraInstanceID, camera.GetInstanceID());
    EXPECT_EQ(key.m_OwnIntermediateRenderersOnly, 0);
}

TEST_F(CameraCullingParametersTest, ShadowsReachTheQualityLevelsShadowDistanceButNeverPastTheFarPlane)
{
    auto* quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    quality->Reset();
    GameManager* previous = GetGlobalManagerTable().instances[kGlobalManagerQualitySettings];
    GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = quality;

    struct ShadowCase
    {
        float shadowDistance;
        float reach;
    };
    const ShadowCase cases[] = {{40.0f, 40.0f}, {5000.0f, 1000.0f}, {0.0f, 0.0f}};
    const CullParamsCase& c = kCullParamsCases[0]; // looks along +Z from (1, 2, -10), far 1000
    Camera& camera = MakeCamera(c);
    for (const ShadowCase& shadow : cases)
    {
        quality->SetShadowDistance(shadow.shadowDistance);
        ScriptableCullingParameters record{};
        ASSERT_TRUE(camera.GetCullingParameters(record));
        const Vector3f position = ToFloat3(c.position);
        const Vector3f atReach = position + Vector3f(0.0f, 0.0f, shadow.reach);
        EXPECT_NEAR(record.m_ShadowCullingPlanes[kFrustumPlaneFar].GetDistanceToPoint(atReach), 0.0f, 1e-3f)
            << shadow.shadowDistance;
        EXPECT_EQ(std::memcmp(record.m_ShadowCullingPlanes, record.m_ShadowCullingPlanesCopy, sizeof(record.m_ShadowCullingPlanes)), 0);
        // The camera's own far plane stays at its far clip.
        EXPECT_NEAR(record.m_Culling.m_CullingPlanes[kFrustumPlaneFar].GetDistanceToPoint(position + Vector3f(0.0f, 0.0f, 1000.0f)),
            0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(record.m_ShadowPlaneOffset, -10.0f); // -dot(back, position), back (0, 0, -1), z -10
    }

    GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = previous;
    DestroyObjectInstance(quality);
}

TEST_F(CameraCullingParametersTest, ADegenerateProjectionFromAScriptGetsShadowCullingRebuiltFromTheClipPlanes)
{
    // A zero projection has no near or far of its own (0 / 0) and a singular culling matrix: its
    // frustum is no plain perspective, so shadows are culled by one built from the clip planes.
    const CullParamsCase& c = kCullParamsCases[0];
    Camera& camera = MakeCamera(c);
    Matrix4x4f zero;
    zero.SetZero();
    camera.SetProjectionMatrix(zero);
    ScriptableCullingParameters record{};
    ASSERT_TRUE(camera.GetCullingParameters(record));

    const double aspect = double(kCullParamsScreenWidth) / kCullParamsScreenHeight;
    const D44 cameraToWorld = CameraToWorldD(c);
    const D44 expected = MulD(PerspectiveD(c.fieldOfView, aspect, c.nearClip, c.farClip), InverseD(cameraToWorld));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(record.m_ShadowCullingMatrix.Get(row, column), expected.m[row][column], 1e-4)
                << "element " << row << ", " << column;
    for (const Plane& plane : record.m_ShadowCullingPlanes)
        for (const float value : {plane.m_Normal.x, plane.m_Normal.y, plane.m_Normal.z, plane.m_Distance})
            EXPECT_TRUE(std::isfinite(value));
}

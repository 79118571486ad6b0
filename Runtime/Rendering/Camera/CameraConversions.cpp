/*
 * Turns world points into screen or viewport points and back, and builds rays through a screen
 * point. Two free functions hold the arithmetic, and the Camera methods gather the matrices and
 * the pixel rect for them. Viewport points go through screen pixels, rescaled by the pixel rect.
 * In both spaces z is the distance along the view direction, not a depth buffer value, so the
 * rescaling passes it on unchanged.
 */
#include "Runtime/Rendering/Camera/CameraConversions.h"

#include <cmath>

#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace
{
constexpr float kConversionMinW = 1e-7f;
constexpr float kConversionMinDepth = 1e-6f;
// The depth the unprojection reads at: inside the frustum for every projection.
constexpr float kConversionUnprojectDepth = 0.95f;
constexpr float kRayFarStep = 1000.0f;

// Column 2 of a camera-to-world matrix points backwards, out of the view, which is why the depths
// below carry a minus sign.
Vector3f ColumnAxis(const Matrix4x4f& m, int32_t column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}
} // namespace

bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
    const RectInt& pixelRect, Vector3f& out)
{
    float clip[4];
    for (int32_t row = 0; row < 4; ++row)
        clip[row] = worldToClip.Get(row, 0) * point.x + worldToClip.Get(row, 1) * point.y
            + worldToClip.Get(row, 2) * point.z + worldToClip.Get(row, 3);
    const float w = clip[3];
    // Written as a negated greater-than so that a NaN w fails here too.
    if (!(std::fabs(w) > kConversionMinW))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector3f position = cameraToWorld.GetPosition();
    // Maps -1..1 onto the pixel rect: with x = 0, width = 800 and clip x / w = 0.5, the result is
    // 1.5 * 800 * 0.5 = 600.
    out.x = float(pixelRect.x) + (clip[0] / w + 1.0f) * float(pixelRect.width) * 0.5f;
    out.y = float(pixelRect.y) + (clip[1] / w + 1.0f) * float(pixelRect.height) * 0.5f;
    // A point behind the camera also returns true, with a negative z, so a caller that cares has
    // to test the sign. `point` is still read after out.x and out.y are written, so the two must
    // be different objects.
    out.z = -Dot(point - position, ColumnAxis(cameraToWorld, 2));
    return true;
}

bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
    const RectInt& pixelRect, Vector3f& out)
{
    const float nx = 2.0f * (screen.x - float(pixelRect.x)) / float(pixelRect.width) - 1.0f;
    const float ny = 2.0f * (screen.y - float(pixelRect.y)) / float(pixelRect.height) - 1.0f;
    const float nz = kConversionUnprojectDepth;
    float world[4];
    for (int32_t row = 0; row < 4; ++row)
        world[row] = clipToWorld.Get(row, 0) * nx + clipToWorld.Get(row, 1) * ny + clipToWorld.Get(row, 2) * nz
            + clipToWorld.Get(row, 3);
    const float w = world[3];
    if (!(std::fabs(w) > kConversionMinW))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector3f unprojected(world[0] / w, world[1] / w, world[2] / w);
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f back = ColumnAxis(cameraToWorld, 2);
    const Vector3f direction = unprojected - position;
    const float depth = -Dot(direction, back);
    if (!(std::fabs(depth) >= kConversionMinDepth))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    // A bottom row of 0, 0, 0, 1 leaves w at 1 for every pixel, so the lines through the pixels
    // are parallel.
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f
        && clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    // With a reference depth of 4 and a requested screen.z of 10, the orthographic path moves the
    // point 6 units along the view axis, while the perspective path scales its offset from the
    // camera position by 10 / 4 = 2.5.
    if (orthographic)
        out = unprojected - back * (screen.z - depth);
    else
        out = position + direction * (screen.z / depth);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The camera's conversions

bool Camera::WorldToScreenPoint(const Vector3f& point, Vector3f& out)
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    return CameraProject(point, cameraToWorld, GetWorldToClipMatrix(), GetPixelRectInt(), out);
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point)
{
    Vector3f out;
    WorldToScreenPoint(point, out);
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point)
{
    const Vector3f screen = WorldToScreenPoint(point);
    const Rectf rect = GetPixelRect();
    return Vector3f((screen.x - rect.x) / rect.width, (screen.y - rect.y) / rect.height, screen.z);
}

bool Camera::ScreenToWorldPoint(const Vector3f& point, Vector3f& out)
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Matrix4x4f clipToWorld;
    GetWorldToClipMatrix().Invert(clipToWorld);
    return CameraUnProject(point, cameraToWorld, clipToWorld, GetPixelRectInt(), out);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point)
{
    Vector3f out;
    ScreenToWorldPoint(point, out);
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point)
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point, int32_t eye)
{
    if ((eye != 0 && eye != 1) || !GetStereoEnabled())
        return ViewportToWorldPoint(point);
    Matrix4x4f eyeToWorld, clipToWorld;
    // Inverting the eye's view matrix gives that eye's own camera-to-world matrix, so the depth is
    // measured from the eye and not from the camera.
    GetStereoViewMatrix(eye).Invert(eyeToWorld);
    GetStereoWorldToClipMatrix(eye).Invert(clipToWorld);
    Vector3f out;
    CameraUnProject(ViewportToScreenPoint(point), eyeToWorld, clipToWorld, GetPixelRectInt(), out);
    return out;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f(point.x * rect.width + rect.x, point.y * rect.height + rect.y, point.z);
}

Ray Camera::ScreenPointToRay(const Vector3f& point)
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Matrix4x4f clipToWorld;
    GetWorldToClipMatrix().Invert(clipToWorld);
    const RectInt pixelRect = GetPixelRectInt();
    // Returned when an unprojection fails: it points along world +Z, whatever the camera's
    // rotation.
    const Ray fallback(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    Vector3f nearPoint;
    if (!CameraUnProject(Vector3f(point.x, point.y, m_NearClipPlane), cameraToWorld, clipToWorld, pixelRect, nearPoint))
        return fallback;
    if (m_Orthographic)
        return Ray(nearPoint, Normalize(-ColumnAxis(cameraToWorld, 2)));
    // Perspective rays differ per pixel, so a second point on the same line gives the direction;
    // its extra distance is normalized away.
    Vector3f farPoint;
    if (!CameraUnProject(Vector3f(point.x, point.y, m_NearClipPlane + kRayFarStep), cameraToWorld, clipToWorld,
            pixelRect, farPoint))
        return fallback;
    return Ray(nearPoint, Normalize(farPoint - nearPoint));
}

Ray Camera::ViewportPointToRay(const Vector3f& point)
{
    return ScreenPointToRay(ViewportToScreenPoint(point));
}

// Measures the world-space width of the view at the far clip distance, between the two lower
// corners of the pixel rect.
float Camera::GetProjectionPlaneDistance()
{
    const Rectf rect = GetPixelRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClipPlane));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClipPlane));
    return Magnitude(right - left);
}

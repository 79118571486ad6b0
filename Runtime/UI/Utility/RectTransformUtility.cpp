/*
 * Decides whether a screen point lies on a rectangle and snaps points and rectangles to a canvas's
 * pixel grid. Each snapping call builds its own PixelSnap, a pair of matrices with the grid's
 * origin and scale, and sends points through it: into canvas space, rounded, and back. If no grid
 * applies the build reports false and the input is returned as it came. The hit test takes the
 * corners to world space, then either casts a camera ray at two triangles or counts edge crossings
 * in the plane, with DistanceToLineSegment settling points on the border.
 */
#include "Runtime/UI/Utility/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Geometry/RayIntersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/UI/Components/Canvas.h"

namespace
{
// M applied to (p, 1) with the projective divide; a w near 0 gives the origin.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(x / w, y / w, z / w);
}

RectTransform* RectTransformOfCanvas(Canvas& canvas)
{
    GameObject* gameObject = canvas.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // A game object may carry a plain Transform, so the type is checked before the cast; casting
    // the wrong type would be undefined behaviour.
    if (transform == nullptr || !transform->IsDerivedFrom(*RectTransform::GetClassTypeRecord()))
        return nullptr;
    return static_cast<RectTransform*>(transform);
}

// Element space to snapping-canvas space and back, with the grid's origin and scale; false when
// no snapping applies.
struct PixelSnap
{
    Matrix4x4f toCanvas;
    Matrix4x4f toElement;
    float originX = 0.0f;
    float originY = 0.0f;
    float scale = 1.0f;

    Vector2f Snap(const Vector2f& p) const
    {
        Vector3f q = ProjectPoint(toCanvas, Vector3f(p.x, p.y, 0.0f));
        // Adding a half before floor rounds to the nearest grid line, ties upwards. With origin 0
        // and scale 2 the lines are half a unit apart: 0.3 gives floor(1.1) / 2 = 0.5, and 0.2
        // gives floor(0.9) / 2 = 0.
        q.x = std::floor((q.x - originX) * scale + 0.5f) / scale + originX;
        q.y = std::floor((q.y - originY) * scale + 0.5f) / scale + originY;
        const Vector3f back = ProjectPoint(toElement, q);
        return Vector2f(back.x, back.y);
    }
};

bool MakePixelSnap(Transform& element, Canvas& canvas, PixelSnap& out)
{
    if (canvas.GetRenderMode() == kCanvasWorldSpace)
        return false;
    // The scale comes from the root canvas even for a nested one. Zero is refused because Snap
    // divides by it.
    const float scale = canvas.GetRootCanvas().GetScaleFactor();
    if (scale == 0.0f || !canvas.GetPixelPerfect())
        return false;
    Canvas* snapping = &canvas;
    // Climbs only through an unbroken run of pixel-perfect parents, so the first parent without
    // the setting ends the search even if one above it has it.
    while (snapping->GetParentCanvas() != nullptr && snapping->GetParentCanvas()->GetPixelPerfect())
        snapping = snapping->GetParentCanvas();
    RectTransform* rect = RectTransformOfCanvas(*snapping);
    if (rect == nullptr)
        return false;
    // ProjectPoint multiplies column vectors, so the right-hand matrix acts first: element to
    // world, then world to canvas.
    MultiplyMatrices4x4(rect->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), out.toCanvas);
    out.toCanvas.Invert(out.toElement);
    const Rectf r = rect->GetRect();
    // Grid lines are counted from the canvas rectangle's minimum corner, not from its pivot.
    out.originX = r.x;
    out.originY = r.y;
    out.scale = scale;
    return true;
}
} // namespace

float DistanceToLineSegment(const Vector3f& point, const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = b - a;
    const float lengthSquared = SqrMagnitude(d);
    Vector3f closest = a;
    if (lengthSquared != 0.0f)
    {
        // t is the foot of the perpendicular as a fraction of the segment. Above 1 the nearest
        // point is b; below 0 closest keeps its initial value a.
        const float t = Dot(point - a, d) / lengthSquared;
        if (t > 1.0f)
            closest = b;
        else if (t >= 0.0f)
            closest = a + d * t;
    }
    return std::sqrt(SqrMagnitude(point - closest));
}

namespace RectTransformUtility
{
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return false;
    const Rectf r = rect->GetRect();
    // The corners run round the perimeter. The triangles below share the diagonal 0-2 and the edge
    // loops pair each corner with the next, so another order would break both.
    const Vector3f corners[4] = {
        rect->TransformPoint(Vector3f(r.x, r.y, 0.0f)),
        rect->TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f)),
        rect->TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f)),
        rect->TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f)),
    };
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
               IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    const float sx = screenPoint.x;
    const float sy = screenPoint.y;
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[(i + 1) % 4];
        // An edge counts only if its ends lie on different sides of sy, which also skips
        // horizontal edges and keeps the divisor from being 0. Each crossing to the right of the
        // point flips the result.
        if ((sy < a.y) != (sy < b.y) && sx < (a.x - b.x) * (sy - b.y) / (a.y - b.y) + b.x)
            inside = !inside;
    }
    if (inside)
        return true;
    // The crossing count takes in points on some edges but not on others, so border points get a
    // second look. Depth is flattened to 0 because a difference in z would keep the distance above
    // 0.
    const Vector3f point(sx, sy, 0.0f);
    float nearest = INFINITY;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f a(corners[i].x, corners[i].y, 0.0f);
        const Vector3f b(corners[(i + 1) % 4].x, corners[(i + 1) % 4].y, 0.0f);
        nearest = std::min(nearest, DistanceToLineSegment(point, a, b));
    }
    return nearest == 0.0f;
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    PixelSnap snap;
    if (element == nullptr || canvas == nullptr || !MakePixelSnap(*element, *canvas, snap))
        return point;
    return snap.Snap(point);
}

Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf();
    const Rectf r = rect->GetRect();
    PixelSnap snap;
    if (canvas == nullptr || !MakePixelSnap(*rect, *canvas, snap))
        return r;
    // Each edge is snapped at its midpoint and only the coordinate across the edge is kept. Width
    // and height then come from the snapped edges, so both sides lie on the grid.
    const float left = snap.Snap(Vector2f(r.x, r.y + r.height * 0.5f)).x;
    const float bottom = snap.Snap(Vector2f(r.x + r.width * 0.5f, r.y)).y;
    const float right = snap.Snap(Vector2f(r.x + r.width, r.y + r.height * 0.5f)).x;
    const float top = snap.Snap(Vector2f(r.x + r.width * 0.5f, r.y + r.height)).y;
    Rectf result;
    result.x = left;
    result.y = bottom;
    result.width = right - left;
    result.height = top - bottom;
    return result;
}
} // namespace RectTransformUtility

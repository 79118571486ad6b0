#pragma once
// Geometry services for interface scripts: whether a screen point lies on a RectTransform's
// rectangle, and the snapping of points and rectangles to the pixel grid of a pixel-perfect
// canvas. Stateless; main thread (they read transforms and cameras).
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Canvas;
class RectTransform;
class Transform;

namespace RectTransformUtility
{
/// With a camera the ray through the point is tested against the rectangle's two triangles;
/// without one the rectangle's world x and y are screen coordinates and a point on an edge counts
/// as inside. No rect transform: false.
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rect, Camera* camera);
/// The point of the element's space snapped to the canvas's pixel grid; unchanged without a
/// pixel-perfect screen-space canvas.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
/// The rectangle with its four edges snapped; (0, 0, 0, 0) without a rect transform.
Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);
} // namespace RectTransformUtility

/// The distance from the point to the segment [a, b] (to a for a zero-length segment).
float DistanceToLineSegment(const Vector3f& point, const Vector3f& a, const Vector3f& b);

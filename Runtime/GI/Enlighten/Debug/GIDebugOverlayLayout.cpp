/*
 * Computes the overlay's pixel rectangles and the end points of the bounds box from plain numbers,
 * without touching the device.
 */
#include "Runtime/GI/Enlighten/Debug/GIDebugOverlayLayout.h"

#include <algorithm>

#include "Runtime/Math/Geometry/AABB.h"

GIDebugOverlayLayout ComputeGIDebugOverlayLayout(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
    int32_t screenHeight, float scale)
{
    GIDebugOverlayLayout layout;
    // Returning early also keeps the aspect divisions below from dividing by zero.
    if (textureWidth <= 0 || textureHeight <= 0)
        return layout;
    int32_t width = textureWidth;
    int32_t height = textureHeight;
    if (scale > 0.0f)
    {
        const float aspect = float(textureHeight) / float(textureWidth);
        // A 1024 x 512 texture on a 1920 x 1080 screen at scale 0.25 gives fitWidth 477 and limit
        // 267; the height becomes 238, and the width, recomputed from it, 476.
        const int32_t fitWidth = int32_t((float(screenWidth) - 10.0f + 0.5f) * scale);
        const int32_t limit = int32_t((float(screenHeight) - 10.0f + 0.5f) * scale);
        height = std::min(int32_t(float(fitWidth) * aspect), limit);
        // A screen smaller than the margins leaves nothing to draw rather than a negative size.
        height = std::max(height, 0);
        width = int32_t(float(height) / aspect);
    }
    layout.texture = {5, 5, width, height};
    layout.border = {4, 4, width + 2, height + 2};
    return layout;
}

void GetGIDebugBoundsEdges(const AABB& bounds, Vector3f (&points)[24])
{
    const Vector3f extent = bounds.m_Extent * 1.01f;
    const Vector3f low = bounds.m_Center - extent;
    const Vector3f high = bounds.m_Center + extent;
    // The corners of a face in order around it, at height y.
    const auto corner = [&](int32_t i, float y) {
        const bool highX = i == 1 || i == 2;
        const bool highZ = i >= 2;
        return Vector3f(highX ? high.x : low.x, y, highZ ? high.z : low.z);
    };
    int32_t n = 0;
    for (float y : {low.y, high.y})
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            points[n++] = corner(i, y);
            // The modulo joins corner 3 back to corner 0 and closes the face.
            points[n++] = corner((i + 1) % 4, y);
        }
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        points[n++] = corner(i, low.y);
        points[n++] = corner(i, high.y);
    }
}

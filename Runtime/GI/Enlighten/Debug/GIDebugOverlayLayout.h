#pragma once
// Where the GI debug view puts things on screen: the texture overlay in the corner at the viewport
// origin, fitted to the screen (scale above 0) or at the texture's own size, inside a one-pixel
// border; and the wire box around the selected object, 1 % larger than its bounds so that it is
// not hidden in the object's own surfaces. Pure arithmetic, any thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

struct AABB;

struct GIDebugPixelRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct GIDebugOverlayLayout
{
    GIDebugPixelRect texture;
    GIDebugPixelRect border;
};

/// The overlay of a `textureWidth` x `textureHeight` texture on a `screenWidth` x `screenHeight`
/// screen: with `scale` above 0 as high as the screen's width less 10 pixels allows at the
/// texture's aspect, at most the screen's height less 10, times the scale; else the texture's size.
/// Texture at (5, 5), border around it at (4, 4). An empty texture gives empty rectangles.
GIDebugOverlayLayout ComputeGIDebugOverlayLayout(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
    int32_t screenHeight, float scale);

/// The 12 edges (24 end points) of the box drawn around `bounds`: the four of its bottom face
/// (least y), the four of its top face, then the four vertical ones.
void GetGIDebugBoundsEdges(const AABB& bounds, Vector3f (&points)[24]);

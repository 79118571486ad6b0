#pragma once
// Where a read-back, screenshot or grab rectangle lies in a Vulkan image, and what the engine
// calls the image's pixels. Callers give rectangles with rows counted from the bottom of the
// target. An image drawn as GL draws (a render texture) holds its bottom row first, so its rows
// are the caller's; the back buffer, which the window shows first row at the top, holds its top
// row first, and its rows count from the top (y' = height - y - h). A rectangle that reaches past
// the target would name a copy outside the image, which drivers are free to crash on: read-backs
// into the caller's memory refuse it, grabs keep what lies inside. Pure functions, any thread.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

/// A rectangle of an image, rows counted from the top; always inside the image it was made for.
struct VKImageRegion
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

/// The image region of a bottom-up rectangle wholly inside a target of that size (its rows top
/// first unless `rowsTopFirst` is false); false for an empty rectangle or one reaching past any
/// edge.
bool ReadbackRegionInTarget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t targetWidth,
    int32_t targetHeight, VKImageRegion& out, bool rowsTopFirst = true);
/// What of a bottom-up rectangle lies inside the target, as an image region, shrunk further to at
/// most maxWidth x maxHeight (the grab's destination), keeping its first columns and top rows,
/// which land at (0, 0) of the destination (its bottom rows, rows counted as the caller's, when
/// `rowsTopFirst` is false). False when nothing is left.
bool ClipGrabRegionToTarget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t targetWidth,
    int32_t targetHeight, int32_t maxWidth, int32_t maxHeight, VKImageRegion& out, bool rowsTopFirst = true);

/// The engine's texture format of an image that can be read back: RGBA32 (4) for
/// R8G8B8A8 UNORM/SRGB, BGRA32 (14) for B8G8R8A8 UNORM/SRGB, RGBAHalf (17) for R16G16B16A16_SFLOAT,
/// RGBAFloat (20) for R32G32B32A32_SFLOAT; 0 for every other format.
int32_t ReadbackTextureFormat(VkFormat format);

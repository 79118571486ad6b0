/*
 * Checks or clips a rectangle against its target and converts it to image coordinates, and maps
 * Vulkan formats to engine format numbers. Both rectangle functions write the region only on
 * success, so after a false return it still holds its old values. No state is kept between calls.
 */
#include "Runtime/GfxDevice/vulkan/Images/VKReadbackRegion.h"

#include <algorithm>

bool ReadbackRegionInTarget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t targetWidth,
    int32_t targetHeight, VKImageRegion& out, bool rowsTopFirst)
{
    // 64-bit sums: a script's huge width must not wrap into a rectangle that looks inside.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || int64_t(x) + width > targetWidth ||
        int64_t(y) + height > targetHeight)
        return false;
    out.x = x;
    out.y = rowsTopFirst ? targetHeight - y - height : y;
    out.width = width;
    out.height = height;
    return true;
}

bool ClipGrabRegionToTarget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t targetWidth,
    int32_t targetHeight, int32_t maxWidth, int32_t maxHeight, VKImageRegion& out, bool rowsTopFirst)
{
    // The edge test below would not catch a zero or negative maximum, which would end up as the
    // region's size.
    if (width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return false;
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t bottom = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, targetWidth);
    const int64_t top = std::min<int64_t>(int64_t(y) + height, targetHeight);
    if (right <= left || top <= bottom)
        return false;
    const int64_t keptWidth = std::min<int64_t>(right - left, maxWidth);
    // The destination's rows are filled from its top: the rectangle's top rows are the ones kept.
    const int64_t keptHeight = std::min<int64_t>(top - bottom, maxHeight);
    out.x = int32_t(left);
    // With a target 100 high, y 90 and height 20, the clipped span is 90 to 100: y becomes 0
    // flipped, 90 otherwise.
    out.y = int32_t(rowsTopFirst ? targetHeight - top : bottom);
    out.width = int32_t(keptWidth);
    out.height = int32_t(keptHeight);
    return true;
}

int32_t ReadbackTextureFormat(VkFormat format)
{
    switch (format)
    {
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB: return 4;
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_SRGB: return 14;
        case VK_FORMAT_R16G16B16A16_SFLOAT: return 17;
        case VK_FORMAT_R32G32B32A32_SFLOAT: return 20;
        // Zero doubles as the refusal value, so callers must test for it.
        default: return 0;
    }
}

/*
 * Mirrors a rectangle's vertical span and copies its other fields unchanged: in a target 100 high,
 * y 10 with height 30 puts the edges at 90 and 60, giving y 60, height 30.
 */
#include "Runtime/GfxDevice/Transforms/FlipRectVertically.h"

#include <algorithm>

RectInt FlipRectVertically(const RectInt& rect, int32_t targetHeight)
{
    // 64-bit, so that extreme rectangles from scripts cannot overflow the subtraction.
    const int64_t top = int64_t(targetHeight) - rect.y;
    const int64_t bottom = top - rect.height;
    // The lower edge becomes y; min and max are taken because a negative height swaps the two
    // edges.
    const int64_t y = std::max<int64_t>(std::min(bottom, top), 0);
    const int64_t height = std::max<int64_t>(std::max(bottom, top) - y, 0);
    RectInt flipped = rect;
    flipped.y = int32_t(std::min<int64_t>(y, INT32_MAX));
    flipped.height = int32_t(std::min<int64_t>(height, INT32_MAX));
    return flipped;
}

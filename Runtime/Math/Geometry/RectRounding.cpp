#include "Runtime/Math/Geometry/RectRounding.h"

#include "Runtime/Math/Rect.h"

namespace
{
// The largest float below 1: subtracting it makes truncation round negative non-integers down
// while leaving negative integers where they are.
constexpr float kRectLargestBelowOne = 0.99999994f;

int32_t RectFloorToInt(float v)
{
    // The difference is taken in double: in float, -1 - 0.99999994 rounds to -2 and would move
    // every negative integer down by one.
    return v >= 0.0f ? static_cast<int32_t>(v) : static_cast<int32_t>(static_cast<double>(v) - kRectLargestBelowOne);
}
} // namespace

RectInt RectfToRectInt(const Rectf& rect)
{
    RectInt result;
    result.x = RectFloorToInt(rect.x + 0.5f);
    result.y = RectFloorToInt(rect.y + 0.5f);
    // The far edges are truncated, not floored: the two differ only for edges below -0.5.
    result.width = static_cast<int32_t>(rect.x + rect.width + 0.5f) - result.x;
    result.height = static_cast<int32_t>(rect.y + rect.height + 0.5f) - result.y;
    return result;
}

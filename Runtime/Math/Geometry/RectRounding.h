#pragma once
// The integer rectangle and the rounding of a float rectangle to it (pixel rectangles of viewports,
// render targets and the UI). Pure functions: any thread.
#include <cstdint>

struct Rectf;

/// A rectangle of whole units: corner (x, y) and size (width, height), 32-bit signed integers.
struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

/// Exact equality of all four fields.
inline constexpr bool operator==(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

/// Rounds the corner of `rect` to the nearest integers (halves upward) and truncates its far edges
/// x + width + 0.5 and y + height + 0.5 toward zero; the size is far edge minus corner.
RectInt RectfToRectInt(const Rectf& rect);

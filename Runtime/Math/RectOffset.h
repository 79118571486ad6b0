#pragma once
// Offsets of a rectangle's four edges (borders, margins, paddings) as whole units; pure functions
// on values, callable from any thread.
#include <cstdint>

#include "Runtime/Math/Rect.h"

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    /// The sums wrap past the 32-bit range, as a script's own integer addition does.
    constexpr int32_t GetHorizontal() const { return int32_t(uint32_t(left) + uint32_t(right)); }
    constexpr int32_t GetVertical() const { return int32_t(uint32_t(top) + uint32_t(bottom)); }

    /// The rectangle grown outwards by the offsets: its corner moves by left and top.
    constexpr Rectf Add(const Rectf& rect) const
    {
        return Rectf(rect.x - float(left), rect.y - float(top), rect.width + float(left) + float(right),
            rect.height + float(top) + float(bottom));
    }
    /// The rectangle shrunk by the offsets; undoes Add.
    constexpr Rectf Remove(const Rectf& rect) const
    {
        return Rectf(rect.x + float(left), rect.y + float(top), rect.width - float(left) - float(right),
            rect.height - float(top) - float(bottom));
    }
};

#pragma once

// Axis-aligned rectangle value type; pure functions on values, callable from any thread.
#include "Runtime/Math/Vector2.h"

/// Rectangle by its corner (x, y) and its size (width, height).
struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    /// Builds a rectangle from its corner and size.
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    /// Left edge.
    constexpr float GetXMin() const { return x; }
    /// Right edge x + width.
    constexpr float GetXMax() const { return x + width; }
    /// Bottom edge.
    constexpr float GetYMin() const { return y; }
    /// Top edge y + height.
    constexpr float GetYMax() const { return y + height; }
    /// Corner (x, y).
    constexpr Vector2f GetPosition() const { return Vector2f(x, y); }
    /// Size (width, height).
    constexpr Vector2f GetSize() const { return Vector2f(width, height); }
    /// Centre point.
    constexpr Vector2f GetCenter() const { return Vector2f(x + width * 0.5f, y + height * 0.5f); }
    /// True when width or height is zero or negative.
    constexpr bool IsEmpty() const { return width <= 0.0f || height <= 0.0f; }
    /// True when p lies in [xMin, xMax) x [yMin, yMax).
    constexpr bool Contains(const Vector2f& p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    /// Moves the edges to the given extremes.
    constexpr void SetMinMax(const Vector2f& minimum, const Vector2f& maximum)
    {
        x = minimum.x;
        y = minimum.y;
        width = maximum.x - minimum.x;
        height = maximum.y - minimum.y;
    }
};

/// Exact equality of all four fields.
inline constexpr bool operator==(const Rectf& a, const Rectf& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
/// True when any field differs.
inline constexpr bool operator!=(const Rectf& a, const Rectf& b) { return !(a == b); }

#pragma once
// Colour value types: four floats, or four bytes packed into one 32-bit word. Pure values, any thread.
#include <cstdint>

/// A colour of four floats r, g, b, a (linear or gamma as its user says).
struct ColorRGBAf
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBAf() = default;
    /// Builds (r, g, b, a).
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}
};

/// Exact equality of all four channels.
inline constexpr bool operator==(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

/// A colour of four bytes in memory order r, g, b, a; packed, r is the lowest byte of the word.
struct ColorRGBA32
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    /// Builds (r, g, b, a).
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    /// The colour of a packed word (r in the lowest byte).
    static constexpr ColorRGBA32 FromPacked(uint32_t packed)
    {
        return ColorRGBA32(static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
            static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24));
    }
    /// The packed word (r in the lowest byte).
    constexpr uint32_t ToPacked() const
    {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is stored as one 32-bit word");

/// Exact equality of all four bytes.
inline constexpr bool operator==(const ColorRGBA32& x, const ColorRGBA32& y)
{
    return x.ToPacked() == y.ToPacked();
}

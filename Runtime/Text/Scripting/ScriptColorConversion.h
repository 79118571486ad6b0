#pragma once
// The colours the text calls exchange with scripts: a script colour (four floats) packs into the
// 32-bit colour the text classes keep, each channel clamped to 0..1, scaled to 255 and rounded
// half up; the way back divides each byte by 255.
#include <algorithm>
#include <cstdint>

#include "Runtime/Math/Color.h"

inline ColorRGBA32 ScriptColorToRGBA32(const ColorRGBAf& color)
{
    const auto channel = [](float value) {
        // A NaN channel reads as 0 rather than reaching the conversion.
        const float clamped = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
        return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
    };
    return ColorRGBA32(channel(color.r), channel(color.g), channel(color.b), channel(color.a));
}

inline ColorRGBAf RGBA32ToScriptColor(ColorRGBA32 color)
{
    return ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}
